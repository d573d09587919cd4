# Sourced by the tmux tests: writes users the way the administration program
# stores them.
# user_record HOME PASSWORD LEVEL NAME appends one 44-byte record to
# HOME/USER.LOG: the password blank-padded to 8 and scrambled with step 7,
# the level, the name blank-padded to 25, 10 reserved blanks.
user_record() {
  local home=$1 password i code bytes=''
  password=$(printf '%-8.8s' "$2")
  for ((i = 0; i < 8; i++)); do
    printf -v code '%d' "'${password:i:1}"
    printf -v code '%03o' $(((code + (i + 1) * 7) & 255))
    bytes+="\\$code"
  done
  # shellcheck disable=SC2059  # the octal escapes are the format
  printf "$bytes" >>"$home/USER.LOG"
  printf '%-1.1s%-25.25s%-10s' "$3" "$4" '' >>"$home/USER.LOG"
}

# Sourced by the tmux tests and the demo: writes catalogue entries the way
# the administration program stores them.
# catalogue_entry HOME KEY TITLE DIRECTORY PROGRAM PARAMETERS LEVEL PAUSE ASK
catalogue_entry() {
  local home=$1 key=$2 file record
  if ((key < 3334)); then
    file=MSTRPRG1.LOG record=$key
  elif ((key < 6667)); then
    file=MSTRPRG2.LOG record=$((key - 3333))
  else
    file=MSTRPRG3.LOG record=$((key - 6666))
  fi
  touch "$home/MSTRPRG.NDX" "$home/$file"
  printf 'X' | dd of="$home/MSTRPRG.NDX" bs=1 seek=$((key - 1)) conv=notrunc status=none
  printf '%-25.25s%-25.25s%-12.12s%-30.30s%-1.1s%-1.1s%-1.1s' "$3" "$4" "$5" "$6" "$7" "$8" "$9" |
    dd of="$home/$file" bs=95 seek=$((record - 1)) conv=notrunc status=none
}

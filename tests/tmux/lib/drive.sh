# Sourced by the tmux tests and the benchmarks: make_drive DIR fills DIR as
# drive C of a Kelvor without login (mode 0), with today's housekeeping dates.
make_drive() {
  mkdir -p "$1/KELVOR"
  printf '%s\r\n' 0 0 '""' 15 1 14 1 15 4 0 7 15 3 '""' NONE Daily N N N N N 'Acme Corporation' '""' \
    >"$1/KELVOR/KELVOR.CNF"
  local today
  today=$(date +%m-%d-%Y)
  printf '%s\r\n' "$today" "$today" >"$1/KELVOR/DATES.LOG"
}

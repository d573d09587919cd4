# Sourced by the tmux tests after scratch.sh and pane.sh: programs started on
# a pane of the test's tmux server in an environment of the test's own, none
# of the caller's: its HOME and settings directory, PATH, LANG=C.UTF-8 and
# the terminal type $pane_term (xterm-256color unless the test sets another).
pane_term=${pane_term:-xterm-256color}
# clean_env: the words that begin such a command (env -i ...).
clean_env() {
  printf "env -i KELVOR_SETTINGS_DIR='%s' HOME='%s' PATH='%s' TERM=%s LANG=C.UTF-8" \
    "$settings" "$work" "$PATH" "$pane_term"
}
# new_pane NAME COMMAND: an 80x25 pane, session NAME, running COMMAND; the
# test fails when tmux does not start it.
new_pane() {
  tm new-session -d -s "$1" -x 80 -y 25 "$2" || { echo "FAIL: tmux did not start"; exit 1; }
}
# kelvor_command [NAME=VALUE...]: the command that runs $kelvor on drive C
# $drive, with those variables in its environment too.
kelvor_command() {
  printf "%s KELVOR_DRIVE_C='%s' %s'%s'" "$(clean_env)" "$drive" "${*:+$* }" "$kelvor"
}
# start_kelvor [NAME=VALUE...]: pane k running that command.
start_kelvor() { new_pane k "$(kelvor_command "$@")"; }
# start_shell [NAME=VALUE...]: pane k running sh, prompt "$ ", with those
# variables too; the test fails when the prompt does not come.
start_shell() {
  new_pane k "$(clean_env) ${*:+$* }PS1='\$ ' sh"
  wait_for '$' || fail "no shell prompt"
}

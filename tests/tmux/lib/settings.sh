# Sourced by every tmux test (and benchmark) once $work exists: a settings
# directory of its own in place of /etc/kelvor, empty unless the test writes
# its `drives` or `syslog`, so that no run reads the machine's settings (an
# installed package's). A command started with `env -i` names it itself:
# KELVOR_SETTINGS_DIR='$settings'.
settings="$work/settings"
mkdir -p "$settings"
export KELVOR_SETTINGS_DIR="$settings"

# Sourced by the tmux tests of the full-screen administration program, after
# scratch.sh and pane.sh, with $kelvor set: the demo drive, a kelvor on it,
# the way into the program (the master password, F9) and the readings of its
# screen: the text under the light bar and the text of the open field.
admin="$(dirname "$kelvor")/kelvor-admin"
[ -x "$admin" ] || { echo "FAIL: no kelvor-admin beside $kelvor"; exit 1; }
command -v perl >/dev/null || { echo "SKIP: no perl to read the light bar"; exit 77; }
drive="$work/drive_c"
"$admin" init --demo "$drive" >/dev/null || { echo "FAIL: kelvor-admin init --demo failed"; exit 1; }
export LANG=C.UTF-8 TERM=xterm-256color

# kelvor_on_drive NAME: a kelvor on the demo drive in the tmux session NAME,
# at its password box.
kelvor_on_drive() {
  tm new-session -d -s "$1" -x 80 -y 25 \
    "exec env -i KELVOR_SETTINGS_DIR='$settings' HOME='$work' PATH='$PATH' TERM=xterm-256color LANG=C.UTF-8 KELVOR_DRIVE_C='$drive' '$kelvor'" ||
    { echo "FAIL: tmux did not start"; exit 1; }
  wait_for 'Enter Password' "$1" || fail "no password box in $1"
}
# admin_open: kelvor in session k, the demo's master password and F9: the
# program's list of screens.
admin_open() {
  kelvor_on_drive k
  tm send-keys -t k KELVOR Enter
  wait_kelvor 'System_Administrator' || fail "the master password opened no session"
  tm send-keys -t k F9
  wait_for 'Esc: quit' || fail "F9 did not start the administration program"
  wait_for 'Sessions        │' || fail "no list of the screens"
}
keys() { tm send-keys -t k "$@"; }
# typed TEXT: the text as typed, key by key, none taken for a key name.
typed() { tm send-keys -t k -l "$1"; }

# colour_run FG BG [ROW]: the longest run of cells of the screen (or of its
# row ROW) in those colours, as SGR numbers, trailing blanks left out. tmux
# leaves the foreground of a blank cell at its default.
colour_run() {
  tm capture-pane -p -e -t '=k:' | perl -CS -e '
    my ($want_fg, $want_bg, $want_row) = @ARGV;
    my ($best, $fg, $bg, $row) = ("", 39, 49, 0);
    while (my $line = <STDIN>) {
      chomp $line;
      ++$row;
      next if $want_row && $row != $want_row;
      my $run = "";
      while (length $line) {
        if ($line =~ s/^\e\[([0-9;]*)m//) {
          for my $c (split /;/, ($1 eq "" ? "0" : $1)) {
            if ($c == 0) { ($fg, $bg) = (39, 49) }
            elsif (($c >= 30 && $c <= 39) || ($c >= 90 && $c <= 97)) { $fg = $c }
            elsif (($c >= 40 && $c <= 49) || ($c >= 100 && $c <= 107)) { $bg = $c }
          }
        } elsif ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) {
        } else {
          my $ch = substr($line, 0, 1, "");
          if ($bg == $want_bg && ($fg == $want_fg || $ch eq " ")) { $run .= $ch } else { $run = "" }
          $best = $run if length $run > length $best;
        }
      }
    }
    $best =~ s/ +$//;
    print "$best\n";' "$@"
}
# bar_text: the text under the light bar, in the demo's highlight colours
# (black on white; an entry's first letter in those colours is a run of one).
bar_text() { colour_run 30 47; }
bar_is() { [ "$(bar_text)" = "$1" ]; }
# wait_bar TEXT: until the light bar holds the text, trailing blanks aside.
wait_bar() { until_true bar_is "$1"; }
# field_text: the open field of the field editor's box, on row 12 in the
# title colours swapped (red on white in the demo).
field_text() { colour_run 31 47 12; }
field_is() { [ "$(field_text)" = "$1" ]; }
wait_field() { until_true field_is "$1"; }
# The cursor's column on the screen, from 1.
cursor_column() { echo $(($(tm display-message -p -t '=k:' '#{cursor_x}') + 1)); }
# The Kelvors write their last records on the hangup that ends the server:
# the scratch directory goes once they have ended.
pid_gone() { ! kill -0 "$1" 2>/dev/null; }
cleanup() {
  local pids p
  pids=$(tm list-panes -a -F '#{pane_pid}' 2>/dev/null)
  tm kill-server 2>/dev/null
  for p in $pids; do until_true pid_gone "$p"; done
  rm -rf "$work"
}

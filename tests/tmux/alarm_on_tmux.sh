#!/usr/bin/env bash
# The lockout alarm under TERM=tmux-256color, whose terminfo entry has no
# bce: Kelvor clears the screen in each flash's colour, trusting tmux to fill
# the erased cells with it. tmux's capture-pane leaves erased cells out at
# the ends of the lines, so the pane is looked at through a tmux client
# attached inside a second tmux, which is sent every cell: its pane must show
# the whole screen in one colour, and in several colours as the alarm flashes.
# usage: alarm_on_tmux.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
export LANG=C.UTF-8 TERM=tmux-256color
pane_term=tmux-256color
. "$here/lib/outer.sh"
make_drive "$drive"
sed -i '1s/^0/2/' "$drive/KELVOR/KELVOR.CNF"
user_record "$drive/KELVOR" SECRET 5 "Mary Jones"

new_pane k "exec $(kelvor_command)"
tm set -g status off >/dev/null
outer_pane k 80 25
wait_for 'Enter Password' || fail "no password screen"

for left in 2 1 0; do
  tm send-keys -t k WRONG Enter
  wait_for "You have $left more attempts" || fail "no refusal with $left attempts left"
  if [ "$left" != 0 ]; then
    for _ in $(seq 100); do
      pane | grep -qF "You have $left more attempts" || break
      sleep 0.1
    done
  fi
done

# The outer pane's cells: "one COLOUR" when all 80x25 are blanks on one background.
cat >"$work/look.pl" <<'PERL'
binmode(STDIN, ':encoding(UTF-8)');
my ($bg, %seen, $cells, $text) = ('d');
while (my $line = <STDIN>) {
  chomp $line;
  while (length $line) {
    if ($line =~ s/^\e\[([0-9;:]*)m//) {
      for my $c (split /;/, ($1 eq '' ? '0' : $1)) {
        if ($c == 0 || $c == 49) { $bg = 'd' } elsif (($c >= 40 && $c <= 47) || ($c >= 100 && $c <= 107)) { $bg = $c }
      }
    } elsif ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) {
    } else {
      my $ch = substr($line, 0, 1, '');
      $text = 1 if $ch ne ' ';
      $seen{$bg} = 1;
      ++$cells;
    }
  }
}
my @bg = keys %seen;
print(($cells == 2000 && !$text && @bg == 1) ? "one $bg[0]\n" : "mixed\n");
PERL

colours=' '
for _ in $(seq 300); do
  look=$(outer capture-pane -p -e -N -t '=k:' | perl "$work/look.pl")
  case "$look" in
    "one d") ;;  # the client's blank, or a dark flash
    one*) c=${look#one }; [[ "$colours" == *" $c "* ]] || colours="$colours$c " ;;
  esac
  [ "$(wc -w <<<"$colours")" -ge 3 ] && break
  sleep 0.1
done
[ "$(wc -w <<<"$colours")" -ge 3 ] ||
  fail "the alarm's flashes did not fill the screen in colour (seen:$colours)"
echo "PASS"
exit 0

#!/usr/bin/env bash
# The real kelvor on a 120x40 tmux pane: its 80x25 screen sits at the
# centre, cell for cell what an 80x25 pane beside it shows, with nothing
# drawn and no colour around it; resized to 100x30 the screen moves to the
# new centre and the old margins are cleared; at 70x20 the notice that the
# terminal is too small stands at the centre; and back again at 120x40.
# tmux's capture-pane leaves erased cells out at the ends of the lines, so
# both panes are looked at through tmux clients attached inside a second
# tmux, which is sent every cell; resizing the outer window resizes kelvor's.
# usage: centred_screen.sh PATH-TO-KELVOR
set -u
. "$(dirname "$0")/lib/kelvor.sh" "$@"
export LANG=C.UTF-8 TERM=tmux-256color
pane_term=tmux-256color
. "$here/lib/outer.sh"
make_drive "$drive"

run="exec $(kelvor_command)"
tm new-session -d -s k -x 120 -y 40 "$run" || { echo "FAIL: tmux did not start"; exit 1; }
tm new-session -d -s ref -x 80 -y 25 "$run"
tm set -g status off >/dev/null
outer_pane k 120 40
outer_pane ref 80 25
wait_for 'Kelvor V1.1' || fail "the main screen did not come up"

# Pane k's cells, with the colours, against the 80x25 pane ref: the
# screen at (top, left) matches ref, every cell around it is a blank on the
# terminal's own background or black. Prints what differs first.
cat >"$work/compare.pl" <<'PERL'
use strict;
use warnings;
binmode(STDOUT, ":encoding(UTF-8)");
my ($top, $left, $kfile, $rfile) = @ARGV;
# Each cell of a capture-pane -e dump: [character, background].
sub cells {
  my ($file) = @_;
  open(my $f, "<:encoding(UTF-8)", $file) or die "$file: $!";
  my @rows;
  my $bg = 'd';
  while (my $line = <$f>) {
    chomp $line;
    my @row;
    while (length $line) {
      if ($line =~ s/^\e\[([0-9;:]*)m//) {
        my @p = split /;/, ($1 eq '' ? '0' : $1);
        while (@p) {
          my $c = shift @p;
          if ($c == 0 || $c == 49) { $bg = 'd' }
          elsif (($c >= 40 && $c <= 47) || ($c >= 100 && $c <= 107)) { $bg = $c }
          elsif ($c == 48) { my $k = shift @p; $bg = '48:' . ($k == 5 ? shift @p : join(':', splice(@p, 0, 3))) }
          elsif ($c == 38) { my $k = shift @p; splice(@p, 0, $k == 5 ? 1 : 3) }
        }
      } elsif ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) {
      } else {
        push @row, [substr($line, 0, 1, ''), $bg];
      }
    }
    push @rows, \@row;
  }
  return \@rows;
}
my $k = cells($kfile);
my $r = cells($rfile);
my ($rows, $cols) = (scalar @$k, 0);
for my $row (@$k) { $cols = @$row if @$row > $cols }
for my $y (0 .. $#$k) {
  for my $x (0 .. $cols - 1) {
    my $cell = $k->[$y][$x] // [' ', 'd'];
    my ($py, $px) = ($y - $top, $x - $left);
    if ($py >= 0 && $py < 25 && $px >= 0 && $px < 80) {
      next if $py == 1;  # the clock's row: its seconds tick between the dumps
      my $want = $r->[$py][$px] // [' ', 'd'];
      next if $cell->[0] eq $want->[0] && $cell->[1] eq $want->[1];
      print "row $y column $x: '$cell->[0]' on $cell->[1], the 80x25 pane has '$want->[0]' on $want->[1]\n";
      exit 1;
    }
    next if $cell->[0] eq ' ' && ($cell->[1] eq 'd' || $cell->[1] eq '40');
    print "margin row $y column $x: '$cell->[0]' on $cell->[1]\n";
    exit 1;
  }
}
PERL

# centred ROWS COLS: pane k shows the screen at its centre, the 80x25 pane's cells.
centred() {
  local top=$((($1 - 25) / 2)) left=$((($2 - 80) / 2)) why
  for _ in $(seq 100); do
    outer capture-pane -p -e -N -t '=k:' >"$work/k"
    outer capture-pane -p -e -N -t '=ref:' >"$work/ref"
    why=$(perl "$work/compare.pl" "$top" "$left" "$work/k" "$work/ref") && return 0
    sleep 0.1
  done
  fail "at $2x$1 (pane $(tm display -p -t '=k:' "#{pane_width}x#{pane_height}")): $why"
}

centred 40 120
pane | sed -n 9p | grep -q '^                     .*Kelvor V1.1' || fail "the title is not on row 9 past column 21"
outer resize-window -t '=k:' -x 100 -y 30
centred 30 100
outer resize-window -t '=k:' -x 70 -y 20
wait_for 'Kelvor needs a terminal' || fail "no notice that 70x20 is too small"
pane | sed -n 10p | grep -qxF '             Kelvor needs a terminal of 80x25 (now 70x20)' ||
  fail "the notice is not at the centre"
outer resize-window -t '=k:' -x 120 -y 40
centred 40 120
echo "PASS"
exit 0

// swap-names A B [C D ...]: exchanges each pair of names (renameat2
// RENAME_EXCHANGE) over and over until it is killed, as a racing local user
// swaps a directory or a file of their own for a link to another's.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fputs("usage: swap-names A B [C D ...]\n", stderr);
    return 2;
  }
  // Never outlives the test that started it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() == 1) return 1;
  for (long i = 0;; ++i) {
    int pair = 1 + 2 * static_cast<int>(i % ((argc - 1) / 2));
    ::renameat2(AT_FDCWD, argv[pair], AT_FDCWD, argv[pair + 1], RENAME_EXCHANGE);
  }
}

/*
 * Binds a Unix datagram socket and drains it on demand; when a setup step fails, the constructor
 * just returns with `bound` still false.
 */
#include "support/datagram_listener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace kelvor::test {

DatagramListener::DatagramListener(std::filesystem::path at, int receiveBuffer) : path(std::move(at)) {
  fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the copy below includes.
  if (path.native().size() >= sizeof a.sun_path) return;
  std::memcpy(a.sun_path, path.c_str(), path.native().size() + 1);
  bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

DatagramListener::~DatagramListener() {
  if (fd >= 0) ::close(fd);
}

std::vector<std::string> DatagramListener::take() const {
  std::vector<std::string> out;
  char buf[8192];
  // The socket is non-blocking, so recv fails once the queue is empty and ends the loop; an empty
  // datagram still counts.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) >= 0;) out.emplace_back(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace kelvor::test

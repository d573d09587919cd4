// A datagram socket bound at a path, as a log daemon binds /dev/log: the
// tests read Kelvor's syslog lines from it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kelvor::test {

struct DatagramListener {
  // `receiveBuffer` > 0 makes the socket's buffer that small (to fill it).
  explicit DatagramListener(std::filesystem::path at, int receiveBuffer = 0);
  ~DatagramListener();
  DatagramListener(const DatagramListener&) = delete;
  DatagramListener& operator=(const DatagramListener&) = delete;
  // Every datagram that has arrived, in order; waits for none.
  std::vector<std::string> take() const;
  std::filesystem::path path;
  int fd = -1;
  bool bound = false;
};

}  // namespace kelvor::test

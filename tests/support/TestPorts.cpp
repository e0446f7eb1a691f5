/*
 * Reads the port range from KIT_TEST_PORTS and hands out ports from it by slot. TestPortRange
 * parses the setting anew on each call, while ConfinedPort remembers what it gave in a map under a
 * mutex and probes new candidates by binding them on loopback.
 */
#include "tests/support/TestPorts.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

bool Free(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return free;
}

}  // namespace

bool TestPortRange(int* first, int* last) {
  const char* setting = getenv("KIT_TEST_PORTS");
  if (setting == nullptr || *setting == '\0') return false;
  char rest = 0;
  // The %c catches trailing text: 1-2x converts three items instead of two and is refused.
  if (sscanf(setting, "%d-%d%c", first, last, &rest) != 2 || *first < 1 || *last > 65535 ||
      *first > *last) {
    ADD_FAILURE() << "KIT_TEST_PORTS must be FIRST-LAST within 1-65535, not " << setting;
    *first = 1;
    *last = 0;
  }
  return true;
}

int ConfinedPort(int slot) {
  // A slot keeps its port for the life of the process (a test restarts its
  // server on it); no two slots get the same one.
  static std::mutex mutex;
  static std::map<int, int> given;
  std::lock_guard<std::mutex> lock(mutex);
  const auto known = given.find(slot);
  if (known != given.end()) return known->second;
  int first = 0, last = 0;
  TestPortRange(&first, &last);
  const int count = last - first + 1;
  if (count <= 0) return -1;
  // Process 1000 with slot 3 in 40100-40163 starts at (8000 + 3) % 64 = 3, port 40103; the scan
  // below wraps round at the end of the range. The long long keeps the product from overflowing.
  const int start = static_cast<int>((static_cast<long long>(getpid()) * 8 + slot) % count);
  for (int i = 0; i < count; ++i) {
    const int port = first + (start + i) % count;
    bool taken = false;
    // Needed besides the probe: a port given to another slot still binds while its server is not
    // running.
    for (const auto& entry : given) taken = taken || entry.second == port;
    if (!taken && Free(port)) return given[slot] = port;
  }
  ADD_FAILURE() << "every port of KIT_TEST_PORTS=" << getenv("KIT_TEST_PORTS") << " is taken";
  return -1;
}

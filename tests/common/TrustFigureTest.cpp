/*
 * Checks how the kit judges whether other work on the machine disturbed a measurement. The tests
 * follow the data: a connection string gives the port of a local server, the texts of /proc give
 * ticks and socket inodes, and two readings compared give the share of CPU time that was not the
 * kit's. The last test runs TrustMeter as a whole, in the order Init, Start, Stop, Figure, against
 * a real listening socket.
 */
#include "common/TrustFigure.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/ScriptServer.h"

// A port means that the server runs on this machine; -1 stands for another host or a plain path
// without a server. Host names match without regard to case, and a missing port or the service
// name gds_db gives 3050.
TEST(TrustFigureTest, ServerOfThisMachineFromTheConnectionString) {
  const struct {
    const char* database;
    int port;
  } cases[] = {
      {"/srv/tpcc/tpcc.fdb", -1},
      {"tpcc.fdb", -1},
      {"localhost:/srv/tpcc.fdb", 3050},
      {"LOCALHOST/3051:/srv/tpcc.fdb", 3051},
      {"127.0.0.1/gds_db:/srv/tpcc.fdb", 3050},
      {"dbhost:/srv/tpcc.fdb", -1},
      {"benchbox/4000:/srv/tpcc.fdb", 4000},  // this machine's own name
      {"inet://localhost:3055//srv/tpcc.fdb", 3055},
      {"inet6://[::1]/srv/tpcc.fdb", 3050},
      {"inet://dbhost:3050/srv/tpcc.fdb", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.port, LocalServerPort(c.database, "BenchBox")) << c.database;
}

TEST(TrustFigureTest, ProcFilesAreRead) {
  MachineTicks machine;
  ASSERT_TRUE(ParseMachineTicks(
      "cpu  100 5 50 800 20 3 2 10 7 0\ncpu0 50 2 25 400 10 1 1 5 3 0\nintr 1\n", &machine));
  // The guest time is already in the user time.
  EXPECT_EQ(990u, machine.m_Total);
  // The 800 idle, 20 I/O wait and 10 steal ticks are not busy time.
  EXPECT_EQ(155u, machine.m_Busy);
  EXPECT_EQ(10u, machine.m_Steal);
  EXPECT_FALSE(ParseMachineTicks("cpu0 1 2 3 4\n", &machine));

  uint64_t ticks = 0;
  int parent = 0;
  // The process name itself holds spaces and parentheses, so fields can only be counted from the
  // last closing one. The ticks are user plus system time, 70 + 30.
  ASSERT_TRUE(ParseProcessTicks(
      "4242 (odd) (name) S 17 4242 4242 0 -1 4194560 900 0 3 0 70 30 0 0 20 0 9 0 1 2 3\n",
      &ticks, &parent));
  EXPECT_EQ(100u, ticks);
  EXPECT_EQ(17, parent);
  // The line ends before the time fields, so it is refused.
  EXPECT_FALSE(ParseProcessTicks("4242 (cut) S 17 4242\n", &ticks, &parent));

  // Ports are hexadecimal: 0BEA is 3050 and 0BEB is 3051. State 0A is a listening socket and 01 an
  // established connection, so inode 999 is left out although its local port is 3050 too.
  const std::string tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 00000000:0BEA 00000000:0000 0A 00000000:00000000 00:00000000 00000000   107        "
      "0 12345 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:0BEA 0100007F:D431 01 00000000:00000000 00:00000000 00000000   107        "
      "0 999 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 00000000:0BEB 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
      "0 777 1 0000000000000000 100 0 0 10 0\n";
  EXPECT_EQ(std::vector<uint64_t>({12345}), ListeningInodes(tcp, 3050));
  EXPECT_EQ(std::vector<uint64_t>({777}), ListeningInodes(tcp, 3051));
}

TEST(TrustFigureTest, OtherCpuIsTheMachinesBusyTimeLessTheKits) {
  // Other time is the machine's busy ticks less the kit's, never below zero: 401 - 300 = 101 of
  // 1000 ticks is 10.1 percent. More than 10 percent of other time or more than 2 percent stolen
  // loses the trust.
  const struct {
    uint64_t busy;                 // machine's busy ticks in the interval, of 1000
    uint64_t steal;
    uint64_t kitBefore, kitAfter;  // pid 10
    uint64_t newcomer;             // pid 11, seen only at the end
    double other, stolen;
    bool trusted;
  } cases[] = {
      {300, 0, 1000, 1300, 0, 0.0, 0.0, true},
      {400, 0, 1000, 1300, 0, 10.0, 0.0, true},   // at the limit
      {401, 0, 1000, 1300, 0, 10.1, 0.0, false},
      {500, 0, 1000, 1300, 200, 0.0, 0.0, true},  // a process started in the interval
      {250, 0, 1000, 1300, 0, 0.0, 0.0, true},    // the kit's accounting reads above the machine's
      {300, 20, 1000, 1300, 0, 0.0, 2.0, true},
      {300, 21, 1000, 1300, 0, 0.0, 2.1, false},
  };
  for (const auto& c : cases) {
    LoadReading start, end;
    start.m_Valid = end.m_Valid = true;
    // Total, busy and steal ticks; the total grows by 1000, so 10 ticks are one percent.
    start.m_Machine = {5000, 2000, 40};
    end.m_Machine = {6000, 2000 + c.busy, 40 + c.steal};
    start.m_Kit = {{10, c.kitBefore}};
    end.m_Kit = {{10, c.kitAfter}};
    // Without an earlier reading all of its ticks count as the kit's: 500 - (300 + 200) leaves 0.
    if (c.newcomer != 0) end.m_Kit.push_back({11, c.newcomer});
    const TrustFigure figure = CompareReadings(start, end);
    ASSERT_TRUE(figure.m_Known);
    EXPECT_NEAR(c.other, figure.m_OtherCpuPercent, 1e-9) << c.busy;
    EXPECT_NEAR(c.stolen, figure.m_StealPercent, 1e-9) << c.steal;
    EXPECT_EQ(c.trusted, figure.Trusted()) << c.busy << " " << c.steal;
    EXPECT_EQ(c.trusted, TrustWarningLine(figure).empty()) << c.busy << " " << c.steal;
  }
  // Readings that were not taken give an unknown figure, which must not cause a warning.
  LoadReading none;
  EXPECT_FALSE(CompareReadings(none, none).m_Known);
  EXPECT_TRUE(TrustWarningLine(CompareReadings(none, none)).empty());
}

// A listening socket of this process stands in for a local server.
TEST(TrustFigureTest, LocalServerIsFoundByItsListeningSocket) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Within KIT_TEST_PORTS when it is set.
  const int free = FreePort();
  ASSERT_LT(0, free);
  address.sin_port = htons(static_cast<uint16_t>(free));
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  // Needed for the lookup: a socket that is bound but not listening would not have the listening
  // state.
  ASSERT_EQ(0, listen(listener, 1));
  socklen_t length = sizeof(address);
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
  const int port = ntohs(address.sin_port);

  const struct {
    std::string database;
    ServerPresence server;
  } cases[] = {
      {"/srv/tpcc.fdb", kNoLocalServer},
      {"localhost/" + std::to_string(port) + ":/srv/tpcc.fdb", kLocalServerFound},
  };
  for (const auto& c : cases) {
    TrustMeter meter;
    meter.Init(c.database);
    meter.Start();
    // Uses CPU time between the two readings; volatile keeps the compiler from dropping the empty
    // loop.
    for (volatile uint64_t spin = 0; spin < 20000000; spin = spin + 1) {
    }
    meter.Stop();
    const TrustFigure figure = meter.Figure();
    ASSERT_TRUE(figure.m_Known) << c.database;
    EXPECT_EQ(c.server, figure.m_Server) << c.database;
    // The test process itself counts as one of the kit's.
    EXPECT_GE(figure.m_KitProcesses, 1u);
  }
  // Closed before the last meter starts: the string still names a local server, so the result is
  // "missed", not "no local server".
  close(listener);
  TrustMeter meter;
  meter.Init("localhost/" + std::to_string(port) + ":/srv/tpcc.fdb");
  meter.Start();
  meter.Stop();
  EXPECT_EQ(kLocalServerMissed, meter.Figure().m_Server) << "no listener on the port any more";
}

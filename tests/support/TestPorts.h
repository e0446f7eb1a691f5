// The ports the tests open. KIT_TEST_PORTS=FIRST-LAST confines every one of
// them to that range (docs/testing.md); tests/support/test_ports.py applies
// the same rule for the Python and shell tests.
#ifndef TPCC_TESTS_SUPPORT_TEST_PORTS_H_
#define TPCC_TESTS_SUPPORT_TEST_PORTS_H_

// Whether KIT_TEST_PORTS is set; *first and *last its range. A setting that
// is not FIRST-LAST within 1-65535 fails the test that asks and returns true
// with an empty range.
bool TestPortRange(int* first, int* last);

// A port in the range that nothing listens on now: the scan starts at a place
// of this process id and slot, so that processes and the servers of one
// process start apart. A slot keeps its port for the life of the process.
// -1 (and a failure) when every port is taken.
int ConfinedPort(int slot);

#endif  // TPCC_TESTS_SUPPORT_TEST_PORTS_H_

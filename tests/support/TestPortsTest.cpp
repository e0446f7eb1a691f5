// KIT_TEST_PORTS: the ports handed out stay in the range, a slot keeps its
// port, two slots never share one, and a setting that is not a range fails.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <stdlib.h>

#include <string>

#include "tests/support/PrivateServer.h"
#include "tests/support/ScriptServer.h"
#include "tests/support/TestPorts.h"

TEST(TestPorts, StayInTheRangeKeepTheirSlotAndNeverShare) {
  // Within the range the suite was given, else one of the test's own.
  if (getenv("KIT_TEST_PORTS") == nullptr) setenv("KIT_TEST_PORTS", "40100-40163", 1);
  int first = 0, last = 0;
  ASSERT_TRUE(TestPortRange(&first, &last));
  const int ports[] = {PrivatePort(0), PrivatePort(1), FreePort(), FreePort()};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_LE(first, ports[i]) << i;
    EXPECT_GE(last, ports[i]) << i;
    for (size_t j = 0; j < i; j++) EXPECT_NE(ports[j], ports[i]) << j << " and " << i;
  }
  EXPECT_EQ(ports[0], PrivatePort(0)) << "a slot keeps its port";
  EXPECT_EQ(ports[1], PrivatePort(1));
}

TEST(TestPorts, ASettingThatIsNotARangeFails) {
  const char* outer = getenv("KIT_TEST_PORTS");
  const std::string kept = outer == nullptr ? "" : outer;
  for (const char* setting : {"3050", "9-1", "1-70000", "a-b", "1-2x"}) {
    SCOPED_TRACE(setting);
    setenv("KIT_TEST_PORTS", setting, 1);
    int first = 0, last = 0;
    EXPECT_NONFATAL_FAILURE(TestPortRange(&first, &last), "KIT_TEST_PORTS must be");
  }
  if (outer == nullptr) unsetenv("KIT_TEST_PORTS");
  else setenv("KIT_TEST_PORTS", kept.c_str(), 1);
}

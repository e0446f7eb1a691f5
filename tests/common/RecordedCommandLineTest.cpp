/*
 * Checks that a command line can be recorded without its secrets. RecordedCommandLine hides the
 * values, and RecordedLongOptions works on its result, so the hiding carries over.
 */
#include "common/RecordedCommandLine.h"

#include <gtest/gtest.h>

TEST(RecordedCommandLineTest, SecretsAreHidden) {
  struct Case {
    const char* arg;
    const char* recorded;
  } cases[] = {
      {"-W4", "-W4"},
      {"-Psecret", "-P(hidden)"},
      {"/Psecret", "/P(hidden)"},
      {"-P", "-P"},  // nothing to hide
      {"-Dlocalhost:/srv/tpcc.fdb", "-Dlocalhost:/srv/tpcc.fdb"},
      {"--result=run.json", "--result=run.json"},
      {"--db-Password=x", "--db-Password=(hidden)"},
      {"--api-token=abc", "--api-token=(hidden)"},
      {"--secret", "--secret"},
  };
  for (const Case& c : cases) {
    const char* argv[] = {"quarfill", c.arg};
    // The last argument lists the secret short options; long ones are judged by their name, in
    // either case of letters.
    const std::vector<std::string> recorded = RecordedCommandLine(2, argv, "P");
    ASSERT_EQ(2u, recorded.size());
    EXPECT_EQ("quarfill", recorded[0]);
    EXPECT_EQ(c.recorded, recorded[1]) << c.arg;
  }
  const char* argv[] = {"derozev", "-Psecret"};
  EXPECT_EQ("-Psecret", RecordedCommandLine(2, argv, "")[1]) << "no letter is secret here";
}

TEST(RecordedCommandLineTest, LongOptionsByNameLastValueWins) {
  const char* argv[] = {"derozev",       "--result=a.json", "-T4",     "--db-password=x",
                        "--result=b.json", "--flag",        "--=odd", "-R1"};
  // Short options, a flag without '=' and an empty name are left out. The result keeps its first
  // place but takes its last value.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"result", "b.json"}, {"db-password", "(hidden)"}};
  EXPECT_EQ(expected, RecordedLongOptions(RecordedCommandLine(8, argv, "")));
}

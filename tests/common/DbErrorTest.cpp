/*
 * Checks how a status vector of the client library becomes readable text in a Diag: a line with
 * the SQL code, then the messages. One vector comes from a real failed attach, the others are
 * built by hand to reach the empty and the overlong case.
 */
#include "common/db/DbError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A Diag with guard bytes behind it, to see that nothing is written past it.
struct GuardedDiag {
  Diag m_Diag;
  char m_Guard[64];
};

}  // namespace

TEST(DbErrorTest, RealFailureOfTheClientLibrary) {
  ISC_STATUS_ARRAY status = {0};
  isc_db_handle db = 0;
  const char* name = "/nonexistent/directory/none.fdb";
  EXPECT_NE(0, isc_attach_database(status, 0, name, &db, 0, nullptr));
  Diag diag;
  FormatDbError(&diag, status, isc_sqlcode(status));
  const std::string text = diag.m_Text;
  EXPECT_EQ(0u, text.find("SQL CODE = -902\n")) << text;
  EXPECT_NE(std::string::npos, text.find("/nonexistent/directory/none.fdb")) << text;
  EXPECT_EQ('\n', text.back());
}

TEST(DbErrorTest, NoMessageGivesTheCodeLineAlone) {
  // A vector that begins with isc_arg_end carries no message at all.
  ISC_STATUS status[3] = {isc_arg_end, 0, 0};
  Diag diag;
  FormatDbError(&diag, status, 0);
  EXPECT_STREQ("SQL CODE = 0\n", diag.m_Text);
}

TEST(DbErrorTest, LongMessagesAreCutInsideTheArea) {
  const std::string first(400, 'a'), second(400, 'b');
  // The vector holds bare pointers into the two strings, which must therefore outlive the call.
  ISC_STATUS status[] = {
      isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<ISC_STATUS>(first.c_str()),
      isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<ISC_STATUS>(second.c_str()),
      isc_arg_end};
  GuardedDiag guarded;
  // Filling the text area too means that the terminator found later was written by FormatDbError.
  memset(&guarded, 'G', sizeof(guarded));
  FormatDbError(&guarded.m_Diag, status, -901);

  const std::string text = guarded.m_Diag.m_Text;
  EXPECT_LT(text.size(), static_cast<size_t>(kDiagSize));
  // The code line and the first message take 16 + 401 characters and must arrive whole; only the
  // second message may be cut.
  EXPECT_EQ(0u, text.find("SQL CODE = -901\n" + first + "\n")) << text;
  EXPECT_NE(std::string::npos, text.find("bbbb")) << "the second message starts";
  for (char c : guarded.m_Guard) ASSERT_EQ('G', c);
}

/*
 * Pins the exact text the kit emits as JSON: quoted strings, numbers, the layout of a nested
 * document and the UTC time stamp. Strings, layout and times are compared whole, so a change of
 * spacing or of escape form fails here even where the JSON stays valid. Writer calls chain, and a
 * value follows its key.
 */
#include "common/JsonWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

TEST(JsonWriterTest, StringsAreEscapedAndAlwaysValidUtf8) {
  struct Case {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"plain /path/x.fdb", "\"plain /path/x.fdb\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},                                  // not UTF-8 at all
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong '/'
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"x\xE2\x82", "\"x\xEF\xBF\xBD\xEF\xBF\xBD\""},                // cut short
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
  };
  // Every bad byte becomes its own U+FFFD (EF BF BD), not one for the whole sequence: ED A0 80
  // gives three.
  for (const Case& c : cases) EXPECT_EQ(c.quoted, JsonQuote(c.text)) << c.text;
  // The length is passed because a plain C string would end at the NUL.
  EXPECT_EQ("\"a\\u0000b\"", JsonQuote(std::string("a\0b", 3)));
}

TEST(JsonWriterTest, NumbersReadBackExactly) {
  const double values[] = {0.1, 1.0 / 3, 2.5, -7, 1e-300, 5e-324, DBL_MAX, 123456789.125,
                           10438.65, 1e21, 0.0};
  for (double value : values) {
    const std::string text = JsonNumber(value);
    // Equality is exact, so the text needs enough digits even for the smallest subnormal, 5e-324.
    EXPECT_EQ(value, strtod(text.c_str(), nullptr)) << text;
    EXPECT_EQ(std::string::npos, text.find(',')) << text;
  }
  // 0.10000000000000001 would read back equal too; the short form is required.
  EXPECT_EQ("0.1", JsonNumber(0.1));
  EXPECT_EQ("2.5", JsonNumber(2.5));
  EXPECT_EQ("null", JsonNumber(std::nan("")));
  EXPECT_EQ("null", JsonNumber(std::numeric_limits<double>::infinity()));
}

TEST(JsonWriterTest, DocumentLayout) {
  JsonWriter w;
  w.BeginObject();
  w.Key("name").String("derozev");
  w.Key("min").Int(std::numeric_limits<int64_t>::min());
  w.Key("max").Uint(std::numeric_limits<uint64_t>::max());
  w.Key("ok").Bool(true).Key("none").Null();
  w.Key("empty").BeginObject().EndObject();
  w.Key("pairs").BeginArray();
  // BeginArray(true) keeps all down to its EndArray on one line, the nested object included.
  w.BeginArray(true).Uint(1).Uint(2).BeginObject().Key("a").Double(0.5).EndObject().EndArray();
  w.BeginArray(true).EndArray();
  w.EndArray();
  EXPECT_FALSE(w.Complete());
  w.EndObject();
  EXPECT_TRUE(w.Complete());
  EXPECT_EQ(
      "{\n"
      "  \"name\": \"derozev\",\n"
      "  \"min\": -9223372036854775808,\n"
      "  \"max\": 18446744073709551615,\n"
      "  \"ok\": true,\n"
      "  \"none\": null,\n"
      "  \"empty\": {},\n"
      "  \"pairs\": [\n"
      "    [1, 2, {\"a\": 0.5}],\n"
      "    []\n"
      "  ]\n"
      "}\n",
      w.Text());
}

TEST(JsonWriterTest, UtcDateTime) {
  EXPECT_EQ("1970-01-01T00:00:00.000Z", UtcDateTime(0));
  EXPECT_EQ("2008-01-10T21:20:00.007Z", UtcDateTime(1200000000007));
  // One millisecond before the epoch borrows from the second; division that truncates toward zero
  // would give second 0 and a remainder of -1.
  EXPECT_EQ("1969-12-31T23:59:59.999Z", UtcDateTime(-1));
}

// JsonWriter builds one JSON document in memory: objects, arrays, strings,
// integers, floating-point numbers, booleans and null, indented two blanks
// per level. Arrays begun as inline stay on one line, with everything in them.
//
// Strings are written as valid UTF-8 whatever bytes they hold: quotes,
// backslashes and control characters are escaped, a byte that is not part of
// a well-formed UTF-8 sequence becomes U+FFFD. Floating-point numbers are the
// shortest text that reads back to the same double, independent of the
// locale; NaN and infinities, which JSON cannot hold, are written as null.
//
// Calling order: exactly one top-level value; inside an object every value
// follows a Key. Misuse is a programming error (asserted). One thread.
#ifndef TPCC_COMMON_JSON_WRITER_H_
#define TPCC_COMMON_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter {
 public:
  JsonWriter() = default;

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray(bool inlined = false);
  JsonWriter& EndArray();
  // Names the next value of the current object.
  JsonWriter& Key(const std::string& name);

  JsonWriter& String(const std::string& text);
  JsonWriter& Int(int64_t value);
  JsonWriter& Uint(uint64_t value);
  JsonWriter& Double(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // True once the top-level value is complete.
  bool Complete() const { return m_Levels.empty() && !m_Text.empty(); }
  // The document so far; ends with a line feed once complete.
  const std::string& Text() const { return m_Text; }

 private:
  struct Level {
    bool m_Object;
    bool m_Inline;
    bool m_Empty;
  };
  // Separator and indentation before a value (or a key) at the current level.
  void BeforeValue();
  void NewLine(size_t depth);
  void Close(bool object);
  JsonWriter& Scalar(const std::string& text);

  std::string m_Text;
  std::vector<Level> m_Levels;
  bool m_AfterKey = false;
};

// text as a JSON string literal, quotes included.
std::string JsonQuote(const std::string& text);

// The shortest decimal text that reads back as value; "null" for NaN and infinities.
std::string JsonNumber(double value);

// Milliseconds since 1970 as UTC date and time to the millisecond,
// "2026-12-22T11:10:44.123Z".
std::string UtcDateTime(int64_t unixMs);

#endif  // TPCC_COMMON_JSON_WRITER_H_

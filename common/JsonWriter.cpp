/*
 * Builds an indented JSON text in m_Text as calls arrive, along with helpers that format strings,
 * numbers and times. The scalar methods go through Scalar, and both it and the Begin methods call
 * BeforeValue, which places commas and line breaks. m_Levels is the stack of open containers, and
 * m_AfterKey notes that a key awaits its value. The order of calls is checked by assert, so a
 * build with NDEBUG does not catch a misplaced one.
 */
#include "common/JsonWriter.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none
// (overlong forms, surrogates and values above U+10FFFF are not well formed).
size_t Utf8Length(const std::string& text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // These narrower ranges for the second byte reject overlong forms (E0 and F0), surrogates (ED)
    // and values above U+10FFFF (F4).
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; k++) {
    const unsigned char b = static_cast<unsigned char>(text[i + k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; i++; continue;
      case '\\': out += "\\\\"; i++; continue;
      case '\b': out += "\\b"; i++; continue;
      case '\f': out += "\\f"; i++; continue;
      case '\n': out += "\\n"; i++; continue;
      case '\r': out += "\\r"; i++; continue;
      case '\t': out += "\\t"; i++; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      out += escaped;
      i++;
      continue;
    }
    const size_t length = Utf8Length(text, i);
    // Only one byte is skipped, so reading resumes at the next possible start: the bytes E2 82
    // followed by "a" become two replacement characters and an intact "a".
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      i++;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  // JSON has no notation for infinities or NaN.
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, so
  // 0.1 stays "0.1". It writes no terminator, hence the use of r.ptr.
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, r.ptr);
}

std::string UtcDateTime(int64_t unixMs) {
  int64_t seconds = unixMs / 1000;
  int64_t ms = unixMs % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ms becomes second -1
  // and 999 ms, which is 1969-12-31T23:59:59.999Z.
  if (ms < 0) {
    ms += 1000;
    seconds--;
  }
  const time_t t = static_cast<time_t>(seconds);
  tm parts;
  gmtime_r(&t, &parts);
  char text[64];
  snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
           parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
           static_cast<int>(ms));
  return text;
}

void JsonWriter::NewLine(size_t depth) {
  m_Text += '\n';
  m_Text.append(depth * 2, ' ');
}

// Runs before a key or value is appended. A value after its key needs no separator, as Key has
// already placed the comma and line break for the pair. Otherwise a comma is written unless the
// container is still empty.
void JsonWriter::BeforeValue() {
  if (m_AfterKey) {
    m_AfterKey = false;
    return;
  }
  assert(!Complete() && "one top-level value");
  if (m_Levels.empty()) return;
  Level& level = m_Levels.back();
  if (!level.m_Empty) m_Text += level.m_Inline ? ", " : ",";
  if (!level.m_Inline) NewLine(m_Levels.size());
  level.m_Empty = false;
}

JsonWriter& JsonWriter::Key(const std::string& name) {
  assert(!m_Levels.empty() && m_Levels.back().m_Object && !m_AfterKey);
  BeforeValue();
  m_Text += JsonQuote(name);
  m_Text += ": ";
  m_AfterKey = true;
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  assert(m_AfterKey || m_Levels.empty() || !m_Levels.back().m_Object);
  BeforeValue();
  m_Text += '{';
  // A container inside an inline one is inline too, or its line breaks would split the parent's
  // line.
  const bool inlined = !m_Levels.empty() && m_Levels.back().m_Inline;
  m_Levels.push_back(Level{true, inlined, true});
  return *this;
}

JsonWriter& JsonWriter::BeginArray(bool inlined) {
  assert(m_AfterKey || m_Levels.empty() || !m_Levels.back().m_Object);
  BeforeValue();
  m_Text += '[';
  inlined = inlined || (!m_Levels.empty() && m_Levels.back().m_Inline);
  m_Levels.push_back(Level{false, inlined, true});
  return *this;
}

void JsonWriter::Close(bool object) {
  assert(!m_Levels.empty() && m_Levels.back().m_Object == object && !m_AfterKey);
  // Copied before the pop because the closing bracket is indented at the parent's depth. An empty
  // container gets no line break and reads "{}" or "[]".
  const Level level = m_Levels.back();
  m_Levels.pop_back();
  if (!level.m_Empty && !level.m_Inline) NewLine(m_Levels.size());
  m_Text += object ? '}' : ']';
  if (m_Levels.empty()) m_Text += '\n';
}

JsonWriter& JsonWriter::EndObject() {
  Close(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(false);
  return *this;
}

JsonWriter& JsonWriter::Scalar(const std::string& text) {
  assert(m_AfterKey || m_Levels.empty() || !m_Levels.back().m_Object);
  BeforeValue();
  m_Text += text;
  // With no container open, this scalar is the whole document, so it ends with a line feed just as
  // Close ends an outermost container.
  if (m_Levels.empty()) m_Text += '\n';
  return *this;
}

JsonWriter& JsonWriter::String(const std::string& text) { return Scalar(JsonQuote(text)); }
JsonWriter& JsonWriter::Int(int64_t value) { return Scalar(std::to_string(value)); }
JsonWriter& JsonWriter::Uint(uint64_t value) { return Scalar(std::to_string(value)); }
JsonWriter& JsonWriter::Double(double value) { return Scalar(JsonNumber(value)); }
JsonWriter& JsonWriter::Bool(bool value) { return Scalar(value ? "true" : "false"); }
JsonWriter& JsonWriter::Null() { return Scalar("null"); }

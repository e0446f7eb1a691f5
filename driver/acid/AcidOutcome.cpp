/*
 * Gives each verdict its fixed wording and formats short texts through a stack buffer.
 */
#include "driver/acid/AcidOutcome.h"

#include <cstdarg>
#include <cstdio>

const char* AcidVerdictName(AcidVerdict verdict) {
  switch (verdict) {
    case AcidVerdict::kPass: return "pass";
    case AcidVerdict::kFail: return "fail";
    case AcidVerdict::kNotProtected: return "not protected against power loss";
    case AcidVerdict::kError: break;
  }
  return "error";
}

std::string AcidFormat(const char* format, ...) {
  // vsnprintf cuts a longer text to 999 characters and still terminates it.
  char text[1000];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

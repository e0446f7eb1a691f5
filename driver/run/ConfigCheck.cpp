// The checks of the driver's settings: bounds, the settings against one
// another, the thread limit and the start time.
#include "driver/run/ConfigCheck.h"

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "common/JsonWriter.h"
#include "driver/run/ConfigOptions.h"
#include "driver/terminal/TerminalPlacement.h"
#include "driver/terminal/ThinkTime.h"

namespace {

// Writes line into *diag; false, for the refusal to return.
bool Refuse(Diag* diag, const std::string& line) {
  snprintf(diag->m_Text, sizeof(diag->m_Text), "%s", line.c_str());
  return false;
}

std::string Refusal(char letter, const char* rule) {
  char line[160];
  snprintf(line, sizeof(line), "Settings refused: -%c: %s\n", letter, rule);
  return line;
}

// The refusal of a whole-number option outside the range of its row.
std::string RangeRefusal(const char* name) {
  const OptionRange range = DriverOptionNamed(name)->m_Range;
  return "Settings refused: --" + std::string(name) + ": must be " +
         std::to_string(range.m_Min) + " to " + std::to_string(range.m_Max) + "\n";
}

}  // namespace

bool CheckStartTime(const Config& config, int64_t nowUnixMs, Diag* diag) {
  if (config.m_StartAtUnixMs == 0) return true;
  if (config.m_StartAtUnixMs <= nowUnixMs)
    return Refuse(diag, "Settings refused: --start-at: " + config.m_StartAtText + " is past (now " +
                            UtcDateTime(nowUnixMs) + ")\n");
  // A start days ahead is a mistyped date far more often than a plan, and it
  // would hold the attachments idle until then.
  if (config.m_StartAtUnixMs - nowUnixMs > kMaxStartAheadMs)
    return Refuse(diag, "Settings refused: --start-at: " + config.m_StartAtText +
                            " is more than a day ahead (now " + UtcDateTime(nowUnixMs) + ")\n");
  return true;
}

int64_t ProcessThreadLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<int64_t>(limit.rlim_cur);
}

bool CheckConfig(const Config& config, Diag* diag) {
  return CheckConfig(config, ProcessThreadLimit(), diag);
}

bool CheckConfig(const Config& config, int64_t threadLimit, Diag* diag) {
  for (const NumericSwitch* row = NumericSwitchesBegin(); row != NumericSwitchesEnd(); row++) {
    const NumericSwitch& entry = *row;
    const int64_t value = config.*(entry.m_Member);
    if (value < 0) {
      return Refuse(diag, Refusal(entry.m_Letter, "negative value"));
    }
    // Pooled terminals have a bound of their own, checked below.
    if (entry.m_Letter == 'T' && config.m_Pooled) continue;
    if (value < entry.m_Min || value > entry.m_Max) {
      return Refuse(diag, Refusal(entry.m_Letter, entry.m_Rule));
    }
  }
  if (config.m_StartWarehouse > config.m_Warehouses) {
    return Refuse(diag, Refusal('w', NumericSwitchOf('w')->m_Rule));
  }
  if (config.m_SettledRampUpPercent >= 0 &&
      (config.m_SettledRampUpPercent == 0 || config.m_SettledRampUpPercent > 100)) {
    return Refuse(diag,
                  "Settings refused: --settled-rampup: PERCENT must be above 0 and at most 100\n");
  }
  // Drivers that share a start share their phases: a ramp-up that each ends
  // when its own rate settles would end them apart.
  if (config.m_SettledRampUpPercent >= 0 && config.m_StartAtUnixMs != 0) {
    return Refuse(diag, "Settings refused: --settled-rampup: not with --start-at, whose drivers share a "
              "fixed ramp-up (-r)\n");
  }
  // A ramp-up as long as the run leaves nothing to measure.
  if (config.m_RampUpMs >= config.m_RunDurationMs) {
    return Refuse(diag, Refusal('r', "the ramp-up must be shorter than the test run"));
  }
  // Every wait lasts a whole interval: a longer one than the run would carry
  // the run past its length.
  if (config.m_ReportIntervalMs > config.m_RunDurationMs) {
    return Refuse(diag, Refusal('i', "the report interval must not be longer than the test run"));
  }
  if (!config.m_Standard && !config.m_StandardOption.empty()) {
    return Refuse(diag,
                  "Settings refused: --" + config.m_StandardOption + ": only with --standard\n");
  }
  if (config.m_HomeFirst != 0 || config.m_HomeLast != 0) {
    if (config.m_HomeFirst < 1 || config.m_HomeFirst > config.m_HomeLast ||
        config.m_HomeLast > config.m_Warehouses) {
      return Refuse(diag,
                    "Settings refused: --home-warehouses: FIRST-LAST must lie within 1 to the "
                    "number of warehouses, FIRST not above LAST\n");
    }
  }
  if (!DriverOptionNamed("shutdown-ms")->m_Range.Holds(config.m_ShutdownMs)) {
    return Refuse(diag, RangeRefusal("shutdown-ms"));
  }
  const int64_t terminals = TerminalsOf(config);
  if (config.m_Pooled) {
    if (config.m_Attachments < 1 || config.m_Attachments > kMaxAttachments) {
      return Refuse(diag, "Settings refused: --attachments: must be 1 to 1000\n");
      return false;
    }
    if (terminals > kMaxPooledTerminals) {
      return Refuse(diag, Refusal('T', "at most 100000 terminals with --attachments"));
      return false;
    }
  }
  if (config.m_Standard) {
    if (!CheckPace(config.m_Pace, diag)) return false;
    const OptionRange workers = DriverOptionNamed("delivery-workers")->m_Range;
    if (!workers.Holds(config.m_DeliveryWorkers)) {
      return Refuse(diag, RangeRefusal("delivery-workers"));
    }
    // Each terminal has a district of its own on a home warehouse of the
    // run: no wrapping.
    if (!CheckStandardPlacement(static_cast<uint64_t>(terminals),
                                static_cast<uint64_t>(FirstHomeWarehouse(config)),
                                static_cast<uint64_t>(LastHomeWarehouse(config)),
                                static_cast<uint64_t>(config.m_TerminalsPerWarehouse), diag))
      return false;
    if (terminals > kMaxTerminals && !config.m_Pooled) {
      return Refuse(diag, Refusal('T', NumericSwitchOf('T')->m_Rule));
    }
  }
  // Pooled: the attachments' threads and the scheduler's.
  const int64_t threads = (config.m_Pooled ? config.m_Attachments + 1 : terminals) +
                          (config.m_Standard ? config.m_DeliveryWorkers : 0);
  if (threadLimit >= 0 && threads + kSpareThreads > threadLimit) {
    char line[160];
    if (config.m_Pooled)
      snprintf(line, sizeof(line),
               "Settings refused: --attachments: %lld attachments do not fit the process's limit "
               "of %lld threads\n",
               static_cast<long long>(config.m_Attachments), static_cast<long long>(threadLimit));
    else
      snprintf(line, sizeof(line),
               "Settings refused: -T: %lld terminals do not fit the process's limit of %lld "
               "threads\n",
               static_cast<long long>(terminals), static_cast<long long>(threadLimit));
    return Refuse(diag, line);
  }
  return true;
}

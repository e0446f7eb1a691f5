/*
 * Turns the record of a finished run into the closing block of console text. RunSummaryText first
 * sums the per-type counts, then appends one labelled line after another in a fixed order, with a
 * substitute wording where the audit or the result file is absent. Nothing is printed or written
 * here; the caller gets the whole text.
 */
#include "driver/output/RunSummary.h"

#include <cstdarg>
#include <cstdio>

#include "common/HandOff.h"

namespace {

// Callers pad each label to nine characters, so that the values line up in one column.
std::string Line(const char* label, const std::string& text) {
  return std::string("  ") + label + text + "\n";
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Text past 511 characters is cut, so paths, reasons and other strings of open length are joined
  // outside Format.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

}  // namespace

std::string PageNameFor(const std::string& resultPath) {
  static const std::string kJson = ".json";
  // The strict comparison keeps a path that is only ".json" whole: it becomes ".json.html".
  // "run.json" gives "run.html", "run.out" gives "run.out.html".
  if (resultPath.size() > kJson.size() &&
      resultPath.compare(resultPath.size() - kJson.size(), kJson.size(), kJson) == 0)
    return resultPath.substr(0, resultPath.size() - kJson.size()) + ".html";
  return resultPath + ".html";
}

std::string RunSummaryText(const RunResult& result, int exitStatus, const std::string& resultPath,
                           const std::string& resultError) {
  uint64_t completed = 0, failed = 0;
  for (const ResultType& type : result.m_Types) {
    // Rolled-back transactions are already within m_Completed; adding m_RolledBack would count
    // them twice.
    completed += type.m_Completed;
    failed += type.m_Failed;
  }
  const uint64_t attempted = completed + failed;
  const double span = result.m_MeasureEndS - result.m_MeasureStartS;

  std::string text = "\nSummary\n";
  text += Line("tpmC:    ", Format("%.2f (%llu New-Orders in %.2f s)", result.m_Tpmc,
                                   static_cast<unsigned long long>(result.m_NewOrders), span));
  std::string verdict = result.m_Verdict + Format(", exit status %d", exitStatus);
  if (!result.m_VerdictReasons.empty()) verdict += ": " + result.m_VerdictReasons.front();
  text += Line("verdict: ", verdict);
  if (result.m_Audit.m_Present) {
    text += Line("audit:   ", result.m_Audit.m_Verdict + " (warehouses " +
                                  result.m_Audit.m_Warehouses + ")");
  } else {
    text += Line("audit:   ", "not made (no terminal)");
  }
  // With nothing attempted the division would be 0/0, hence the fixed 0.0. Otherwise 3 failed of
  // 1200 attempted print as 0.25 %.
  text += Line("failed:  ",
               Format("%.2f %% of %llu attempted (%llu failed, %llu reconnections)",
                      attempted == 0 ? 0.0 : 100.0 * failed / attempted,
                      static_cast<unsigned long long>(attempted),
                      static_cast<unsigned long long>(failed),
                      static_cast<unsigned long long>(result.m_Failures.m_Reconnections)));
  const std::string handOff = HandOffWarning(result.m_Machine.m_HandOff);
  if (!handOff.empty()) text += Line("warning: ", handOff);
  // A path wins over an error text; both empty means no file was asked for.
  if (!resultPath.empty()) {
    text += Line("result:  ", resultPath);
    text += Line("page:    ", "derozev-report page " + resultPath + " -o " + PageNameFor(resultPath));
  } else if (!resultError.empty()) {
    text += Line("result:  ", "not written: " + resultError);
  } else {
    text += Line("result:  ", "none (--result=FILE keeps one, with its page)");
  }
  if (!result.m_Settings.m_Metrics.empty())
    text += Line("metrics: ", "http://" + result.m_Settings.m_Metrics + "/metrics (stopped with the run)");
  return text;
}

// RunRecord: one read-only record of a finished run, everything the console
// report (driver/run/RunReport.h) and the result's run part
// (driver/run/RunResultFill.h) are made from, so that neither reads the
// controller and both can be tested on a record made by hand.
//
// Made by Monitor::Record on the controller thread once every terminal has
// ended; it points at the run's statistics, which must outlive it and not
// change while it is read.
#ifndef TPCC_DRIVER_RUN_RECORD_H_
#define TPCC_DRIVER_RUN_RECORD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/TrustFigure.h"
#include "driver/audit/Audit.h"
#include "driver/observe/RunObserver.h"
#include "driver/profiles/Profiles.h"
#include "driver/run/RampUp.h"
#include "driver/run/RunVerdict.h"
#include "driver/standard/DeliveryQueue.h"

class Statistics;

struct RunRecord {
  const Statistics* m_Statistics = nullptr;
  // The controller's clock (ms): the run's start, the measurement's start
  // and the end the report is made for.
  uint32_t m_StartTime = 0;
  uint32_t m_MeasureStart = 0;
  uint32_t m_EndTime = 0;
  // Wall clock, ms since 1970: the run's start and end, and --start-at's
  // start (0 for none) with the terminals ready at it.
  int64_t m_StartedUnixMs = 0;
  int64_t m_EndedUnixMs = 0;
  int64_t m_StartAtUnixMs = 0;
  uint32_t m_ReadyAtStart = 0;
  // The facts of the verdict, and the seconds from the start to a stop
  // request.
  RunOutcome m_Outcome;
  double m_StopS = 0;
  // The run's kind and its terminals.
  bool m_Standard = false;
  bool m_Pooled = false;
  double m_Pace = 1.0;
  NewOrderIsolation m_NewOrderIsolation = kNewOrderReadCommitted;
  DeliveryIsolation m_DeliveryIsolation = kDeliveryReadCommitted;
  uint32_t m_TerminalCount = 0;
  uint32_t m_TerminalsPerWarehouse = 0;
  uint32_t m_PoolAttachments = 0;
  std::vector<uint16_t> m_HomeWarehouses;  // sorted, each once
  uint32_t m_AttachedAtMeasure = 0;
  // The shutdown: terminals whose calls were cancelled, the transactions
  // that ended after the cancel by outcome, the calls that never returned.
  uint32_t m_CancelledAtEnd = 0;
  uint32_t m_LateCommitted = 0;
  uint32_t m_LateFailed = 0;
  uint32_t m_LateUnknown = 0;
  std::vector<std::string> m_NotReturned;
  RampUpEnd m_RampUp;
  TrustFigure m_Trust;
  // The engine's and the machine's readings; m_ObserverLeft when their
  // thread did not end and they are not read.
  bool m_ObserverLeft = false;
  ObserveMode m_ReadingsMode = kObserveOff;
  std::string m_ReadingsState;
  std::string m_ReadingsDisk;
  double m_MaxReadingMs = 0;
  std::vector<ObservedPoint> m_Observed;
  DeliveryTotals m_Deliveries;  // a standard-paced run's
  AuditResult m_Audit;
};

#endif  // TPCC_DRIVER_RUN_RECORD_H_

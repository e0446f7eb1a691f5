// RunObserver: the engine's and the machine's side of every measurement
// point. As the run starts it takes a first reading; after every point it
// reads again and keeps, for the point, the engine's transaction markers and
// memory as they stand and its page and record counters' growth since the
// last reading (EngineReading, on an attachment of its own), the driver
// machine's processor time split and the database disk's operations and
// bytes over the same span (HostReading), and what the engine reading cost.
//
// Modes (--engine-readings): off reads nothing; on reads at every point;
// auto reads like on, but stops reading the engine, saying so in State(),
// once two readings in a row have cost more than 1 % of the report interval
// (a monitoring snapshot grows with the engine's attachments). A reading that
// fails is kept as unknown; the run goes on either way.
//
// The readings run on a thread of the observer's own, so that the
// controller never waits for one: Take only hands the point over. Start,
// Take and Stop on the controller thread (Start before the terminals, Take
// after each point, Stop once the run has ended); the reads after Stop.
#ifndef TPCC_DRIVER_RUN_OBSERVER_H_
#define TPCC_DRIVER_RUN_OBSERVER_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "driver/observe/EngineReading.h"
#include "driver/observe/HostReading.h"

enum ObserveMode { kObserveAuto, kObserveOn, kObserveOff };

// "auto", "on", "off"; false for any other text.
bool ParseObserveMode(const std::string& text, ObserveMode* mode);
const char* ObserveModeName(ObserveMode mode);

struct ObservedPoint {
  uint32_t m_Point = 0;
  bool m_EngineKnown = false;
  EngineReading m_Engine;  // markers and memory as read; counters: growth over the point
  double m_ReadingMs = 0;  // what the engine reading took
  HostInterval m_Host;
};

class RunObserver {
 public:
  RunObserver();

  ~RunObserver();  // stops
  RunObserver(const RunObserver&) = delete;
  RunObserver& operator=(const RunObserver&) = delete;

  // Before the terminals start: attaches to database (the name the
  // terminals attach to) and takes the first readings, then starts the
  // thread; mode and the run's report interval as above.
  void Start(const std::string& database, ObserveMode mode, uint32_t reportIntervalMs);
  // After point has been closed: the thread reads it as soon as it can.
  void Take(uint32_t point);
  // Lets the thread read the points handed over, joins it and detaches.
  void Stop();
  // The same within ms, dropping the points not yet read, for a database
  // that may not answer; false when a reading still had not returned: the
  // thread is then left to itself, and nothing of the observer may be read.
  // The engine attachment is not detached either way.
  bool StopWithin(uint32_t ms);

  ObserveMode Mode() const { return m_Mode; }
  // "reading", "off", or why the engine readings stopped or never began.
  const std::string& State() const { return m_State; }
  // The database's disk in diskstats, kUnknown-like "unknown" when none.
  const std::string& Disk() const { return m_Disk; }
  const std::vector<ObservedPoint>& Points() const { return m_Points; }
  // While the run goes on (any thread): a copy of the last point read;
  // false before the first.
  bool LastPoint(ObservedPoint* point);
  // The slowest engine reading, ms.
  double MaxReadingMs() const { return m_MaxReadingMs; }

 private:
  bool ReadEngine(EngineReading* reading, double* ms);
  // The first readings (Start), and those of one point (the thread).
  static void Main(void* observer);
  void Begin();
  void Read(uint32_t point);

  ObserveMode m_Mode;
  uint32_t m_IntervalMs;
  std::string m_State;
  std::string m_Disk;
  bool m_DiskKnown;
  unsigned m_Major;
  unsigned m_Minor;
  EngineReader m_Reader;
  bool m_EngineKnown;  // m_LastEngine holds a reading
  EngineReading m_LastEngine;
  CpuTimes m_LastCpu;
  DiskCounters m_LastDisk;
  double m_MaxReadingMs;
  int m_SlowReadings;  // readings in a row over 1 % of the interval
  std::vector<ObservedPoint> m_Points;
  std::string m_Database;
  Thread m_Thread;
  std::mutex m_QueueLock;  // guards m_Queue and m_Stopping
  std::condition_variable m_QueueChanged;
  std::vector<uint32_t> m_Queue;  // points handed over, not yet read
  bool m_Stopping;
  bool m_Ended;  // the thread has read its last point; under m_QueueLock
  bool m_HasLast;  // m_Last holds the last point read; under m_QueueLock
  ObservedPoint m_Last;
};

#endif  // TPCC_DRIVER_RUN_OBSERVER_H_

/*
 * Records host and engine figures for each requested point on a thread of its own, so that a slow
 * monitoring query does not hold up the caller of Take. Start makes the baseline readings itself,
 * then starts the thread; Take queues a point number, and Main passes it to Read, which stores the
 * change since the previous reading. m_QueueLock guards the queue, the stop and end flags and the
 * copy of the last point; m_Points, m_State and the previous readings are written without it. Stop
 * lets queued points be read first, while StopWithin drops them.
 */
#include "driver/observe/RunObserver.h"

#include <chrono>
#include <cstddef>
#include <cstdio>

#include "common/OutputPaths.h"

namespace {

// Makes a diagnostic fit for m_State: "not attached\n" becomes "not attached".
std::string OneLineOf(const char* text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

bool ParseObserveMode(const std::string& text, ObserveMode* mode) {
  if (text == "auto") *mode = kObserveAuto;
  else if (text == "on") *mode = kObserveOn;
  else if (text == "off") *mode = kObserveOff;
  else return false;
  return true;
}

const char* ObserveModeName(ObserveMode mode) {
  switch (mode) {
    case kObserveAuto: return "auto";
    case kObserveOn: return "on";
    case kObserveOff: return "off";
  }
  return "off";
}

RunObserver::RunObserver()
    : m_Mode(kObserveOff), m_IntervalMs(0), m_State("off"), m_Disk("unknown"), m_DiskKnown(false),
      m_Major(0), m_Minor(0), m_EngineKnown(false), m_MaxReadingMs(0), m_SlowReadings(0),
      m_Stopping(false), m_Ended(false), m_HasLast(false) {}

RunObserver::~RunObserver() { Stop(); }

void RunObserver::Start(const std::string& database, ObserveMode mode, uint32_t reportIntervalMs) {
  // Joins the thread of an earlier run before the fields below are reset without the lock.
  Stop();
  m_Mode = mode;
  m_IntervalMs = reportIntervalMs;
  m_Database = database;
  m_Points.clear();
  m_EngineKnown = false;
  m_MaxReadingMs = 0;
  m_SlowReadings = 0;
  m_Disk = "unknown";
  m_DiskKnown = false;
  m_State = "off";
  if (mode == kObserveOff) return;
  m_Stopping = false;
  m_Ended = false;
  m_Queue.clear();
  m_HasLast = false;
  // The first readings here, before any terminal has started, so that the
  // first point's growth counts from the run's start.
  Begin();
  // Without the thread nothing more is read; the run goes on.
  if (!m_Thread.Start(&RunObserver::Main, this)) m_State = "not started: no thread";
}

void RunObserver::Main(void* observer) {
  RunObserver* self = static_cast<RunObserver*>(observer);
  std::unique_lock<std::mutex> lock(self->m_QueueLock);
  for (;;) {
    // A stop request alone does not end the loop: as long as points are queued, they are read
    // first.
    self->m_QueueChanged.wait(lock, [self] { return self->m_Stopping || !self->m_Queue.empty(); });
    if (self->m_Queue.empty()) {  // stopping, and every point read
      // StopWithin waits for this flag on the same condition variable.
      self->m_Ended = true;
      self->m_QueueChanged.notify_all();
      return;
    }
    const uint32_t point = self->m_Queue.front();
    self->m_Queue.erase(self->m_Queue.begin());
    // Read may take long, so the lock is released for it; Take and LastPoint can go on meanwhile.
    lock.unlock();
    self->Read(point);
    lock.lock();
    self->m_Last = self->m_Points.back();
    self->m_HasLast = true;
  }
}

// Until the first point has been read, gives false and leaves *point alone.
bool RunObserver::LastPoint(ObservedPoint* point) {
  std::lock_guard<std::mutex> lock(m_QueueLock);
  if (m_HasLast) *point = m_Last;
  return m_HasLast;
}

void RunObserver::Begin() {
  std::string file;
  if (LocalDatabaseFile(m_Database, &file))
    m_DiskKnown = DiskOfFile(file, &m_Major, &m_Minor, &m_Disk);
  if (!m_DiskKnown) m_Disk = "unknown";
  m_LastCpu = ReadCpuTimes();
  if (m_DiskKnown) m_LastDisk = ReadDiskCounters(m_Major, m_Minor);
  Diag diag;
  // A failed attach costs only the engine figures. The thread still starts, and Read goes on
  // recording the host's.
  if (!m_Reader.Open(m_Database, &diag)) {
    m_State = "not attached: " + OneLineOf(diag.m_Text);
    return;
  }
  m_State = "reading";
  double ms = 0;
  m_EngineKnown = ReadEngine(&m_LastEngine, &ms);
}

bool RunObserver::ReadEngine(EngineReading* reading, double* ms) {
  const auto start = std::chrono::steady_clock::now();
  Diag diag;
  const bool read = m_Reader.Read(reading, &diag);
  *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (*ms > m_MaxReadingMs) m_MaxReadingMs = *ms;
  if (!read) m_State = "reading failed: " + OneLineOf(diag.m_Text);
  // A success after a failed reading clears the failure text.
  if (read && m_State != "reading") m_State = "reading";
  // One slow reading may be the machine's hiccup; two in a row are the cost.
  m_SlowReadings = *ms * 100 > m_IntervalMs ? m_SlowReadings + 1 : 0;
  // With an interval of 10000 ms a reading is slow above 100 ms: 120 ms counts, 80 ms sets the
  // count back to 0. Failed readings are timed too. Only the auto mode gives up; closing the
  // reader makes later calls of Read skip the engine.
  if (m_Mode == kObserveAuto && m_SlowReadings >= 2) {
    char why[160];
    snprintf(why, sizeof(why),
             "stopped: two readings in a row took more than 1 %% of the %u ms interval, the "
             "last %.1f ms",
             m_IntervalMs, *ms);
    m_State = why;
    m_Reader.Close();
  }
  return read;
}

void RunObserver::Take(uint32_t point) {
  // Without a thread, nothing would ever empty the queue.
  if (!m_Thread.Started()) return;
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Queue.push_back(point);
  }
  m_QueueChanged.notify_one();
}

void RunObserver::Read(uint32_t point) {
  ObservedPoint observed;
  observed.m_Point = point;
  const CpuTimes cpu = ReadCpuTimes();
  const DiskCounters disk = m_DiskKnown ? ReadDiskCounters(m_Major, m_Minor) : DiskCounters();
  // For the first point the previous readings are those made by Begin.
  observed.m_Host = HostIntervalOf(m_LastCpu, cpu, m_LastDisk, disk);
  m_LastCpu = cpu;
  m_LastDisk = disk;
  if (m_Reader.IsOpen()) {
    EngineReading now;
    if (ReadEngine(&now, &observed.m_ReadingMs)) {
      // m_EngineKnown tells whether m_LastEngine holds the reading just before this one. After a
      // failure the next success only sets a new baseline, since its growth would span more than
      // one point.
      if (m_EngineKnown) {
        observed.m_EngineKnown = true;
        observed.m_Engine = now;
        // The counters as growth over the point.
        static_assert(offsetof(EngineReading, m_Expunges) - offsetof(EngineReading, m_PageReads) ==
                          9 * sizeof(int64_t),
                      "the ten counters lie side by side");
        // Ten counters, m_PageReads to m_Expunges, become differences: 500 reads before and 620
        // now give 120. The transaction markers and the memory stay as read.
        int64_t* to = &observed.m_Engine.m_PageReads;
        const int64_t* was = &m_LastEngine.m_PageReads;
        for (int i = 0; i < 10; i++) to[i] -= was[i];
      }
      // The absolute values are kept, not the differences in observed, so that the next point
      // subtracts like from like.
      m_LastEngine = now;
      m_EngineKnown = true;
    } else {
      m_EngineKnown = false;
    }
  }
  m_Points.push_back(observed);
}

// False means the thread is still inside a reading after ms milliseconds. It has not been joined
// and still uses this object, and a later Stop waits for it without a limit.
bool RunObserver::StopWithin(uint32_t ms) {
  if (m_Thread.Started()) {
    std::unique_lock<std::mutex> lock(m_QueueLock);
    m_Stopping = true;
    m_QueueChanged.notify_all();
    // The points not yet read are dropped: the thread only ends its reading.
    m_Queue.clear();
    if (!m_QueueChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_Ended; }))
      return false;
    lock.unlock();
    m_Thread.Join();
  }
  // Its attachment is left as it is: a detach may hang as the reading did.
  return true;
}

void RunObserver::Stop() {
  if (m_Thread.Started()) {
    {
      std::lock_guard<std::mutex> lock(m_QueueLock);
      // Set under the lock, so that Main cannot miss the notification between testing its
      // condition and going to sleep.
      m_Stopping = true;
    }
    m_QueueChanged.notify_one();
    m_Thread.Join();
  }
  // Closed only after the join, because the thread uses the reader until it ends.
  m_Reader.Close();
}

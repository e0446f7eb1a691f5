// The one way both programs write their output files.
//
// A document (a result file) is written to a file of its own, made in the
// target's folder with O_CREAT|O_EXCL|O_NOFOLLOW under a fresh name
// (PATH.partial-PID-N), flushed to the disk and renamed over the target, so
// that a reader never sees half of it and no link planted beside the target
// is written through. The target is replaced only when it is absent or a
// regular file: a folder, a link, a FIFO or a device node is refused, and so
// /dev/full or /dev/stdout are never replaced by a file.
//
// A log written as the run goes (the transaction log, the delivery file) is
// opened with O_NOFOLLOW and kept only when it is a regular file, emptied
// once it is known to be one; "-" names the standard output instead.
//
// Every function is safe to call from any thread; each call works on its own
// descriptors.
#ifndef TPCC_COMMON_OUTPUT_FILE_H_
#define TPCC_COMMON_OUTPUT_FILE_H_

#include <cstdio>
#include <string>

#include "common/Diag.h"

// True when WriteOutputFile can be expected to succeed for path: path is
// absent or a regular file (not a link), and a file can be made in its
// folder the way WriteOutputFile makes one (the probe is removed again). A
// program calls it before its long work, so that an unwritable path is
// refused at the start. False with the reason in *diag, one line ending in a
// line feed.
bool CheckOutputFile(const std::string& path, Diag* diag);

// Writes text to path as described above. False with the reason in *diag
// (one line ending in a line feed); a file at path is then left as it was
// and no file of the write stays behind.
bool WriteOutputFile(const std::string& path, const std::string& text, Diag* diag);

// True when OutputLog::Open can be expected to take path: "-", or a path
// that is absent or a regular file. Nothing is made or changed; a program
// calls it before its long work for a log it opens only later. False with
// the reason in *diag, one line ending in a line feed.
bool CheckOutputLog(const std::string& path, Diag* diag);

// A log file open for writing, or the standard output; closes itself.
class OutputLog {
 public:
  OutputLog() = default;
  ~OutputLog();
  OutputLog(const OutputLog&) = delete;
  OutputLog& operator=(const OutputLog&) = delete;

  // Opens path ("-": the standard output): a new regular file is made, an
  // existing regular file is emptied; a link, a folder, a FIFO or a device
  // node is refused untouched. False with the reason in *diag, one line
  // ending in a line feed. Must not be open already.
  bool Open(const std::string& path, Diag* diag);
  bool IsOpen() const { return m_File != nullptr; }
  // The stream to write to; null when not open.
  FILE* File() const { return m_File; }
  // Flushes and closes (the standard output is flushed only). False when
  // the flush or the close failed, with errno set; true when not open.
  bool Close();

 private:
  FILE* m_File = nullptr;
  bool m_Standard = false;
};

#endif  // TPCC_COMMON_OUTPUT_FILE_H_

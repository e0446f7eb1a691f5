// Writing a document so that a reader never sees half of it: the text goes
// to path + ".partial" first and is renamed over path once it is whole. Used
// for the result files of both programs.
#ifndef TPCC_COMMON_FILE_REPLACE_H_
#define TPCC_COMMON_FILE_REPLACE_H_

#include <string>

#include "common/db/DbError.h"

// True when ReplaceFile can be expected to succeed for path: path is not a
// folder, and path + ".partial" can be created (the probe is removed again).
// A program calls it before its long work, so that an unwritable path is
// refused at the start. False with the reason in *diag, one line ending in a
// line feed.
bool CheckReplaceable(const std::string& path, Diag* diag);

// Writes text to path, replacing a file there only once the whole text is
// written. False with the reason in *diag (one line ending in a line feed);
// a file at path is then left as it was and no ".partial" file stays.
bool ReplaceFile(const std::string& path, const std::string& text, Diag* diag);

#endif  // TPCC_COMMON_FILE_REPLACE_H_

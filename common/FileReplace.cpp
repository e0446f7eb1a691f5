/*
 * Replaces a file by writing a neighbour with the suffix ".partial" and renaming it, and offers a
 * probe that tries the same opening step without touching the file at path.
 */
#include "common/FileReplace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Opens path's partial file for writing; null, with the reason in *diag,
// when it cannot be made.
FILE* OpenPartial(const std::string& partial, Diag* diag) {
  FILE* file = fopen(partial.c_str(), "w");
  if (file == nullptr)
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot write %s: %s\n", partial.c_str(),
             strerror(errno));
  return file;
}

}  // namespace

bool CheckReplaceable(const std::string& path, Diag* diag) {
  struct stat st;
  // A failing stat is no error here, since path need not exist yet.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "%s is a folder\n", path.c_str());
    return false;
  }
  const std::string partial = path + ".partial";
  FILE* file = OpenPartial(partial, diag);
  if (file == nullptr) return false;
  fclose(file);
  remove(partial.c_str());
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& text, Diag* diag) {
  const std::string partial = path + ".partial";
  FILE* file = OpenPartial(partial, diag);
  if (file == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved at once because the fclose below can overwrite errno.
  const int error = errno;
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // also flushes buffered bytes, so a full disk may show up only here.
  if (fclose(file) != 0 || !written) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot write %s: %s\n", partial.c_str(),
             strerror(written ? errno : error));
    remove(partial.c_str());
    return false;
  }
  // Both names are in the same folder, so the rename stays within one file system and swaps the
  // file in a single step.
  if (rename(partial.c_str(), path.c_str()) != 0) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot replace %s: %s\n", path.c_str(),
             strerror(errno));
    remove(partial.c_str());
    return false;
  }
  return true;
}

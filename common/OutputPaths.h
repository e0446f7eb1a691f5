// The check made before a program runs: no output it was asked to write is
// the database it works on, and no two outputs are one file. Written outputs
// would otherwise destroy the database (a result renamed over it, a log
// emptying it) or each other.
//
// Files are compared by what they are, not by the text of their paths: a file
// that exists by its device and inode (links followed, so a link to the
// database or a second hard link of it is found), a file not yet made by its
// folder's device and inode and its name. A database reached through a
// server (host:path, host/port:path, inet://host/path) cannot be looked at
// this way; it is compared by the path the server is given, with each
// output's absolute path, and, where the host is this machine's loopback, by
// the file that path names here as well.
#ifndef TPCC_COMMON_OUTPUT_PATHS_H_
#define TPCC_COMMON_OUTPUT_PATHS_H_

#include <string>
#include <vector>

#include "common/Diag.h"

// An output the program was asked to write: the option that names it
// ("--result") and its path. "-" (the standard output) names no file and is
// left out of the comparison.
struct NamedOutput {
  std::string m_Option;
  std::string m_Path;
};

// True when no output is the database and no two outputs are one file.
// database is the text given to the attachment. False with one line, ending
// in a line feed, in *diag:
//   "--result names the database v.fdb"
//   "--result and --transaction-log name the same file p.json"
bool CheckOutputClashes(const std::string& database, const std::vector<NamedOutput>& outputs,
                        Diag* diag);

// The path part of a database name that goes through a server: "/db/v.fdb"
// for "host:/db/v.fdb", "host/3051:/db/v.fdb" and "inet://host:3051//db/v.fdb";
// the host in *host. False for a name the client library opens itself (a
// file path or an alias).
bool ServerDatabasePath(const std::string& database, std::string* host, std::string* path);

// The file of database as this machine sees it: the name itself when the
// client library opens it, the path part through a server on the loopback.
// False for another machine's server.
bool LocalDatabaseFile(const std::string& database, std::string* file);

#endif  // TPCC_COMMON_OUTPUT_PATHS_H_

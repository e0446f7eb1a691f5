// EngineFacts: what a run measured against — the database and engine as read
// through a real attachment, the engine settings that the client can read,
// and the machine the program ran on — and their JSON form for result files.
//
// ReadEngineFacts attaches to the database on its own (an Attachment,
// common/db/Attachment.h: credentials come from ISC_USER and ISC_PASSWORD),
// reads through a Query in a read-committed Transaction and detaches. It formats client-library errors, which is not safe beside other
// threads doing the same: call it before the worker threads start or after
// they have ended.
#ifndef TPCC_COMMON_DB_ENGINE_FACTS_H_
#define TPCC_COMMON_DB_ENGINE_FACTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/Diag.h"
#include "common/HandOff.h"

class JsonWriter;

// What the text of an unreadable setting or fact reads.
extern const char kUnknown[];

// A setting of the engine and where its value came from: "firebird.conf",
// "databases.conf" (the entry of the database), "default" (Firebird's
// default, the file sets nothing) or kUnknown.
struct EngineSetting {
  std::string m_Value = kUnknown;
  std::string m_Source = kUnknown;
};

struct EngineFacts {
  std::string m_Database;                     // the name attached to, as given
  std::string m_DatabaseFile;                 // the file as the engine names it
  // The database's identity as the engine reports it, the same from every
  // host and through any path or alias: the creation time the engine keeps
  // in the database's header and the page size, "created 2026-12-24
  // 21:00:05.1234, page size 8192"; kUnknown when unread. A copy of the file
  // keeps it; a restore gets a new one.
  std::string m_DatabaseId = kUnknown;
  std::vector<std::string> m_VersionStrings;  // isc_info_firebird_version, server first
  std::string m_EngineVersion;                // "3.0.11"
  bool m_Remote = false;                      // through a server rather than embedded
  std::string m_Protocol;                     // "TCPv4" and the like; empty when embedded
  uint32_t m_PageSize = 0;                    // bytes
  uint32_t m_PageBuffers = 0;                 // pages in the attachment's cache
  bool m_ForcedWrites = false;
  uint64_t m_DatabasePages = 0;
  uint64_t m_DatabaseBytes = 0;
  uint32_t m_OdsMajor = 0;
  uint32_t m_OdsMinor = 0;
  uint32_t m_SweepInterval = 0;
  int64_t m_Warehouses = -1;  // rows of WAREHOUSE; -1 when it cannot be read
  EngineSetting m_GcPolicy;
  EngineSetting m_ServerMode;
  // The engine root whose files were read: the embedded engine's, or that of
  // a server of this machine found by its listening socket (its FIREBIRD);
  // empty when none could be read.
  std::string m_ConfigRoot;
  // The active "Name = value" lines of that root's firebird.conf, the first of
  // each name (the one the engine takes), in the file's order; m_Settings
  // is read only when m_SettingsKnown.
  std::vector<std::string> m_Settings;
  bool m_SettingsKnown = false;
};

struct MachineFacts {
  std::string m_HostName;
  std::string m_Kernel;  // "Linux 6.1.0-18-amd64 x86_64"
  std::string m_Cpu;     // model name of the first processor
  uint32_t m_Cores = 0;  // processors online
  uint64_t m_MemoryBytes = 0;
  // Probed by the program at its start (common/HandOff.h); unknown when not.
  HandOffCost m_HandOff;
};

// Fills *facts from an attachment to database and, for an embedded
// attachment, from the engine root's firebird.conf and databases.conf (the
// root is $FIREBIRD, or the system's when unset). False, with the text in
// *diag, when the attachment or the information call fails; what was read
// before stays in *facts and the rest reads unknown.
bool ReadEngineFacts(const std::string& database, EngineFacts* facts, Diag* diag);

// Keeps facts->m_HandOff, which the program probes at its start.
void ReadMachineFacts(MachineFacts* facts);

// The configuration rules, for ReadEngineFacts and its tests.
// The value of the first active "name = value" line of a firebird.conf text
// (names compare without regard to case, as the engine does; the engine also
// takes the first of repeated lines); empty when none.
std::string ConfSetting(const std::string& text, const std::string& name);
// The value of name inside the { } block of the databases.conf entry whose
// alias or path is one of databaseNames; empty when none.
std::string DatabasesConfSetting(const std::string& text,
                                 const std::vector<std::string>& databaseNames,
                                 const std::string& name);
// The active settings of a firebird.conf text as "Name = value" lines, the
// first line of each name only, in the text's order.
std::vector<std::string> ConfSettings(const std::string& text);
// The root a running server reads its files from, given the text of its
// /proc/PID/environ (NUL-separated): its FIREBIRD, else systemRoot.
std::string RootOfEnvironment(const std::string& environ, const std::string& systemRoot);
// GCPolicy and ServerMode as an embedded engine with these files sees them
// (either text may be empty).
void ResolveEngineSettings(const std::string& firebirdConf, const std::string& databasesConf,
                           const std::vector<std::string>& databaseNames, EngineSetting* gcPolicy,
                           EngineSetting* serverMode);

// The facts as members of the current JSON object: "engine" and "machine".
void WriteEngineFacts(JsonWriter* json, const EngineFacts& facts);
void WriteMachineFacts(JsonWriter* json, const MachineFacts& facts);

#endif  // TPCC_COMMON_DB_ENGINE_FACTS_H_

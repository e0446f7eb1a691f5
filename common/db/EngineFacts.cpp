/*
 * Gathers what the engine, its configuration files and the machine tell about a run, and writes it
 * as JSON. ReadEngineFacts works in a fixed order: the information call decoded by ReadInfo, a
 * query on MON$DATABASE, and after the detach the files through ReadConfigFacts. That last step
 * looks the files up by m_Remote, m_Database and m_DatabaseFile, so it cannot move ahead of the
 * query. The configuration parsers work on text alone and need neither a file nor an attachment.
 */
#include "common/db/EngineFacts.h"

#include <ibase.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/JsonWriter.h"
#include "common/TrustFigure.h"
#include "common/db/Attachment.h"
#include "common/db/Query.h"
#include "common/db/Statement.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this source.
const char kUnknown[] = "unknown";

namespace {

// Where Debian's embedded engine finds its files when FIREBIRD is not set.
const char kSystemRoot[] = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

std::string Lower(std::string text) {
  // tolower accepts only EOF and the values of an unsigned char, so a byte above 127 held in a
  // signed char must be converted first.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // A text of blanks alone has to stop here: substr throws when it is given npos as its start.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  // Reads to the end of the stream instead of asking for the size first, since files under /proc
  // report a size of 0. An empty file gives true and an empty text.
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

// One line of a configuration file without its comment, trimmed.
std::string ConfLine(const std::string& line) { return Trim(line.substr(0, line.find('#'))); }

// Splits "name = value"; false when the line is not of that form.
bool SplitSetting(const std::string& line, std::string* name, std::string* value) {
  // The first '=' splits the line, so a value may hold another: "a = b=c" gives "a" and "b=c".
  // With nothing before the '=' the result is false, though both outputs have been overwritten.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  *name = Trim(line.substr(0, equals));
  *value = Trim(line.substr(equals + 1));
  return !name->empty();
}

// Walks the reply buffer item by item: a code byte, a length of two bytes, low byte first, and
// that many bytes of data. A page size of 8192 takes 7 bytes: the code, 4 0 for the length, and 0
// 32 0 0 for the number.
void ReadInfo(const char* buffer, size_t size, EngineFacts* facts) {
  const char* p = buffer;
  const char* end = buffer + size;
  while (p + 3 <= end && *p != isc_info_end) {
    const char item = *p;
    const short length = static_cast<short>(isc_vax_integer(p + 1, 2));
    const char* data = p + 3;
    // Has to come before the data is touched, as a length past the buffer's end would be read
    // beyond it. A truncated marker means the reply did not fit; the items read so far are kept.
    if (length < 0 || data + length > end || item == isc_info_truncated) break;
    const uint32_t number =
        length <= 4 ? static_cast<uint32_t>(isc_vax_integer(data, length)) : 0;
    switch (item) {
      case isc_info_page_size: facts->m_PageSize = number; break;
      case isc_info_num_buffers: facts->m_PageBuffers = number; break;
      case isc_info_forced_writes: facts->m_ForcedWrites = number != 0; break;
      case isc_info_allocation: facts->m_DatabasePages = number; break;
      case isc_info_ods_version: facts->m_OdsMajor = number; break;
      case isc_info_ods_minor_version: facts->m_OdsMinor = number; break;
      case isc_info_sweep_interval: facts->m_SweepInterval = number; break;
      case isc_info_firebird_version: {
        // A count, then that many counted strings.
        const char* s = data + 1;
        const char* stop = data + length;
        // The bytes 2, 3 "abc", 2 "de" give the two strings "abc" and "de". The test on length
        // guards the read of the count, and stop ends the loop when the count promises more
        // strings than the item holds.
        for (int i = 0; length > 0 && i < static_cast<unsigned char>(data[0]) && s < stop; i++) {
          const size_t n = static_cast<unsigned char>(*s);
          if (s + 1 + n > stop) break;
          facts->m_VersionStrings.emplace_back(s + 1, n);
          s += 1 + n;
        }
        break;
      }
      default: break;
    }
    p = data + length;
  }
  // Multiplied after the loop, when both items have been seen in whatever order they came.
  // m_DatabasePages makes the product 64 bits wide: 1000000 pages of 8192 bytes are 8192000000,
  // more than 32 bits hold.
  facts->m_DatabaseBytes = facts->m_DatabasePages * facts->m_PageSize;
}

// The root of the server of this machine that holds the database, found by
// its listening socket; empty for a server elsewhere or out of sight.
std::string LocalServerRoot(const std::string& database) {
  // The array starts zeroed and its last byte is never offered to gethostname, so a name that is
  // cut is still terminated.
  char host[256] = "";
  if (gethostname(host, sizeof(host) - 1) != 0) host[0] = '\0';
  const int port = LocalServerPort(database, host);
  if (port <= 0) return "";
  for (int pid : ListeningProcesses(port)) {
    std::string environ;
    // The environment of another user's process may not open; the next listening process is tried
    // then. The first one that can be read decides, even when it sets no FIREBIRD and the system's
    // root is the answer.
    if (ReadWholeFile("/proc/" + std::to_string(pid) + "/environ", &environ) && !environ.empty())
      return RootOfEnvironment(environ, kSystemRoot);
  }
  return "";
}

void ReadConfigFacts(EngineFacts* facts) {
  if (facts->m_Remote) {
    // Only a server of this machine shows where its files are.
    facts->m_ConfigRoot = LocalServerRoot(facts->m_Database);
    if (facts->m_ConfigRoot.empty()) return;
  } else {
    const char* root = getenv("FIREBIRD");
    facts->m_ConfigRoot = root != nullptr && root[0] != '\0' ? root : kSystemRoot;
  }
  std::string firebirdConf, databasesConf;
  // Without firebird.conf nothing is resolved, so the policy and the server mode stay kUnknown
  // instead of passing for Firebird's defaults.
  if (!ReadWholeFile(facts->m_ConfigRoot + "/firebird.conf", &firebirdConf)) {
    if (facts->m_Remote) facts->m_ConfigRoot.clear();
    return;
  }
  facts->m_Settings = ConfSettings(firebirdConf);
  facts->m_SettingsKnown = true;
  // The result may be ignored: a missing file leaves the text empty, no entry matches, and the GC
  // policy then comes from firebird.conf or the default.
  ReadWholeFile(facts->m_ConfigRoot + "/databases.conf", &databasesConf);
  // An entry of databases.conf can be found by the name attached to, by the file name the engine
  // reports, or by the path with its symbolic links resolved. realpath fails on a name that is no
  // local file, which just adds no third name.
  std::vector<std::string> names = {facts->m_Database, facts->m_DatabaseFile};
  char resolved[PATH_MAX];
  if (realpath(facts->m_Database.c_str(), resolved) != nullptr) names.push_back(resolved);
  ResolveEngineSettings(firebirdConf, databasesConf, names, &facts->m_GcPolicy,
                        &facts->m_ServerMode);
}

}  // namespace

std::string ConfSetting(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line, key, value;
  while (std::getline(in, line)) {
    // The first line with the name ends the search even when its value is empty, and callers take
    // an empty value as not set.
    if (SplitSetting(ConfLine(line), &key, &value) && Lower(key) == Lower(name)) return value;
  }
  return "";
}

std::vector<std::string> ConfSettings(const std::string& text) {
  std::istringstream in(text);
  std::string line, key, value;
  std::vector<std::string> settings, seen;
  while (std::getline(in, line)) {
    if (!SplitSetting(ConfLine(line), &key, &value)) continue;
    bool first = true;
    // seen holds the names in lower case for comparing, while settings keeps them as written:
    // after "ServerMode = Super" a line "servermode = Classic" is dropped.
    for (const std::string& name : seen) first = first && name != Lower(key);
    if (!first) continue;
    seen.push_back(Lower(key));
    settings.push_back(key + " = " + value);
  }
  return settings;
}

std::string RootOfEnvironment(const std::string& environ, const std::string& systemRoot) {
  size_t start = 0;
  while (start < environ.size()) {
    // Each entry is compared from its own start, so OLD_FIREBIRD=/x does not match. For
    // "FIREBIRD=/opt/fb" end is 16 past start, and 16 - 9 leaves the 7 characters of the path. An
    // entry with an empty value is passed over.
    size_t end = environ.find('\0', start);
    if (end == std::string::npos) end = environ.size();
    if (environ.compare(start, 9, "FIREBIRD=") == 0 && end > start + 9)
      return environ.substr(start + 9, end - start - 9);
    start = end + 1;
  }
  return systemRoot;
}

std::string DatabasesConfSetting(const std::string& text,
                                 const std::vector<std::string>& databaseNames,
                                 const std::string& name) {
  std::istringstream in(text);
  std::string line, key, value;
  // Kept from the entry's line to the lines after it, because the block may open on a line of its
  // own.
  bool matching = false;  // the last entry named one of ours
  bool inBlock = false;
  while (std::getline(in, line)) {
    line = ConfLine(line);
    if (line.empty()) continue;
    // Inside a block each line is consumed here, so a "name = value" setting is not mistaken for
    // the next "alias = path" entry.
    if (inBlock) {
      if (line[0] == '}') {
        inBlock = false;
      } else if (matching && SplitSetting(line, &key, &value) && Lower(key) == Lower(name)) {
        return value;
      }
      continue;
    }
    if (line[0] == '{') {
      inBlock = true;
      continue;
    }
    if (!SplitSetting(line, &key, &value)) continue;
    // "alias = path", possibly with the block opening on the same line.
    const bool opens = !value.empty() && value.back() == '{';
    // "emp = /db/emp.fdb {" leaves "/db/emp.fdb", which could not equal a database's path with the
    // brace still on it.
    if (opens) value = Trim(value.substr(0, value.size() - 1));
    matching = false;
    // An alias compares without regard to case, a path exactly, as file names on Linux do. Empty
    // names are skipped, since an m_DatabaseFile that was not read would match an entry with an
    // empty path.
    for (const std::string& n : databaseNames)
      if (!n.empty() && (Lower(n) == Lower(key) || n == value)) matching = true;
    inBlock = opens;
  }
  return "";
}

void ResolveEngineSettings(const std::string& firebirdConf, const std::string& databasesConf,
                           const std::vector<std::string>& databaseNames, EngineSetting* gcPolicy,
                           EngineSetting* serverMode) {
  // Resolved before the GC policy, whose default depends on it.
  serverMode->m_Value = ConfSetting(firebirdConf, "ServerMode");
  serverMode->m_Source = "firebird.conf";
  if (serverMode->m_Value.empty()) {
    serverMode->m_Value = "Super";
    serverMode->m_Source = "default";
  }
  // The database's own entry wins over firebird.conf, and that over the default. With both texts
  // empty the results are Super and combined; with only "ServerMode = Classic" the policy is
  // cooperative, its source default.
  gcPolicy->m_Value = DatabasesConfSetting(databasesConf, databaseNames, "GCPolicy");
  gcPolicy->m_Source = "databases.conf";
  if (gcPolicy->m_Value.empty()) {
    gcPolicy->m_Value = ConfSetting(firebirdConf, "GCPolicy");
    gcPolicy->m_Source = "firebird.conf";
  }
  if (gcPolicy->m_Value.empty()) {
    // Firebird's default follows the server mode: combined for Super
    // (ThreadedDedicated and ThreadedShared name the same modes), cooperative otherwise.
    const std::string mode = Lower(serverMode->m_Value);
    gcPolicy->m_Value = mode == "super" || mode == "threadeddedicated" ? "combined" : "cooperative";
    gcPolicy->m_Source = "default";
  }
  // Brings a value from a file to the spelling of the defaults, so "Combined" and "combined"
  // compare equal in the results. The server mode keeps the spelling of its file.
  gcPolicy->m_Value = Lower(gcPolicy->m_Value);
}

bool ReadEngineFacts(const std::string& database, EngineFacts* facts, Diag* diag) {
  *facts = EngineFacts();
  facts->m_Database = database;
  Attachment db;
  if (!db.Attach(database, diag)) return false;

  const char items[] = {isc_info_page_size,         isc_info_num_buffers,   isc_info_forced_writes,
                        isc_info_allocation,        isc_info_ods_version,   isc_info_ods_minor_version,
                        isc_info_sweep_interval,    isc_info_firebird_version, isc_info_end};
  char buffer[1024];
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_database_info(status, db.Handle(), sizeof(items), items, sizeof(buffer), buffer);
  if (!CheckStatus(diag, status)) return false;
  ReadInfo(buffer, sizeof(buffer), facts);

  // Declared after db, so that a failed return destroys the query and the transaction before the
  // attachment they belong to.
  Transaction txn;
  Query identity;
  // The chain stops at the first failure, whose text is then in diag. The casts to VARCHAR make
  // Query bind each column as text; without one the creation date would be asked for as a 64-bit
  // integer.
  if (!txn.Start(db.Handle(), kReadCommittedRead, diag) ||
      !identity.Prepare(db.Handle(), txn.Handle(),
                        "SELECT CAST(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') AS VARCHAR(64)),"
                        " CAST(RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') AS VARCHAR(64)),"
                        " CAST(MON$DATABASE_NAME AS VARCHAR(1024)),"
                        " CAST(MON$CREATION_DATE AS VARCHAR(32)),"
                        " CAST(MON$PAGE_SIZE AS VARCHAR(12)) FROM MON$DATABASE",
                        diag) ||
      !identity.Run(txn.Handle(), {}, diag))
    return false;
  facts->m_EngineVersion = identity.Text(0);
  // The engine leaves NETWORK_PROTOCOL null for an embedded attachment, so the null itself tells
  // the two kinds apart.
  facts->m_Remote = !identity.IsNull(1);
  facts->m_Protocol = identity.Text(1);
  facts->m_DatabaseFile = identity.Text(2);
  if (!identity.IsNull(3) && !identity.IsNull(4))
    facts->m_DatabaseId = "created " + identity.Text(3) + ", page size " + identity.Text(4);
  {
    // Not every database has the benchmark's tables: then -1, and no failure.
    Diag ignored;
    // The inner scope drops this statement before the transaction is rolled back.
    Query warehouses;
    if (warehouses.Prepare(db.Handle(), txn.Handle(), "SELECT COUNT(*) FROM warehouse", &ignored) &&
        warehouses.Run(txn.Handle(), {}, &ignored))
      facts->m_Warehouses = warehouses.Column(0);
  }
  // Must come before the detach, which the library refuses while a transaction is open. Only reads
  // were made, so a rollback loses nothing.
  txn.Rollback();
  db.Detach();
  ReadConfigFacts(facts);
  return true;
}

void ReadMachineFacts(MachineFacts* facts) {
  // The probe is the program's, made at its start.
  const HandOffCost handOff = facts->m_HandOff;
  *facts = MachineFacts();
  facts->m_HandOff = handOff;
  char host[256] = "";
  if (gethostname(host, sizeof(host) - 1) == 0) facts->m_HostName = host;
  utsname names;
  if (uname(&names) == 0)
    facts->m_Kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
  // sysconf answers -1 when it cannot tell, which would turn into 4294967295 cores without the
  // test below.
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  facts->m_Cores = cores > 0 ? static_cast<uint32_t>(cores) : 0;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    facts->m_MemoryBytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // The key is followed by a tab and a colon, hence the compare of its 10 characters and the
    // separate search for the colon. Processors that list no such line leave m_Cpu empty.
    if (line.compare(0, 10, "model name") == 0 && line.find(':') != std::string::npos) {
      facts->m_Cpu = Trim(line.substr(line.find(':') + 1));
      break;
    }
  }
}

void WriteEngineFacts(JsonWriter* json, const EngineFacts& f) {
  json->Key("engine").BeginObject();
  json->Key("database").String(f.m_Database);
  json->Key("database_file").String(f.m_DatabaseFile);
  json->Key("database_id").String(f.m_DatabaseId);
  json->Key("firebird_version").String(f.m_VersionStrings.empty() ? kUnknown : f.m_VersionStrings[0]);
  json->Key("version_strings").BeginArray();
  for (const std::string& s : f.m_VersionStrings) json->String(s);
  json->EndArray();
  json->Key("engine_version").String(f.m_EngineVersion.empty() ? kUnknown : f.m_EngineVersion);
  json->Key("connection").String(f.m_Remote ? "remote" : "embedded");
  json->Key("protocol").String(f.m_Protocol);
  json->Key("page_size").Uint(f.m_PageSize);
  json->Key("page_buffers").Uint(f.m_PageBuffers);
  json->Key("forced_writes").Bool(f.m_ForcedWrites);
  json->Key("database_pages").Uint(f.m_DatabasePages);
  json->Key("database_bytes").Uint(f.m_DatabaseBytes);
  // Written as text because a JSON number could not tell 13.1 from 13.10.
  json->Key("ods").String(std::to_string(f.m_OdsMajor) + "." + std::to_string(f.m_OdsMinor));
  json->Key("sweep_interval").Uint(f.m_SweepInterval);
  json->Key("warehouses").Int(f.m_Warehouses);
  json->Key("gc_policy").BeginObject();
  json->Key("value").String(f.m_GcPolicy.m_Value).Key("source").String(f.m_GcPolicy.m_Source);
  json->EndObject();
  json->Key("server_mode").BeginObject();
  json->Key("value").String(f.m_ServerMode.m_Value).Key("source").String(f.m_ServerMode.m_Source);
  json->EndObject();
  json->Key("config_root").String(f.m_ConfigRoot);
  // The member is left out when the file was not read, so an empty array means a firebird.conf
  // that sets nothing.
  if (f.m_SettingsKnown) {
    json->Key("settings").BeginArray();
    for (const std::string& setting : f.m_Settings) json->String(setting);
    json->EndArray();
  }
  json->EndObject();
}

// Zero cores or bytes and empty texts stand for facts that ReadMachineFacts could not get; they
// are written as they are.
void WriteMachineFacts(JsonWriter* json, const MachineFacts& f) {
  json->Key("machine").BeginObject();
  json->Key("host").String(f.m_HostName);
  json->Key("kernel").String(f.m_Kernel);
  json->Key("cpu").String(f.m_Cpu);
  json->Key("cores").Uint(f.m_Cores);
  json->Key("memory_bytes").Uint(f.m_MemoryBytes);
  WriteHandOff(json, f.m_HandOff);
  json->EndObject();
}

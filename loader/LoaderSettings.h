// The loader's command line: the settings record, its parser and usage text,
// and the scale limits that every table routine reads.
//
// The entry thread parses the command line and sets the scale limits before
// any loader thread starts; afterwards g_Settings and the limits are only read.
#ifndef TPCC_LOADER_LOADER_SETTINGS_H_
#define TPCC_LOADER_LOADER_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/Scale.h"

// Highest warehouse number: warehouse numbers travel as 16-bit integers.
constexpr int32_t kMaxWarehouse = 32767;

// The four table groups, in the order they are started.
enum TableGroup { kItemGroup, kWarehouseGroup, kCustomerGroup, kOrdersGroup, kTableGroups };

struct LoaderSettings {
  // Texts point into the command line; they are not copied.
  const char* m_Server;
  const char* m_Database;  // the name given to the attachment
  const char* m_User;
  // Kept but never used, printed or logged: the client library takes the
  // credentials from ISC_USER and ISC_PASSWORD. A copy: the parser blanks
  // the value in the command line, where every user could read it
  // (/proc/PID/cmdline, ps).
  std::string m_Password;
  bool m_AllTables;             // no -t given: all four groups run
  bool m_Groups[kTableGroups];  // chosen with -t
  int32_t m_Warehouses;         // last warehouse number loaded; -1 until -W
  int32_t m_BatchSize;          // rows between two commit-retaining points
  int32_t m_StartWarehouse;     // first warehouse number loaded
  int32_t m_Scaled;             // 1: the tiny scale
  int32_t m_Parts;              // --parts: threads per table group but items
  const char* m_ResultPath;     // --result: the load's result document; null when not given
  int32_t m_ProgressMs;         // --progress-ms: the estimate's line on stderr every N ms; 0: none
  const char* m_Metrics;        // --metrics: the load's figures on GET /metrics; null when not given
  std::vector<int> m_Cpus;      // --cpus: the processors the process runs on; empty: not placed
};

extern const LoaderSettings* g_Settings;

// Scale limits; see SetScaleLimits.
extern int32_t g_MaxItems;         // ITEM rows, STOCK rows per warehouse
extern int32_t g_CustPerDist;      // customers and history rows per district
extern int32_t g_OrdPerDist;       // orders per district
extern int32_t g_DeliveredOrders;  // orders 1 to this of a district are delivered
extern int32_t g_NewOrderEnd;      // new orders are g_DeliveredOrders + 1 to this


// The room of the per-district buffers: the normal customers and orders per district.
constexpr int kDistrictCapacity = 3000;

// Fills settings with the defaults and then the arguments (argv[1] on).
// Returns true when the load is to go on. Otherwise it has printed what
// ended it (the usage text, a rejection or "Number of Warehouses is
// required") and *exitStatus holds the status to end the process with:
// 0 for the usage text alone, 1 for an unrecognized argument, long option,
// table name or a value out of range, -1 for an unknown switch letter, -2
// without -W. Long options are --name=value (--parts=N, --result=FILE),
// declared once in the table of LoaderSettings.cpp (common/LongOptions.h).
// The value of -P is overwritten with zero bytes in argv as soon as it is
// read, so argv must be the process's own writable argument list (or a
// copy).
bool ParseLoaderArgs(int argc, char** argv, LoaderSettings* settings, int* exitStatus);

// Prints the usage text with the fixed defaults.
void PrintLoaderUsage();

// The normal scale limits, or the tiny ones when scaled is 1.
void SetScaleLimits(int32_t scaled);

#endif  // TPCC_LOADER_LOADER_SETTINGS_H_

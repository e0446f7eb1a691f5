/*
 * Makes, tests and drops attachments through the client library's C calls. Both public attach
 * paths end in AttachCall, so the same connect timeout holds for each; AttachDatabase adds the
 * lock, the refusal and, through ConnectionLost, the sorting of failures. RetryWithBackOff touches
 * no handle and only times the calls of the function it is given.
 */
#include "common/db/Attachment.h"

#include <chrono>
#include <thread>

#include "common/db/Statement.h"

namespace {

constexpr uint32_t kFirstBackOffMs = 100;
constexpr uint32_t kMaxBackOffMs = 2000;
constexpr uint32_t kBackOffStepMs = 50;

// The attach call of every attachment of the kit, its status in status.
void AttachCall(const char* database, isc_db_handle* db, ISC_STATUS* status) {
  // A server that does not answer the connect is given up on after
  // kConnectTimeoutS instead of the client library's 180 s.
  const char dpb[] = {isc_dpb_version1, isc_dpb_connect_timeout, 4,
                      static_cast<char>(kConnectTimeoutS), 0, 0, 0};
  // The length 0 tells the library that the name ends at its NUL. The timeout is a 4-byte integer,
  // low byte first, and only the low byte is filled, so kConnectTimeoutS must stay below 256.
  isc_attach_database(status, 0, database, db, sizeof(dpb), dpb);
}

}  // namespace

bool AttachDatabase(const char* database, Mutex* lock, const std::function<bool()>& refuse,
                    isc_db_handle* db, Diag* diag, bool* connectionLost) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  diag->m_Text[0] = '\0';
  if (connectionLost != nullptr) *connectionLost = false;
  *db = 0;
  if (lock != nullptr) lock->Lock();
  // Asked under the lock, so that a flag which others set under the same lock cannot change
  // between the answer and the attach.
  const bool refused = refuse && refuse();
  if (!refused) AttachCall(database, db, status);
  if (lock != nullptr) lock->Unlock();
  // A refusal leaves status unfilled, so this return has to come before CheckStatus reads it.
  if (refused) return false;
  if (!CheckStatus(diag, status)) {
    *db = 0;
    if (connectionLost != nullptr) *connectionLost = ConnectionLost(status[1]);
    return false;
  }
  return true;
}

bool ConnectionLost(ISC_STATUS code) {
  switch (code) {
    case isc_network_error:
    case isc_connect_reject:  // a server going down in the handshake
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_net_connect_err:
    case isc_net_connect_listen_err:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_shutdown:
      return true;
  }
  return false;
}

void DetachDatabase(isc_db_handle* db) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  if (*db != 0) isc_detach_database(status, db);
  // A detach of a broken attachment may fail; the handle is of no use then.
  *db = 0;
}

bool Attachment::Attach(const char* database, Diag* diag, Mutex* lock,
                        const std::function<bool()>& refuse, bool* connectionLost) {
  Detach();
  return AttachDatabase(database, lock, refuse, &m_Handle, diag, connectionLost);
}

bool Attachment::Attach(const char* database, ISC_STATUS* status) {
  Detach();
  AttachCall(database, &m_Handle, status);
  if (status[1] == 0) return true;
  m_Handle = 0;
  return false;
}

bool Attachment::Detach(ISC_STATUS* status) {
  // Filled by hand because no library call writes the vector when nothing is attached.
  status[0] = isc_arg_gds;
  status[1] = 0;
  status[2] = isc_arg_end;
  if (m_Handle == 0) return true;
  isc_detach_database(status, &m_Handle);
  return status[1] == 0;
}

bool AttachmentAlive(isc_db_handle* db) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  fb_ping(status, db);
  return status[1] == 0;
}

bool RetryWithBackOff(const std::function<bool()>& attempt, const std::function<bool()>& stopping) {
  // The wait comes before the first attempt too, so that one is made after 100 ms and not at once.
  uint32_t backOff = kFirstBackOffMs;
  while (!stopping()) {
    for (uint32_t slept = 0; slept < backOff && !stopping(); slept += kBackOffStepMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(kBackOffStepMs));
    if (stopping()) return false;
    if (attempt()) return true;
    // The waits run 100, 200, 400, 800, 1600 and then 2000 ms, as 3200 is over the limit.
    backOff = backOff * 2 < kMaxBackOffMs ? backOff * 2 : kMaxBackOffMs;
  }
  return false;
}

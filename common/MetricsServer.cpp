/*
 * Answers HTTP requests with one of two ready-made texts that are kept in memory. Start binds a
 * socket and hands it to a libmicrohttpd daemon, which calls OnRequest for each request; OnRequest
 * passes a complete one to Answer, and Refuse builds the error replies. Publish, on the program's
 * side, and Answer, on the daemon's thread, meet only at the two texts, guarded by m_TextLock. The
 * daemon keeps a pointer to the MetricsServer, so Stop has to end it before the object goes away,
 * which the destructor sees to.
 */
#include "common/MetricsServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kTextType[] = "text/plain; version=0.0.4; charset=utf-8";
const char kOpenMetricsType[] = "application/openmetrics-text; version=1.0.0; charset=utf-8";
// Room for one request's line and headers; a larger request is refused.
constexpr size_t kRequestBytes = 16 * 1024;

// A plain, case-sensitive substring test; without an Accept header the Prometheus text format is
// served.
bool WantsOpenMetrics(MHD_Connection* connection) {
  const char* accept = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Accept");
  return accept != nullptr && strstr(accept, "application/openmetrics-text") != nullptr;
}

// The body is not copied (MHD_RESPMEM_PERSISTENT), so text must outlive the reply; the callers
// pass string literals. Returns 1 when the reply was queued, else 0.
int Refuse(MHD_Connection* connection, unsigned status, const char* text) {
  MHD_Response* response =
      MHD_create_response_from_buffer(strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return 0;
  MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
  MHD_add_response_header(response, "Connection", "close");
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(response, "Allow", "GET, HEAD");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Drops this function's own reference; a queued response is kept alive by the library until it
  // is sent.
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

MHD_Result OnRequest(void* server, MHD_Connection* connection, const char* url,
                     const char* method, const char* version, const char*, size_t* uploadSize,
                     void** state) {
  // The first call carries the headers only; a body is read and dropped.
  if (*state == nullptr) {
    *state = server;
    // The server pointer serves merely as a non-null mark that the headers were seen. MHD_YES
    // without a queued response tells the library to go on and call again.
    return MHD_YES;
  }
  if (*uploadSize != 0) {
    *uploadSize = 0;
    // Setting the size to 0 reports the bytes as consumed; the reply waits for the call that
    // brings no more data.
    return MHD_YES;
  }
  // HTTP/1.1 asks for a Host header; libmicrohttpd lets its absence pass.
  if (strcmp(version, "HTTP/1.1") == 0 &&
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Host") == nullptr)
    return Refuse(connection, MHD_HTTP_BAD_REQUEST, "no Host header\n") != 0 ? MHD_YES : MHD_NO;
  return static_cast<MetricsServer*>(server)->Answer(connection, url, method) != 0 ? MHD_YES
                                                                                   : MHD_NO;
}

}  // namespace

bool ParseMetricsAddress(const std::string& text, MetricsAddress* address) {
  MetricsAddress parsed;
  std::string port = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    parsed.m_Host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (parsed.m_Host == "localhost") parsed.m_Host = "127.0.0.1";
    in_addr ip;
    // An empty host, as in ":9100", fails here too, and *address keeps its old value on every
    // failure.
    if (inet_pton(AF_INET, parsed.m_Host.c_str(), &ip) != 1) return false;
  }
  // Five digits at most keep atoi from overflowing: "99999" still converts and is then refused by
  // the 65535 check.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  parsed.m_Port = atoi(port.c_str());
  if (parsed.m_Port > 65535) return false;
  *address = parsed;
  return true;
}

MetricsServer::MetricsServer() : m_Daemon(nullptr) {}

MetricsServer::~MetricsServer() { Stop(); }

bool MetricsServer::Start(const MetricsAddress& address, Diag* diag) {
  // Starting again replaces a running daemon; its port is released before the new bind.
  Stop();
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(address.m_Port));
  if (inet_pton(AF_INET, address.m_Host.c_str(), &where.sin_addr) != 1) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "%s is not an IPv4 address\n",
             address.m_Host.c_str());
    return false;
  }
  // Bound here, so that a port taken or an address not on this machine is
  // named; libmicrohttpd is then handed the listening socket.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0 || listen(fd, 64) != 0) {
    // The chain stops at the first call that fails, so errno is that call's; it is put into the
    // text before close can change it.
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot listen on %s:%d: %s\n",
             address.m_Host.c_str(), address.m_Port, strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  socklen_t length = sizeof(where);
  // With port 0 the system has chosen by now; this reads the real port back for m_Address.
  getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
  // The options are variadic and not converted: the library reads the limits and the timeout as
  // unsigned int and the memory limit as size_t, so the constants must keep those types.
  m_Daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD, 0, nullptr, nullptr, &OnRequest, this,
      MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_LIMIT, kMetricsConnections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMetricsConnectionsPerClient,
      MHD_OPTION_CONNECTION_TIMEOUT, kMetricsIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kRequestBytes, MHD_OPTION_END);
  if (m_Daemon == nullptr) {
    close(fd);
    snprintf(diag->m_Text, sizeof(diag->m_Text), "the HTTP server could not be started\n");
    return false;
  }
  m_Address = address.m_Host + ":" + std::to_string(ntohs(where.sin_port));
  return true;
}

void MetricsServer::Publish(const std::string& text, const std::string& openMetrics) {
  // One lock covers both texts, so a request never gets one from an older Publish than the other.
  ScopedLock lock(m_TextLock);
  m_Text = text;
  m_OpenMetrics = openMetrics;
}

void MetricsServer::Stop() {
  // Makes a second Stop, or one without a Start, harmless.
  if (m_Daemon == nullptr) return;
  // Closes the listening socket handed to it too.
  MHD_stop_daemon(m_Daemon);
  m_Daemon = nullptr;
  m_Address.clear();
}

int MetricsServer::Answer(void* handle, const char* url, const char* method) {
  MHD_Connection* connection = static_cast<MHD_Connection*>(handle);
  // The path is checked before the method, so a POST to another path gets 404, not 405.
  if (strcmp(url, "/metrics") != 0) return Refuse(connection, MHD_HTTP_NOT_FOUND, "not found\n");
  if (strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0)
    return Refuse(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET\n");
  const bool open = WantsOpenMetrics(connection);
  MHD_Response* response;
  {
    ScopedLock lock(m_TextLock);
    const std::string& text = open ? m_OpenMetrics : m_Text;
    // The copy is made while the lock is held; afterwards Publish may replace the strings while
    // the reply is still being sent to a slow client.
    response = MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()),
                                               MHD_RESPMEM_MUST_COPY);
  }
  if (response == nullptr) return 0;
  MHD_add_response_header(response, "Content-Type", open ? kOpenMetricsType : kTextType);
  const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

// MetricsServer: the HTTP endpoint both programs serve their figures on
// (--metrics=ADDRESS:PORT), GET /metrics and nothing else, in the Prometheus
// text exposition format, or in OpenMetrics when the request's Accept header
// asks for application/openmetrics-text.
//
// The server is libmicrohttpd on one thread of its own, polling every
// connection with epoll: a client that is slow or sends nothing holds no
// thread, only one of kMetricsConnections connections (and one client
// address no more than kMetricsConnectionsPerClient), and is dropped after
// kMetricsIdleSeconds without a byte. A request is answered from the texts
// the program last handed to Publish, copied under the server's own lock, so
// that no request ever waits on the program's figures or holds them up.
// Any other path is 404, any other method 405 (with Allow), a malformed
// request (an HTTP/1.1 one without Host among them) 400, a request larger
// than 16 KB 431, another HTTP version 505; each closes the connection. Bytes
// that are no request line at all get the connection closed unanswered.
//
// Start, Publish and Stop from any one thread at a time; the requests are
// answered on the server's thread.
#ifndef TPCC_COMMON_METRICS_SERVER_H_
#define TPCC_COMMON_METRICS_SERVER_H_

#include <cstdint>
#include <string>

#include "common/Platform.h"
#include "common/Diag.h"

struct MHD_Daemon;

// Connections served at once, of them from one client address, and how long
// one may stay without a byte.
constexpr unsigned kMetricsConnections = 16;
constexpr unsigned kMetricsConnectionsPerClient = 8;
constexpr unsigned kMetricsIdleSeconds = 2;

// An address as --metrics takes it: PORT (on the loopback, 127.0.0.1) or
// HOST:PORT, HOST an IPv4 address or "localhost"; 0.0.0.0 listens on every
// interface. PORT 0 lets the system pick one. False for anything else.
struct MetricsAddress {
  std::string m_Host = "127.0.0.1";
  int m_Port = 0;
};
bool ParseMetricsAddress(const std::string& text, MetricsAddress* address);

class MetricsServer {
 public:
  MetricsServer();
  ~MetricsServer();  // stops
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Listens on address; false with the reason in *diag (a port taken, an
  // address the machine does not have). Until the first Publish, /metrics
  // answers empty texts.
  bool Start(const MetricsAddress& address, Diag* diag);
  // The texts every request from now on is answered with: the Prometheus
  // text format, and the OpenMetrics one (ending in "# EOF").
  void Publish(const std::string& text, const std::string& openMetrics);
  // Closes every connection and the listening socket, and joins the thread.
  void Stop();

  bool Running() const { return m_Daemon != nullptr; }
  // HOST:PORT as listened on, the port the system picked for 0; empty when
  // not running.
  const std::string& Address() const { return m_Address; }

  // The answer to one request (the server's thread; public for its callback).
  int Answer(void* connection, const char* url, const char* method);

 private:
  MHD_Daemon* m_Daemon;
  std::string m_Address;
  Mutex m_TextLock;  // m_Text, m_OpenMetrics
  std::string m_Text;
  std::string m_OpenMetrics;
};

#endif  // TPCC_COMMON_METRICS_SERVER_H_

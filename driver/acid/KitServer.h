// KitServer: a Firebird server of the kit's own for the durability test
// through a server: started by the kit's scripts/server.sh on a port and in
// a folder of its own (KIT_SERVER_PORT, KIT_SERVER_DIR), serving a copy of
// the database, and killed with SIGKILL as a crash would; its guard starts
// it again. Never the user's server: a port that already has a listener, and
// 3050, are refused.
//
// CopyDatabase makes the copy through the engine that serves the database:
// gbak's backup through its services manager (one read-only snapshot, which
// asks nothing of the database's folder), restored by gbak embedded. Not a
// physical nbackup: on Firebird 3.0.11 a server whose level-0 nbackup cannot
// create its delta file beside the database stops taking connections. Not
// fbsvcmgr's embedded restore either: it crashes now and then while other
// embedded engines work beside it.
//
// Main thread. The destructor stops a server still running. Starting it
// needs root (the server runs as user firebird).
#ifndef TPCC_DRIVER_ACID_KIT_SERVER_H_
#define TPCC_DRIVER_ACID_KIT_SERVER_H_

#include <string>

#include "common/db/DbError.h"

// Copies database (as -D names it) to the file copy, through the engine that
// serves it, with forced writes as given; work is a folder for the
// intermediate file and the tools' output, given to user firebird (whose
// services manager writes the backup) and private to it. The copy belongs
// to user firebird.
bool CopyDatabase(const std::string& database, bool forcedWrites, const std::string& copy,
                  const std::string& work, Diag* diag);

// True when something accepts connections on 127.0.0.1:port.
bool PortListening(int port);

// False, with the reason in *diag, when the kit's own server cannot take
// port: 3050 (the users' server), or a port that already has a listener.
bool CheckKitServerPort(int port, Diag* diag);

class KitServer {
 public:
  KitServer() = default;
  ~KitServer();
  KitServer(const KitServer&) = delete;
  KitServer& operator=(const KitServer&) = delete;

  // Starts the server on port with its folder dir (made for it).
  bool Start(int port, const std::string& dir, Diag* diag);
  // SIGKILL of the server process; then waits until the guard has started
  // it again and it listens.
  bool KillAndRestart(Diag* diag);
  // Stops the server and its guard, and removes the databases of its folder
  // (its copy of the security database); its logs stay.
  void Stop();
  // The name its clients reach path by.
  std::string Database(const std::string& path) const;

 private:
  bool RunScript(const char* command, Diag* diag);
  int ServerPid() const;

  int m_Port = 0;
  std::string m_Dir;
  bool m_Running = false;
};

#endif  // TPCC_DRIVER_ACID_KIT_SERVER_H_

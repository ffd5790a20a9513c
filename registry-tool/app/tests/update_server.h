// A tiny HTTP server on 127.0.0.1 for the update check's tests: it takes connections one after
// the other, records each request, and gives the answer it was made with, or none at all.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessatest {

class TUpdateServer {
 public:
  enum class TBehaviour {
    AnswerAndClose,  // sends the reply, then closes the connection
    AnswerAndHold,   // sends the reply and keeps the connection open until the client closes it
    NeverAnswer      // reads the request and sends nothing until the client closes the connection
  };
  explicit TUpdateServer(std::string reply, TBehaviour behaviour = TBehaviour::AnswerAndClose);
  ~TUpdateServer();
  TUpdateServer(const TUpdateServer&) = delete;
  TUpdateServer& operator=(const TUpdateServer&) = delete;

  // "http://127.0.0.1:<port>/version/".
  std::wstring Address() const;
  uint16_t Port() const { return port_; }
  std::vector<std::string> Requests() const;
  // Connections that the client closed while the server still held them open.
  int ClosedByClient() const { return closedByClient_; }

  // A port on 127.0.0.1 on which nothing listens, so a connection is refused.
  static uint16_t UnusedPort();

 private:
  void Serve();

  std::string reply_;
  TBehaviour behaviour_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> closedByClient_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace tessatest

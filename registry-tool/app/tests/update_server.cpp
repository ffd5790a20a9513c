#include "update_server.h"

#include <ws2tcpip.h>

namespace tessatest {

namespace {

struct TWinsockUser {
  TWinsockUser() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~TWinsockUser() { WSACleanup(); }
};

void KeepWinsock() {
  static TWinsockUser user;
}

SOCKET BoundSocket(uint16_t& port) {
  KeepWinsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  int length = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

// Reads the headers and as much body as they declare.
std::string ReadRequest(SOCKET s) {
  std::string request;
  char buffer[1024];
  while (true) {
    const size_t end = request.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      const size_t at = request.find("Content-Length: ");
      // 16 is the length of "Content-Length: "; without that header the headers alone complete a
      // request.
      if (at != std::string::npos && at < end) length = std::stoul(request.substr(at + 16));
      if (request.size() >= end + 4 + length) return request;
    }
    const int count = recv(s, buffer, sizeof(buffer), 0);
    if (count <= 0) return request;
    request.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

TUpdateServer::TUpdateServer(std::string reply, TBehaviour behaviour)
    : reply_(std::move(reply)), behaviour_(behaviour) {
  listener_ = BoundSocket(port_);
  listen(listener_, 8);
  thread_ = std::thread([this] { Serve(); });
}

TUpdateServer::~TUpdateServer() {
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both unblock the server thread at once.
    closesocket(listener_);
    if (client_ != INVALID_SOCKET) shutdown(client_, SD_BOTH);
  }
  thread_.join();
}

std::wstring TUpdateServer::Address() const {
  return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/version/";
}

std::vector<std::string> TUpdateServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

uint16_t TUpdateServer::UnusedPort() {
  uint16_t port = 0;
  closesocket(BoundSocket(port));
  return port;
}

void TUpdateServer::Serve() {
  while (!stopping_) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      client_ = client;
      // If the destructor ran between accept and this store, it found no client to shut down, so
      // the connection is shut here and the reads below return at once.
      if (stopping_) shutdown(client_, SD_BOTH);
    }
    const std::string request = ReadRequest(client);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    if (behaviour_ != TBehaviour::NeverAnswer) send(client, reply_.data(), static_cast<int>(reply_.size()), 0);
    if (behaviour_ != TBehaviour::AnswerAndClose) {
      char buffer[256];
      int count;
      while ((count = recv(client, buffer, sizeof(buffer), 0)) > 0) {
      }
      // A zero from recv is the client's orderly close; one during shutdown is the destructor's
      // own doing and is not counted.
      if (count == 0 && !stopping_) ++closedByClient_;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      client_ = INVALID_SOCKET;
    }
    closesocket(client);
  }
}

}  // namespace tessatest

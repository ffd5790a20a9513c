// Winsock comes before windows.h, which would otherwise bring in the older socket header.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include "threadHTTP.h"
// clang-format on

#include <algorithm>
#include <cstdint>
#include <thread>
#include <type_traits>

#include "Brenmoor_Multilanguage.h"
#include "codepage.h"
#include "frmMain.h"
#include "handleowners.h"
#include "stringrules.h"
#include "sysutils.h"
#include "unitConsts.h"

namespace tessa {

using kx::Word;

namespace {

using Clock = std::chrono::steady_clock;

// A manual-reset event that starts unset: once set it stays set, so every later wait on it sees
// the abort or the finished lookup. Failure to create one throws fw::EOSError with the system's
// code and text.
tbase::KernelHandle NewEvent() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) throw fw::EOSError(fw::SysErrorMessage(GetLastError()), GetLastError());
  return tbase::KernelHandle(event);
}

// One reference to the Winsock library for as long as it lives.
class TWinsock {
 public:
  TWinsock() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~TWinsock() {
    if (started_) WSACleanup();
  }
  TWinsock(const TWinsock&) = delete;
  TWinsock& operator=(const TWinsock&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

// Owns one socket and closes it on destruction, so each address that fails to connect closes its
// socket when the next attempt replaces it.
class TSocket {
 public:
  explicit TSocket(SOCKET socket) : socket_(socket) {}
  ~TSocket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  SOCKET Get() const { return socket_; }
  bool Valid() const { return socket_ != INVALID_SOCKET; }

 private:
  SOCKET socket_;
};

// A name lookup cannot be interrupted, so it runs on a thread of its own that the request may
// leave behind at its deadline or abort; whichever side finishes last frees the result.
struct TLookup {
  // Its own Winsock reference keeps the library started for GetAddrInfoW even after the client
  // that launched the lookup is gone.
  TWinsock winsock;
  tbase::KernelHandle done = NewEvent();
  std::wstring host;
  std::wstring port;
  ADDRINFOW* result = nullptr;
  int error = 0;
  ~TLookup() {
    if (result != nullptr) FreeAddrInfoW(result);
  }
};

// 0 when `object` was signalled; ERROR_CANCELLED when the abort came first, ERROR_TIMEOUT at the
// deadline.
int WaitFor(HANDLE object, HANDLE abort, Clock::time_point deadline) {
  // Worked number: 1499.6 ms left is cut to 1499 and raised to 1500, so the wait does not end just
  // short of the deadline; a past deadline waits 0 ms, still reporting an event already set. The
  // cap keeps a far deadline from becoming INFINITE.
  const auto now = Clock::now();
  DWORD milliseconds = 0;
  if (deadline > now) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    milliseconds = static_cast<DWORD>(std::min<int64_t>(left, INFINITE - 1));
  }
  // The abort comes first so that it wins when both are set.
  HANDLE handles[2] = {abort, object};
  switch (WaitForMultipleObjects(2, handles, FALSE, milliseconds)) {
    case WAIT_OBJECT_0:
      return ERROR_CANCELLED;
    case WAIT_OBJECT_0 + 1:
      return 0;
    case WAIT_TIMEOUT:
      return ERROR_TIMEOUT;
    default:
      return static_cast<int>(GetLastError());
  }
}

// The defaults apply when the address names no port or no path.
struct TTarget {
  std::wstring host;
  std::wstring port = L"80";
  std::string authority;
  std::string path = "/";
};

// Only printable ASCII goes into the request line and the headers, so an address cannot add
// lines of its own.
bool ToHeaderText(const std::wstring& text, std::string& out) {
  out.clear();
  for (wchar_t c : text) {
    // Any code at or below the blank (0x20) or from DEL (0x7F) up fails the whole text, CR and LF
    // included.
    if (c <= 0x20 || c >= 0x7F) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

bool ParseUrl(const std::wstring& url, TTarget& target) {
  const std::wstring scheme = L"http://";
  if (url.size() <= scheme.size() || _wcsnicmp(url.c_str(), scheme.c_str(), scheme.size()) != 0) return false;
  const std::wstring rest = url.substr(scheme.size());
  const size_t slash = rest.find(L'/');
  const std::wstring authority = rest.substr(0, slash);
  if (slash != std::wstring::npos && !ToHeaderText(rest.substr(slash), target.path)) return false;
  if (!ToHeaderText(authority, target.authority)) return false;
  const size_t colon = authority.rfind(L':');
  target.host = authority.substr(0, colon);
  if (colon != std::wstring::npos) {
    target.port = authority.substr(colon + 1);
    if (target.port.empty() || target.port.size() > 5 ||
        !std::all_of(target.port.begin(), target.port.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
      return false;
  }
  return !target.host.empty();
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  const size_t length = strlen(prefix);
  return text.size() >= at + length && _strnicmp(text.c_str() + at, prefix, length) == 0;
}

// The end of the headers (after the empty line) and the declared body length, -1 when none is
// declared. False while the headers are incomplete or when they are not HTTP: the status line must
// be "HTTP/1.0" or "HTTP/1.1", one blank and three digits, then nothing or a blank and a reason,
// and lengths declared more than once must agree, or the answer could be read two ways.
bool ReadHeaders(const std::string& reply, size_t& bodyStart, int64_t& contentLength, int& status) {
  // Worked example: the status line HTTP/1.1 404 Not Found passes, the digits at 9 to 11 giving
  // 404; HTTP/1.1 2000 fails at position 12.
  const size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  bodyStart = end + 4;
  contentLength = -1;
  const size_t lineEnd = reply.find("\r\n");
  const std::string line = reply.substr(0, lineEnd);
  if (line.size() < 12 || (line.compare(0, 9, "HTTP/1.0 ") != 0 && line.compare(0, 9, "HTTP/1.1 ") != 0)) return false;
  status = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    status = status * 10 + (line[i] - '0');
  }
  if (line.size() > 12 && line[12] != ' ') return false;
  for (size_t at = lineEnd + 2; at < end;) {
    const size_t next = reply.find("\r\n", at);
    if (StartsWithNoCase(reply, at, "Content-Length:")) {
      std::string value = reply.substr(at + 15, next - at - 15);
      value.erase(0, value.find_first_not_of(" \t"));
      value.erase(value.find_last_not_of(" \t") + 1);
      // At most twelve digits keep std::stoll within range; a value with any other character
      // rejects the whole answer.
      if (value.empty() || value.size() > 12 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      const int64_t declared = std::stoll(value);
      if (contentLength >= 0 && declared != contentLength) return false;
      contentLength = declared;
    }
    at = next + 2;
  }
  return true;
}

}  // namespace

// Worked example: HTTP/1.0 200 OK, Content-Length: 10, a blank line and newversion gives status
// 200 and that body; with two more bytes after it the reply is refused. On false, status and body
// are left untouched.
bool ParseHttpReply(const std::string& reply, int& status, std::string& body) {
  size_t bodyStart = 0;
  int64_t contentLength = -1;
  int code = 0;
  if (!ReadHeaders(reply, bodyStart, contentLength, code)) return false;
  std::string content = reply.substr(bodyStart);
  // The body is all that came after the headers: bytes beyond a declared length are not cut
  // off, since "newversion" followed by more is not the answer.
  if (contentLength >= 0 && content.size() != static_cast<uint64_t>(contentLength)) return false;
  status = code;
  body = std::move(content);
  return true;
}

struct THttpClient::TEvents {
  TWinsock winsock;
  tbase::KernelHandle abort = NewEvent();
};

// The abort event exists from construction, so Abort can be called before or during Post; nothing
// resets it, so after an abort every later Run returns ERROR_CANCELLED at once.
THttpClient::THttpClient() : events_(std::make_unique<TEvents>()) {}

THttpClient::~THttpClient() = default;

void THttpClient::Abort() {
  SetEvent(events_->abort.get());
}

// Clears the previous result, runs the whole request, and hands OnRequestDone either 0 or the
// first error code met; state_ is Done before the callback runs.
void THttpClient::Post(std::chrono::steady_clock::time_point deadline) {
  status_ = 0;
  body_.clear();
  received_ = 0;
  const int error = Run(deadline);
  state_ = TState::Done;
  if (OnRequestDone) OnRequestDone(error);
}

int THttpClient::Run(Clock::time_point deadline) {
  HANDLE abort = events_->abort.get();
  if (WaitForSingleObject(abort, 0) == WAIT_OBJECT_0) return ERROR_CANCELLED;
  if (!events_->winsock.Started()) return WSANOTINITIALISED;
  TTarget target;
  if (!ParseUrl(URL, target)) return ERROR_INVALID_PARAMETER;

  state_ = TState::Resolving;
  // The detached thread holds its own copy of the shared pointer, so when Run leaves at the
  // deadline or on abort, the lookup lives on until GetAddrInfoW returns, and the last owner frees
  // its result.
  auto lookup = std::make_shared<TLookup>();
  lookup->host = target.host;
  lookup->port = target.port;
  std::thread([lookup] {
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    lookup->error = GetAddrInfoW(lookup->host.c_str(), lookup->port.c_str(), &hints, &lookup->result);
    SetEvent(lookup->done.get());
  }).detach();
  if (int wait = WaitFor(lookup->done.get(), abort, deadline)) return wait;
  if (lookup->error != 0) return lookup->error;

  state_ = TState::Connecting;
  tbase::KernelHandle network = NewEvent();
  std::unique_ptr<TSocket> connected;
  // Kept when the lookup returns no address; otherwise each failure overwrites it, so the last
  // attempt's error is reported.
  int error = WSAEHOSTUNREACH;
  WSANETWORKEVENTS events;
  for (ADDRINFOW* address = lookup->result; address != nullptr && !connected; address = address->ai_next) {
    auto socket = std::make_unique<TSocket>(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
    // The same event serves every socket tried, so a signal left by the previous one is cleared
    // first.
    ResetEvent(network.get());
    // Also makes the socket non-blocking.
    if (!socket->Valid() ||
        WSAEventSelect(socket->Get(), network.get(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      error = WSAGetLastError();
      continue;
    }
    if (connect(socket->Get(), address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
      error = WSAGetLastError();
      continue;
    }
    while (true) {
      if (int wait = WaitFor(network.get(), abort, deadline)) return wait;
      // WSAEnumNetworkEvents also resets the event, so the next wait blocks until something new
      // happens; events other than FD_CONNECT loop back.
      if (WSAEnumNetworkEvents(socket->Get(), network.get(), &events) != 0) return WSAGetLastError();
      if (events.lNetworkEvents & FD_CONNECT) break;
    }
    // A refused or failed connection leaves error set, the socket is closed, and the next address
    // is tried.
    error = events.iErrorCode[FD_CONNECT_BIT];
    if (error == 0) connected = std::move(socket);
  }
  if (!connected) return error;
  const SOCKET socket = connected->Get();

  state_ = TState::Sending;
  // HTTP/1.0 lets the server end its answer by closing the connection, which the receive loop
  // treats as the end.
  const std::string request = "POST " + target.path + " HTTP/1.0\r\nHost: " + target.authority +
                              "\r\nContent-Type: " + ContentType +
                              "\r\nContent-Length: " + std::to_string(RequestBody.size()) + "\r\n\r\n" + RequestBody;
  // send may take only part of the request; on WSAEWOULDBLOCK the loop waits for the next network
  // event and tries the rest.
  for (size_t sent = 0; sent < request.size();) {
    const int count = send(socket, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (count > 0) {
      sent += static_cast<size_t>(count);
      continue;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return WSAGetLastError();
    if (int wait = WaitFor(network.get(), abort, deadline)) return wait;
    if (WSAEnumNetworkEvents(socket, network.get(), &events) != 0) return WSAGetLastError();
  }

  state_ = TState::Receiving;
  std::string reply;
  char buffer[4096];
  while (true) {
    const int count = recv(socket, buffer, sizeof(buffer), 0);
    if (count == 0) break;  // an HTTP/1.0 answer ends where the server closes the connection
    if (count > 0) {
      reply.append(buffer, static_cast<size_t>(count));
      received_ = reply.size();
      // Checked after each append, so the reply can exceed MaxReplySize by at most one buffer
      // before the request fails.
      if (reply.size() > MaxReplySize) return ERROR_INSUFFICIENT_BUFFER;
      size_t bodyStart = 0;
      int64_t contentLength = -1;
      int status = 0;
      // Once the declared length has arrived, reading stops without waiting for the server to
      // close; with no length declared only the close ends it.
      if (ReadHeaders(reply, bodyStart, contentLength, status) && contentLength >= 0 &&
          reply.size() - bodyStart >= static_cast<uint64_t>(contentLength))
        break;
      continue;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return WSAGetLastError();
    if (int wait = WaitFor(network.get(), abort, deadline)) return wait;
    if (WSAEnumNetworkEvents(socket, network.get(), &events) != 0) return WSAGetLastError();
  }
  // A close before complete headers, a status line that is not HTTP, or a body of the wrong length
  // all end as ERROR_INVALID_DATA.
  if (!ParseHttpReply(reply, status_, body_)) return ERROR_INVALID_DATA;
  return 0;
}

namespace {

// Pointers to the checks whose threads have been started and not yet terminated; Create adds them
// and UpdateThreadTerminated removes them.
std::vector<THTTPUpdate*>& RunningChecks() {
  static std::vector<THTTPUpdate*> checks;
  return checks;
}

std::wstring& AddressSetting() {
  static std::wstring address;
  return address;
}

// Read when a check is constructed, so SetTimeout and SetAddress affect only checks created
// afterwards.
std::chrono::milliseconds& TimeoutSetting() {
  static std::chrono::milliseconds timeout{5000};
  return timeout;
}

}  // namespace

// The entry goes in before the thread starts so that its termination finds it; ownership passes to
// fw::Thread::Start, and if starting throws, the entry is taken out again and the error rethrown.
THTTPUpdate* THTTPUpdate::Create(HWND ownerWindow) {
  auto check = std::make_unique<THTTPUpdate>(TKey{}, ownerWindow);
  THTTPUpdate* running = check.get();
  RunningChecks().push_back(running);
  try {
    fw::Thread::Start(std::move(check));
  } catch (...) {
    RunningChecks().pop_back();
    throw;
  }
  return running;
}

// The deadline is fixed here, so lookup, connect, send and receive together share one time limit
// counted from creation.
THTTPUpdate::THTTPUpdate(TKey, HWND ownerWindow)
    : FOwnerWindow(ownerWindow),
      FHttp(std::make_unique<THttpClient>()),
      FAddress(tbase::Trim(Address())),
      FDeadline(Clock::now() + TimeoutSetting()) {
  FHttp->OnRequestDone = [this](int error) { RequestDone(error); };
  OnTerminate = [this](fw::Thread& sender) { UpdateThreadTerminated(sender); };
}

const std::vector<THTTPUpdate*>& THTTPUpdate::Running() {
  return RunningChecks();
}

void THTTPUpdate::StopAll() {
  for (THTTPUpdate* check : RunningChecks()) check->Stop();
}

void THTTPUpdate::SetAddress(const std::wstring& address) {
  AddressSetting() = address;
}

std::wstring THTTPUpdate::Address() {
  return AddressSetting().empty() ? std::wstring(VersionCheckAddress) : AddressSetting();
}

void THTTPUpdate::SetTimeout(std::chrono::milliseconds timeout) {
  TimeoutSetting() = timeout;
}

// Terminate alone would not interrupt a blocking wait in the client; setting the abort event ends
// it. FHttp is null once the thread has terminated.
void THTTPUpdate::Stop() {
  Terminate();
  // Always, not only once connected: the check may be just about to send.
  if (FHttp) FHttp->Abort();
}

// Terminated is checked between steps so a stopped check never shows a result; an exception from
// the client counts as no answer. Only a 200 answer whose body is exactly newversion marks a new
// version.
void THTTPUpdate::Execute() {
  FNewVersion = false;
  FReply = TReply::None;
  Synchronize([this] { ShowUpdateWait(); });
  if (!Terminated()) {
    try {
      FHttp->RequestBody = "using=" + tbase::WideToAnsi(VersionText);
      FHttp->ContentType = "application/x-www-form-urlencoded";
      FHttp->URL = FAddress;
      if (!Terminated()) FHttp->Post(FDeadline);
    } catch (...) {
      // Whatever went wrong, the server's answer did not arrive.
      FReply = TReply::None;
      FAnswer.clear();
    }
  }
  if (!Terminated()) {
    if (FReply == TReply::Answered && FAnswer == "newversion") FNewVersion = true;
    Synchronize([this] { ShowUpdateResult(); });
  }
}

// Runs on the check's thread at the end of Post. Worked cases: no error and status 200 is
// Answered, no error and 404 is OtherStatus, an error after some bytes came is Unreadable, and an
// error with none is None.
void THTTPUpdate::RequestDone(int error) {
  if (Terminated()) return;
  if (error == 0) {
    FStatus = FHttp->StatusCode();
    FReply = FStatus == 200 ? TReply::Answered : TReply::OtherStatus;
  } else {
    FReply = FHttp->ReceivedBytes() > 0 ? TReply::Unreadable : TReply::None;
  }
  FAnswer = FReply == TReply::Answered ? FHttp->ReplyBody() : std::string();
}

void THTTPUpdate::ShowUpdateWait() {
  if (frm_Main == nullptr) return;
  frm_Main->lblUpdate.SetCaption(Word(L"LUPDATEWAIT"));
}

void THTTPUpdate::ShowUpdateResult() {
  if (frm_Main == nullptr) return;
  std::wstring text;
  switch (FReply) {
    case TReply::Answered:
      text = Word(FNewVersion ? L"LUPDATENEW" : L"LUPDATEOK");
      break;
    case TReply::OtherStatus:
      text = kx::FillNumbers(Word(L"LUPDATESTATUS"), {static_cast<size_t>(FStatus)});
      break;
    case TReply::Unreadable:
      text = Word(L"LUPDATEUNREADABLE");
      break;
    case TReply::None:
      text = Word(L"LUPDATEFAILED");
      break;
  }
  frm_Main->lblUpdate.SetCaption(text);
  // Without the server's word nothing is known of the versions: neither the tick nor the arrow.
  const bool answered = FReply == TReply::Answered;
  frm_Main->imgUpdateNew.SetVisible(FNewVersion);
  frm_Main->imgUpdateLatest.SetVisible(answered && !FNewVersion);
  frm_Main->imgUpdateDisabled.SetVisible(!answered);
}

// Called when the thread ends: removes the check from the running list, destroys the client so
// Stop skips Abort afterwards, and notifies the owner window only if it still exists; SendMessageW
// waits until the window has handled WM_UPDATE_DONE.
void THTTPUpdate::UpdateThreadTerminated(fw::Thread&) {
  auto& running = RunningChecks();
  running.erase(std::remove(running.begin(), running.end(), this), running.end());
  FHttp.reset();
  if (FOwnerWindow != nullptr && IsWindow(FOwnerWindow)) SendMessageW(FOwnerWindow, WM_UPDATE_DONE, 0, 0);
}

}  // namespace tessa

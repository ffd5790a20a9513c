// The update check: asks the product's update server whether a version newer than the running one
// exists and shows the answer in the main window's update area. It runs on a thread of its own
// and shows no message: a check that did not get the server's word says in the update area what
// it met instead (no answer, another status, an answer it could not read), since only the server
// can tell that the running version is the latest.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "threads.h"

namespace tessa {

// Sent (both parameters 0) by a finishing check to the window it was created for.
inline constexpr UINT WM_UPDATE_DONE = 5077;

// The part of an HTTP/1.0 client that the update check needs, over Winsock: one POST at a time,
// run synchronously on the calling thread. Every phase (name lookup, connect, send, receive)
// ends at the caller's deadline, so a server that never answers cannot hold the thread, and
// Abort ends a running request at once from any thread.
class THttpClient {
 public:
  enum class TState { NotConnected, Resolving, Connecting, Sending, Receiving, Done };

  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // "http://host[:port]/path"; no other scheme.
  std::wstring URL;
  std::string ContentType;
  std::string RequestBody;
  // Runs on the requesting thread when the request has ended, before Post returns: 0 when an
  // answer was read completely, otherwise a Windows or Winsock error code (ERROR_CANCELLED after
  // Abort, ERROR_TIMEOUT at the deadline).
  std::function<void(int error)> OnRequestDone;

  void Post(std::chrono::steady_clock::time_point deadline);
  // Any thread. A request that has not started yet is refused as well: an aborted client stays
  // aborted.
  void Abort();
  TState State() const { return state_; }
  // Of the last answer; 0 when none was read.
  int StatusCode() const { return status_; }
  // The body of the last answer, as the server sent it.
  const std::string& ReplyBody() const { return body_; }
  // The bytes that came back of the last request, whether or not they were an answer: a failed
  // request with some has met a server that did answer.
  size_t ReceivedBytes() const { return received_; }

  // Bodies longer than this are not collected: the request fails.
  static constexpr size_t MaxReplySize = 64 * 1024;

 private:
  int Run(std::chrono::steady_clock::time_point deadline);

  struct TEvents;
  std::unique_ptr<TEvents> events_;
  std::atomic<TState> state_{TState::NotConnected};
  int status_ = 0;
  std::string body_;
  size_t received_ = 0;
};

// Splits a complete HTTP answer into status and body. False when the status line is not that of
// HTTP/1.0 or 1.1 with a three-digit status, when declared lengths differ, or when the body
// received is not exactly as long as declared.
bool ParseHttpReply(const std::string& reply, int& status, std::string& body);

class THTTPUpdate : public fw::Thread {
  struct TKey {
    explicit TKey() = default;
  };

 public:
  // Window thread: constructs and starts a check that reports in frm_Main and sends
  // WM_UPDATE_DONE to `ownerWindow` when it ends. The pointer is valid until that message.
  static THTTPUpdate* Create(HWND ownerWindow);

  // Window thread: every check that has not yet sent its end message, oldest first.
  static const std::vector<THTTPUpdate*>& Running();
  // Window thread: tells every running check to stop and aborts its request. A stopped check
  // shows no result; its end message still comes, once the window thread handles messages.
  static void StopAll();

  // The update server's address; the placeholder host of the product site unless set (tests).
  // Blanks and control characters around it are ignored. An empty text restores the default.
  static void SetAddress(const std::wstring& address);
  static std::wstring Address();
  // How long a check may take from its construction; 5 seconds unless set (tests).
  static void SetTimeout(std::chrono::milliseconds timeout);

  void Stop();

  // Only Create makes checks: the key is private.
  THTTPUpdate(TKey, HWND ownerWindow);

 protected:
  void Execute() override;

 private:
  void RequestDone(int error);
  void ShowUpdateWait();
  void ShowUpdateResult();
  void UpdateThreadTerminated(fw::Thread& sender);

  // What came back of the server. Only an answer with status 200 is its word on the versions;
  // the others are told apart in the update area.
  enum class TReply {
    None,         // nothing: no connection, no byte before the end or the time-out
    Unreadable,   // bytes that are no HTTP answer, or not all of one
    OtherStatus,  // an answer with another status than 200, kept in FStatus
    Answered,     // status 200: the body names a newer version or none
  };

  HWND FOwnerWindow;
  bool FNewVersion = false;
  TReply FReply = TReply::None;
  int FStatus = 0;
  std::string FAnswer;
  std::unique_ptr<THttpClient> FHttp;
  std::wstring FAddress;
  std::chrono::steady_clock::time_point FDeadline;
};

}  // namespace tessa

// A recorder in place of the application's message box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tessatest {

struct RecordedBox {
  std::wstring text;
  std::wstring caption;
  UINT flags;
};

// Replaces the application's message box for one scope and records what would have been shown.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = IDOK);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
  std::vector<RecordedBox> boxes;

 private:
  int answer_;
};

}  // namespace tessatest

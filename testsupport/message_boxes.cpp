/*
 * Swaps the application's message box function for a lambda that appends each box's text, caption
 * and flags to boxes and returns answer_; the destructor installs one that calls MessageBoxW.
 */
#include "testsupport/message_boxes.h"

#include "application.h"

namespace tessatest {

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer_(answer) {
  fw::App().SetMessageBoxFunction([this](HWND, const std::wstring& text, const std::wstring& caption, UINT flags) {
    boxes.push_back({text, caption, flags});
    return answer_;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() {
  fw::App().SetMessageBoxFunction([](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  });
}

}  // namespace tessatest

/*
 * Converts the edit's wide caption to and from UTF-8 and the ANSI code page. The password style
 * and length limit are applied when the window is created, and SetMaxLength also applies a new
 * limit to a window that already exists. Wipe overwrites the shown text before it empties it.
 */
#include "editbox.h"

#include <windows.h>

#include "codepage.h"
#include "utf8codec.h"

namespace kestrelle {

void TEdit::CreateWindowed() {
  CreateHandle(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | (password_ ? ES_PASSWORD : 0), WS_EX_CLIENTEDGE);
  if (password_) SendMessageW(handle_, EM_SETPASSWORDCHAR, L'*', 0);
  if (maxLength_ > 0) SendMessageW(handle_, EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TEdit::SetMaxLength(int value) {
  maxLength_ = value;
  // A negative value is sent as 0, the same as no limit.
  if (handle_) SendMessageW(handle_, EM_SETLIMITTEXT, static_cast<WPARAM>(value > 0 ? value : 0), 0);
}

std::string TEdit::Text() const {
  return tbase::WideToUtf8(Caption());
}

std::string TEdit::AnsiText() const {
  return tbase::WideToAnsi(Caption());
}

bool TEdit::TextSurvives() const {
  return tbase::SurvivesAnsi(Caption());
}

void TEdit::SetText(const std::string& text) {
  SetCaption(tbase::Utf8ToWide(text));
}

void TEdit::Wipe() {
  if (handle_) {
    const int length = GetWindowTextLengthW(handle_);
    // Spaces of the same length overwrite the old text in the window before SetCaption empties it.
    if (length > 0) SetWindowTextW(handle_, std::wstring(static_cast<size_t>(length), L' ').c_str());
  }
  SetCaption(L"");
}

}  // namespace kestrelle

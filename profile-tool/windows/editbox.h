// The single-line edit of the profile tool's dialogs. The window is wide like every control of the
// window layer; the tool reads and writes its text in the ANSI code page.
#pragma once

#include <string>

#include "controls.h"

namespace kestrelle {

class TEdit : public fw::WinControl {
 public:
  // Every character shows as "*"; set before the control is placed.
  void SetPasswordChar(bool value) { password_ = value; }
  bool PasswordChar() const { return password_; }
  // Characters the user may type; 0 for no limit.
  void SetMaxLength(int value);
  int MaxLength() const { return maxLength_; }

  // The text as it is, in UTF-8.
  std::string Text() const;
  void SetText(const std::string& text);
  // The text in the ANSI code page, for a password, which the archive's traditional encryption
  // hashes as typed; characters it lacks become "?" (see codepage.h).
  std::string AnsiText() const;
  // Whether AnsiText() is exactly what the window holds.
  bool TextSurvives() const;
  // Overwrites the window's text before emptying it, so that a password leaves no copy behind in
  // the control's buffer.
  void Wipe();

 protected:
  void CreateWindowed() override;

 private:
  bool password_ = false;
  int maxLength_ = 0;
};

}  // namespace kestrelle

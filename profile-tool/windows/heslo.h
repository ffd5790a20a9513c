// The profile tool's message boxes and its two password dialogs: a new password asked twice, and
// the password of an encrypted archive.
#pragma once

#include <string>

#include "controls.h"
#include "editbox.h"
#include "forms.h"
#include "wizardui.h"

namespace kestrelle {

// Every box goes through the application object's message-box function, modal to the active
// window; the caption comes first.
void ShowWarning(const std::string& caption, const std::string& text);
void ShowError(const std::string& caption, const std::string& text);
// 6 (IDYES) or 7 (IDNO).
int AskYesNo(const std::string& caption, const std::string& text);
// Any other kind of box, with the Windows flags given.
int ShowMessage(const std::string& caption, const std::string& text, unsigned flags);
// The password dialogs' message for a password that the code page cannot hold.
void RefuseUnrepresentablePassword();

// The language file's font name (when it names one) and character set for a control; size and
// style stay.
void ApplyL10nFont(fw::Control& control);

struct TPasswordAnswer {
  bool Accepted = false;
  std::string Password;  // empty unless accepted
};

class TForm4 : public fw::Form {
 public:
  fw::GroupBox GroupBox1;
  fw::Label Label1;
  fw::Bevel Bevel1;
  fw::Label Label2;
  TEdit Edit1;
  fw::Label Label3;
  TEdit Edit2;
  fw::Button Button1;
  fw::Button Button2;

  // True only when OK closed the dialog with an accepted password.
  bool Accepted = false;

  TForm4();
  ~TForm4() override;
  void FormShow(fw::Control& sender);
  void Button1Click(fw::Control& sender);
  void Button2Click(fw::Control& sender);
};

class TForm5 : public fw::Form {
 public:
  fw::GroupBox GroupBox1;
  fw::Label Label1;
  fw::Label Label2;
  TEdit Edit1;
  fw::Button Button1;
  fw::Button Button2;

  bool Accepted = false;

  TForm5();
  ~TForm5() override;
  void FormShow(fw::Control& sender);
  void Button1Click(fw::Control& sender);
  void Button2Click(fw::Control& sender);
};

extern TForm4* Form4;
extern TForm5* Form5;

// Shows Form4 modally. The entries are wiped when the dialog closes, so no password stays in a
// hidden window between uses.
TPasswordAnswer AskNewPassword();
// Shows Form5 modally, with the same wiping. After a password that did not open an entry the
// prompt says so: otherwise the dialog would look as it did before, as if it came for another file.
TPasswordAnswer AskArchivePassword(TPasswordPrompt prompt);

}  // namespace kestrelle

/*
 * Message boxes with UTF-8 texts, and the two password dialogs: TForm4 asks for a new password
 * twice, TForm5 asks for an archive's password. AskNewPassword and AskArchivePassword use the
 * instances in Form4 and Form5, which must exist before the first call. Each wipes the edits, sets
 * the localised captions and shows the dialog modally. It reads the ANSI password only if the OK
 * handler accepted it, then wipes the edits again. An OK handler that refuses returns without a
 * modal result, which keeps the dialog open.
 */
#include "heslo.h"

#include <windows.h>

#include "application.h"
#include "codepage.h"
#include "l10n.h"
#include "utf8codec.h"

namespace kestrelle {

// Each destructor clears its pointer only if it still points at that form.
TForm4* Form4 = nullptr;
TForm5* Form5 = nullptr;

namespace {

std::wstring Text(const char* section, const char* key) {
  return tbase::Utf8ToWide(L10n().GetText(section, key));
}

// The limit is on typed characters in the edits; the minimum is on bytes of ANSI text and is
// checked only by TForm4.
constexpr int kMaxPasswordLength = 80;
constexpr size_t kMinPasswordLength = 3;

}  // namespace

// A password is kept in the code page, where a character it lacks becomes "?": two passwords
// that differ only there would open the same archive, so such a password is refused, and the
// dialog stays open for another.
void RefuseUnrepresentablePassword() {
  ShowMessage(L10n().GetText("TForm1", "LANG_WARNING"), L10n().GetText("TForm4", "LANG_PASS_CHARS"),
              MB_OK | MB_ICONINFORMATION);
}

int ShowMessage(const std::string& caption, const std::string& text, unsigned flags) {
  // Returns the pressed button's id, which AskYesNo compares with IDYES. Note that ShowMessageBox
  // takes the text before the caption.
  return fw::App().ShowMessageBox(tbase::Utf8ToWide(text), tbase::Utf8ToWide(caption), flags);
}

void ShowWarning(const std::string& caption, const std::string& text) {
  ShowMessage(caption, text, MB_OK | MB_ICONWARNING);
}

void ShowError(const std::string& caption, const std::string& text) {
  ShowMessage(caption, text, MB_OK | MB_ICONERROR);
}

int AskYesNo(const std::string& caption, const std::string& text) {
  return ShowMessage(caption, text, MB_YESNO | MB_ICONQUESTION);
}

void ApplyL10nFont(fw::Control& control) {
  fw::FontSpec font = control.Font();
  const std::string name = L10n().GetFontName();
  // The font name changes only if the localisation names one; the charset is always applied.
  if (!name.empty()) font.name = tbase::Utf8ToWide(name);
  font.charset = static_cast<BYTE>(L10n().GetCharset());
  control.SetFont(font);
}

// ---- TForm4 ----

TForm4::TForm4() {
  SetBorderStyle(fw::BorderStyle::Dialog);
  SetClientSize(275, 181);
  SetOwner(fw::App().MainForm());
  SetPosition(fw::Position::OwnerCenter);
  Edit1.SetPasswordChar(true);
  Edit1.SetMaxLength(kMaxPasswordLength);
  Edit2.SetPasswordChar(true);
  Edit2.SetMaxLength(kMaxPasswordLength);
  Button1.SetDefault(true);
  Bevel1.SetShape(fw::Bevel::Shape::TopLine);
  OnShow = On(&TForm4::FormShow);
  // clang-format off
  Layout({
      {.control = GroupBox1, .name = L"GroupBox1", .left = 8, .top = 6, .width = 259, .height = 134},
      {.control = Label1, .name = L"Label1", .parent = &GroupBox1, .left = 12, .top = 18, .width = 235, .height = 16},
      {.control = Bevel1, .name = L"Bevel1", .parent = &GroupBox1, .left = 12, .top = 36, .width = 235, .height = 2},
      {.control = Label2, .name = L"Label2", .parent = &GroupBox1, .left = 12, .top = 46, .width = 235, .height = 16},
      {.control = Edit1, .name = L"Edit1", .parent = &GroupBox1, .left = 12, .top = 62, .width = 235, .height = 21},
      {.control = Label3, .name = L"Label3", .parent = &GroupBox1, .left = 12, .top = 88, .width = 235, .height = 16},
      {.control = Edit2, .name = L"Edit2", .parent = &GroupBox1, .left = 12, .top = 104, .width = 235, .height = 21},
      {.control = Button1, .name = L"Button1", .left = 56, .top = 148, .width = 75, .height = 25, .caption = L"OK", .handler = On(&TForm4::Button1Click)},
      {.control = Button2, .name = L"Button2", .left = 144, .top = 148, .width = 75, .height = 25, .caption = L"Cancel", .handler = On(&TForm4::Button2Click)},
  });
  // clang-format on
}

TForm4::~TForm4() {
  if (Form4 == this) Form4 = nullptr;
}

void TForm4::FormShow(fw::Control&) {
  ApplyL10nFont(*this);
  Edit1.SetFocus();
}

void TForm4::Button1Click(fw::Control&) {
  const std::string first = Edit1.AnsiText();
  const std::string second = Edit2.AnsiText();
  const std::string caption = L10n().GetText("TForm1", "LANG_WARNING");
  // Representability comes first, because two passwords that differ only in lost characters would
  // compare equal after conversion.
  if (!Edit1.TextSurvives() || !Edit2.TextSurvives()) {
    RefuseUnrepresentablePassword();
    return;
  }
  // The mismatch is reported before the length.
  if (first != second) {
    ShowMessage(caption, L10n().GetText("TForm4", "LANG_NO_STEJ"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // For example, "ab" typed into both edits passes the match but is refused, since 2 < 3.
  if (first.size() < kMinPasswordLength) {
    ShowMessage(caption, L10n().GetText("TForm4", "LANG_NO_PASS"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  Accepted = true;
  SetModalResult(fw::mrOk);
}

void TForm4::Button2Click(fw::Control&) {
  Close();
}

TPasswordAnswer AskNewPassword() {
  TForm4& form = *Form4;
  form.Edit1.Wipe();
  form.Edit2.Wipe();
  // Reset before showing, so closing with Cancel or the window's close box reads as a refusal.
  form.Accepted = false;
  form.SetCaption(Text("TForm4", "LANG_CAPTION"));
  form.Label1.SetCaption(Text("TForm4", "LANG_TEXT"));
  form.Label2.SetCaption(Text("TForm4", "LANG_HESLO"));
  form.Label3.SetCaption(Text("TForm4", "LANG_HESLO2"));
  form.Button1.SetCaption(Text("TForm1", "LANG_BUTTON_OK"));
  form.Button2.SetCaption(Text("TForm1", "LANG_BUTTON_2"));
  form.ShowModal();
  TPasswordAnswer answer;
  answer.Accepted = form.Accepted;
  // Only Edit1 is read, since Button1Click accepts only if both edits match.
  if (answer.Accepted) answer.Password = form.Edit1.AnsiText();
  form.Edit1.Wipe();
  form.Edit2.Wipe();
  return answer;
}

// ---- TForm5 ----

TForm5::TForm5() {
  SetBorderStyle(fw::BorderStyle::Dialog);
  SetClientSize(290, 135);
  SetOwner(fw::App().MainForm());
  SetPosition(fw::Position::OwnerCenter);
  Edit1.SetPasswordChar(true);
  Edit1.SetMaxLength(kMaxPasswordLength);
  Button1.SetDefault(true);
  Button2.SetCancel(true);
  OnShow = On(&TForm5::FormShow);
  // The prompt takes two lines: on one it is wider than the dialog.
  Label1.SetWordWrap(true);
  // clang-format off
  Layout({
      {.control = GroupBox1, .name = L"GroupBox1", .left = 8, .top = 6, .width = 274, .height = 88},
      {.control = Label1, .name = L"Label1", .parent = &GroupBox1, .left = 12, .top = 14, .width = 250, .height = 28},
      {.control = Label2, .name = L"Label2", .parent = &GroupBox1, .left = 12, .top = 44, .width = 250, .height = 14},
      {.control = Edit1, .name = L"Edit1", .parent = &GroupBox1, .left = 12, .top = 59, .width = 250, .height = 21},
      {.control = Button1, .name = L"Button1", .left = 64, .top = 102, .width = 75, .height = 25, .caption = L"OK", .handler = On(&TForm5::Button1Click)},
      {.control = Button2, .name = L"Button2", .left = 152, .top = 102, .width = 75, .height = 25, .caption = L"Cancel", .handler = On(&TForm5::Button2Click)},
  });
  // clang-format on
}

TForm5::~TForm5() {
  if (Form5 == this) Form5 = nullptr;
}

void TForm5::FormShow(fw::Control&) {
  Accepted = false;
  ApplyL10nFont(*this);
  Edit1.SetFocus();
}

void TForm5::Button1Click(fw::Control&) {
  // Empty text is ignored with no message, and the dialog stays open.
  if (Edit1.AnsiText().empty()) return;
  if (!Edit1.TextSurvives()) {
    RefuseUnrepresentablePassword();
    return;
  }
  Accepted = true;
  SetModalResult(fw::mrOk);
}

void TForm5::Button2Click(fw::Control&) {
  Close();
}

TPasswordAnswer AskArchivePassword(TPasswordPrompt prompt) {
  TForm5& form = *Form5;
  form.Edit1.Wipe();
  form.SetCaption(Text("TForm5", "LANG_CAPTION"));
  // A Wrong or WrongOrDamaged prompt picks its own label text; any other prompt gets the plain
  // one.
  form.Label1.SetCaption(Text("TForm5", prompt == TPasswordPrompt::Wrong            ? "LANG_LABEL1_WRONG"
                                        : prompt == TPasswordPrompt::WrongOrDamaged ? "LANG_LABEL1_WRONG_OR_DAMAGED"
                                                                                    : "LANG_LABEL1"));
  form.Label2.SetCaption(Text("TForm4", "LANG_HESLO"));
  form.Button1.SetCaption(Text("TForm1", "LANG_BUTTON_OK"));
  form.Button2.SetCaption(Text("TForm1", "LANG_BUTTON_2"));
  form.ShowModal();
  TPasswordAnswer answer;
  answer.Accepted = form.Accepted;
  if (answer.Accepted) answer.Password = form.Edit1.AnsiText();
  form.Edit1.Wipe();
  return answer;
}

}  // namespace kestrelle

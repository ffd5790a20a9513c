/*
 * Builds and shows a text report of the hive table for support. DiagnosticsLines turns the program
 * title, the system description and each hive's fields into lines. FormCreate loads the hives,
 * joins those lines with CR LF into a read-only memo, and FormClose empties the table again, so
 * the two run as a pair around each showing. Save As writes the memo's text through
 * SaveDiagnosticsFile as ANSI bytes, and FormShow sets the translated captions.
 */
#include "frmDiagnotics.h"

#include <cstdint>

#include "Brenmoor_INIFiles_Platform.h"
#include "Brenmoor_Multilanguage.h"
#include "codepage.h"
#include "kx_paths.h"
#include "kx_rgf.h"
#include "kx_win.h"
#include "unitArtwork.h"
#include "unitConsts.h"

namespace tessa {

using kx::Word;

Tfrm_Diagnotics* frm_Diagnotics = nullptr;

namespace {

constexpr int kClientWidth = 615;
constexpr int kClientHeight = 450;
constexpr int kBandHeight = 40;

}  // namespace

// Three header lines come first, then per hive nine field lines, with an empty separator between
// blocks but not after the last; two hives give 3 + 10 + 9 = 22 lines.
std::vector<std::wstring> DiagnosticsLines(bool hivesRead, const std::vector<THive>& hives) {
  std::vector<std::wstring> lines;
  lines.push_back(std::wstring(ProgramTitle) + L" " + VersionText);
  lines.push_back(Word(L"LSO") + L" " + kx::TBWindowsInfo::GetWindowsDescription());
  lines.emplace_back();
  // Without a hive table the result is just four lines: title, system, empty line, the translated
  // error.
  if (!hivesRead) {
    lines.push_back(Word(L"LERROR"));
    return lines;
  }
  for (size_t i = 0; i < hives.size(); ++i) {
    const THive& hive = hives[i];
    lines.push_back(L"[" + std::to_wstring(i) + L"]");
    lines.push_back(Word(L"LHIVENAME") + L" " + hive.HiveName);
    lines.push_back(Word(L"LLOGICALPATH") + L" " + hive.LogicalPath);
    lines.push_back(Word(L"LMAPPATH") + L" " + hive.MapPath);
    lines.push_back(Word(L"LTEMPPATH") + L" " + hive.TempPath);
    // C++ division truncates toward zero, so a missing file's -1 shows as 0 KB.
    lines.push_back(Word(L"LHIVESIZE") + L" " + std::to_wstring(hive.HiveSize) + L" bytes (" +
                    std::to_wstring(hive.HiveSize / 1024) + L" KB)");
    // This label is a fixed "HKEY:" and is not looked up through Word like the others.
    lines.push_back(L"HKEY: " + kx::RootKeyName(hive.RootKey));
    lines.push_back(Word(L"LKEY") + L" " + hive.Key);
    lines.push_back(Word(hive.ValidFile ? L"LVALIDFILE" : L"LNOTVALIDFILE"));
    // The separator goes only between blocks, so the text never ends in an empty hive line.
    if (i + 1 < hives.size()) lines.emplace_back();
  }
  return lines;
}

void SaveDiagnosticsFile(const std::wstring& path, const std::wstring& text) {
  // The wide text is narrowed to the ANSI code page first, and those bytes are written as they
  // are, with no byte-order mark.
  const std::string ansi = tbase::WideToAnsi(text);
  kx::inifile::platform::ReplaceWholeFile(path, std::vector<uint8_t>(ansi.begin(), ansi.end()));
}

Tfrm_Diagnotics::Tfrm_Diagnotics() {
  SetBorderStyle(fw::BorderStyle::Single);
  SetBorderIcons(true, true, false);
  SetClientSize(kClientWidth, kClientHeight);
  SetFont(TextFont());
  lblTitle.SetTransparent(true);
  lblTitle.SetFont(TitleFont());
  mmoDiag.SetReadOnly(true);
  mmoDiag.SetScrollBars(fw::Memo::ScrollBars::Both);
  // With both scroll bars long paths scroll sideways instead of breaking.
  mmoDiag.SetWordWrap(false);
  mmoDiag.SetFont({L"Courier New", -12});
  dlgSave.Filter = L"Text Files (*.txt)|*.txt";
  // Windows appends this to a name typed without an extension; it is the bare extension.
  dlgSave.DefaultExt = L"txt";
  OnCreate = On(&Tfrm_Diagnotics::FormCreate);
  OnShow = On(&Tfrm_Diagnotics::FormShow);
  OnClose = [this](fw::Control& sender, fw::CloseAction& action) { FormClose(sender, action); };
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = lblTitle, .name = L"lblTitle", .left = 16, .top = 10, .width = 583, .height = 22},
      {.control = mmoDiag, .name = L"mmoDiag", .left = 16, .top = 52, .width = 583, .height = 350},
      {.control = btnSaveAs, .name = L"btnSaveAs", .left = 499, .top = 412, .width = 100, .height = 26, .handler = On(&Tfrm_Diagnotics::btnSaveAsClick)}
  });
  // clang-format on
}

void Tfrm_Diagnotics::FormCreate(fw::Control&) {
  // The stretched white background with a 40-pixel band under the title.
  imgBackground.SetPicture(WhiteBackgroundPicture(kClientWidth, kClientHeight, kBandHeight));
  imgBackground.SetStretch(true);
  // A flat single line instead of the sunken edge.
  HWND memo = mmoDiag.Handle();
  SetWindowLongPtrW(memo, GWL_EXSTYLE, GetWindowLongPtrW(memo, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_CLIENTEDGE});
  SetWindowLongPtrW(memo, GWL_STYLE, GetWindowLongPtrW(memo, GWL_STYLE) | WS_BORDER);
  // Style bits changed with SetWindowLongPtr take effect only once SWP_FRAMECHANGED makes the
  // window recompute its frame; the other flags keep its position, size and z-order.
  SetWindowPos(memo, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // The save dialog opens in the program's folder.
  dlgSave.InitialDir = kx::TBApplicationPaths::GetApplicationFolder();
  // Hives of zero bytes are listed too: support wants to see everything the engine found.
  const bool read = LoadHives(true);
  std::wstring text;
  // Every line gets CR LF, the last one too, which is the layout that the saved file keeps.
  for (const std::wstring& line : DiagnosticsLines(read, Hives)) text += line + L"\r\n";
  mmoDiag.SetCaption(text);
}

void Tfrm_Diagnotics::FormShow(fw::Control&) {
  SetCaption(Word(L"LDIAGTITLE"));
  lblTitle.SetCaption(Word(L"LDIAGTITLE"));
  btnSaveAs.SetCaption(Word(L"LSAVEASBUTTON"));
}

void Tfrm_Diagnotics::btnSaveAsClick(fw::Control&) {
  // Cancelling the dialog writes nothing.
  if (!dlgSave.Execute(Handle())) return;
  SaveDiagnosticsFile(dlgSave.FileName, mmoDiag.Text());
}

void Tfrm_Diagnotics::FormClose(fw::Control&, fw::CloseAction&) {
  // Empties the hive table that FormCreate filled with LoadHives.
  ClearHives();
}

}  // namespace tessa

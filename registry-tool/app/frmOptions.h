// The options window: the update check, the two My Computer verbs, the language and the backup
// options of a defragmentation. Opened from the main window and the defragmentation window
// through kx::ShowFormModal(frm_Options).
//
// The verbs lie under HKEY_CLASSES_ROOT\CLSID\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\shell\:
// "BTessaline" and "BRegInfo", each with the menu text as its default value and a "command"
// subkey whose default value starts this program with "-WINDOWDEFRAG" or "-WINDOWREGINFO".
#pragma once

#include <functional>
#include <string>

#include "forms.h"

namespace tessa {

// The full path of this program's file.
std::wstring ProgramFilePath();
// What the shell runs for a verb: the program path in double quotes, a blank and the option.
// The quotes keep a path with blanks from being read as a shorter program path followed by
// arguments ("C:\Program Files\..." starting a planted "C:\Program.exe").
std::wstring VerbCommand(const std::wstring& programPath, const std::wstring& option);

// OK runs this after it wrote the settings: the main window's refresh, which the main window
// installs when it is created. Without one (no main window) nothing is refreshed. An empty
// function removes it.
void SetMainWindowRefresh(std::function<void()> refresh);

class Tfrm_Options : public fw::Form {
 public:
  Tfrm_Options();

  void FormCreate(fw::Control& sender);
  void FormShow(fw::Control& sender);
  void cmbLanguagesSelect(fw::Control& sender);
  void btnOKClick(fw::Control& sender);
  void btnCancelClick(fw::Control& sender);
  void lblCheckNowClick(fw::Control& sender);

  void FillLanguageList();
  // Makes the language chosen in the list current and stores it in the settings file.
  void ApplyLanguage();
  // A verb is written and deleted in the registry view the hive engine uses and, on 64-bit
  // Windows, also in the program's own 32-bit view; a verb that cannot be written or deleted
  // stays as it was, without a message.
  void AddDefragVerb();
  void RemoveDefragVerb();
  void AddRegInfoVerb();
  void RemoveRegInfoVerb();
  void SetAutoUpdate(bool value);
  void SetRegistryFileBackup(bool value);
  void SetRestorePoint(bool value);

  // The list position of the language that was current when the window was created, or -1.
  int FSavedLanguageIndex = -1;

  fw::Image imgBackground;
  fw::Label lblTitle;
  fw::Label lblDescription;
  fw::Label lblSettings;
  fw::CheckBox chkAutoUpdate;
  fw::Image imgUpdate;
  fw::Label lblCheckNow;
  fw::CheckBox chkMyComputerDefrag;
  fw::CheckBox chkMyComputerRegInfo;
  fw::Label lblLanguage;
  fw::ComboBox cmbLanguages;
  fw::Label lblBackups;
  fw::CheckBox chkHalvorinup;
  fw::CheckBox chkAutoRestorePoint;
  fw::Button btnOK;
  fw::Button btnCancel;
};

extern Tfrm_Options* frm_Options;

}  // namespace tessa

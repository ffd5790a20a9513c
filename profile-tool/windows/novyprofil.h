// New and portable profiles of the wizard's profile page, and the check whether the chosen
// application runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls.h"
#include "editbox.h"
#include "forms.h"
#include "pathname.h"

namespace kestrelle {

class TForm2 : public fw::Form {
 public:
  fw::Label Label1;
  TEdit Edit1;
  fw::Button Button1;
  fw::Button Button2;
  fw::GroupBox GroupBox1;
  fw::Label Label2;
  fw::Button Button3;

  // The dialog was closed with OK; false each time it is prepared.
  bool Accepted = false;

  TForm2();
  ~TForm2() override;
  void FormShow(fw::Control& sender);
  void Button1Click(fw::Control& sender);
  void Button2Click(fw::Control& sender);
  void Button3Click(fw::Control& sender);
};

extern TForm2* Form2;

void PrepareNewProfileDialog();
// Asks for the name and location in Form2 and starts the chosen application with
// "-CreateProfile"; the profile list is not refreshed.
void CreateNewProfile();
// Lets the user pick a folder holding a "prefs.js" as the portable profile.
void SelectPortableProfile();

// A name is refused when it is empty or holds one of \ / ! ? < > * : and the double quote.
bool IsValidProfileName(const TPath& name);
// "-CreateProfile " and the name, or the name and the location in one pair of double quotes
// (UTF-8, for the wide start of the program).
std::string CreateProfileParameters(const TPath& name, const TPath& location);

// Whether a process of the application type runs (types outside 1 to 9: false); the other form
// asks for the wizard's AppType.
bool IsApplicationRunning(uint8_t appType);
bool IsApplicationRunning();

// The list of running process names; tests replace it, an empty function restores the system's.
void SetProcessListFunction(std::function<std::vector<std::string>()> function);
// How the application is started: ShellExecuteW "open"; tests replace it. parameters are UTF-8.
using TShellOpenFunction = std::function<void(const TPath& program, const std::string& parameters)>;
void SetShellOpenFunction(TShellOpenFunction function);

}  // namespace kestrelle

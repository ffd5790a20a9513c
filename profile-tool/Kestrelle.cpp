// The profile tool's start: the wizard window and its dialogs, then the message loop.
#include <windows.h>

#include "application.h"
#include "backuphooks.h"
#include "heslo.h"
#include "hlavni.h"
#include "novyprofil.h"
#include "unknownfilesdialog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  fw::Application& app = fw::App();
  app.Title = L"Kestrelle";
  try {
    // Before Form1: its create handler already starts the batch mode.
    kestrelle::BindBackupHooks();
    // Form1 first: it is the main window, and its create handler runs before the others exist.
    app.CreateForm(kestrelle::Form1);
    app.CreateForm(kestrelle::Form2);
    app.CreateForm(kestrelle::Form4);
    app.CreateForm(kestrelle::Form5);
    app.CreateForm(kestrelle::UnknowFilesFM);
    app.Run();
  } catch (...) {
    app.HandleException(std::current_exception());
    return 1;
  }
  return kestrelle::ProgramExitCode();
}

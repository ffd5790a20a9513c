// Drives the archive layer the way the backup and the restore do, for tools/bench-backup: a
// backup task over a whole folder handed to TZipFactory::AddTask, or the extraction of a whole
// archive. Prints the elapsed time and the process's peak memory on one line.
//
//   kestrelle_bench backup <folder> <archive> [password]
//   kestrelle_bench restore <archive> <folder> [password]
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "backuptask.h"
#include "wizardstate.h"
#include "wizardui.h"
#include "zipfactory.h"

namespace {

// No window: messages are drained as the wizard's pump would, errors go to standard error.
class TConsoleUi : public kestrelle::TWizardUi {
 public:
  void ProcessMessages() override {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  void AddProgressLine(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void SetActionText(const std::string&) override {}
  void SetProgressPercent(int64_t, int64_t) override {}
  bool AskArchivePassword(std::string&, kestrelle::TPasswordPrompt) override { return false; }
  void ShowWarning(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  void ShowZipError(const std::string& text) override {
    ++Errors;
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  void Halt(int exitCode) override { ExitProcess(static_cast<UINT>(exitCode)); }
  int Errors = 0;
};

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kestrelle_bench backup <folder> <archive> [password]\n"
               "       kestrelle_bench restore <archive> <folder> [password]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return Usage();
  const std::string mode = argv[1];
  const std::string password = argc == 5 ? argv[4] : "";
  TConsoleUi ui;
  kestrelle::TWizardState wizard;
  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  int64_t count = 0;
  try {
    if (mode == "backup") {
      // The command line comes in the code page.
      const kestrelle::TPath profile = kestrelle::TPath::FromAnsi(WithBackslash(argv[2]));
      wizard.Operation = kestrelle::TOperation::Backup;
      kestrelle::TBackupTask task(profile.Utf8(), [&ui] { ui.ProcessMessages(); });
      task.AddFolder("", "*.*");
      count = static_cast<int64_t>(task.GetFiles().size());
      kestrelle::TZipFactory factory(ui, wizard, kestrelle::TPath::FromAnsi(argv[3]), profile, password);
      factory.SetReplaceArchive(true);
      ok = factory.AddTask(task);
    } else if (mode == "restore") {
      wizard.Operation = kestrelle::TOperation::Restore;
      wizard.Password = password;
      kestrelle::TZipFactory factory(ui, wizard, kestrelle::TPath::FromAnsi(argv[2]),
                                     kestrelle::TPath::FromAnsi(WithBackslash(argv[3])), "");
      count = factory.Extract("*.*");
      ok = ui.Errors == 0;
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  std::printf("%s files=%lld seconds=%.2f peak_private_mb=%.1f peak_working_set_mb=%.1f\n", ok ? "ok" : "failed",
              static_cast<long long>(count), seconds, memory.PeakPagefileUsage / 1048576.0,
              memory.PeakWorkingSetSize / 1048576.0);
  return ok ? 0 : 1;
}

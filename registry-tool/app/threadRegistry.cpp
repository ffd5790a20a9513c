#include "threadRegistry.h"

#include "Brenmoor_Multilanguage.h"
#include "frmDefrag.h"
#include "kx_rgf.h"
#include "kx_win.h"
#include "unitRegistryFunc.h"

namespace tessa {

namespace {

// Disabling must be attempted for both privileges, whatever happened before.
void DisablePrivilegesQuietly() {
  for (const wchar_t* name : {kx::TBPrivileges::Backup, kx::TBPrivileges::Restore}) {
    try {
      kx::TBPrivileges::SetPrivilege(name, false);
    } catch (...) {
    }
  }
}

}  // namespace

void TAnalyzeRegistry::Execute() {
  try {
    // Once for the whole analysis, not around each hive as the other compactions do.
    kx::TBPrivileges::SetPrivilege(kx::TBPrivileges::Backup, true);
    kx::TBPrivileges::SetPrivilege(kx::TBPrivileges::Restore, true);
    for (size_t i = 0; i < Hives.size() && !frm_Defrag->FStopRequested; ++i) {
      FIndex = static_cast<int32_t>(i);
      Synchronize([this] { StepAnalysisProgress(); });
      Synchronize([this] { ShowReadingHive(); });
      // The hive that is being saved when Stop is pressed is still finished.
      if (CompactHive(Hives[i], TSaveFormat::Standard)) {
        FLastNewSize = Hives[i].NewSize;
        Synchronize([this] { AddNewSize(); });
      }
    }
  } catch (...) {
    // An error ends the analysis with what was saved so far; the window evaluates that.
  }
  DisablePrivilegesQuietly();
  // The last touch of the window: once it is set, the window may go on and close.
  frm_Defrag->FAnalysisDone = true;
}

void TAnalyzeRegistry::StepAnalysisProgress() {
  fw::ProgressBar& bar = frm_Defrag->pbAnalyzing;
  bar.SetPosition(bar.Position() + 1);
  bar.Repaint();
}

void TAnalyzeRegistry::ShowReadingHive() {
  const THive& hive = Hives[static_cast<size_t>(FIndex)];
  fw::Label& label = frm_Defrag->lblReadingHive;
  label.SetCaption(kx::Word(L"LREADING") + L" " + kx::RootKeyName(hive.RootKey) + L"\\" + hive.Key + L" (" +
                   std::to_wstring(FIndex + 1) + L"/" + std::to_wstring(Hives.size()) + L")");
  label.Repaint();
  if (frm_Defrag->OnReadingHive) frm_Defrag->OnReadingHive(FIndex);
}

void TAnalyzeRegistry::AddNewSize() {
  frm_Defrag->FNewSizeTotal += FLastNewSize;
}

}  // namespace tessa

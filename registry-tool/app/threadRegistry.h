// The analysis thread of the defragmentation window: saves every hive of the hive table into its
// compacted copy, one after the other, and reports each hive and each copy's size to the window.
#pragma once

#include <cstdint>

#include "threads.h"

namespace tessa {

// Started by Analyse, running at once; it frees itself when it ends. It reaches the window
// through frm_Defrag, which must stay alive until the thread has set the window's
// FAnalysisDone: the window waits for that flag before it goes on. Controls and the window's
// totals change only inside synchronised calls; the stop request is read before each hive.
class TAnalyzeRegistry : public fw::Thread {
 public:
  TAnalyzeRegistry() = default;

 protected:
  void Execute() override;

 private:
  void StepAnalysisProgress();
  void ShowReadingHive();
  void AddNewSize();

  int32_t FIndex = 0;
  // Bytes of the copy that was just written.
  int64_t FLastNewSize = 0;
};

}  // namespace tessa

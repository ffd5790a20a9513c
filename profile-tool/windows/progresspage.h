// The wizard's last page: the progress of the backup or restore, then its report.
#pragma once

#include <cstdint>
#include <string>

namespace kestrelle {

class TForm1;

// The component boxes into the wizard state; a backup lists the chosen components.
void ShowProgressPage(TForm1& wizard);
// The report page; failure, when not empty, is the sentence shown in place of the success
// sentence. The batch mode ends the program after it.
void ShowFinalPage(TForm1& wizard, const std::string& failure = {});
// The progress bar's position for done of total, rounded half to even, at most 100.
int ProgressPercent(int64_t done, int64_t total);

}  // namespace kestrelle

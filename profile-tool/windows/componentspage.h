// The wizard's fourth page: the component boxes, checked from what the profile holds (backup)
// or what the archive's index names (restore), and the unknown entries.
#pragma once

#include <string>

namespace kestrelle {

class TForm1;

// Asks what the backup file needs first (overwrite, encryption) or checks that it is a backup;
// false leaves the wizard on the profile page.
bool ShowComponentsPage(TForm1& wizard);
// Every box of the page unchecked, then every one enabled, in the layout order.
void ResetComponentBoxes(TForm1& wizard);
// The component boxes into the wizard state, which the archive layer reads, and back.
void StoreComponentBoxes(TForm1& wizard);
void ShowComponentBoxes(TForm1& wizard);
// The account settings alone (CheckBox7) leave the whole mail (CheckBox2) out, and give it back.
void FollowAccountSettingsBox(TForm1& wizard);

// "LANG_CHECKBOX<n>", the caption key of component box n.
std::string ComponentKey(int number);

}  // namespace kestrelle

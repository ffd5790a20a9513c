/*
 * Drives the wizard's operation page. ShowOperationPage sets the captions, shows the panel and
 * detects the installed applications into the wizard state. It then mirrors that state's list into
 * the list box with nothing selected, which leaves Next disabled. UpdateNextForApplication copies
 * the list box's selection into the state. SelectApplication turns the selected entry's text into
 * AppName and AppType through an ordered table of substring rules.
 */
#include "operationpage.h"

#include "ansistr.h"
#include "apptypes.h"
#include "codepage.h"
#include "hlavni.h"
#include "utf8codec.h"

namespace kestrelle {

namespace {

// Needle is searched in the entry's text; AppName and AppType are what a match stores.
struct TAppEntryRule {
  const char* Needle;
  const char* AppName;
  TAppType AppType;
};

// The list box is rebuilt from the state's UTF-8 items, and the state's selection is reset to -1
// so the two agree on "none".
void ShowApplicationList(TForm1& wizard) {
  wizard.ListBox1.Clear();
  for (const std::string& item : wizard.Wizard.ListBox1.Items) wizard.ListBox1.AddItem(tbase::Utf8ToWide(item));
  wizard.Wizard.ListBox1.ItemIndex = -1;
}

}  // namespace

void ShowOperationPage(TForm1& wizard) {
  wizard.SetPageCaption("LANG_APLIKACE_VOLBA");
  wizard.GroupBox1.SetCaption(FormWText("LANG_VOLBA"));
  wizard.RadioButton1.SetCaption(FormWText("LANG_ZALOHA"));
  wizard.RadioButton2.SetCaption(FormWText("LANG_OBNOVA"));
  wizard.StaticText1.SetCaption(FormWText("LANG_CO_PROVEST"));
  wizard.StaticText10.SetCaption(FormWText("LANG_MEMO2"));
  wizard.ShowPage(wizard.Panel2);
  wizard.Button3.SetVisible(true);
  DetectApplications(wizard.Wizard);
  ShowApplicationList(wizard);
  // Runs last, after the list is rebuilt, so Next reflects the empty selection.
  UpdateNextForApplication(wizard);
}

void UpdateNextForApplication(TForm1& wizard) {
  wizard.Wizard.ListBox1.ItemIndex = wizard.ListBox1.ItemIndex();
  wizard.Button1.SetEnabled(wizard.Wizard.ListBox1.HasSelection());
}

void SelectApplication(TForm1& wizard) {
  TWizardState& state = wizard.Wizard;
  state.ListBox1.ItemIndex = wizard.ListBox1.ItemIndex();
  if (!state.ListBox1.HasSelection()) return;
  const std::string entry = state.ListBox1.Selected();
  // Order matters because every rule is tried and each match overwrites the one before. An entry
  // holding "SeaMonkey" is stored as "Mozilla" unless a later needle also occurs in it.
  static const TAppEntryRule rules[] = {{"SeaMonkey", "Mozilla", kAppMozilla},
                                        {"Firefox", "Firefox", kAppFirefox},
                                        {"Thunderbird", "Thunderbird", kAppThunderbird},
                                        {"Sunbird", "Sunbird", kAppSunbird},
                                        {"Flock", "Flock", kAppFlock},
                                        {"Netscape Messenger", "Netscape Messenger", kAppNetscapeMessenger},
                                        {"Netscape", "Netscape", kAppNetscape},
                                        {"Spicebird", "Spicebird", kAppSpicebird},
                                        {"Songbird", "Songbird", kAppSongbird}};
  // No match leaves AppName and AppType unchanged.
  for (const TAppEntryRule& rule : rules) {
    if (!Contains(entry, rule.Needle)) continue;
    // The messenger's entry holds "Netscape" too; the last rule that matches wins.
    if (rule.AppType == kAppNetscape && Contains(entry, "Netscape Messenger")) continue;
    state.AppName = rule.AppName;
    state.AppType = rule.AppType;
  }
}

}  // namespace kestrelle

/*
 * Sets up and runs the modal about box. The constructor fixes the dialog's styles, fonts and
 * layout. FormCreate then loads the background and icon pictures and sets the texts and link
 * targets once. FormShow rebuilds the window caption from the language words each time the box is
 * shown. Escape and OK both close the box, and the modal caller gets control back.
 */
#include "frmAbout.h"

#include "Brenmoor_Multilanguage.h"
#include "unitArtwork.h"
#include "unitConsts.h"

namespace tessa {

using kx::Word;

// Reached by kx::ShowFormModal from the main window; null until the form is created.
Tfrm_About* frm_About = nullptr;
// Its \n splits the notice into two lines, which the word-wrapping lblCopyright shows in its
// 32-pixel height.
const wchar_t* const LegalNotice = L"Copyright \u00A9 2006-2010 Brenmoor Software.\nAll rights reserved.";

namespace {

// The background picture is drawn to exactly this client size, so the image fills the box without
// visible stretching.
constexpr int kClientWidth = 380;
constexpr int kClientHeight = 269;
constexpr int kIconSize = 41;

}  // namespace

Tfrm_About::Tfrm_About() {
  SetBorderStyle(fw::BorderStyle::Dialog);
  SetBorderIcons(true, false, false);
  SetClientSize(kClientWidth, kClientHeight);
  SetDoubleBuffered(true);
  SetFont(TextFont());
  lblTessaline.SetTransparent(true);
  fw::FontSpec large = BoldFont();
  large.height = -16;
  lblTessaline.SetFont(large);
  lblCopyright.SetTransparent(true);
  lblCopyright.SetWordWrap(true);
  // Both links get the same transparency and link type; their targets are set later, in
  // FormCreate.
  for (kx::TBLinkLabel* link : {&lblWebsiteTessaline, &lblWebsiteBrenmoor}) {
    link->SetTransparent(true);
    link->SetLinkType(kx::lthttp);
  }
  // The handlers are hooked in the constructor, so FormCreate runs when the window is created and
  // FormShow on every showing.
  OnCreate = On(&Tfrm_About::FormCreate);
  OnShow = On(&Tfrm_About::FormShow);
  OnKeyPress = [this](fw::Control& sender, wchar_t& key) { FormKeyPress(sender, key); };
  // The links show the sites' addresses; what they open is set from the host names at creation.
  // clang-format off
  Layout({
      {.control = imgBackground, .name = L"imgBackground", .left = 0, .top = 0, .width = kClientWidth, .height = kClientHeight},
      {.control = imgIcon, .name = L"imgIcon", .left = 24, .top = 24, .width = kIconSize, .height = kIconSize},
      {.control = lblTessaline, .name = L"lblTessaline", .left = 80, .top = 30, .width = 280, .height = 22},
      {.control = lblCopyright, .name = L"lblCopyright", .left = 80, .top = 80, .width = 280, .height = 32},
      {.control = lblWebsiteTessaline, .name = L"lblWebsiteTessaline", .left = 80, .top = 136, .width = 280, .height = 16, .caption = L"http://" + std::wstring(ProductSite)},
      {.control = lblWebsiteBrenmoor, .name = L"lblWebsiteBrenmoor", .left = 80, .top = 160, .width = 280, .height = 16, .caption = L"http://" + std::wstring(MakerSite)},
      {.control = btnOK, .name = L"btnOK", .left = 276, .top = 227, .width = 88, .height = 26, .handler = On(&Tfrm_About::btnOKClick)}
  });
  // clang-format on
}

void Tfrm_About::FormCreate(fw::Control&) {
  // Key preview lets FormKeyPress see Escape before the focused control, such as btnOK, gets it.
  SetKeyPreview(true);
  imgBackground.SetPicture(WhiteBackgroundPicture(kClientWidth, kClientHeight, 0));
  imgBackground.SetStretch(true);
  imgIcon.SetPicture(ProgramIconPicture(kIconSize));
  imgIcon.SetStretch(true);
  lblTessaline.SetCaption(std::wstring(ProgramTitle) + L" " + VersionText);
  lblCopyright.SetCaption(LegalNotice);
  lblWebsiteTessaline.SetHyperLink(ProductSite);
  lblWebsiteBrenmoor.SetHyperLink(MakerSite);
  // As the default button, OK also takes Enter; Escape is handled separately in FormKeyPress.
  btnOK.SetCaption(Word(L"LOKBUTTON"));
  btnOK.SetDefault(true);
}

// Runs on each showing, so a language changed since the last showing appears in the caption.
void Tfrm_About::FormShow(fw::Control&) {
  SetCaption(Word(L"LABOUTTITLE") + L" " + ProgramTitle);
}

void Tfrm_About::FormKeyPress(fw::Control&, wchar_t& key) {
  if (key == VK_ESCAPE) {
    // Clearing the key stops the framework from passing the Escape on after the box has begun
    // closing.
    key = 0;
    Close();
  }
}

void Tfrm_About::btnOKClick(fw::Control&) {
  Close();
}

}  // namespace tessa

// Forms: top-level windows built from a layout table, with the create, show, close and
// close-query events, modal showing and key preview.
//
// A window is a class derived from Form whose controls are members and whose constructor sets
// the window's properties and events and lists the layout:
//
//   class Tfrm_About : public fw::Form {
//    public:
//     fw::Label lblTitle;
//     fw::Button btnOK;
//     Tfrm_About() {
//       SetClientSize(400, 200);
//       SetBorderStyle(fw::BorderStyle::Dialog);
//       SetKeyPreview(true);
//       OnShow = On(&Tfrm_About::FormShow);
//       Layout({
//           {.control = lblTitle, .name = L"lblTitle", .left = 10, .top = 10, .width = 380, .height = 20},
//           {.control = btnOK, .name = L"btnOK", .left = 160, .top = 160, .width = 75, .height = 25,
//            .caption = L"OK", .handler = On(&Tfrm_About::btnOKClick)}});
//     }
//     void FormShow(fw::Control& sender);
//     void btnOKClick(fw::Control& sender);
//   };
//
// CreateForm(variable) makes it, sets the variable and then creates the window and its controls
// and runs OnCreate.
#pragma once

#include <initializer_list>
#include <memory>

#include "controls.h"

namespace fw {

enum class BorderStyle { Sizeable, Single, Dialog, None };
enum class Position { Designed, ScreenCenter, OwnerCenter };
enum class CloseAction { None, Hide, Free };

// One line of a form's layout: the control (its kind is its type), its name, its parent (null for
// the form), position, size, caption and the handler of its main event.
struct LayoutItem {
  Control& control;
  const wchar_t* name;
  WinControl* parent = nullptr;
  int left = 0, top = 0, width = 0, height = 0;
  std::wstring caption = {};
  NotifyEvent handler = {};
};

class Form : public Container {
 public:
  Form();
  ~Form() override;

  // Window properties; set them before Initialize or in the create handler.
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetBorderStyle(BorderStyle style);
  BorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderIcons(bool systemMenu, bool minimize, bool maximize);
  void SetPosition(Position position) { position_ = position; }
  void SetOwner(Form* owner) { owner_ = owner; }
  Form* Owner() const { return owner_; }
  void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetKeyPreview(bool value) { keyPreview_ = value; }
  bool KeyPreview() const { return keyPreview_; }
  void SetStayOnTop(bool value);
  // Alpha blending of the whole window: 255 opaque.
  void SetAlphaBlend(bool enabled, BYTE value = 255);
  BYTE AlphaBlendValue() const { return alpha_; }

  // Creates the window, then runs OnCreate. Called once, after the form's variable is set.
  void Initialize();
  bool Initialized() const { return handle_ != nullptr; }

  void Show();
  void Hide() { SetVisible(false); }
  void SetVisible(bool visible) override;
  void BringToFront();
  // Shows the form modal to the other windows and returns its modal result once it closes.
  int ShowModal();
  bool Modal() const { return modal_; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  // A modal form closes when control returns to its modal loop, so a handler that asks for the
  // close still finishes; others run the close-query and close events now.
  void Close();
  void Centre();
  // Gives the focus to the first control in tab order that can take it, as a dialog does when it
  // opens: call it when a page of controls is shown in place of another. While another window
  // is active, the control gets the focus when the form is activated again.
  void FocusFirstControl();

  Button* DefaultButton() const;
  Button* CancelButton() const;
  Control* FindControl(const std::wstring& name) const;
  // The tooltip window that shows the hints of the form's controls.
  HWND ToolTip();

  NotifyEvent OnCreate;
  NotifyEvent OnShow;
  std::function<void(Control& sender, CloseAction& action)> OnClose;
  std::function<void(Control& sender, bool& canClose)> OnCloseQuery;
  // With key preview the form sees keys before its controls; a zeroed key goes no further.
  std::function<void(Control& sender, WORD& key)> OnKeyDown;
  std::function<void(Control& sender, wchar_t& key)> OnKeyPress;

  // The form's layout: controls are placed in this order, which is also the tab order. Called from
  // the derived form's constructor; the controls are made when the form is initialised.
  void Layout(std::initializer_list<LayoutItem> items);
  // A handler member of the derived form as an event callback.
  template <class F>
  NotifyEvent On(void (F::*method)(Control&)) {
    return [this, method](Control& sender) { (static_cast<F*>(this)->*method)(sender); };
  }

  // Message preview of the message loops: key preview, dialog keys, navigation. True = handled.
  bool PreTranslate(MSG& message);

 protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CreateWindowed() override;
  bool CloseQuery();
  void DoClose(CloseAction& action);

 private:
  DWORD WindowStyle() const;
  DWORD WindowExStyle() const;
  void ApplyStyles();
  void DoShow();

  BorderStyle borderStyle_ = BorderStyle::Sizeable;
  bool systemMenu_ = true, minimize_ = true, maximize_ = true;
  Position position_ = Position::Designed;
  Form* owner_ = nullptr;
  bool doubleBuffered_ = false;
  bool keyPreview_ = false;
  bool stayOnTop_ = false;
  bool alphaBlend_ = false;
  BYTE alpha_ = 255;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool modal_ = false;
  int modalResult_ = 0;
  bool formVisible_ = false;
  bool closing_ = false;
  std::vector<std::pair<std::wstring, Control*>> names_;
  std::vector<LayoutItem> pending_;
  HWND toolTip_ = nullptr;  // owned by the form's window, destroyed with it
  // The control that gets the focus back when the form is activated again.
  HWND focusOnActivate_ = nullptr;
  void BuildLayout();
};

// Makes a form, sets the caller's variable to it, then creates it (so its create handler already
// finds the variable set), and returns the owner.
template <class F, class... Args>
std::unique_ptr<F> CreateForm(F*& variable, Args&&... args) {
  auto form = std::make_unique<F>(std::forward<Args>(args)...);
  variable = form.get();
  try {
    form->Initialize();
  } catch (...) {
    variable = nullptr;
    throw;
  }
  return form;
}

}  // namespace fw

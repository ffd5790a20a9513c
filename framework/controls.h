// Controls of the window layer: a base that turns window messages into virtual calls and
// callback members, windowless controls painted by their parent (labels, pictures, bevels), and
// the standard and common controls the windows use.
#pragma once

#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics.h"

namespace fw {

class WinControl;
class Form;

enum class MouseButton { Left, Right, Middle };
enum class Alignment { Left, Right, Center };
// How a one-line text too long for its control is shortened: not at all (cut at the edge), with
// "..." at its end, or with "..." in its middle, keeping what follows the last backslash (and when
// even that is too long, with "..." at its end as well). PathOnTwoLines shows a path as its folder
// over its file name, so that a long name does not push the folder out: the folder shortened in
// its middle, the name at its end.
enum class Ellipsis { None, End, Path, PathOnTwoLines };

using NotifyEvent = std::function<void(class Control& sender)>;

// Window messages of the layer itself; programs take theirs from WM_APP + 0x100 on.
constexpr UINT WM_FW_SYNCHRONIZE = WM_APP + 1;  // to the application's utility window
constexpr UINT WM_FW_FIRST_FREE = WM_APP + 0x100;

class Control {
 public:
  Control() = default;
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Puts the control on `parent` (null only for forms) and creates its window, if it has one.
  // Controls are placed once, in tab order.
  void Place(WinControl* parent, const std::wstring& name, int left, int top, int width, int height);

  const std::wstring& Name() const { return name_; }
  WinControl* Parent() const { return parent_; }
  Form* ParentForm() const;

  virtual std::wstring Caption() const { return caption_; }
  virtual void SetCaption(const std::wstring& caption);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  // Visible and every parent up to the form visible.
  bool Showing() const;

  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.right - bounds_.left; }
  int Height() const { return bounds_.bottom - bounds_.top; }
  RECT BoundsRect() const { return bounds_; }
  virtual void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
  void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
  void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

  // The font follows the parent's until the control's own is set.
  const FontSpec& Font() const { return font_; }
  void SetFont(const FontSpec& font);
  void SetFontStyle(bool bold, bool underline);
  void SetFontColor(COLORREF color);
  HFONT FontHandle() const { return fontHandle_.get(); }
  bool ParentFont() const { return parentFont_; }

  // CLR_INVALID: the parent's colour.
  COLORREF Color() const;
  void SetColor(COLORREF color);

  // A system cursor (IDC_HAND...) shown over the control; null for the arrow.
  void SetCursor(const wchar_t* cursor) { cursor_ = cursor; }
  const wchar_t* Cursor() const { return cursor_; }

  // The hint shows in a tooltip while the mouse rests on the control, when ShowHint is on.
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);

  virtual void Invalidate() = 0;
  // Invalidates and paints at once, for progress shown from inside a long handler.
  virtual void Repaint() = 0;
  virtual bool Windowed() const { return false; }

  // Runs OnClick; what a click by the user does.
  virtual void Click();

  intptr_t Tag = 0;
  NotifyEvent OnClick;
  NotifyEvent OnDblClick;
  NotifyEvent OnMouseEnter;
  NotifyEvent OnMouseLeave;
  std::function<void(Control& sender, MouseButton button, int x, int y)> OnMouseDown;
  std::function<void(Control& sender, MouseButton button, int x, int y)> OnMouseUp;

  // The event a layout line binds its handler to: OnClick unless the kind says otherwise.
  virtual void BindDefaultEvent(NotifyEvent handler) { OnClick = std::move(handler); }

  // Mouse input in control coordinates; overridable by derived controls.
  virtual void MouseDown(MouseButton button, int x, int y);
  virtual void MouseUp(MouseButton button, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void DblClick();

 protected:
  virtual void CreateWindowed() {}
  virtual void FontChanged() { Invalidate(); }
  virtual void BoundsChanged() {}
  virtual void ParentFontChanged();

  std::wstring name_;
  WinControl* parent_ = nullptr;
  RECT bounds_ = {};
  std::wstring caption_;
  std::wstring hint_;
  bool visible_ = true;
  bool enabled_ = true;
  FontSpec font_;
  fw::FontHandle fontHandle_;
  bool parentFont_ = true;
  COLORREF color_ = CLR_INVALID;
  const wchar_t* cursor_ = nullptr;
  bool showHint_ = false;

  void UpdateHintTool();

  friend class WinControl;
  friend class Form;
};

// A windowless control: its parent paints it in layout order and forwards its mouse input.
class GraphicControl : public Control {
 public:
  ~GraphicControl() override;
  void Invalidate() override;
  void Repaint() override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  // Draws into `dc`, whose origin is the control's top-left corner.
  virtual void Paint(HDC dc) = 0;
};

class WinControl : public Control {
 public:
  ~WinControl() override;
  HWND Handle() const { return handle_; }
  int Id() const { return id_; }
  bool Windowed() const override { return true; }

  std::wstring Caption() const override;
  void SetCaption(const std::wstring& caption) override;
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  void SetBounds(int left, int top, int width, int height) override;
  void Invalidate() override;
  void Repaint() override;
  void SetFocus();
  bool Focused() const { return handle_ && GetFocus() == handle_; }
  // The focus is on this control or on one inside it.
  bool HoldsFocus() const;

  const std::vector<Control*>& Controls() const { return children_; }
  // A brush of Color(), for children that paint on this control's background.
  HBRUSH BackgroundBrush();
  // The control of this window layer that owns `window`, or null.
  static WinControl* FromHandle(HWND window);

  // Windowed parents paint the background of their windowless children and of transparent ones.
  virtual void PaintBackground(HDC dc, const RECT& area);
  // Background and windowless children, as the parent shows them in `area` (own coordinates).
  void PaintContents(HDC dc, const RECT& area);

 protected:
  // Creates the window of a standard class and subclasses it, `this` as reference data.
  void CreateHandle(const wchar_t* windowClass, DWORD style, DWORD exStyle, HWND parentWindow = nullptr);
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Notifications the parent reflects back to the control that sent them.
  virtual void Command(WORD code) { (void)code; }
  virtual LRESULT Notify(NMHDR* header) {
    (void)header;
    return 0;
  }
  // Background brush for WM_CTLCOLOR*; null for the system's.
  virtual HBRUSH CtlColor(HDC dc);
  void FontChanged() override;
  void ParentFontChanged() override;

  void AddChild(Control* child);
  void RemoveChild(Control* child);
  GraphicControl* GraphicAt(int x, int y) const;

  HWND handle_ = nullptr;
  int id_ = 0;
  std::vector<Control*> children_;
  GraphicControl* hoverChild_ = nullptr;
  GraphicControl* pressedChild_ = nullptr;
  bool mouseInside_ = false;
  BrushHandle brush_;
  COLORREF brushColor_ = CLR_INVALID;

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  bool HandleMouse(UINT message, WPARAM wParam, LPARAM lParam);

  friend class Control;
  friend class GraphicControl;
  friend class Application;
};

// A windowed control that paints itself: the base of panels, pages and forms.
class Container : public WinControl {
 public:
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool value) { parentBackground_ = value; }
  void PaintBackground(HDC dc, const RECT& area) override;

 protected:
  void CreateWindowed() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void PaintFrame(HDC dc) { (void)dc; }
  DWORD extraStyle_ = 0;
  bool parentBackground_ = false;
};

// ---- windowless controls ----

class Label : public GraphicControl {
 public:
  void SetCaption(const std::wstring& caption) override;
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  Alignment TextAlignment() const { return alignment_; }
  void SetAlignment(Alignment value);
  // Only for a label without word wrap.
  void SetEllipsis(Ellipsis value);
  // The caption as the label draws it, shortened to its width by the ellipsis; the lines of a path
  // on two lines are joined by "\n".
  std::wstring ShownCaption() const;
  // The width of the whole caption on one line, in the label's font.
  int CaptionWidth() const;
  void Paint(HDC dc) override;

 protected:
  // Draws the caption into `rect` with DrawText flags; a derived label replaces the drawing.
  virtual void DoDrawText(HDC dc, RECT& rect, UINT flags);
  // Fits the size to the caption when AutoSize is on; runs after caption and font changes.
  virtual void AdjustBounds();
  UINT DrawTextFlags() const;
  void FontChanged() override;
  void CreateWindowed() override { AdjustBounds(); }

  bool transparent_ = false;
  bool wordWrap_ = false;
  bool autoSize_ = false;
  Alignment alignment_ = Alignment::Left;
  Ellipsis ellipsis_ = Ellipsis::None;
};

using StaticText = Label;

class Image : public GraphicControl {
 public:
  const Picture& GetPicture() const { return picture_; }
  void SetPicture(Picture picture);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  void Paint(HDC dc) override;

 private:
  Picture picture_;
  bool stretch_ = false;
};

class Bevel : public GraphicControl {
 public:
  enum class Shape { Box, Frame, TopLine, BottomLine };
  void SetShape(Shape shape);
  void Paint(HDC dc) override;

 private:
  Shape shape_ = Shape::Box;
};

// ---- containers ----

class Panel : public Container {
 public:
  enum class BevelKind { None, Raised, Lowered };
  void SetBevel(BevelKind bevel);

 protected:
  void PaintFrame(HDC dc) override;
  BevelKind bevel_ = BevelKind::None;
};

class GroupBox : public Container {
 public:
  void SetCaption(const std::wstring& caption) override;

 protected:
  void PaintFrame(HDC dc) override;
};

class PageControl;

// One page of a page control; placed with the page control as parent, it fills it.
class TabSheet : public Container {
 public:
  TabSheet() { parentBackground_ = true; }

 protected:
  void CreateWindowed() override;
};

// Pages without visible tabs, switched by the program.
class PageControl : public Container {
 public:
  PageControl() { parentBackground_ = true; }
  TabSheet* ActivePage() const { return active_; }
  void SetActivePage(TabSheet& page);
  int PageCount() const;

 private:
  TabSheet* active_ = nullptr;
  friend class TabSheet;
};

// ---- standard controls ----

enum ModalResult : int { mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrYes = IDYES, mrNo = IDNO };

class Button : public WinControl {
 public:
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  void Click() override;

 protected:
  void CreateWindowed() override;
  void Command(WORD code) override;
  bool default_ = false;
  bool cancel_ = false;
  int modalResult_ = 0;
};

class CheckBox : public WinControl {
 public:
  bool Checked() const;
  // Changing the state, in code as by the user, runs OnClick.
  virtual void SetChecked(bool value);

 protected:
  void CreateWindowed() override;
  void Command(WORD code) override;
  HBRUSH CtlColor(HDC dc) override;
  bool checked_ = false;
};

class RadioButton : public CheckBox {
 public:
  // Checking one clears the other radio buttons of the same parent; runs OnClick when it becomes
  // checked.
  void SetChecked(bool value) override;

 protected:
  void CreateWindowed() override;
  void Command(WORD code) override;
};

class ComboBox : public WinControl {
 public:
  enum class Style { DropDown, DropDownList };
  void SetStyle(Style style) { style_ = style; }
  void SetSorted(bool value) { sorted_ = value; }
  void AddItem(const std::wstring& text);
  void Clear();
  int Count() const;
  std::wstring Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  int IndexOf(const std::wstring& text) const;
  std::wstring Caption() const override;
  NotifyEvent OnChange;
  void BindDefaultEvent(NotifyEvent handler) override { OnChange = std::move(handler); }

 protected:
  void CreateWindowed() override;
  void Command(WORD code) override;
  Style style_ = Style::DropDownList;
  bool sorted_ = false;
};

class ListBox : public WinControl {
 public:
  void SetSorted(bool value) { sorted_ = value; }
  void AddItem(const std::wstring& text);
  void Clear();
  int Count() const;
  std::wstring Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);

 protected:
  void CreateWindowed() override;
  void Command(WORD code) override;
  HBRUSH CtlColor(HDC dc) override;
  bool sorted_ = false;
  int widestItem_ = 0;
};

class ProgressBar : public WinControl {
 public:
  int Position() const;
  void SetPosition(int value);
  int Max() const { return max_; }
  void SetMax(int value);
  // Shows the position as a whole percentage of the maximum over the bar.
  void SetShowPercent(bool value);
  std::wstring PercentText() const;

 protected:
  void CreateWindowed() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int max_ = 100;
  int position_ = 0;
  bool showPercent_ = false;
};

class Memo : public WinControl {
 public:
  enum class ScrollBars { None, Vertical, Horizontal, Both };
  void SetReadOnly(bool value);
  void SetScrollBars(ScrollBars value) { scrollBars_ = value; }
  void SetWordWrap(bool value) { wordWrap_ = value; }
  void AddLine(const std::wstring& line);
  void Clear() { SetCaption(L""); }
  std::wstring Text() const { return Caption(); }
  int LineCount() const;
  std::wstring Line(int index) const;

 protected:
  void CreateWindowed() override;
  HBRUSH CtlColor(HDC dc) override;
  bool readOnly_ = false;
  bool wordWrap_ = true;
  ScrollBars scrollBars_ = ScrollBars::None;
};

// ---- common controls ----

struct ListItem {
  std::wstring caption;
  std::vector<std::wstring> subItems;
  intptr_t data = 0;
};

// A report list: columns, rows of a caption and sub-items, sorting by a compare callback.
class ListView : public WinControl {
 public:
  void SetRowSelect(bool value) { rowSelect_ = value; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  void SetGridLines(bool value) { gridLines_ = value; }
  void AddColumn(const std::wstring& caption, int width);
  void SetColumnCaption(int index, const std::wstring& caption);
  int ColumnCount() const;
  int ColumnWidth(int index) const;
  // The width the rows can use: the client area less the vertical scroll bar that the rows need,
  // also before the list has shown it.
  int RowWidth() const;
  // Fits the columns into RowWidth, so that none runs past the right edge: each column but
  // fillColumn as wide as its widest text (heading or row), fillColumn the rest. When the texts
  // leave fillColumn less than its share of the present widths, every column gets that share
  // instead. Call it after the rows are in.
  void FitColumns(int fillColumn);
  int AddItem(const ListItem& item);
  void Clear();
  int Count() const;
  ListItem Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  // Negative when a sorts before b.
  void Sort(const std::function<int(const ListItem& a, const ListItem& b)>& compare);

 protected:
  void CreateWindowed() override;
  LRESULT Notify(NMHDR* header) override;
  DWORD extraExStyle_ = 0;
  bool rowSelect_ = true;
  bool readOnly_ = true;
  bool gridLines_ = false;
  bool header_ = true;
  std::vector<ListItem> items_;  // by item key (the row's lParam)
};

// A list of entries with check boxes.
class CheckListBox : public ListView {
 public:
  CheckListBox();
  void AddItem(const std::wstring& text, bool checked = false);
  bool Checked(int index) const;
  void SetChecked(int index, bool value);

 protected:
  void CreateWindowed() override;
  void BoundsChanged() override;
};

}  // namespace fw

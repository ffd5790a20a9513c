// Justified label. Line breaking and advances are tested against a recording canvas; that part
// builds natively. The control itself is tested on a real form under Windows.
#include "Brenmoor_JustifyLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "forms.h"
#include "gdiowners.h"
#endif

namespace {

using kx::TJustifyCanvas;
using kx::TLineObj;
using kx::TTextRect;

// Every character is 10 pixels wide, a blank 5; lines are 13 pixels high. Records what is drawn.
class RecordingCanvas : public TJustifyCanvas {
 public:
  // The arguments of one TextOut call, kept so tests can check position, clip, options, text and
  // advances.
  struct Output {
    int32_t x, y;
    uint32_t options;
    TTextRect clip;
    std::wstring text;
    std::vector<int32_t> advances;
  };
  using Event = std::variant<Output, TextColor>;

  // Static so that CountingCanvas can call it for every character except combining marks.
  static int32_t CharWidth(wchar_t c) { return c == L' ' ? 5 : 10; }
  // Virtual so that a subclass can change widths while the two measuring methods below stay
  // shared.
  virtual int32_t Width(wchar_t c) const { return CharWidth(c); }

  int32_t TextWidth(const std::wstring& text) override {
    int32_t w = 0;
    for (wchar_t c : text) w += Width(c);
    return w;
  }
  int32_t TextHeight(const std::wstring&) override { return 13; }
  // Fills the running width after every character, not only after those that fit, and returns how
  // many characters end at or before maxExtent; "abcd" with 35 gives 10, 20, 30, 40 and returns 3.
  int32_t TextExtentEx(const std::wstring& text, int32_t maxExtent, std::vector<int32_t>& cumulative) override {
    cumulative.clear();
    int32_t w = 0, fit = 0;
    for (wchar_t c : text) {
      w += Width(c);
      cumulative.push_back(w);
      if (w <= maxExtent) ++fit;
    }
    return fit;
  }
  // Color changes are recorded in the same event list as outputs, so their order relative to the
  // drawing can be checked.
  void SetFontColor(TextColor color) override { events.emplace_back(color); }
  void TextOut(int32_t x, int32_t y, uint32_t options, const TTextRect& clip, const std::wstring& text,
               const std::vector<int32_t>& advances) override {
    events.emplace_back(Output{x, y, options, clip, text, advances});
  }

  std::vector<Output> Outputs() const {
    std::vector<Output> result;
    for (const auto& e : events)
      if (auto* o = std::get_if<Output>(&e)) result.push_back(*o);
    return result;
  }

  std::vector<Event> events;
};

// Turns tab, CR and LF into ~, < and | and narrows every other character to one byte, for failure
// messages about ASCII test texts.
std::string ToUtf8ForTest(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c == L'\t' ? '~' : c == L'\r' ? '<' : c == L'\n' ? '|' : static_cast<char>(c);
  return out;
}

struct Line {
  std::wstring text;
  int32_t extra, blanks;
  bool operator==(const Line&) const = default;
};

// Breaks the text on a fresh recording canvas and keeps only text, extra and blanks, so lines can
// be compared with a literal table.
std::vector<Line> Break(const std::wstring& text, int32_t width) {
  RecordingCanvas canvas;
  std::vector<Line> result;
  for (const auto& line : kx::BreakIntoLines(canvas, text, width))
    result.push_back({line.FText, line.FExtra, line.FBlanks});
  return result;
}

// GoogleTest finds this function by argument-dependent lookup and uses it to print Line values in
// failure messages.
void PrintTo(const Line& line, std::ostream* os) {
  *os << "{\"" << std::string(line.text.begin(), line.text.end()) << "\", " << line.extra << ", " << line.blanks << "}";
}

TEST(BreakIntoLines, BreaksAndJustifiesAsTheLabelShowsIt) {
  struct Case {
    const wchar_t* text;
    int32_t width;
    std::vector<Line> expected;
  };
  // For example, "aa bb cc dd" at width 60: "aa bb" measures 10+10+5+10+10 = 45, so it carries 15
  // extra over its one blank; the blank it broke at is not counted. "ab" in "ab cd ef" at 45
  // carries 25 extra but no blanks to spread it over.
  const Case cases[] = {
      // Fits: one line, not justified.
      {L"hello world", 200, {{L"hello world", 0, 0}}},
      // The line is measured one character beyond the one examined, so a line that would fit
      // exactly still breaks at the blank before.
      {L"aa bb cc dd", 60, {{L"aa bb", 15, 1}, {L"cc dd", 0, 0}}},
      {L"ab cd ef", 45, {{L"ab", 25, 0}, {L"cd ef", 0, 0}}},
      // Hard breaks are not justified; the first wrapped line after one is.
      {L"xx\r\naa bb cc dd", 60, {{L"xx", 0, 0}, {L"aa bb", 15, 1}, {L"cc dd", 0, 0}}},
      {L"one\rtwo", 200, {{L"one", 0, 0}, {L"two", 0, 0}}},
      {L"ab\r\n", 200, {{L"ab", 0, 0}, {L"", 0, 0}}},
      {L"a\r\n\r\nb", 200, {{L"a", 0, 0}, {L"", 0, 0}, {L"b", 0, 0}}},
      // Tabs become blanks and count as blanks.
      {L"aa\tbb\tcc dd", 60, {{L"aa bb", 15, 1}, {L"cc dd", 0, 0}}},
      {L"a\tb", 200, {{L"a b", 0, 0}}},
      // A word longer than the width: the character that does not fit ends the line's text and
      // begins the next line.
      {L"abcdefgh", 35, {{L"abcd", 0, 0}, {L"defg", 0, 0}, {L"gh", 0, 0}}},
      {L"", 100, {{L"", 0, 0}}},
      {L"x", 100, {{L"x", 0, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Break(c.text, c.width), c.expected) << "width " << c.width;
  }
}

// When extra divides evenly, every blank gets the quotient: 12 over 4 gives 3 each. Otherwise each
// row gives the quotient plus one pixel to only remainder-minus-one blanks: 11 over 4 has
// remainder 3, so two blanks get 3 and the total is 10. The line therefore ends one pixel short.
TEST(ExtraForBlank, SpreadsTheRemainderFromTheRightButOnePixel) {
  struct Case {
    int32_t extra, blanks;
    std::vector<int32_t> expected;  // for k = 0, 1, ...
  };
  const Case cases[] = {
      {10, 4, {2, 2, 3, 2}}, {12, 4, {3, 3, 3, 3}}, {11, 4, {2, 2, 3, 3}}, {9, 4, {2, 2, 2, 2}},
      {5, 2, {2, 2}},        {7, 3, {2, 2, 2}},     {0, 3, {0, 0, 0}},     {10, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    TLineObj line(L"", c.extra, c.blanks);
    std::vector<int32_t> got;
    for (int32_t k = 0; k < static_cast<int32_t>(c.expected.size()); ++k) got.push_back(line.ExtraForBlank(k));
    EXPECT_EQ(got, c.expected) << c.extra << " over " << c.blanks;
  }
  // A negative index is accepted and gets the quotient of 10 over 4.
  EXPECT_EQ(TLineObj(L"", 10, 4).ExtraForBlank(-1), 2);
}

TEST(DrawJustifiedLine, WidensBlanksCountedFromTheRight) {
  RecordingCanvas canvas;
  // The rectangle is 80 wide and the text measures 5×10 + 4×5 = 70, so the line carries 10 extra;
  // by the rule above the advances add up to 79, and output starts at the rectangle's corner.
  kx::DrawJustifiedLine(canvas, {3, 7, 83, 20}, TLineObj(L"a b c d e", 10, 4), 0, true);
  auto out = canvas.Outputs();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 3);
  EXPECT_EQ(out[0].y, 7);
  EXPECT_EQ(out[0].text, L"a b c d e");
  // Blanks from the right get 2, 2, 3 and 2 pixels on top of their own 5.
  EXPECT_EQ(out[0].advances, (std::vector<int32_t>{10, 7, 10, 8, 10, 7, 10, 7, 10}));
}

TEST(DrawJustifiedLine, LeadingBlankKeepsItsOwnWidth) {
  RecordingCanvas canvas;
  // Six over two blanks gives 3 each, but only one blank is widened, so the advances add up to 43
  // instead of the 46 the line was given.
  kx::DrawJustifiedLine(canvas, {0, 0, 100, 13}, TLineObj(L" ab c", 6, 2), 0, true);
  auto out = canvas.Outputs();
  ASSERT_EQ(out.size(), 1u);
  // The blank at the right is blank 0 and gets 3; the leading one is never widened.
  EXPECT_EQ(out[0].advances, (std::vector<int32_t>{5, 10, 10, 8, 10}));
}

TEST(DrawJustifiedLine, DrawsOnlyTheCharactersThatFit) {
  RecordingCanvas canvas;
  // Width 35 plus the one pixel the extent allows: "abc" fits, the "d" is left for the next line.
  kx::DrawJustifiedLine(canvas, {0, 0, 35, 13}, TLineObj(L"abcd", 0, 0), 0, true);
  auto out = canvas.Outputs();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, L"abc");
  EXPECT_EQ(out[0].advances, (std::vector<int32_t>{10, 10, 10}));
}

TEST(DrawJustifiedLine, EmptyLineOutputsAnEmptyTextAtTheCorner) {
  RecordingCanvas canvas;
  // The options value is passed through unchanged, and even though the label is disabled there is
  // only one event: no colors are set and no second copy is drawn.
  kx::DrawJustifiedLine(canvas, {4, 9, 50, 22}, TLineObj(L"", 0, 0), 0x80, false);
  auto out = canvas.Outputs();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(canvas.events.size(), 1u);
  EXPECT_EQ(out[0].x, 4);
  EXPECT_EQ(out[0].y, 9);
  EXPECT_EQ(out[0].options, 0x80u);
  EXPECT_TRUE(out[0].text.empty());
  EXPECT_TRUE(out[0].advances.empty());
}

TEST(DrawJustifiedLine, DisabledLabelIsEmbossed) {
  RecordingCanvas canvas;
  // A disabled line is drawn twice: first in the highlight color, with position and clip moved by
  // one pixel right and down, then in the shadow color at the rectangle itself, so the shadow ends
  // up on top.
  kx::DrawJustifiedLine(canvas, {10, 20, 110, 33}, TLineObj(L"ab cd", 0, 0), 0, false);
  ASSERT_EQ(canvas.events.size(), 4u);
  EXPECT_EQ(std::get<TJustifyCanvas::TextColor>(canvas.events[0]), TJustifyCanvas::TextColor::ButtonHighlight);
  const auto& light = std::get<RecordingCanvas::Output>(canvas.events[1]);
  EXPECT_EQ(std::get<TJustifyCanvas::TextColor>(canvas.events[2]), TJustifyCanvas::TextColor::ButtonShadow);
  const auto& dark = std::get<RecordingCanvas::Output>(canvas.events[3]);
  EXPECT_EQ(light.x, 11);
  EXPECT_EQ(light.y, 21);
  EXPECT_EQ(light.clip.Left, 11);
  EXPECT_EQ(light.clip.Bottom, 34);
  EXPECT_EQ(dark.x, 10);
  EXPECT_EQ(dark.y, 20);
  EXPECT_EQ(dark.clip.Right, 110);
  EXPECT_EQ(light.text, dark.text);
  EXPECT_EQ(light.advances, dark.advances);
}

TEST(DrawJustifiedText, PlacesLinesFromTheTopClippedToTheBottom) {
  RecordingCanvas canvas;
  kx::DrawJustifiedText(canvas, {2, 5, 62, 30}, L"aa bb cc dd\r\nee", 0, true);
  auto out = canvas.Outputs();
  ASSERT_EQ(out.size(), 3u);
  // Each line's clip covers one line height of 13, except the last, which is cut off at the
  // rectangle's bottom, 30.
  const int32_t tops[] = {0, 13, 26}, bottoms[] = {13, 26, 30};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].x, 2);
    EXPECT_EQ(out[i].y, tops[i]);
    EXPECT_EQ(out[i].clip.Top, tops[i]);
    EXPECT_EQ(out[i].clip.Bottom, bottoms[i]);
    EXPECT_EQ(out[i].clip.Right, 62);
  }
  EXPECT_EQ(out[0].text, L"aa bb");
  // "aa bb" measures 45, and its 15 extra fall on a single blank with no remainder, so it fills
  // exactly 60.
  EXPECT_EQ(std::accumulate(out[0].advances.begin(), out[0].advances.end(), 0), 60);
  EXPECT_EQ(out[1].text, L"cc dd");
  // "cc dd" ends at the hard break, so it is drawn at its natural widths.
  EXPECT_EQ(out[1].advances, (std::vector<int32_t>{10, 10, 5, 10, 10}));
  EXPECT_EQ(out[2].text, L"ee");
}

TEST(JustifiedTextHeight, IsWholeLineHeights) {
  RecordingCanvas canvas;
  // Two wrapped lines give 26; a trailing line break adds an empty line, giving 39; and an empty
  // text still takes one line.
  EXPECT_EQ(kx::JustifiedTextHeight(canvas, L"aa bb cc dd", 60), 26);
  EXPECT_EQ(kx::JustifiedTextHeight(canvas, L"aa bb cc dd\r\n", 60), 39);
  EXPECT_EQ(kx::JustifiedTextHeight(canvas, L"", 60), 13);
}

TEST(JustifiedParagraphs, WrappedLinesWithBlanksAreFlushWithinOnePixel) {
  std::mt19937 random(20261216);
  // Two blanks and a tab in ten letters make blanks common; subtracting 1 from sizeof leaves out
  // the terminating zero.
  const wchar_t alphabet[] = L"abcdefg  \t";
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    std::wstring text;
    int length = 5 + static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
    // In about a quarter of the rounds a hard break is inserted at a random place.
    if (random() % 4 == 0) text.insert(random() % text.size(), L"\r\n");
    // Widths run from 30 to 229.
    int32_t width = 30 + static_cast<int32_t>(random() % 200);

    RecordingCanvas canvas;
    kx::TLineList lines = kx::BreakIntoLines(canvas, text, width);
    for (const auto& line : lines) {
      // Only the last character of the text, and one measured but never examined at the end of a
      // line cut inside a word, can stay a tab.
      size_t tab = line.FText.find(L'\t');
      EXPECT_TRUE(tab == std::wstring::npos || (tab + 1 == line.FText.size() && line.FBlanks == 0))
          << ToUtf8ForTest(line.FText);
      // A leading blank is never widened (see LeadingBlankKeepsItsOwnWidth).
      if (line.FBlanks == 0 || line.FText[0] == L' ') continue;
      // Every tab in a checked line has become a blank, so the number of blanks in its text must
      // equal FBlanks.
      ASSERT_EQ(line.FBlanks, std::count(line.FText.begin(), line.FText.end(), L' '));
      ++checked;
      RecordingCanvas drawing;
      kx::DrawJustifiedLine(drawing, {0, 0, width, 13}, line, 0, true);
      auto out = drawing.Outputs();
      ASSERT_EQ(out.size(), 1u);
      int32_t drawn = std::accumulate(out[0].advances.begin(), out[0].advances.end(), 0);
      EXPECT_TRUE(drawn == width || drawn == width - 1)
          << "drawn " << drawn << " of " << width << ": \"" << ToUtf8ForTest(line.FText) << "\" extra " << line.FExtra
          << " blanks " << line.FBlanks << " in \"" << ToUtf8ForTest(text) << "\"";
    }
  }
  // At least 300 lines must have been checked over all rounds, so the check cannot pass with
  // nothing to check.
  EXPECT_GT(checked, 300);
}

// Counts the characters measured; combining marks (U+0300 to U+036F) have no width.
class CountingCanvas : public RecordingCanvas {
 public:
  // Zero-width marks let a line keep growing without ever reaching the width.
  int32_t Width(wchar_t c) const override { return c >= 0x300 && c <= 0x36F ? 0 : CharWidth(c); }
  // Counts every character handed to either measuring method, so the test can bound the total
  // work.
  int32_t TextWidth(const std::wstring& text) override {
    measured += text.size();
    return RecordingCanvas::TextWidth(text);
  }
  int32_t TextExtentEx(const std::wstring& text, int32_t maxExtent, std::vector<int32_t>& cumulative) override {
    measured += text.size();
    return RecordingCanvas::TextExtentEx(text, maxExtent, cumulative);
  }
  uint64_t measured = 0;
};

TEST(BreakIntoLines, MeasuresEachCharacterAFewTimesHoweverLongTheLine) {
  // A line that never fills: 16,000 combining marks after one letter, measured again from the
  // line's start for every character, cost 128 million character measurements per paint.
  const std::wstring marks = L"a" + std::wstring(16000, L'\x0301');
  // Many short lines, words longer than the width, tabs and a hard break.
  std::wstring words;
  for (int i = 0; i < 2000; ++i) words += i % 97 == 0 ? L"abcdefghijklmnopqrstuvwxyz " : L"ab\x0301c de\tf ";
  words += L"\r\nend";
  for (const std::wstring& text : {marks, words}) {
    CountingCanvas canvas;
    kx::DrawJustifiedText(canvas, {0, 0, 120, 1000000}, text, 0, true);
    // All measuring for one paint may cost at most four measurements per character of the text.
    EXPECT_LE(canvas.measured, 4 * text.size()) << text.size() << " characters";
  }
  CountingCanvas canvas;
  const kx::TLineList lines = kx::BreakIntoLines(canvas, marks, 120);
  ASSERT_EQ(lines.size(), 1u);
  // The mark text never fills the width, so it stays a single line holding all of the text.
  EXPECT_EQ(lines[0].FText, marks);
}

// The breaking as the label's rules state it, measuring the whole span from the line's start for
// every character: what the kept running width must reproduce.
std::vector<Line> BreakMeasuringWholeSpans(TJustifyCanvas& canvas, std::wstring s, int32_t width) {
  std::vector<Line> lines;
  const size_t length = s.size();
  // Positions are 1-based and inclusive; the end is clamped to the text, and a start outside the
  // text or an end before the start gives an empty string.
  auto span = [&](size_t from, size_t to) {
    if (from < 1 || from > length || to < from) return std::wstring();
    return s.substr(from - 1, std::min(to, length) - from + 1);
  };
  // start is the first position of the current line, i the next position to examine, and lastBlank
  // the latest blank. blanks starts at -1 so the blank the line breaks at is not counted: in "aa
  // bb cc" breaking at the second blank, the count is 1.
  size_t start = 1, i = 1, lastBlank = 1;
  int32_t blanks = -1;
  // The loop stops before the last character, so that character is never examined; a final tab
  // therefore stays a tab.
  while (i < length) {
    const wchar_t c = s[i - 1];
    if (c == L'\t' || c == L' ') {
      s[i - 1] = L' ';
      ++blanks;
      lastBlank = i++;
    } else if (c == L'\r') {
      lines.push_back({span(start, i - 1), 0, 0});
      start = i + 1;
      // A CR followed by LF counts as one break, and the new line starts after both.
      if (start <= length && s[start - 1] == L'\n') ++start;
      i = start;
      blanks = -1;
    } else {
      ++i;
    }
    // i already points past the character just examined, so the measured span reaches one
    // character further, which is the rule the breaking cases describe.
    if (canvas.TextWidth(span(start, i)) <= width) continue;
    // If the line holds a blank after its start, it breaks there: the blank is dropped, extra is
    // the width minus what is left, and the next line starts after the blank.
    if (lastBlank > start) {
      const std::wstring line = span(start, lastBlank - 1);
      lines.push_back({line, width - canvas.TextWidth(line), blanks});
      start = i = lastBlank + 1;
    } else {
      // No blank to break at: the line includes position i, and the next line starts at i again,
      // so that character appears on both lines, as in "abcd" then "defg".
      lines.push_back({span(start, i), 0, 0});
      start = i;
    }
    blanks = -1;
  }
  lines.push_back({span(start, i), 0, 0});
  return lines;
}

TEST(BreakIntoLines, TheRunningWidthBreaksAsMeasuringEverySpanWhole) {
  std::mt19937 random(20261217);
  // Besides blanks and tabs, the alphabet holds a combining mark, CR and LF, so hard breaks and
  // zero-width characters mix with wrapping.
  const wchar_t alphabet[] = L"abcdefgh  \t\x0301\r\n";
  for (int round = 0; round < 2000; ++round) {
    std::wstring text;
    const int length = static_cast<int>(random() % 90);
    for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
    // Widths start at 0, so even a width narrower than one character must break the same way.
    const int32_t width = static_cast<int32_t>(random() % 120);
    CountingCanvas canvas;
    std::vector<Line> got;
    for (const auto& line : kx::BreakIntoLines(canvas, text, width))
      got.push_back({line.FText, line.FExtra, line.FBlanks});
    ASSERT_EQ(got, BreakMeasuringWholeSpans(canvas, text, width)) << ToUtf8ForTest(text) << " in " << width;
  }
}

#ifdef _WIN32

// Passes every call to the real GDI canvas and keeps what was drawn.
class RecordingGdiCanvas : public kx::TGdiJustifyCanvas {
 public:
  using TGdiJustifyCanvas::TGdiJustifyCanvas;
  // Records the call and then passes it to the real canvas, so the drawing still takes place.
  void TextOut(int32_t x, int32_t y, uint32_t options, const TTextRect& clip, const std::wstring& text,
               const std::vector<int32_t>& advances) override {
    outputs.push_back({x, y, options, clip, text, advances});
    TGdiJustifyCanvas::TextOut(x, y, options, clip, text, advances);
  }
  std::vector<RecordingCanvas::Output> outputs;
};

class TJustifyForm : public fw::Form {
 public:
  TJustifyForm() {
    SetClientSize(400, 300);
    SetFont({L"Tahoma", -13});
    // The label is 230 wide and 40 high, at 10,10 on the form.
    Layout({{lblText, L"lblText", nullptr, 10, 10, 230, 40}});
  }
  kx::TBJustifyLabel lblText;
};

const wchar_t kParagraph[] =
    L"Defragmenting the registry writes a compact copy of every hive and has Windows put it in place "
    L"at the next restart.\r\nThe previous files are kept as backups.";

// Measures "Wg" in the given font on a screen device context and returns its height, which the
// autosize test expects for each line.
int32_t LineHeight(HFONT font) {
  fw::WindowDC screen(nullptr);
  fw::SelectGuard select(screen.Get(), font);
  SIZE size{};
  GetTextExtentPoint32W(screen.Get(), L"Wg", 2, &size);
  return size.cy;
}

TEST(TBJustifyLabel, WrapsAndDoesNotSizeItselfUntilAsked) {
  TJustifyForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  EXPECT_TRUE(form->lblText.WordWrap());
  EXPECT_FALSE(form->lblText.AutoSize());
  EXPECT_EQ(form->lblText.TextAlignment(), fw::Alignment::Left);
  form->lblText.SetCaption(kParagraph);
  // With AutoSize off, setting a long caption leaves the label at its designed height.
  EXPECT_EQ(form->lblText.Height(), 40);
}

TEST(TBJustifyLabel, AutoSizeGivesWholeLineHeightsAndKeepsTheWidth) {
  TJustifyForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  kx::TBJustifyLabel& label = form->lblText;
  label.SetAutoSize(true);
  label.SetCaption(kParagraph);
  int32_t lineHeight = LineHeight(label.FontHandle());
  // The label's own line breaking at its width gives the number of lines the height must cover.
  size_t lines = label.BreakIntoLines(kParagraph, 230).size();
  EXPECT_GT(lines, 3u);
  EXPECT_EQ(label.Width(), 230);
  EXPECT_EQ(label.Height(), lineHeight * static_cast<int32_t>(lines));

  // A caption ending with a line break adds one empty line.
  label.SetCaption(std::wstring(kParagraph) + L"\r\n");
  // The trailing break adds one empty line, so the height grows by exactly one line while the
  // width stays at 230.
  EXPECT_EQ(label.Height(), lineHeight * static_cast<int32_t>(lines + 1));
  EXPECT_EQ(label.Width(), 230);
}

TEST(TBJustifyLabel, RealFontWidthsAddUpCharacterByCharacter) {
  // The line breaking keeps a running width: a text measures what its characters measure.
  TJustifyForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  fw::WindowDC screen(nullptr);
  fw::SelectGuard font(screen.Get(), form->lblText.FontHandle());
  kx::TGdiJustifyCanvas canvas(screen.Get());
  // Adds a tab, letter pairs, combining marks and an accented letter followed by "ffi", cases
  // where measuring the whole text could differ from the sum of its characters.
  const std::wstring text = std::wstring(kParagraph) + L"\tAV To W\x0301a\x0308 \x00C5ffi";
  int32_t sum = 0;
  for (wchar_t c : text) sum += canvas.TextWidth(std::wstring(1, c));
  EXPECT_EQ(sum, canvas.TextWidth(text));
}

TEST(TBJustifyLabel, RealFontLinesAreFlushExceptParagraphEnds) {
  TJustifyForm* form = nullptr;
  auto owner = fw::CreateForm(form);
  kx::TBJustifyLabel& label = form->lblText;
  fw::WindowDC screen(nullptr);
  fw::MemoryDC memory(screen.Get(), 230, 400);
  fw::SelectGuard font(memory.Get(), label.FontHandle());
  RecordingGdiCanvas canvas(memory.Get());

  kx::DrawJustifiedText(canvas, {0, 0, 230, 400}, kParagraph, 0, true);
  kx::TLineList lines = label.BreakIntoLines(kParagraph, 230);
  // One output per line, so the outputs can be matched with the lines by index.
  ASSERT_EQ(canvas.outputs.size(), lines.size());
  int justified = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& out = canvas.outputs[i];
    int32_t drawn = std::accumulate(out.advances.begin(), out.advances.end(), 0);
    EXPECT_EQ(out.text, lines[i].FText);
    if (lines[i].FBlanks > 0) {
      ++justified;
      // Lines with blanks must fill the width to within one pixel, as in the fake-canvas test.
      EXPECT_TRUE(drawn == 230 || drawn == 229) << "line " << i << " drawn " << drawn;
    } else {
      // Lines without blanks are drawn at their natural width, which must stay below the label's
      // width.
      EXPECT_EQ(drawn, canvas.TextWidth(lines[i].FText)) << "line " << i;
      EXPECT_LT(drawn, 230) << "line " << i;
    }
  }
  EXPECT_GE(justified, 3);
  // The line before the carriage return and the last line stay left-aligned.
  auto paragraphEnd = std::find_if(lines.begin(), lines.end(), [](const TLineObj& line) {
    // Finds the line that ends the first paragraph, the one before the carriage return.
    return line.FText.size() >= 8 && line.FText.substr(line.FText.size() - 8) == L"restart.";
  });
  ASSERT_NE(paragraphEnd, lines.end());
  EXPECT_EQ(paragraphEnd->FExtra, 0);
  EXPECT_EQ(paragraphEnd->FBlanks, 0);
  EXPECT_NE(lines.back().FText.find(L"backups."), std::wstring::npos);
  EXPECT_EQ(lines.back().FExtra, 0);
}

#endif

}  // namespace

// The font name and size control, the colour picker and the declaration
// helpers they share, over real controls and the stand-in document:
// what each shows of the selection, what it sends, its transaction, its
// layout, and hostile replies turned into bounded, well-formed text.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "app/blades/controls/colour_picker.h"
#include "app/blades/controls/font_name_size.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/tests/format_fixture.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/text/ue2_label.h"

using formattest::FormatTest;
using widgettest::text;

namespace {

// The declare helper returns the length it wrote, or -1 with an empty buffer. The readers return 0
// only when they found a usable value under exactly the name asked for, and write it through their
// last argument.
TEST(FormatStyle, DeclarationsAndValues) {
  char out[16];
  EXPECT_EQ(FormatStyle_declare(out, sizeof out, "a", "b c"), 5);
  EXPECT_STREQ(out, "a:b c");
  // "font-weight:7000" is 16 characters, so with its terminating zero it needs 17 bytes and misses
  // the 16-byte buffer by one.
  EXPECT_EQ(FormatStyle_declare(out, sizeof out, "font-weight", "7000"), -1); // would be cut short
  EXPECT_STREQ(out, "");
  const char *style = "color:#0070C0; font-size:10.5pt;fill-color:#12;line-color:red;x:nan";
  int32_t colour = -1;
  EXPECT_EQ(FormatStyle_readColour(style, "color", &colour), 0);
  EXPECT_EQ(colour, 0x0070C0);
  // The digits are laid in from the left, so "12" gives 0x120000 and not 0x000012.
  EXPECT_EQ(FormatStyle_readColour(style, "fill-color", &colour), 0);
  EXPECT_EQ(colour, 0x120000); // digits over "000000"
  EXPECT_NE(FormatStyle_readColour(style, "line-color", &colour), 0);
  double points = 0;
  EXPECT_EQ(FormatStyle_readNumber(style, "font-size", &points), 0);
  EXPECT_EQ(points, 10.5);
  // C's own number parsing accepts the text "nan", so the reader has to turn it away itself.
  EXPECT_NE(FormatStyle_readNumber(style, "x", &points), 0);
  EXPECT_NE(FormatStyle_readNumber(style, "missing", &points), 0);
  // Converting a double that is out of range, or NaN, to an integer is undefined in C++, so the
  // limits have to be applied before the cast. NaN ends at the lower limit, and a fraction is cut
  // off, not rounded: 105.9 gives 105.
  const struct {
    double in;
    int32_t out;
  } clamps[] = {{1e300, 32767}, {-1e300, 0}, {NAN, 0}, {105.9, 105}, {INFINITY, 32767}};
  for (auto &c : clamps) EXPECT_EQ(FormatStyle_clampToInt(c.in, 0, 32767), c.out) << c.in;
}

// ---- font name and size ---------------------------------------------------------------------

class FontTest : public FormatTest {
protected:
  // The control goes before the base fixture takes down the application it was built on. A test
  // that destroyed its control itself has set the pointer to null, so destroy must accept null.
  void TearDown() override {
    run([&] { UE2Error_destroy(FontNameSize_destroy(control)); });
    FormatTest::TearDown();
  }
  // An ASSERT inside the lambda leaves only the lambda: after a failed create the test body still
  // goes on.
  void make() {
    run([&] { ASSERT_EQ(text(FontNameSize_create(app, 0, &control)), ""); });
  }
  // The label hands out a string that the caller must free, so the text is copied before
  // UE2Mem_free. A label that gives no text reads as "".
  std::string caption(Spinner *s, int i) {
    char *t = nullptr;
    run([&] { UE2Error_destroy(UE2Label_getText(s->options[i].label, &t)); });
    std::string r = t != nullptr ? t : "";
    UE2Mem_free(t);
    return r;
  }
  // Keeps the control's order, so an index here is also the index of the family's entry in the
  // spinner.
  std::vector<std::string> families() {
    std::vector<std::string> names;
    for (int i = 0; i < control->familyCount; i++) names.push_back(control->familyNames[i]);
    return names;
  }
  FontNameSize *control = nullptr;
};

// The document's list holds an empty name, a repeated "Zapf" and two spellings of Arial that
// differ only in case. The empty name and the repeat go, both spellings stay, and families the
// document did not list, such as Calibri, are present as well.
TEST_F(FontTest, FamiliesAreSortedOnceEachAndMissingFamilyShowsTimes) {
  state.families = "Zapf,Arial,,Zapf,arial,Georgia";
  make();
  // The order is by character code, which puts the lower-case "arial" after "Zapf".
  const std::vector<std::string> expected = {"Arial", "Arial Black", "Calibri", "Comic Sans MS", "Courier New",
                                             "Georgia", "Helvetica", "Tahoma", "Times New Roman", "Verdana",
                                             "Zapf", "arial"};
  EXPECT_EQ(families(), expected);
  ASSERT_EQ(control->families->count, 12);
  EXPECT_EQ(caption(control->families, 10), "Zapf");
  ASSERT_EQ(control->sizes->count, 15);
  EXPECT_EQ(caption(control->sizes, 0), "6 pt");
  EXPECT_EQ(caption(control->sizes, 14), "72 pt");
  run([&] { ASSERT_EQ(text(FontNameSize_setSpinners(control, 1)), ""); });
  // Both properties are asked for in a single query.
  EXPECT_EQ(state.asked.back(), "font-family,font-size");
  EXPECT_EQ(control->families->current, 8); // "Times New Roman"
  // The family as the document writes back a quoted name.
  const char *written[] = {"\"Zapf\"", "\\\"Georgia\\\"", "arial"};
  // Plain quotes, quotes behind backslashes and no quotes at all lead to the bare name. The
  // comparison minds case: "arial" finds entry 11, not "Arial" at 0.
  const int32_t shown[] = {10, 5, 11};
  for (int i = 0; i < 3; i++) {
    run([&] {
      state.style["font-family"] = written[i];
      ASSERT_EQ(text(FontNameSize_setSpinners(control, 0)), "");
    });
    EXPECT_EQ(control->families->current, shown[i]) << written[i];
  }
}

// Size entries use tenths of a point as their option id, so 10.5pt becomes 105. One entry at most
// is added for a size outside the fixed 15, and extraSize holds its id, or -1 when there is none.
TEST_F(FontTest, AnOddSizeGetsAnEntryUntilTheNextRefresh) {
  make();
  run([&] {
    state.style["font-size"] = "10.5pt";
    ASSERT_EQ(text(FontNameSize_setSpinners(control, 1)), "");
  });
  ASSERT_EQ(control->sizes->count, 16);
  EXPECT_EQ(control->extraSize, 105);
  EXPECT_EQ(control->sizes->options[4].optionId, 105); // in size order, between 10 and 12
  EXPECT_EQ(caption(control->sizes, 4), "10.5 pt");
  EXPECT_EQ(control->sizes->current, 4);
  run([&] {
    state.style["font-size"] = "12pt";
    ASSERT_EQ(text(FontNameSize_setSpinners(control, 1)), "");
  });
  // 12pt is one of the fixed sizes, so the 10.5 entry is taken out again and no other replaces it.
  EXPECT_EQ(control->sizes->count, 15);
  EXPECT_EQ(control->extraSize, -1);
  EXPECT_EQ(control->sizes->options[control->sizes->current].optionId, 120);
  // Hostile sizes: clamped before they become tenths ("0 pt" for a
  // sliver); NaN and negatives are ignored and leave the entry as it was.
  const struct {
    const char *value;
    int32_t entry;
  } sizes[] = {{"0.00001pt", 0}, {"nan", 0}, {"-4pt", 0}, {"1e300pt", 32767}};
  // The rows depend on their order. The first leaves an entry for 0, and the next two expect 0
  // because they must not touch that entry, not because they produce it.
  for (auto &s : sizes) {
    run([&] {
      state.style["font-size"] = s.value;
      EXPECT_EQ(text(FontNameSize_setSpinners(control, 1)), "");
    });
    EXPECT_EQ(control->extraSize, s.entry) << s.value;
    EXPECT_TRUE(Spinner_isIdInSpinner(control->sizes, s.entry)) << s.value;
  }
  EXPECT_EQ(caption(control->sizes, control->sizes->count - 1), "3276.7 pt");
}

TEST_F(FontTest, ChangesShareOneTransactionUntilTheHostCompletesIt) {
  FontNameSize **where = new FontNameSize *(nullptr);
  run([&] { ASSERT_EQ(text(FontNameSize_create(app, 0, where)), ""); });
  control = *where;
  // The caller's variable goes away: the spinners still reach the control.
  delete where;
  // A family's option id is its index in familyNames, so the index is looked up here. It stays -1
  // if the name is absent, which stops the test before the callback gets a bad index.
  int times = -1;
  for (int i = 0; i < control->familyCount; i++)
    if (std::string(control->familyNames[i]) == "Times New Roman") times = i;
  ASSERT_GE(times, 0);
  // The callbacks are called directly, as the spinners would on a selection. The first change
  // opens the transaction and the second joins it, so two declarations go out under one start.
  control->families->callback(app, control->families, times, Spinner_ReasonSelected, control->families->userData);
  control->sizes->callback(app, control->sizes, 105, Spinner_ReasonSelected, control->sizes->userData);
  const std::vector<std::string> sent = {"font-family:\"Times New Roman\"", "font-size:10.5pt"};
  EXPECT_EQ(state.sent, sent);
  EXPECT_EQ(state.started, 1);
  EXPECT_EQ(state.stopped, 0);
  // While the transaction is open the selection does not overwrite the choice.
  run([&] {
    state.style["font-size"] = "20pt";
    ASSERT_EQ(text(FontNameSize_setSpinners(control, 1)), "");
  });
  // The refresh succeeds but sends no font query. The list may be empty, and back() on an empty
  // vector is undefined, so that is tested first.
  EXPECT_TRUE(state.asked.empty() || state.asked.back() != "font-family,font-size");
  run([&] { ASSERT_EQ(text(FontNameSize_completeTransaction(control)), ""); });
  EXPECT_EQ(state.stopped, 1);
  // Completing with no transaction open is no error and sends no second stop.
  run([&] { ASSERT_EQ(text(FontNameSize_completeTransaction(control)), ""); });
  EXPECT_EQ(state.stopped, 1);
  control->sizes->callback(app, control->sizes, 240, Spinner_ReasonSelected, control->sizes->userData);
  EXPECT_EQ(state.started, 2);
  run([&] { UE2Error_destroy(FontNameSize_destroy(control)); }); // destroy completes it
  control = nullptr;
  EXPECT_EQ(state.stopped, 2);
}

TEST_F(FontTest, FamilyDeclarationsAreQuotedAndRefuseControlCharacters) {
  // Inside the quotes a semicolon is part of the name, so "A;color:red" cannot begin a second
  // declaration. Quotes and backslashes in the name each get a backslash, and a line break or tab
  // refuses the whole name.
  const struct {
    const char *name;
    const char *declaration;
  } names[] = {{"Times New Roman", "font-family:\"Times New Roman\""},
               {"A;color:red", "font-family:\"A;color:red\""},
               {"Say \"hi\"\\", "font-family:\"Say \\\"hi\\\"\\\\\""},
               {"Line\nbreak", ""},
               {"Tab\there", ""}};
  for (auto &n : names) {
    char out[96];
    int len = FontNameSize_familyDeclaration(out, sizeof out, n.name);
    EXPECT_STREQ(out, n.declaration) << n.name;
    EXPECT_EQ(len, n.declaration[0] ? (int)strlen(n.declaration) : -1);
  }
  char small[20];
  // The declaration would take 37 characters, 12 for "font-family:", 2 quotes and 23 for the name,
  // against a buffer of 20 bytes.
  EXPECT_EQ(FontNameSize_familyDeclaration(small, sizeof small, "A very long family name"), -1);
  char size[32];
  EXPECT_EQ(FontNameSize_sizeDeclaration(size, sizeof size, 105), 16);
  EXPECT_STREQ(size, "font-size:10.5pt");
  EXPECT_EQ(FontNameSize_sizeDeclaration(size, sizeof size, 32767), 18);
  EXPECT_STREQ(size, "font-size:3276.7pt");
}

// The size spinner's width is taken from the family spinner's height before the new height is set.
// With 60 before and 90 asked for, the split of 300 is 240 and 60; reading the height afterwards
// would give 210 and 90.
TEST_F(FontTest, TheSizeSpinnerIsAsWideAsTheFamilySpinnerWasHigh) {
  make();
  int32_t w = 0, h = 0;
  run([&] {
    ASSERT_EQ(text(Spinner_setDimensions(control->families, 100, 60)), "");
    ASSERT_EQ(text(FontNameSize_setDimensions(control, 300, 90)), "");
    ASSERT_EQ(text(FontNameSize_getDimensions(control, &w, &h)), "");
  });
  EXPECT_EQ(width(control->families->panel), 300 - 60);
  EXPECT_EQ(width(control->sizes->panel), 60);
  EXPECT_EQ(xOf(control->sizes->panel), 240);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 90);
}

// ---- colour picker --------------------------------------------------------------------------

std::vector<int32_t> picked;
// A plain function has no captures, so the picks go into a variable at file level. SetUp clears
// it, or one test would see the picks of another.
void onPick(ColourPicker *, int32_t colour, void *) { picked.push_back(colour); }

class ColourTest : public FormatTest {
protected:
  void SetUp() override {
    FormatTest::SetUp();
    picked.clear();
  }
  void TearDown() override {
    run([&] { UE2Error_destroy(ColourPicker_destroy(picker)); });
    FormatTest::TearDown();
  }
  void make(int32_t target, int32_t narrow = 0) {
    run([&] { ASSERT_EQ(text(ColourPicker_create(app, target, narrow, onPick, nullptr, &picker)), ""); });
  }
  // -2 means that no swatch is selected; no palette colour has that value.
  int32_t selectedColour() { return picker->selectedIndex >= 0 ? picker->swatches[picker->selectedIndex].colour : -2; }
  // Both events carry the same point, 3 in from the cell's corner, and p has to live through both
  // calls because it is passed by address. The tests set the picker's dimensions first, so that
  // the cells have their places.
  void tap(int i) {
    ControlEvent_Pointer p = at(xOf(picker->swatches[i].cell) + 3, yOf(picker->swatches[i].cell) + 3);
    uintptr_t cell = (uintptr_t)picker->swatches[i].cell;
    run([&] {
      ColourPicker_onMouse(0, cell, 4, (uintptr_t)&p, picker);
      ColourPicker_onMouse(0, cell, 8, (uintptr_t)&p, picker);
    });
  }
  ColourPicker *picker = nullptr;
};

TEST_F(ColourTest, TheFixedPaletteIsTheTextAndLineColours) {
  const int32_t palette[18] = {0x000000, 0xFFFFFF, 0xD8D8D8, 0x808080, 0xEEECE1, 0x1F497D, 0x0070C0, 0xC0504D, 0x9BBB59,
                               0x8064A2, 0x4BACC6, 0xF79646, 0xFF0000, 0xFFFF00, 0xDBE5F1, 0xF2DCDB, 0xEBF1DD, 0x00B050};
  make(ColourPicker_Line);
  ASSERT_EQ(picker->count, 18);
  for (int i = 0; i < 18; i++) {
    EXPECT_EQ(ColourPicker_fixedPalette[i], palette[i]) << i;
    EXPECT_EQ(picker->swatches[i].colour, palette[i]) << i;
  }
  run([&] { ASSERT_EQ(text(ColourPicker_setDimensions(picker, 136, 200)), ""); });
  tap(6);
  ASSERT_EQ(state.sent, std::vector<std::string>{"line-color:#0070c0"});
  EXPECT_EQ(picked, std::vector<int32_t>{0x0070C0});
  EXPECT_EQ(selectedColour(), 0x0070C0);
  // The selection's own colour, and black when it has none.
  run([&] {
    // With a null style the picker asks the document itself; otherwise it reads the string it is
    // given.
    ASSERT_EQ(text(ColourPicker_setControls(picker, nullptr)), "");
  });
  EXPECT_EQ(state.asked.back(), "fill-color,line-color");
  EXPECT_EQ(selectedColour(), 0x0070C0);
  // 0x00B050 is in the palette, but the string sets "color" and this picker looks for
  // "line-color", so it falls back to black.
  run([&] { ASSERT_EQ(text(ColourPicker_setControls(picker, "color:#00b050")), ""); });
  EXPECT_EQ(selectedColour(), 0x000000);
}

TEST_F(ColourTest, TheDocumentPaletteFillsWithEmptyCellsAndEndsTransparent) {
  state.colours = "-kelda-bg-colors:#ff0000 #00FF00 #0000ff #123456 #abcdef ";
  make(ColourPicker_Background);
  ASSERT_EQ(picker->count, 18);
  int colours = 0, empty = 0;
  // The conditional yields one of the two counters itself, so the increment lands on that one. The
  // 17 cells before the transparent swatch split into 5 listed colours and 12 empty ones.
  for (int i = 0; i < 17; i++) (picker->swatches[i].kind == ColourSwatch_Colour ? colours : empty)++;
  EXPECT_EQ(colours, 5);
  EXPECT_EQ(empty, 12);
  EXPECT_EQ(picker->swatches[1].colour, 0x00FF00);
  EXPECT_EQ(picker->swatches[17].kind, ColourSwatch_Transparent);
  // No colour in the selection: the transparent swatch; its touch sends "transparent".
  run([&] { ASSERT_EQ(text(ColourPicker_setControls(picker, nullptr)), ""); });
  EXPECT_EQ(picker->selectedIndex, 17);
  run([&] { ASSERT_EQ(text(ColourPicker_setDimensions(picker, 136, 200)), ""); });
  tap(17);
  tap(3);
  const std::vector<std::string> sent = {"background-color:transparent", "background-color:#123456"};
  EXPECT_EQ(state.sent, sent);
  // Eighteen swatches where four columns fit: five rows.
  int32_t rows = 0, width = 0;
  run([&] {
    ASSERT_EQ(text(ColourPicker_getWidthForColumns(picker, 4, &width)), "");
    ASSERT_EQ(text(ColourPicker_getRowsForWidth(picker, width, &rows)), "");
  });
  // Four swatches of 30 have only three gaps of 4 between them, 132 in all. The row count must
  // allow for the missing last gap: 132 / 34 gives 3 columns, while (132 + 4) / 34 gives 4, and 18
  // swatches then need 5 rows.
  EXPECT_EQ(width, 4 * 30 + 3 * 4);
  EXPECT_EQ(rows, 5);
}

TEST_F(ColourTest, HostilePalettesAreMaskedAndCutShort) {
  int32_t colours[17];
  // The first entry is cut to its low 24 bits. The sign in the second ends the parse, so the valid
  // colour after it is not counted.
  EXPECT_EQ(ColourPicker_parsePalette("#1FFFFFFF #-5 #00ff00 ", colours, 17), 1);
  EXPECT_EQ(colours[0], 0xFFFFFF);
  EXPECT_EQ(ColourPicker_parsePalette("#zz #00ff00 ", colours, 17), 0);
  EXPECT_EQ(ColourPicker_parsePalette("#0000ff", colours, 17), 0); // no blank after it
  std::string many;
  for (int i = 0; i < 30; i++) many += "#000001 ";
  // The last argument is the array's capacity; of 30 valid entries the parser takes 17 and stops.
  EXPECT_EQ(ColourPicker_parsePalette(many.c_str(), colours, 17), 17);
  char out[40];
  EXPECT_GT(ColourPicker_declaration(out, sizeof out, ColourPicker_Fill, 0x1FFFFFFF, ColourSwatch_Colour), 0);
  EXPECT_STREQ(out, "fill-color:#ffffff");
  EXPECT_GT(ColourPicker_declaration(out, sizeof out, ColourPicker_Text, 0, ColourSwatch_Transparent), 0);
  EXPECT_STREQ(out, "fill-color:transparent");
  // A document with no palette: a picker without swatches that lays out as nothing.
  make(ColourPicker_Fill);
  EXPECT_EQ(picker->count, 0);
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t rows = -1;
  run([&] {
    EXPECT_EQ(text(ColourPicker_getRowsForWidth(picker, 100, &rows)), "");
    EXPECT_EQ(text(ColourPicker_setWidth(picker, 100)), "");
  });
  EXPECT_EQ(rows, 0);
}

TEST_F(ColourTest, NoWidthOfMarginAndSwatchDividesNothingByZero) {
  // The narrow margin is 0 × 0; the swatch frame is made as wide.
  write("blades/zero.model",
        modelText("image.blade-properties-colour { width: 30;", "image.blade-properties-colour { width: 0;"));
  // The changed model is loaded before the picker is made, so the swatch is already 0 wide when
  // the picker is built. Swatch plus margin is then 0, the very divisor of the column count.
  run([&] { ASSERT_EQ(UE2Application_loadModel(app, "zero.model"), nullptr); });
  make(ColourPicker_Text, 1);
  int32_t rows = -1;
  run([&] {
    ASSERT_EQ(text(ColourPicker_getRowsForWidth(picker, 200, &rows)), "");
    EXPECT_EQ(text(ColourPicker_setWidth(picker, 200)), "");
  });
  EXPECT_EQ(rows, 1); // every swatch fits in one row
}

TEST_F(ColourTest, AFailingQueryIsReturnedAndBuildsNothing) {
  state.failQuery = 1;
  run([&] {
    // A non-null start value, never dereferenced, shows that a failed create sets the caller's
    // pointer to null.
    ColourPicker *out = (ColourPicker *)1;
    EXPECT_NE(text(ColourPicker_create(app, ColourPicker_Fill, 0, onPick, nullptr, &out)), "");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text(ColourPicker_create(nullptr, 0, 0, onPick, nullptr, &out)), "ColourPicker_create invalid params");
  });
}

} // namespace

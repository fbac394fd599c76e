// The number-format panels: the chooser's rows and taps, each detail
// panel's reading of the selected cells' code and the code it applies on
// every change, the date panel's country lists, the custom panel's typed
// codes (bounded and well-formed before they reach the document), the
// layouts and the argument checks.
#include <gtest/gtest.h>

#include "app/blades/blades/format_manager.h"
#include "app/blades/blades/number_format.h"
#include "app/blades/tests/cell_format_fixture.h"
#include "ui/component/event_classes.h"

using namespace cellformattest;

namespace {

// An empty list with a type: EXPECT_EQ cannot deduce one from bare braces.
std::vector<std::string> none() { return {}; }

// The chooser is made first because the detail panels work with its format manager. That manager
// is borrowed, so tests destroy the panels they create but never the manager, and the chooser goes
// last.
class NumberFormatTest : public CellFormatTest {
protected:
  void SetUp() override {
    CellFormatTest::SetUp();
    // An assertion inside the lambda leaves only the lambda. If creation fails, the chooser stays
    // null, the manager read from it is null too, and the assertion on the manager is what stops
    // the set-up.
    run([&] { ASSERT_EQ(text(CellNumberFormat_create(app, onSelect, this, &chooser)), ""); });
    manager = CellNumberFormat_getFormatManager(chooser);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The chooser has to go before the base class takes the application down. It may be null after
    // a failed set-up, which the destroy call accepts.
    run([&] { CellNumberFormat_destroy(chooser); });
    CellFormatTest::TearDown();
  }
  // The library calls back with the pointer given at creation, which is the fixture itself, so
  // each value is added to the running test's list in the order it arrives.
  static void onSelect(CellNumberFormat *, int32_t value, void *data) {
    ((NumberFormatTest *)data)->selected.push_back(value);
  }
  // A press and a release at (x, y) on a row's button.
  void release(void (*handler)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *), CellNumberFormatOption &o,
               void *record, int32_t x = 5, int32_t y = 5) {
    // The default (5, 5) falls inside a row. A test passes a point such as (500, 5) to act out a
    // finger that slid off before letting go.
    ControlEvent_Pointer p = {{x, y, 0, 0, 0, 0, 0}};
    run([&] {
      // The handler is called directly with the row's button as the sender, which is how it finds
      // the row. The record has to be the panel that owns that row.
      handler(0, (uintptr_t)o.button, 4, (uintptr_t)&p, record);
      handler(0, (uintptr_t)o.button, 8, (uintptr_t)&p, record);
    });
  }
  void pick(Spinner *s, int32_t id) {
    run([&] {
      // Setting the selection moves the spinner without telling the panel. The choose call after
      // it makes the panel react and apply a code.
      UE2Error_destroy(Spinner_setSelectionById(s, id, 1));
      choose(s, id);
    });
  }
  static std::string code(int c, int b1 = 0, int b2 = 0, int b3 = 0) {
    // The null manager means table codes only. For country 3's first two dates the panels apply
    // the device's codes instead, so tests write those out by hand.
    const char *s = FormatManager_stringFromFlags(nullptr, c, b1, b2, b3);
    return s != nullptr ? s : "(none)";
  }
  CellNumberFormat *chooser = nullptr;
  FormatManager *manager = nullptr;
  std::vector<int32_t> selected;
};

TEST_F(NumberFormatTest, ChooserRowsCallBackOnlyForAReleaseOnTheRow) {
  // The values are not in row order, so a test can tell a value from a position: tapping row 4
  // must report 53, not 4.
  const int32_t values[6] = {51, 54, 52, 55, 53, 56};
  for (int i = 0; i < 6; i++) EXPECT_EQ(chooser->options[i].value, values[i]);
  release(CellNumberFormat_onMouse, chooser->options[4], chooser);
  release(CellNumberFormat_onMouse, chooser->options[1], chooser, 500, 5); // let go away from the row
  EXPECT_EQ(selected, std::vector<int32_t>{53});
  run([&] {
    EXPECT_EQ(CellNumberFormatOption_findByControl(chooser->options, 6, (UE2Control *)chooser->options[5].button),
              &chooser->options[5]);
    EXPECT_EQ(CellNumberFormatOption_findByControl(chooser->options, 6, (UE2Control *)chooser->panel), nullptr);
    // Two columns of three lines, margins 4 × 5 between.
    EXPECT_EQ(text(CellNumberFormat_setDimensions(chooser, 200, 110)), "");
    // Row i goes to column i % 2 and line i / 2. Each column is (200 - 4) / 2 = 98 wide, so the
    // second starts at 98 + 4 = 102. Lines are 30 high with 5 between, so row 5, on the third
    // line, is at 5 + 2 × 35 = 75.
    EXPECT_EQ(position(chooser->options[0].panel), std::make_pair(0, 5));
    EXPECT_EQ(position(chooser->options[1].panel), std::make_pair(102, 5));
    EXPECT_EQ(position(chooser->options[5].panel), std::make_pair(102, 75));
    EXPECT_EQ(width(chooser->options[5].panel), 98);
    EXPECT_EQ(height(chooser->options[5].panel), 30);
    EXPECT_EQ(text(CellNumberFormat_setFormatDetails(chooser)), "");
  });
}

TEST_F(NumberFormatTest, NumberPanelReadsTheCellAndAppliesEachChange) {
  CellNumberFormatNumber *n = nullptr;
  run([&] {
    ASSERT_EQ(text(CellNumberFormatNumber_create(app, manager, &n)), "");
    // A percentage is not a number code: the panel shows the defaults and
    // applies nothing.
    sheet.code = "0.0%";
    // Filling the controls reads the sheet's code and maps it back to choices. It must not apply
    // anything, or merely opening the panel would rewrite the cells, which is why the applied list
    // is checked to be empty.
    ASSERT_EQ(text(CellNumberFormatNumber_setControls(n)), "");
    EXPECT_EQ(captions(n->negatives), (std::vector<std::string>{"S350", "-1351", "S352", "-1353"}));
    EXPECT_EQ(captions(n->decimals).size(), 11u);
    EXPECT_EQ(current(n->negatives), 0);
    EXPECT_EQ(current(n->decimals), 0);
    EXPECT_EQ(n->separator.ticked, 0);
    EXPECT_EQ(sheet.applied, none());
    // A number code reads back as its choices.
    sheet.code = "#,##0.0_ ;\\-#,##0.0\\ ";
    ASSERT_EQ(text(CellNumberFormatNumber_setControls(n)), "");
    // The code is entry (2, 2, 1, 1): negative style 2, one decimal place, separator on.
    // Scientific stays off because the category is 2 and not 5.
    EXPECT_EQ(current(n->negatives), 2);
    EXPECT_EQ(current(n->decimals), 1);
    EXPECT_EQ(n->separator.ticked, 1);
    EXPECT_EQ(n->scientific.ticked, 0);
    // These two changes are made without notifying the panel, so they apply nothing by themselves.
    // The next tap picks them up, because the panel reads all its controls when it builds a code.
    UE2Error_destroy(Spinner_setSelectionById(n->negatives, 3, 1));
    UE2Error_destroy(Spinner_setSelectionById(n->decimals, 2, 1));
  });
  // Scientific ticked keeps the other choices.
  release(CellNumberFormatNumber_onMouse, n->scientific, n);
  EXPECT_EQ(n->scientific.ticked, 1);
  // Ticking scientific changes only the category byte: (2, 3, 2, 1) becomes (5, 3, 2, 1). One code
  // is applied, which confirms that the two silent spinner changes added none.
  EXPECT_EQ(sheet.applied, std::vector<std::string>{"#,##0.00E+00_ ;[Red]\\-#,##0.00E+00\\ "});
  // The separator off, then a spinner change: each applies.
  release(CellNumberFormatNumber_onMouse, n->separator, n);
  pick(n->decimals, 0);
  // Each step changes one choice and keeps the rest: (5, 3, 2, 1), then (5, 3, 2, 0) with the
  // separator off, then (5, 3, 0, 0) with no decimals, whose code still has its point, as in
  // 0.E+00.
  EXPECT_EQ(sheet.applied, (std::vector<std::string>{"#,##0.00E+00_ ;[Red]\\-#,##0.00E+00\\ ",
                                                      "0.00E+00_ ;[Red]\\-0.00E+00\\ ", "0.E+00_ ;[Red]\\-0.E+00\\ "}));
  run([&] { CellNumberFormatNumber_destroy(n); });
}

TEST_F(NumberFormatTest, CurrencyAndFractionPanels) {
  CellNumberFormatCurrency *c = nullptr;
  CellNumberFormatFraction *f = nullptr;
  run([&] {
    ASSERT_EQ(text(CellNumberFormatCurrency_create(app, manager, &c)), "");
    ASSERT_EQ(text(CellNumberFormatFraction_create(app, manager, &f)), "");
    // Currency 10, negative style 1, no decimals. The code names two different locales in its
    // halves, so the currency is found only by matching the whole text to its entry.
    sheet.code = code(6, 10, 1, 0);
    ASSERT_EQ(text(CellNumberFormatCurrency_setControls(c)), "");
    EXPECT_EQ(captions(c->currency).size(), 23u);
    EXPECT_EQ(captions(c->currency)[0], "S299");
    EXPECT_EQ(current(c->currency), 10);
    EXPECT_EQ(current(c->negatives), 1);
    EXPECT_EQ(c->twoDecimals.ticked, 0);
    // The fourth byte group is not needed here: the fraction kind is the single choice, and this
    // code is kind 4 of the nine.
    sheet.code = "#\\ ?/4";
    ASSERT_EQ(text(CellNumberFormatFraction_setControls(f)), "");
    EXPECT_EQ(captions(f->kind).size(), 9u);
    EXPECT_EQ(current(f->kind), 4);
    EXPECT_EQ(sheet.applied, none());
  });
  release(CellNumberFormatCurrency_onMouse, c->twoDecimals, c);
  pick(c->currency, 0);
  pick(f->kind, 8);
  // The currency panel goes from (6, 10, 1, 0) to (6, 10, 1, 1) and then to (6, 0, 1, 1), so a new
  // currency keeps the negative style and the decimals. The fraction panel applies its own code
  // and has no effect on those choices.
  EXPECT_EQ(sheet.applied, (std::vector<std::string>{"[$$-1004]#,##0.00;[Red][$$-409]#,##0.00",
                                                      "[$£-809]#,##0.00;[Red][$£-809]#,##0.00", "#\\ ?\?/100"}));
  run([&] {
    CellNumberFormatCurrency_destroy(c);
    CellNumberFormatFraction_destroy(f);
  });
}

TEST_F(NumberFormatTest, DatePanelListsACountrysDatesThenTimes) {
  CellNumberFormatDate *d = nullptr;
  run([&] {
    ASSERT_EQ(text(CellNumberFormatDate_create(app, manager, &d)), "");
    // A time code selects past the country's dates.
    sheet.code = "h:mm;@";
    // The expected choices come from the same lookup the panel depends on, so this test doesn't
    // fix which country is the first to hold the code.
    uint32_t flags = FormatManager_flagsFromString(manager, "h:mm;@");
    ASSERT_EQ(flags & 0xff, 9u);
    ASSERT_EQ(text(CellNumberFormatDate_setControls(d)), "");
    EXPECT_EQ(captions(d->country).size(), 13u);
    EXPECT_EQ(current(d->country), (int32_t)(flags >> 8 & 0xff));
    // One spinner lists the country's dates and then its times, so time k sits at row dateCount +
    // k. A panel that forgot the offset would show a date for a time code.
    EXPECT_EQ(current(d->codes), d->dateCount + (int32_t)(flags >> 16 & 0xff));
  });
  pick(d->country, 2);
  // Country 2 has 15 dates and 8 times, 23 rows in all. Row 15 is therefore its first time, the
  // one picked below.
  EXPECT_EQ(d->dateCount, 15);
  EXPECT_EQ(d->timeCount, 8);
  EXPECT_EQ(captions(d->codes).size(), 23u);
  pick(d->codes, 15);
  // The device's own country lists the names of its codes; its first date
  // is the device's date-and-time code.
  pick(d->country, 3);
  // Three dates and one time. Names stand in for the codes here, while the other countries' rows
  // come from the codes.
  EXPECT_EQ(captions(d->codes), (std::vector<std::string>{"S370", "S368", "S367", "S369"}));
  pick(d->codes, 2);
  // Picking a country applies its first code at once, so the four picks give four codes. The third
  // is the device's own text and is written as a literal, because the helper would return the
  // table's dd/mm/yyyy hh:mm.
  EXPECT_EQ(sheet.applied, (std::vector<std::string>{code(8, 2, 0), "h:mm;@", "d/m/yyyy h:mm",
                                                      "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy"}));
  run([&] { CellNumberFormatDate_destroy(d); });
}

// Only the locale tags, quotes, escaping backslashes and the closing ;@ are dropped. Other
// brackets such as [Red] and [DBNum1] stay, since they tell codes apart. A locale tag that never
// closes swallows the rest and leaves an empty text.
TEST(CellNumberFormatDisplay, CodesShowWithoutLocalesQuotesAndEscapes) {
  struct Case {
    const char *code, *shown;
  } cases[] = {
      {"[$-409]d\\-mmm\\-yy;@", "d-mmm-yy"},
      {"yyyy\"년\"\\ m\"월\"\\ d\"일\";@", "yyyy년 m월 d일"},
      {"[DBNum1][$-804]yyyy\"年\"", "[DBNum1]yyyy年"},
      {"0;[Red]0", "0;[Red]0"},
      {"[$-409", ""},
      {"", ""},
  };
  for (const Case &k : cases) {
    char out[64];
    int32_t n = CellNumberFormat_displayText(k.code, out, sizeof out);
    EXPECT_STREQ(out, k.shown) << k.code;
    // The length is in bytes and excludes the terminator, so each Korean or Chinese letter counts
    // as three.
    EXPECT_EQ(n, (int32_t)strlen(k.shown));
  }
  // A short buffer is cut and terminated; the length needed is still told.
  char small[4];
  // The full text hh:mm needs 5 bytes. Four bytes of room hold three characters and the
  // terminator, and the result of 5 tells the caller that the text was cut.
  EXPECT_EQ(CellNumberFormat_displayText("[$-409]hh:mm;@", small, sizeof small), 5);
  EXPECT_STREQ(small, "hh:");
}

TEST_F(NumberFormatTest, CustomPanelAddsAndEditsTypedCodes) {
  CellNumberFormatCustom *c = nullptr;
  run([&] {
    ASSERT_EQ(text(CellNumberFormatCustom_create(app, manager, &c)), "");
    ASSERT_EQ(text(CellNumberFormatCustom_setControls(c)), "");
    // Five fixed entries fill rows 0 to 4, so typed codes start at row 5. Editing is allowed only
    // from there on.
    EXPECT_EQ(captions(c->codes), (std::vector<std::string>{"S380", "S381", "S382", "S384", "S387"}));
    EXPECT_EQ(current(c->codes), 0);
    EXPECT_EQ(c->editEnabled, 0);
  });
  // Edit does nothing while a fixed entry is chosen.
  release(CellNumberFormatCustom_onMouse, c->edit, c);
  EXPECT_TRUE(sheet.prompts.empty());
  // A first typed code becomes entry 5, chosen and applied unchanged.
  sheet.entry = "0.0\" kg\"";
  release(CellNumberFormatCustom_onMouse, c->add, c);
  // Each prompt is recorded as the starting text, a bar and the title. Adding starts from an empty
  // text, while the later edit starts from the chosen code.
  EXPECT_EQ(sheet.prompts, std::vector<std::string>{"|S218"});
  EXPECT_EQ(current(c->codes), 5);
  EXPECT_EQ(c->editEnabled, 1);
  EXPECT_EQ(sheet.applied, std::vector<std::string>{"0.0\" kg\""});
  // Editing with the same text applies nothing; a new text replaces it.
  release(CellNumberFormatCustom_onMouse, c->edit, c);
  sheet.entry = "0.00\" kg\"";
  release(CellNumberFormatCustom_onMouse, c->edit, c);
  EXPECT_EQ(sheet.prompts.back(), "0.0\" kg\"|S219");
  // The edited code takes over its row and is not added as a new one, so it is still the last
  // caption.
  EXPECT_EQ(captions(c->codes).back(), "0.00\" kg\"");
  // A fixed entry applies its category's default code and disables edit.
  pick(c->codes, 2);
  EXPECT_EQ(c->editEnabled, 0);
  // Three codes for four actions: the edit that returned the same text added nothing. Row 2 stands
  // for the currency category and applies its default, the code for (6, 0, 0, 0).
  EXPECT_EQ(sheet.applied, (std::vector<std::string>{"0.0\" kg\"", "0.00\" kg\"", "[$£-809]#,##0"}));
  // Refilled, the panel shows the code it applied last.
  pick(c->codes, 5);
  run([&] { ASSERT_EQ(text(CellNumberFormatCustom_setControls(c)), ""); });
  // Refilling the controls must keep the typed codes. If they were lost, row 5 would not exist and
  // edit would be off.
  EXPECT_EQ(current(c->codes), 5);
  EXPECT_EQ(c->editEnabled, 1);
  run([&] { CellNumberFormatCustom_destroy(c); });
}

TEST_F(NumberFormatTest, TypedCodesMustBeShortWellFormedText) {
  CellNumberFormatCustom *c = nullptr;
  run([&] { ASSERT_EQ(text(CellNumberFormatCustom_create(app, manager, &c)), ""); });
  // One input for each kind of refusal: a byte over the limit, a byte that can't occur in UTF-8,
  // and an overlong sequence.
  for (std::string bad : {std::string(256, '0'), std::string("0\xff"), std::string("0\xc0\xaf")}) {
    sheet.entry = bad;
    release(CellNumberFormatCustom_onMouse, c->add, c);
  }
  sheet.entryCancelled = true;
  release(CellNumberFormatCustom_onMouse, c->add, c);
  // Three refused texts and one cancelled entry make four prompts. None of them may leave a trace:
  // the list keeps its five fixed rows and nothing is applied.
  EXPECT_EQ(sheet.prompts.size(), 4u);
  EXPECT_EQ(captions(c->codes).size(), 5u);
  EXPECT_EQ(sheet.applied, none());
  // The longest code allowed goes through.
  sheet.entryCancelled = false;
  sheet.entry = std::string(255, '0');
  release(CellNumberFormatCustom_onMouse, c->add, c);
  EXPECT_EQ(sheet.applied, std::vector<std::string>{std::string(255, '0')});
  run([&] {
    // The apply call checks the text itself and returns an error, so a caller other than the
    // custom panel can't get a malformed code into the document either.
    EXPECT_EQ(text(CellNumberFormat_applyCode(app, "0\xff", 1)), "CellNumberFormat_applyCode invalid code");
    CellNumberFormatCustom_destroy(c);
  });
}

TEST_F(NumberFormatTest, DetailLayoutsSplitThePanel) {
  CellNumberFormatNumber *n = nullptr;
  CellNumberFormatCurrency *c = nullptr;
  CellNumberFormatDate *d = nullptr;
  CellNumberFormatCustom *u = nullptr;
  run([&] {
    ASSERT_EQ(text(CellNumberFormatNumber_create(app, manager, &n)), "");
    ASSERT_EQ(text(CellNumberFormatCurrency_create(app, manager, &c)), "");
    ASSERT_EQ(text(CellNumberFormatDate_create(app, manager, &d)), "");
    ASSERT_EQ(text(CellNumberFormatCustom_create(app, manager, &u)), "");
    // Rows 30 high (the row panel's height), margins 4 × 5.
    ASSERT_EQ(text(CellNumberFormatNumber_setDimensions(n, 200, 150)), "");
    int32_t w = 0, h = 0;
    EXPECT_EQ(text(CellNumberFormatNumber_getDimensions(n, &w, &h)), "");
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(200, 150));
    // The two spinners share the width, so the second starts at 200 / 2. The tick rows are stacked
    // from the bottom: scientific at 150 - 5 - 30 = 115 and the separator at 115 - 35 = 80, which
    // leaves 80 - 5 - 5 = 70 for the spinners.
    EXPECT_EQ(position(n->decimals->panel), std::make_pair(100, 5));
    EXPECT_EQ(height(n->decimals->panel), 70);
    EXPECT_EQ(position(n->separator.panel), std::make_pair(0, 80));
    EXPECT_EQ(position(n->scientific.panel), std::make_pair(0, 115));
    EXPECT_EQ(width(n->scientific.panel), 200);
    // Inside a row: the label after its margin, the picture at the right.
    EXPECT_EQ(position(n->separator.label), std::make_pair(3, 2));
    // The label is 175 wide and starts at 3, so it ends at 178, exactly where the 16-wide picture
    // begins. The picture then leaves 6 at the right edge.
    EXPECT_EQ(width(n->separator.label), 200 - 16 - 3 - 6);
    EXPECT_EQ(height(n->separator.label), 26);
    EXPECT_EQ(position(n->separator.image), std::make_pair(200 - 16 - 6, 9));
    // The button spans the whole row, so a tap on the label or the picture counts as a tap on the
    // row.
    EXPECT_EQ(width(n->separator.button), 200);
    ASSERT_EQ(text(CellNumberFormatCurrency_setDimensions(c, 200, 150)), "");
    // With a single tick row at 115, the spinner gets 115 - 5 - 5 = 105.
    EXPECT_EQ(height(c->currency->panel), 105);
    EXPECT_EQ(position(c->twoDecimals.panel), std::make_pair(0, 115));
    // The two spinners are stacked with three margins: (151 - 15) / 2 = 68 each, and the second
    // starts at 5 + 68 + 5 = 78. The height of 151 makes the division come out even.
    ASSERT_EQ(text(CellNumberFormatDate_setDimensions(d, 200, 151)), "");
    EXPECT_EQ(position(d->codes->panel), std::make_pair(0, 78));
    EXPECT_EQ(height(d->codes->panel), 68);
    ASSERT_EQ(text(CellNumberFormatCustom_setDimensions(u, 200, 150)), "");
    EXPECT_EQ(position(u->edit.panel), std::make_pair(0, 115));
    // The panel's control carries a reference of its own.
    UE2Control *control = nullptr;
    ASSERT_EQ(text(CellNumberFormatDate_getControl(d, &control)), "");
    EXPECT_EQ(text(CellNumberFormatDate_addToPanel(parent, d)), "");
    EXPECT_EQ(text(CellNumberFormatDate_setPosition(d, 7, 9)), "");
    EXPECT_EQ(position(control), std::make_pair(7, 9));
    // Releases just the reference that getControl added. The panel keeps its own until it is
    // destroyed below.
    UE2Control_destroy(control);
    CellNumberFormatNumber_destroy(n);
    CellNumberFormatCurrency_destroy(c);
    CellNumberFormatDate_destroy(d);
    CellNumberFormatCustom_destroy(u);
  });
}

TEST_F(NumberFormatTest, ArgumentsAndAnUnreadableSelection) {
  run([&] {
    CellNumberFormatDate *d = nullptr;
    // The dummy value shows that a refused creation still clears the caller's pointer.
    CellNumberFormatNumber *n = (CellNumberFormatNumber *)1;
    EXPECT_EQ(text(CellNumberFormatNumber_create(app, nullptr, &n)), "CellNumberFormatNumber_create invalid params");
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(text(CellNumberFormat_create(nullptr, nullptr, nullptr, nullptr)), "CellNumberFormat_create invalid params");
    EXPECT_EQ(text(CellNumberFormatDate_getControl(nullptr, nullptr)), "CellNumberFormatDate_getControl invalid params");
    EXPECT_EQ(text(CellNumberFormatFraction_setControls(nullptr)), "CellNumberFormatFraction_setControls invalid params");
    EXPECT_EQ(text(CellNumberFormatCustom_setDimensions(nullptr, 1, 1)),
              "CellNumberFormatCustom_setDimensions invalid params");
    EXPECT_EQ(CellNumberFormat_getFormatManager(nullptr), nullptr);
    // A selection that cannot be read leaves the controls as they were.
    ASSERT_EQ(text(CellNumberFormatDate_create(app, manager, &d)), "");
    sheet.code = "dd/mm/yyyy;@";
    ASSERT_EQ(text(CellNumberFormatDate_setControls(d)), "");
    // Noted before the failing read so that both the country and the number of listed codes can be
    // compared afterwards. A panel that emptied its lists before reading would fail the second
    // check.
    int32_t country = current(d->country), codes = d->codes->count;
    sheet.failRead = 1;
    EXPECT_NE(text(CellNumberFormatDate_setControls(d)), "");
    EXPECT_EQ(current(d->country), country);
    EXPECT_EQ(d->codes->count, codes);
    // No selection at all reads as the panel's defaults.
    sheet.failRead = 0;
    // Unlike the failed read, this succeeds: with no code to match, the panel goes back to its
    // first country and reports no error.
    sheet.noCode = true;
    ASSERT_EQ(text(CellNumberFormatDate_setControls(d)), "");
    EXPECT_EQ(current(d->country), 0);
    CellNumberFormatDate_destroy(d);
    CellNumberFormatDate_destroy(nullptr);
    CellNumberFormat_destroy(nullptr);
  });
}

} // namespace

namespace {

// A text entry still open when the panel or the blade goes must not answer
// into the freed record.
TEST_F(NumberFormatTest, AnEntryStillOpenForgetsAFreedPanel) {
  // With its host callback gone, the request for text is never answered, so the entry is still
  // pending when the panel is destroyed.
  record.hostCallbacks[UE2FileViewerApp_StringRequest] = {nullptr, nullptr};
  CellNumberFormatCustom *c = nullptr;
  run([&] { ASSERT_EQ(text(CellNumberFormatCustom_create(app, manager, &c)), ""); });
  release(CellNumberFormatCustom_onMouse, c->add, c);
  ASSERT_NE(record.blades.textEntryCallback, nullptr);
  // The pending entry holds the panel's bare address, which would dangle once the panel is freed.
  // Destroying the panel therefore has to clear the callback, as the last check confirms.
  EXPECT_EQ(record.blades.textEntryUserData, c);
  run([&] { CellNumberFormatCustom_destroy(c); });
  EXPECT_EQ(record.blades.textEntryCallback, nullptr);
}

} // namespace

// Dates typed into cells, built-in number formats, the palette and the
// cell style rules.
#include <gtest/gtest.h>

#include <stdio.h>
#include <time.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_date.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/platform/error.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"

using namespace formula_test;

namespace {

// Feeds typed text, format numbers, colours and hand-built font and XF records to the spreadsheet
// style code and compares the answers with literal tables. The date and format tests run on a
// fixture that swaps a fresh property store into the shared context, because the short-date
// pattern kept there decides how a date is read and what format 14 looks like. The rule tests turn
// a finished style rule into "Type=value" texts, so both the values and their order are compared.
// The helper here widens plain characters one by one to UTF-16, which suits the ASCII literals
// used.
std::u16string u(const char *s) {
  std::u16string out;
  for (const char *p = s; *p != '\0'; p++) out += (char16_t)(uint8_t)*p;
  return out;
}

} // namespace

// A property store of its own for each case.
class WithProperties : public ::testing::Test {
protected:
  Kelda_Context *ctx = context();
  Pal_Properties *saved = nullptr;
  void SetUp() override {
    // The old store is remembered before the new one takes its place. GoogleTest runs TearDown
    // even when the assertion below fails, so the shared context gets its own store back in that
    // case too.
    saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"formulatest");
    ASSERT_NE(ctx->properties, nullptr);
  }
  void TearDown() override {
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
  }
  void setShortDate(const char *pattern) {
    std::u16string p = u(pattern);
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateShort", (const uint16_t *)p.c_str(), 0);
  }
  // The string handed back by the store belongs to the caller and is freed here once its
  // characters are copied. A missing key and an empty value both come out as "".
  std::string property(const char *key) {
    uint16_t *v = Pal_Properties_getString(ctx, ctx->properties, key, nullptr);
    std::string s;
    for (uint16_t *p = v; p != nullptr && *p != 0; p++) s += (char)*p;
    Pal_Mem_free(v);
    return s;
  }
};

namespace {

// What one parse reports: whole days, the fraction of a day, the serial that is their sum, and the
// number of the built-in format that suits the text, such as 14 for a short date.
struct Parsed {
  int err;
  int32_t whole;
  double fraction, serial;
  int format;
};


} // namespace

class DateInput : public WithProperties {
protected:
  Parsed parse(const char *text, int flags = 0) {
    std::u16string t = u(text);
    // Zeroed first, so an output the parser leaves alone reads as 0 in the comparisons.
    Parsed p = {};
    p.err = SSheet_parseInputForDateTime(ctx, (const uint16_t *)t.c_str(), flags, &p.whole, &p.fraction, &p.serial,
                                         &p.format);
    return p;
  }
};

// The rows run once per date system. Rejected rows compare serial and format as well: "12/03/2010
// x" is an error, yet still reports the date read before the stray letter, 40249 with format 14.
TEST_F(DateInput, TableInBothDateSystems) {
  struct Case {
    const char *text;
    const char *pattern; // short-date pattern, or null for none
    int err;
    double serial; // in the 1900 system
    // Format 49 is the text format "@" and goes with rows where nothing usable was read. The
    // rejected "10:30pm" instead keeps the time format 20.
    int format;
    int only1900 = 0; // a date before 1904
  } cases[] = {
      {"12/03/2010", "dd/mm/yyyy", 0, 40249, 14},
      {"12/03/2010", "mm/dd/yyyy", 0, 40515, 14}, // 3 December 2010
      {"2010-03-12", "mm/dd/yyyy", 0, 40249, 14},
      {"2010-03-12", "dd/mm/yyyy", 0, 40249, 14},
      {"29/02/1900", "dd/mm/yyyy", 0, 60, 14, 1},
      {"01/03/1900", "dd/mm/yyyy", 0, 61, 14, 1},
      {"01/01/1970", "dd/mm/yyyy", 0, 25569, 14},
      {"29/02/1901", "dd/mm/yyyy", SSheet_Err_Value, 0, 49},
      {"12/03/10", "dd/mm/yyyy", 0, 40249, 14},   // two-digit year
      {"12/03/45", "dd/mm/yyyy", 0, 16508, 14},   // 1945
      {"12 March 2010", "dd/mm/yyyy", 0, 40249, 14},
      {"March 2010", "mm/dd/yyyy", 0, 40238, 17},  // 1 March 2010
      {"mar 10", "dd/mm/yyyy", 0, 40238, 17},      // day-first: 10 is the year
      {"03/2010", "dd/mm/yyyy", 0, 40238, 17},
      {"10:30", nullptr, 0, 0.4375, 20},
      {"10:30 pm", nullptr, 0, 0.9375, 18},
      {"12:15 am", nullptr, 0, 0.25 / 24, 18},
      {"10:30pm", nullptr, SSheet_Err_Value, 0.4375, 20},
      {"13:30 pm", nullptr, SSheet_Err_Value, 0, 49},
      {"25:00:00", nullptr, 0, 25.0 / 24, 46},
      {"1:02.5", nullptr, 0, 62.5 / 86400, 47},
      {"10:20:30", nullptr, 0, (10 * 3600 + 20 * 60 + 30) / 86400.0, 21},
      {"10:", nullptr, 0, 10.0 / 24, 20},
      {"10", nullptr, SSheet_Err_Value, 0, 49},
      {"12/03/2010 10:30", "dd/mm/yyyy", 0, 40249.4375, 22},
      {"10:30 12/03/2010", "dd/mm/yyyy", 0, 40249.4375, 22},
      {"12/03/2010 x", "dd/mm/yyyy", SSheet_Err_Value, 40249, 14},
      {"12/03/2010", nullptr, SSheet_Err_Value, 0, 49}, // no short-date pattern: no date
      {"-12/03/2010", "dd/mm/yyyy", SSheet_Err_Value, 0, 49},
      {"12 03 2010", "dd/mm/yyyy", SSheet_Err_Value, 0, 49}, // spaces need a month name
      {"123456/1/2010", "dd/mm/yyyy", SSheet_Err_Value, 0, 49}, // a field past its largest value
      {"99999999999:1", nullptr, SSheet_Err_Value, 0, 49},
      {"", nullptr, SSheet_Err_Value, 0, 49},
  };
  for (int system = 0; system < 2; system++) {
    int flags = system ? SSheet_Date_1904 : 0;
    for (const Case &c : cases) {
      if (system && c.only1900) continue;
      // The property outlives a row, so it is set or cleared each time; otherwise a row without a
      // pattern would inherit the one before it.
      if (c.pattern != nullptr) setShortDate(c.pattern);
      else Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateShort", nullptr, 0);
      Parsed p = parse(c.text, flags);
      SCOPED_TRACE(std::string(c.text) + (system ? " (1904)" : " (1900)"));
      EXPECT_EQ(p.err, c.err);
      EXPECT_EQ(p.format, c.format);
      double want = c.serial;
      // Dates count 1462 days fewer from 1904; times are the same.
      int isTime = (c.format >= 18 && c.format <= 21) || c.format == 46 || c.format == 47;
      // 12 March 2010 is 40249 in the 1900 system and 40249 - 1462 = 38787 in the 1904 one.
      // Testing the serial alone would not do: "25:00:00" is 25/24, above 1, but is a duration and
      // must not shift. Format 22, a date with a time, does shift. Rows that expect serial 0 stay
      // at 0.
      if (system && c.serial >= 1 && !isTime) want -= 1462;
      // Fractions such as 62.5/86400 have no exact binary form, hence a tolerance instead of
      // equality.
      EXPECT_NEAR(p.serial, want, 1e-9);
      EXPECT_NEAR(p.whole + p.fraction, p.serial, 1e-9);
    }
  }
  // The last table row cleared the pattern, so it has to be set again before a date can be read.
  setShortDate("dd/mm/yyyy");
  Parsed p = parse("01/01/1904", SSheet_Date_1904);
  EXPECT_EQ(p.err, 0);
  // 1 January 1904 is day 0 of its own system: 1462 - 1462.
  EXPECT_EQ(p.whole, 0);
  EXPECT_EQ(parse("29/02/1900", SSheet_Date_1904).err, SSheet_Err_Value); // before the system starts
}

// A date typed without a year takes the year of the local date now, on
// each side of New Year in zones ahead of UTC and behind it.
TEST_F(DateInput, DatesWithoutAYearUseTheCurrentOne) {
  // Seoul is nine hours ahead of UTC, so 16:00 UTC on 31 December 2026 is already 01:00 in 2027
  // there, while 14:00 UTC is 23:00 in 2026. New York is five hours behind: 03:00 UTC on 1 January
  // 2027 is still 22:00 on 31 December 2026, and 06:00 UTC is 01:00 on New Year's Day.
  struct {
    const char *zone;
    int64_t utc;
    int year; // the local year then
  } cases[] = {
      {"UTC", KeldaTest_utcSeconds(2027, 1, 1, 0, 0, 30), 2027},
      {"UTC", KeldaTest_utcSeconds(2028, 12, 31, 23, 0, 0), 2028},
      {"Asia/Seoul", KeldaTest_utcSeconds(2026, 12, 31, 16, 0, 0), 2027},
      {"Asia/Seoul", KeldaTest_utcSeconds(2026, 12, 31, 14, 0, 0), 2026},
      {"America/New_York", KeldaTest_utcSeconds(2027, 1, 1, 3, 0, 0), 2026},
      {"America/New_York", KeldaTest_utcSeconds(2027, 1, 1, 6, 0, 0), 2027},
  };
  Quarel_Context *core = KeldaTest_core();
  // The core's fixed time outlasts this test, so its value is kept and put back after the loop.
  // The loop has no fatal assertion that could leave early and skip this.
  uint32_t saved = core->fixedTime;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.utc));
    KeldaTest_setTimeZone(c.zone, (uint32_t)c.utc);
    // The zone and the fixed clock are set from the same instant, so the offset in force and the
    // time it is applied to agree.
    core->fixedTime = (uint32_t)c.utc;
    int year = c.year;
    setShortDate("dd/mm/yyyy");
    Parsed p = parse("5 mar");
    EXPECT_EQ(p.err, 0);
    // Format 16 is the day and month without a year; a month with a year gives 17 in the table
    // test.
    EXPECT_EQ(p.format, 16);
    EXPECT_EQ(p.serial, SSheet_Date_serial(year, 3, 5));
    p = parse("5/3");
    EXPECT_EQ(p.serial, SSheet_Date_serial(year, 3, 5));
    // The order matters for "mar 5". With the month first the number is a day, whereas the
    // day-first pattern reads "mar 10" as March 2010.
    setShortDate("mm/dd/yyyy");
    p = parse("mar 5");
    EXPECT_EQ(p.format, 16);
    EXPECT_EQ(p.serial, SSheet_Date_serial(year, 3, 5));
    p = parse("5 mar", SSheet_Date_1904);
    // The expected value is built from 1900-system serials. Going back four years takes off 1461
    // days, since one 29 February lies between, and the further 1 completes the 1462 days
    // separating the systems.
    EXPECT_EQ(p.serial, SSheet_Date_serial(year - 4, 3, 5) - 1);
  }
  core->fixedTime = saved;
  KeldaTest_setTimeZone(nullptr, (uint32_t)time(nullptr));
}

TEST_F(WithProperties, BuiltInFormats) {
  CompactTable_Workbook *wb = nullptr;
  ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
  ASSERT_EQ(SSheet_Format_setDefaultFormats(wb, ctx), 0);
  // The workbook pointer is captured by reference, so the same helper reads the second workbook
  // after the pointer is reassigned below.
  auto format = [&](int i) {
    const uint16_t *f = CompactTable_Workbook_getFormatStringByIndex(wb, i);
    std::string s;
    for (const uint16_t *p = f; p != nullptr && *p != 0; p++) s += (char)*p;
    // A slot without a string is told apart from one that holds an empty string.
    return f == nullptr ? std::string("(unset)") : s;
  };
  EXPECT_EQ(format(0), "General");
  EXPECT_EQ(format(14), "dd/mm/yyyy");
  EXPECT_EQ(format(22), "dd/mm/yyyy hh:mm");
  EXPECT_EQ(format(13), "# ?\?/??");
  EXPECT_EQ(format(44), "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)");
  EXPECT_EQ(format(49), "@");
  for (int i = 23; i <= 36; i++) EXPECT_EQ(format(i), "(unset)") << i;
  // Setting the default formats also fills the locale properties that are not yet there, which is
  // why the store must start out fresh.
  EXPECT_EQ(property("Quarel_excelLocaleDateLong"), "dd mmmm yyyy");
  EXPECT_EQ(property("Quarel_excelLocaleTime"), "hh:mm:ss");
  CompactTable_Workbook_destroy(wb);

  // A pattern set beforehand is kept.
  wb = nullptr;
  ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
  // The pattern has to be in place before the defaults are set, because format 14 is taken from it
  // at that moment.
  setShortDate("mm/dd/yyyy");
  ASSERT_EQ(SSheet_Format_setDefaultFormats(wb, ctx), 0);
  EXPECT_EQ(format(14), "mm/dd/yyyy");
  CompactTable_Workbook_destroy(wb);
  EXPECT_EQ(SSheet_Format_setDefaultFormats(nullptr, ctx), Error_MissingArgument);
  EXPECT_EQ(SSheet_setupExcelLocaleDateStrings(nullptr), Error_MissingArgument);
}

// The category follows from the number alone; no workbook is passed. Number 31 has category 6
// although the default formats leave that slot unset. Numbers without a category give -1, as 163
// does, while the two tried from 164 on come back unchanged.
TEST(Formats, Categories) {
  struct {
    int number, category;
  } cases[] = {{0, 0},  {3, 1},  {7, 2},  {42, 2}, {10, 3}, {48, 4}, {13, 5},  {31, 6},   {57, 6},  {47, 7},
               {22, 8}, {38, 9}, {49, 10}, {59, -1}, {25, -1}, {163, -1}, {164, 164}, {200, 200}};
  for (auto c : cases) EXPECT_EQ(SSheet_getFormatCategory(c.number), c.category) << c.number;
}

TEST(Palette, DefaultEqualsXlrdsColourMap) {
  FILE *p = popen("/usr/bin/python3 -c \"import xlrd.formatting as f\n"
                  "for c in f.excel_default_palette_b8: print('%d %d %d' % c)\" 2>/dev/null",
                  "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::vector<int>> theirs;
  int r, g, b;
  while (fscanf(p, "%d %d %d", &r, &g, &b) == 3) theirs.push_back({r, g, b});
  // The child is reaped before the skip below can leave the test.
  pclose(p);
  // The shell starts even when Python or the module is missing, and error output is discarded, so
  // a failure shows up here as no lines at all and not as a null pipe.
  if (theirs.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  ASSERT_EQ(theirs.size(), 56u);
  uint8_t ours[SSheet_PaletteSize];
  ASSERT_EQ(SSheet_Palette_copyDefault(SSheet_PaletteSize, ours), 0);
  // A slot takes four bytes: red, green, blue and an alpha of 255. Slot 2 therefore occupies bytes
  // 8 to 11.
  for (int i = 0; i < 56; i++) {
    EXPECT_EQ((std::vector<int>{ours[4 * i], ours[4 * i + 1], ours[4 * i + 2]}), theirs[i]) << "slot " << i;
    EXPECT_EQ(ours[4 * i + 3], 255);
  }
}

TEST(Palette, Lookups) {
  uint8_t palette[SSheet_PaletteSize];
  // The size passed has to be that of a whole palette; a buffer announced as 100 bytes is refused.
  EXPECT_EQ(SSheet_Palette_copyDefault(100, palette), Error_BadArgument);
  EXPECT_EQ(SSheet_Palette_copyDefault(SSheet_PaletteSize, nullptr), Error_MissingArgument);
  ASSERT_EQ(SSheet_Palette_copyDefault(SSheet_PaletteSize, palette), 0);
  // The colour argument holds red in its low byte. The answer is a colour index and not a slot:
  // red sits in slot 2, and indexes for slots start at 8, giving 10.
  EXPECT_EQ(SSheet_Palette_getIcvFromColor(palette, 0x0000FF), 10);   // pure red, exact
  EXPECT_EQ(SSheet_Palette_getIcvFromColor(palette, 0x0102FE), 10);   // red 254, green 2, blue 1
  EXPECT_EQ(SSheet_Palette_getIcvFromColor(palette, 0x000000), 8);    // black: the first equal slot
  // Without a palette the answer is 8 even for red, the same index black gets.
  EXPECT_EQ(SSheet_Palette_getIcvFromColor(nullptr, 0x0000FF), 8);
  // Indexes 0 to 7 name the first eight slots directly and 8 to 63 name slot index - 8, so 63 is
  // slot 55. Beyond those, 64, 77 and 127 fall back to slot 0, and the other values tried, 100 and
  // -1, to slot 1.
  struct {
    int icv, slot;
  } index[] = {{0, 0}, {7, 7}, {8, 0}, {63, 55}, {64, 0}, {77, 0}, {127, 0}, {100, 1}, {-1, 1}};
  for (auto c : index) EXPECT_EQ(SSheet_Palette_calculateIndex(c.icv), c.slot) << c.icv;
  // The result points into the caller's own palette: index 10 is slot 2, which starts at byte 8.
  // It is valid no longer than that array.
  EXPECT_EQ(SSheet_Palette_getColour(palette, 10), palette + 8);
  EXPECT_EQ(SSheet_Palette_getColour(nullptr, 10), nullptr);
  EXPECT_EQ(SSheet_Palette_getIcvFromIndex(55), 63);
  // Slot 55 is the last one, so 56 has no index and gives 0.
  EXPECT_EQ(SSheet_Palette_getIcvFromIndex(56), 0);
  EXPECT_EQ(SSheet_Palette_getDefaultColour(56), nullptr);
  EXPECT_EQ(SSheet_Palette_getDefaultColour(2)[0], 255);
  // A file's palette record: only its colours replace the defaults.
  const uint8_t record[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  SSheet_Palette_read(record, 2, palette);
  // The fourth byte of each record entry is 0 but is stored as 255, so colours read from a file
  // are opaque like the defaults.
  EXPECT_EQ(memcmp(palette, "\x01\x02\x03\xFF\x04\x05\x06\xFF", 8), 0);
  EXPECT_EQ(palette[8], 255); // slot 2 still red
  SSheet_Palette_read(record, 0, palette);
  SSheet_Palette_read(nullptr, 2, palette);
}

namespace {

// The rule's properties as "Type=value" texts.
std::vector<std::string> describe(Edr_StyleRule *rule) {
  std::vector<std::string> out;
  // The callback is a plain function pointer and cannot capture, so the list travels through the
  // data argument. Returning 0 lets the walk go on to the next property.
  Edr_StyleRule_foreachProperty(
      rule,
      [](Edr_Style_Property *p, int, void *data, int *) {
        auto *list = (std::vector<std::string> *)data;
        std::string s = std::string(Edr_Style_typeString(p->type)) + "=";
        char buffer[64];
        switch (p->valueCode) {
        // Lengths and numbers share the integer member and are printed raw, so a font size appears
        // in its stored fixed-point unit.
        case Edr_StyleV__Length: case Edr_StyleV__Number:
          snprintf(buffer, sizeof buffer, "%d", p->value.i);
          s += buffer;
          break;
        case Edr_StyleV__Color:
          // The bytes are stored as red, green, blue, alpha; opaque red prints as #FF0000FF.
          snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", p->value.bytes[0], p->value.bytes[1],
                   p->value.bytes[2], p->value.bytes[3]);
          s += buffer;
          break;
        case Edr_StyleV__String:
          for (const uint16_t *c = (const uint16_t *)p->value.p; c != nullptr && *c != 0; c++) s += (char)*c;
          break;
        case Edr_StyleV__Transform: {
          const int32_t *m = (const int32_t *)p->value.p;
          snprintf(buffer, sizeof buffer, "(%d,%d,%d,%d)", m[0], m[1], m[2], m[3]);
          s += buffer;
          break;
        }
        default:
          // What remains is a keyword value, printed by its name, such as Italic.
          s += Edr_Style_valueString(p->valueCode);
        }
        list->push_back(s);
        return 0;
      },
      &out);
  return out;
}

// The name lies in the same block as the font, so one Pal_Mem_free releases both. The copy runs to
// i == n to include the terminator, and the fields a test does not set stay zero.
CompactTable_Font *makeFont(const char *name) {
  size_t n = strlen(name);
  auto *f = (CompactTable_Font *)Pal_Mem_calloc(1, sizeof(CompactTable_Font) + n * 2);
  for (size_t i = 0; i <= n; i++) f->name[i] = (uint8_t)name[i];
  return f;
}

} // namespace

TEST(StyleRules, FontRule) {
  uint8_t palette[SSheet_PaletteSize];
  SSheet_Palette_copyDefault(SSheet_PaletteSize, palette);
  CompactTable_Font *f = makeFont("Arial");
  // The height is in twentieths of a point: 200 is 10 points or 200/1440 inch, and 200 * 65536 /
  // 1440 = 9102 in 16.16 fixed point, the FontSize expected below.
  f->height = 200;
  f->weight = 700;
  f->colour = 2;
  // Bit 0x02 becomes FontStyle=Italic and bit 0x08 TextDecoration=LineThrough.
  f->options = 0x02 | 0x08;
  f->underline = 0x21;
  f->escapement = 1;
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
  ASSERT_EQ(SSheet_Style_createFontRule(f, palette, rule), 0);
  EXPECT_EQ(describe(rule),
            (std::vector<std::string>{"FontFamily=Arial", "Color=#FF0000FF", "FontSize=9102", "FontWeight=700",
                                      "FontStyle=Italic", "TextDecoration=LineThrough",
                                      "KeldaUnderlineType=SingleAccounting", "VerticalAlign=Super"}));
  Edr_StyleRule_destroy(rule);

  // Weights 550 and 150 both come out as 100, while 900 passes through. Colours 64 and 65 give
  // black and white, and 240 takes the font's own colour: 0x80332211 is read from the low byte up
  // as red 11, green 22, blue 33, alpha 80.
  struct {
    uint16_t weight;
    uint32_t colour, explicitColour;
    const char *weightText, *colourText;
  } cases[] = {
      {550, 64, 0, "FontWeight=100", "Color=#000000FF"},
      {30, 65, 0, "FontWeight=300", "Color=#FFFFFFFF"},   // a keyword value stays itself
      {900, 240, 0x80332211, "FontWeight=900", "Color=#11223380"},
      {150, 100, 0, "FontWeight=100", nullptr},           // no colour for other values
  };
  for (auto c : cases) {
    CompactTable_Font *g = makeFont("");
    g->weight = c.weight;
    g->colour = c.colour;
    g->ownColour = c.explicitColour;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    ASSERT_EQ(SSheet_Style_createFontRule(g, palette, rule), 0);
    std::vector<std::string> got = describe(rule);
    // An empty name and a zero height add no FontFamily or FontSize. The underline property is
    // written even when there is no underline.
    std::vector<std::string> want;
    if (c.colourText != nullptr) want.push_back(c.colourText);
    want.push_back(c.weightText);
    want.push_back("KeldaUnderlineType=None");
    EXPECT_EQ(got, want) << c.weight;
    Edr_StyleRule_destroy(rule);
    Pal_Mem_free(g);
  }
  EXPECT_EQ(SSheet_Style_createFontRule(nullptr, palette, rule), Error_MissingArgument);
  Pal_Mem_free(f);
}

TEST(StyleRules, CellRule) {
  uint8_t palette[SSheet_PaletteSize];
  SSheet_Palette_copyDefault(SSheet_PaletteSize, palette);
  // In grbit2 the bit 0x08 turns wrapping on, bits 4 to 6 choose the vertical alignment and the
  // high byte is the rotation. So 0x38 is Justify with Wrap, and 0x5A22 is Bottom turned by 0x5A =
  // 90 degrees, whose matrix holds 65536 for 1.0. The first two rows differ just in ifmt: the text
  // format 49 makes general alignment Left.
  struct Case {
    uint16_t grbit2, ifmt;
    uint8_t indent;
    std::vector<std::string> want;
  } cases[] = {
      {0x0000, 49, 0, {"TextAlign=Left", "KeldaTextBoxVerticalAlignment=Top", "WhiteSpace=Nowrap"}},
      {0x0000, 0, 0, {"TextAlign=General", "KeldaTextBoxVerticalAlignment=Top", "WhiteSpace=Nowrap"}},
      {0x5A00 | 0x22, 0, 2,
       {"TextAlign=Right", "KeldaTextBoxVerticalAlignment=Bottom", "TextIndent=1536", "WhiteSpace=Nowrap",
        "KeldaTransform=(0,65536,-65536,0)", "KeldaCellRotation=90"}},
      {0x0038, 0, 0, {"TextAlign=General", "KeldaTextBoxVerticalAlignment=Justify", "WhiteSpace=Wrap"}},
      {0x000F, 0, 0, {"TextAlign=Right", "KeldaTextBoxVerticalAlignment=Top", "WhiteSpace=Wrap"}},
  };
  for (const Case &c : cases) {
    // A zeroed XF has no font, so the expected lists begin with the alignment.
    CompactTable_XF xf = {};
    xf.grbit2 = c.grbit2;
    xf.ifmt = c.ifmt;
    xf.cIndent = c.indent;
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    ASSERT_EQ(SSheet_Style_createStyleRule(&xf, palette, rule), 0);
    EXPECT_EQ(describe(rule), c.want) << std::hex << c.grbit2;
    Edr_StyleRule_destroy(rule);
  }
  // The angle is signed and its sign alone does not decide the side: -90 and -45 differ.
  EXPECT_EQ(SSheet_Style_getAlignment(-90), Edr_StyleV_Left);
  EXPECT_EQ(SSheet_Style_getAlignment(-45), Edr_StyleV_Right);
  EXPECT_EQ(SSheet_Style_getAlignment(45), Edr_StyleV_Left);
  // The XF's font comes first.
  CompactTable_Font *f = makeFont("Cambria");
  CompactTable_XF xf = {};
  xf.fontRef = f;
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
  ASSERT_EQ(SSheet_Style_createStyleRule(&xf, palette, rule), 0);
  EXPECT_EQ(describe(rule)[0], "FontFamily=Cambria");
  Edr_StyleRule_destroy(rule);
  // The XF merely refers to the font, so the font is released by hand after the rule is done with.
  Pal_Mem_free(f);
}

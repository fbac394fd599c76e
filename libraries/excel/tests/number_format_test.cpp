// The number-format engine: one table of requests and the texts they give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// UTF-8 of a 16-bit text (no surrogates expected).
std::string narrow(const uint16_t *s) {
  std::string out;
  // A null text gives an empty string, so a result without text compares equal to "". Three-byte
  // example: 0x20AC splits into 2, 0x02 and 0x2C and gives E2 82 AC.
  for (; s != nullptr && *s != 0; s++) {
    if (*s < 0x80) {
      out += (char)*s;
    } else if (*s < 0x800) {
      out += (char)(0xC0 | *s >> 6);
      out += (char)(0x80 | (*s & 0x3F));
    } else {
      out += (char)(0xE0 | *s >> 12);
      out += (char)(0x80 | (*s >> 6 & 0x3F));
      out += (char)(0x80 | (*s & 0x3F));
    }
  }
  return out;
}

// The engine context with a property store of its own holding the locale's
// date codes, as the formula engine's locale set-up leaves them; the
// context's own store comes back at the end.
struct LocaleDates {
  Kelda_Context *ctx = KeldaTest_context();
  // Members are initialised in the order they are declared, so ctx has to stay above saved, which
  // reads through it.
  Pal_Properties *saved = ctx->properties;
  LocaleDates() {
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"numfmt");
    const struct {
      const char *key;
      const char16_t *code;
    } codes[] = {{"Quarel_excelLocaleDateShort", u"dd/mm/yyyy"},
                 {"Quarel_excelLocaleDateLong", u"dd mmmm yyyy"},
                 {"Quarel_excelLocaleDateAndTime", u"dd/mm/yyyy hh:mm"},
                 {"Quarel_excelLocaleTime", u"hh:mm:ss"}};
    for (auto &c : codes) Pal_Properties_setString(ctx, ctx->properties, c.key, (const uint16_t *)c.code, 0);
  }
  ~LocaleDates() {
    // The store made here is released while the context still points at it, and the saved one goes
    // back after that. As a destructor this also runs when a failed ASSERT leaves the test early.
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
  }
};

// One request with the text and colour expected of it. The tables fill it by position, so a new
// field belongs at the end with a default; put in the middle it would shift the values of the
// existing rows. Rows may stop after colour, and the defaults then ask for a number in a 255-unit
// buffer under en-gb.
struct Case {
  double value;
  int index;
  const char *code;
  // In 1/256 of a character, with 0 for no limit. 1280 / 256 = 5 places hold 12345, while 123456
  // needs six and turns into 1E+05. At 768 three places cannot hold 12345 in either form, and the
  // cell fills with three hashes.
  int width;
  // 1 shows a zero value, where 0 gives a single space for it. 3 also counts dates from 1904.
  int flags;
  const char *want;
  // Whether a colour was reported, not which one: [Red] and [Blue] both give 1.
  int colour;
  int kind = DataFormat_Number;
  // Counted in 16-bit units with the ending zero among them: 16 leaves room for 15 digits of
  // 1e300, and 2 cuts 123.456 down to "1".
  int bufferSize = 255;
  const char *locale = "en-gb";
  Kelda_Context *context = nullptr;
};

// The code is UTF-8.
uint16_t *wide(const char *s) {
  std::u16string out;
  // The lead byte alone decides the length and the following bytes are not checked, so the codes
  // in the tables must be valid UTF-8 of at most three bytes a character. E5 B9 B4 gives 0x5000 +
  // 0xE40 + 0x34 = 0x5E74, the sign for year.
  for (const unsigned char *p = (const unsigned char *)s; *p != 0;) {
    if (*p < 0x80) {
      out += (char16_t)*p++;
    } else if (*p < 0xE0) {
      out += (char16_t)((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
      p += 2;
    } else {
      out += (char16_t)((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
      p += 3;
    }
  }
  auto *w = (uint16_t *)Pal_Mem_malloc((out.size() + 1) * 2);
  // The loop runs one step past the text to write the ending zero, for which the block has one
  // extra unit. The caller frees the block with Pal_Mem_free.
  for (size_t i = 0; i <= out.size(); i++) w[i] = i < out.size() ? out[i] : 0;
  return w;
}

// Sends one case through the decoder and gives its text, or "error N" when the call fails, so that
// failures compare like any other text. Strings cannot go this way: their result is the cell's own
// text, which would be freed here.
std::string run(const Case &c, int *colour = nullptr) {
  uint16_t *code = c.code != nullptr ? wide(c.code) : nullptr;
  // Integer cases read the value as an int; other values never convert.
  int32_t integer = c.value >= INT32_MIN && c.value <= INT32_MAX ? (int32_t)c.value : 0;
  DataFormatRequest rq = {};
  rq.formatIndex = (uint16_t)c.index;
  rq.formatCode = code;
  rq.kind = c.kind;
  // The decoder reads the value through an untyped pointer, so its type has to match the kind. NaN
  // fails both range tests above and 1e300 fails one; both leave integer at 0, as casting them
  // would be undefined.
  rq.value = c.kind == DataFormat_Number ? (const void *)&c.value : (const void *)&integer;
  rq.displayFlags = c.flags;
  rq.columnWidth = c.width;
  rq.locale = c.locale;
  rq.context = c.context;
  rq.bufferSize = c.bufferSize;
  DataFormatResult result;
  int err = CompactTable_decodeXLSDataFormat(&rq, &result);
  std::string text = err == 0 ? narrow(result.text) : "error " + std::to_string(err);
  if (colour != nullptr) *colour = result.colour;
  // Colour and text are read after a failure too, so this relies on the decoder filling in the
  // result before it returns an error.
  Pal_Mem_free(result.text);
  Pal_Mem_free(code);
  return text;
}

} // namespace

TEST(NumberFormat, ValuesIndexesAndWidths) {
  const double inf = INFINITY;
  // Rounding comes before the exponent is settled: 999.96 to one decimal is 1000.0, so index 48
  // moves its exponent up by three and gives 1.0E+3, and 9.996 under index 11 gives 1.00E+01.
  // Fractions carry in the same way: 0.95 is nearer to 1 than to 8/9, the closest fraction below
  // it with a one-digit denominator, and shows as 1.
  const Case cases[] = {
      // zero values: hidden unless shown
      {0, 0, nullptr, 0, 0, " ", 0},
      {0, 0, nullptr, 0, 1, "0", 0},
      {1e-310, 0, nullptr, 0, 1, "0", 0},
      // General without a width limit
      {1e21, 0, nullptr, 0, 1, "1E+21", 0},
      {0.1 + 0.2, 0, nullptr, 0, 1, "0.3", 0},
      {-1234.5, 0, nullptr, 0, 1, "-1234.5", 0},
      {123456789012345678.0, 0, nullptr, 0, 1, "123456789012346000", 0},
      {1e-16, 0, nullptr, 0, 1, "1E-16", 0},
      {2.0 / 3, 0, nullptr, 0, 1, "0.666666666666667", 0},
      // General limited by the column
      {123456789012.0, 0, nullptr, 2560, 1, "1.2346E+11", 0},
      {12345, 0, nullptr, 768, 1, "###", 0},
      {12345, 0, nullptr, 1280, 1, "12345", 0},
      {123456, 0, nullptr, 1280, 1, "1E+05", 0},
      {3.14159265358979, 0, nullptr, 1280, 1, "3.142", 0},
      {0.000123456, 0, nullptr, 1280, 1, "1E-04", 0},
      {0.0123456, 0, nullptr, 1280, 1, "0.012", 0},
      {-0.000123456, 0, nullptr, 2560, 1, "-0.0001235", 0},
      {1e-12, 0, nullptr, 2560, 1, "1E-12", 0},
      {1e300, 0, nullptr, 2560, 1, "1E+300", 0},
      // Integers: plain with width -1, else General
      {1234567, 0, nullptr, -1, 1, "1234567", 0, DataFormat_Int},
      {1234567, 0, nullptr, 768, 1, "###", 0, DataFormat_Int},
      // Whole numbers as their digits, where they fit
      {-12345, 0, nullptr, 1536, 1, "-12345", 0},
      {123456, 0, nullptr, 1536, 1, "123456", 0},
      {-123456, 0, nullptr, 1536, 1, "-1E+05", 0},
      {999999999999999.0, 0, nullptr, 0, 1, "999999999999999", 0},
      {1e15, 0, nullptr, 0, 1, "1000000000000000", 0},
      {-7, 0, nullptr, 2560, 1, "-7", 0},
      {12345678901.0, 0, nullptr, 2816, 1, "12345678901", 0},
      {-2147483647, 0, nullptr, 0, 1, "-2147483647", 0, DataFormat_Int},
      {95566, 0, nullptr, 2048, 1, "95566", 0, DataFormat_Int},
      // Percentages, scientific and engineering
      {0.12345, 10, nullptr, 0, 1, "12.35%", 0},
      {0.5, 9, nullptr, 0, 1, "50%", 0},
      {-0.004, 9, nullptr, 0, 1, "-0%", 0},
      {1234, 11, nullptr, 0, 1, "1.23E+03", 0},
      {-0.000999, 11, nullptr, 0, 1, "-9.99E-04", 0},
      {9.996, 11, nullptr, 0, 1, "1.00E+01", 0},
      {12345, 48, nullptr, 0, 1, "12.3E+3", 0},
      {999.96, 48, nullptr, 0, 1, "1.0E+3", 0},
      {0.0123, 48, nullptr, 0, 1, "12.3E-3", 0},
      // Fractions
      {0.3333, 12, nullptr, 0, 1, "  1/3", 0},
      {2.5, 12, nullptr, 0, 1, "2  1/2", 0},
      {-0.5, 12, nullptr, 0, 1, " -  1/2", 0},
      {0.95, 12, nullptr, 0, 1, "1", 0},
      {3.04, 12, nullptr, 0, 1, "3", 0},
      {0.142857, 13, nullptr, 0, 1, "  1/7", 0},
      {1.3125, 13, nullptr, 0, 1, "1  5/16", 0},
      // Not a number: #NUM!, never a crash or a wild print
      {NAN, 0, nullptr, 0, 1, "#NUM!", 0},
      {inf, 11, nullptr, 0, 1, "#NUM!", 0},
      {-inf, 12, nullptr, 2560, 0, "#NUM!", 0},
      // Every text is bounded by the buffer
      {1e300, 10, nullptr, 0, 1, "100000000000000", 0, DataFormat_Number, 16},
      {123.456, 0, nullptr, 0, 1, "1", 0, DataFormat_Number, 2},
      // A colour is reported from the section the value uses
      {-5, 170, "0;[Red]-0", 0, 1, "-5", 1},
      {5, 170, "0;[Red]-0", 0, 1, "5", 0},
      {5, 170, "[Blue]0", 0, 1, "5", 1},
      {5, 170, "[>100]0", 0, 1, "5", 0},
  };
  for (const Case &c : cases) {
    int colour = -1;
    EXPECT_EQ(run(c, &colour), c.want) << c.value << " index " << c.index << " width " << c.width;
    EXPECT_EQ(colour, c.colour) << c.value << " index " << c.index;
  }
}

TEST(NumberFormat, NonNumbersAreNeverFormatted) {
  struct {
    int kind;
    const char *want;
  } cases[] = {{DataFormat_Bool, "TRUE"}, {DataFormat_Array, "array type"}, {6, "unsupport"}};
  for (auto &c : cases) {
    // The value 1 goes in with a scientific index and a decimal code, so a digit in the text would
    // show that one of them had been applied. A kind the decoder does not handle, 6 here, still
    // succeeds and gives a fixed text.
    Case k = {1, 11, "0.00", 0, 1, c.want, 0, c.kind};
    EXPECT_EQ(run(k), c.want);
  }
  DataFormatRequest rq = {};
  DataFormatResult result;
  rq.kind = DataFormat_Error;
  // An error value is passed as plain 8-bit text, unlike the 16-bit text of strings. The
  // percentage index set below must leave it as it is.
  rq.value = "#DIV/0!";
  rq.formatIndex = 10;
  rq.bufferSize = 255;
  ASSERT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 0);
  EXPECT_EQ(narrow(result.text), "#DIV/0!");
  Pal_Mem_free(result.text);

  // A string comes back as the cell's own text, repaired in place.
  CompactTable_SharedString s = {};
  s.text = ustrdupchar("a\\b");
  s.text[1] = '\\';
  // 0x80 and 0x9F are the Windows-1252 places of the euro sign and of Y with diaeresis, and become
  // 0x20AC and 0x178. The result points at this very array, so it must not be freed.
  uint16_t fake[] = {'x', 0x80, 0x9F, 0};
  CompactTable_SharedString f = {};
  f.text = fake;
  rq.kind = DataFormat_String;
  rq.value = &f;
  ASSERT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 0);
  EXPECT_EQ(result.text, fake);
  EXPECT_EQ(fake[1], 0x20AC);
  EXPECT_EQ(fake[2], 0x178);
  rq.value = &s;
  // Under Japanese the backslash, 0x5C, turns into the yen sign, 0xA5. The locale is in capitals
  // here, so the match cannot depend on lower case.
  rq.locale = "JA-JP";
  ASSERT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 0);
  EXPECT_EQ(s.text[1], 0xA5);
  Pal_Mem_free(s.text);

  rq.kind = DataFormat_Empty;
  ASSERT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 0);
  EXPECT_EQ(result.text, nullptr);
  rq.kind = DataFormat_Number;
  // A number without a value is refused with 16, as is a missing request, whereas the empty kind
  // above succeeds and gives no text.
  rq.value = nullptr;
  EXPECT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 16);
  EXPECT_EQ(CompactTable_decodeXLSDataFormat(nullptr, &result), 16);
}

TEST(NumberFormat, SectionsAndColours) {
  struct {
    const char *code;
    // The pointer moves to the start of the section and nothing is cut off behind it: section 1 of
    // a;b;c;d reads b;c;d. A section the code does not have leaves the pointer at the start, as
    // section 2 of a;b shows.
    int section;
    const char *want;
  } sections[] = {{"a;b;c;d", 0, "a;b;c;d"}, {"a;b;c;d", 1, "b;c;d"}, {"a;b;c;d", 3, "d"},
                  {"a;b", 2, "a;b"},         {"", 1, ""}};
  for (auto &c : sections) {
    uint16_t *code = ustrdupchar(c.code);
    // The call moves p forward, so code keeps the start of the block for freeing.
    const uint16_t *p = code;
    CompactTable_getFormattingStringSection(&p, c.section);
    EXPECT_EQ(narrow(p), c.want) << c.code << " " << c.section;
    Pal_Mem_free(code);
  }
  struct {
    const char *code;
    // 1 when the code opens with a colour. Names match by case, so [red] gives 0; a condition such
    // as [>5] is no colour, and one in a later section does not count. The unfinished [B must end
    // the search without a match.
    int named;
  } colours[] = {{"[Red]0", 1},  {"[Blue]0", 1},    {"[Black]0", 1}, {"[B", 0},     {"[Color10]0", 1},
                 {"[>5]0", 0},   {"0;[Red]0", 0},   {"[red]0", 0},   {"0", 0},      {"[Yellow]", 1}};
  for (auto &c : colours) {
    uint16_t *code = ustrdupchar(c.code);
    Edr_Style_Color colour = {};
    EXPECT_EQ(CompactTable_getFormatColor(code, &colour), c.named) << c.code;
    Pal_Mem_free(code);
  }
  // The same 5 gives section 0 as an integer, 3 as a string and 4 as an error, so the kind is
  // judged before the value. Among numbers the sign decides: 0 for positive, 1 for negative, 2 for
  // zero.
  int32_t i = 5;
  double d = -1, z = 0;
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&i, DataFormat_Int), 0);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&d, DataFormat_Number), 1);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&z, DataFormat_Number), 2);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&i, DataFormat_String), 3);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&i, DataFormat_Error), 4);
}

TEST(NumberFormat, CustomCodes) {
  // Two fraction codes are written as split literals because two question marks and a slash in a
  // row form a trigraph, which some language modes turn into a backslash; the pieces join only
  // after that step. A fixed denominator is kept unreduced: 0.3 x 8 = 2.4 gives 2/8, and 3.96
  // under quarters rounds to 4/4 and carries to 4. Denominators that cannot be used (0, ten
  // digits, a letter) give an empty text and no error.
  const Case cases[] = {
      // Sections: the sign, literal text, grouping judged on the section used
      {-0.004, 170, "0.00", 0, 1, "0.00", 0},
      {-1.5, 170, "0.00;(0.00)", 0, 1, "(1.50)", 0},
      {-0.004, 170, "0.00;-0.00", 0, 1, "-0.00", 0},
      {-1234.5, 170, "#,##0.00", 0, 1, "-1,234.50", 0},
      {0, 170, "0.0;-0.0;\"zero\"", 0, 1, "zero", 0},
      {1234567, 170, "#,##0", 0, 1, "1,234,567", 0},
      {1234567.891, 170, "# ##0.0", 0, 1, "1 234 567.9", 0},
      {1234.5, 170, "0.00;#,##0.00", 0, 1, "1234.50", 0},
      {1234.5, 170, "[$€-407]#,##0.00", 0, 1, "€1,234.50", 0},
      {1.5, 170, "0.00_)", 0, 1, "1.50", 0},
      {1.5, 170, "[Red]0.00", 0, 1, "1.50", 1},
      {0.25, 170, "0.0%", 0, 1, "25.0%", 0},
      {5, 170, "000", 0, 1, "5", 0},
      {2.5, 170, "\"$\"* #,##0.00\\ \"x\"", 0, 1, "$ 2.50 x", 0},
      {1234, 170, "00000-0000", 0, 1, "1234-1234", 0},
      // Built-ins run through the interpreter, with their Japanese forms
      {-1234.5, 39, nullptr, 0, 1, "(1,234.50)", 0},
      {-1234.5, 40, nullptr, 0, 1, "(1,234.50)", 1},
      {-1234.5, 39, nullptr, 0, 1, "-1,234.50", 0, DataFormat_Number, 255, "ja-jp"},
      // Digit mapping and conditions
      {1234, 170, "00000", 0, 1, "01234", 0},
      {5551234, 170, "[<=9999999]###-####;(###) ###-####", 0, 1, "555-1234", 0},
      {99.4, 170, "[<100]0;0.0", 0, 1, "99", 0},
      {100.4, 170, "[<100]0;0.0", 0, 1, "100", 0},
      {100, 170, "[<100]0;0.0", 0, 1, "100", 0},
      {7, 170, "[=7]0;0", 0, 1, "7", 0},
      // Fractions
      {0.3, 170, "# ?/8", 0, 1, " 2/8", 0},
      {-2.5, 170, "# ?/4", 0, 1, "-2 2/4", 0},
      {3.96, 170, "# ?/4", 0, 1, "4", 0},
      {3.14159265, 170, "# ??" "?/???", 0, 1, "3 16/113", 0},
      {3.14159265, 170, "# ?" "?/??", 0, 1, "3  1/7", 0},
      {0.5, 170, "# ?/0", 0, 1, "", 0},
      {0.5, 170, "# ?/1234567890", 0, 1, "", 0},
      {0.5, 170, "# ?/x", 0, 1, "", 0},
      // Scientific
      {1234, 170, "0E+00", 0, 1, "1.E+03", 0},
      {12345, 170, "##0.0E+0", 0, 1, "12.3E+3", 0},
      {-0.00012, 170, "0.000E+00", 0, 1, "-1.200E-04", 0},
      // Codes without placeholders show General
      {12.5, 170, "\"abc\"", 0, 1, "12.5", 0},
      {12.5, 170, "General", 2560, 1, "12.5", 0},
      // Bounded by the buffer
      {1234567.5, 170, "#,##0.00", 0, 1, "12345", 0, DataFormat_Number, 6}, // no room for separators
      {1e300, 170, "0.00", 0, 1, "1000000000", 0, DataFormat_Number, 11},
  };
  for (const Case &c : cases) {
    int colour = -1;
    EXPECT_EQ(run(c, &colour), c.want) << c.value << " " << (c.code ? c.code : "(index)") << " " << c.index;
    EXPECT_EQ(colour, c.colour) << c.value << " " << (c.code ? c.code : "(index)");
  }
}

TEST(NumberFormat, DatesAndTimes) {
  // Has to outlive the calls below: the built-in dates and the system date codes read their
  // patterns from the store it puts into the context.
  LocaleDates locale;
  Kelda_Context *ctx = locale.ctx;
  struct {
    // Days before the point, the time of day after it. 0.9999999 is 86399.991 seconds: shown in
    // whole seconds it rounds up to midnight, 0:00:00, while two decimals keep 23:59:59.99. The
    // 423 seconds used below are 7 minutes and 3 seconds.
    double value;
    // Rows with 170 bring their own code. Index 14 takes the short date from the store and 22 the
    // date and time, so 61.75 gives 01/03/1900 18:00, as 0.75 x 24 = 18.
    int index;
    // A code opening with [$-F800] or [$-F400] gives way to the store's long date or time: the
    // first row of that kind asks for a weekday and gets 01 March 1900. Sections are rendered one
    // after another without the semicolon, so d/m;d/m on serial 1 gives 1/1 twice, 1/11/1.
    const char *code;
    // 3 counts from 1904, where day 0 is 1 January. The systems lie 1462 days apart, so 45366 -
    // 1462 under 3 is the same 15 March 2024 as 45366 under 1.
    int flags;
    // Era names need ja-jp or a [$-411] in the code; under plain en-gb ggge gives 1989. The first
    // year of an era counts as 1, so 2024 in the era begun in 2019 is 2024 - 2019 + 1 = 6, R6.
    // Rows on both sides of a change pin its day: 32515 is still year 64 and 32516 is year 1 of
    // the next era.
    const char *locale;
    const char *want;
    // Sets the number of hashes for a serial no date can show: 1280 / 256 = 5 and 768 / 256 = 3,
    // while without a width there is a single one.
    int width = 0;
  } cases[] = {
      // The 1900 system with its leap day, and the 1904 system
      {60, 170, "yyyy-mm-dd", 1, "en-gb", "1900-02-29"},
      {61, 170, "yyyy-mm-dd", 1, "en-gb", "1900-03-01"},
      {59, 170, "d mmm yy", 1, "en-gb", "28 Feb 00"},
      {1, 170, "dddd d mmmm yyyy", 1, "en-gb", "Sunday 1 January 1900"},
      {45366, 170, "ddd dd/mm/yyyy", 1, "en-gb", "Fri 15/03/2024"},
      {0, 170, "yyyy-mm-dd", 3, "en-gb", "1904-01-01"},
      {45366 - 1462, 170, "yyyy-mm-dd", 3, "en-gb", "2024-03-15"},
      {2958465, 170, "yyyy-mm-dd", 1, "en-gb", "9999-12-31"},
      // Serials a date cannot show
      {-1, 170, "yyyy-mm-dd", 1, "en-gb", "#"},
      {2958466, 170, "h:mm", 1, "en-gb", "#####", 1280},
      {-0.5, 20, nullptr, 1, "en-gb", "###", 768},
      // Rounding follows the shown precision
      {0.9999999, 170, "h:mm:ss", 1, "en-gb", "0:00:00"},
      {0.9999999, 170, "h:mm:ss.00", 1, "en-gb", "23:59:59.99"},
      {1.5 + 1.0 / 86400 * 1.25, 170, "hh:mm:ss.0", 1, "en-gb", "12:00:01.3"},
      // Minutes or months: 12:07:03 on a day of March, so that the minute
      // (7) and the month (3) differ
      {45366.5 + 423.0 / 86400, 170, "h:m", 1, "en-gb", "12:3"}, // a lone "m" is always the month
      {45366.5 + 423.0 / 86400, 170, "hh:mm", 1, "en-gb", "12:07"},
      {45366.5 + 423.0 / 86400, 170, "mm", 1, "en-gb", "03"},
      {45366.5 + 423.0 / 86400, 170, "mm:ss", 1, "en-gb", "07:03"},
      {45366.5 + 423.0 / 86400, 170, "h\"h\"mm", 1, "en-gb", "12h07"},
      {1.75, 170, "h AM/PM", 1, "en-gb", "6 PM"},
      {1.0, 170, "h:mm AM/PM", 1, "en-gb", "12:00 AM"},
      {1.5, 170, "[h]:mm:ss", 1, "en-gb", "36:00:00"},
      // Sections all render
      {45366, 170, "yyyy-mm-dd;@", 1, "en-gb", "2024-03-15"},
      {1, 170, "d/m;d/m", 1, "en-gb", "1/11/1"},
      // Eras under "ja-jp"
      {32516, 170, "ggge", 1, "ja-jp", "平成1"},
      {32515, 170, "ggge", 1, "ja-jp", "昭和64"},
      {9856, 170, "gge", 1, "ja-jp", "gge"},
      {9856, 170, "ge.m.d", 1, "ja-jp", "S1.12.25"},
      {9855, 170, "ge", 1, "ja-jp", "T15"},
      {1000, 170, "ggge", 1, "ja-jp", "明治35"},
      {43585, 170, "ggge", 1, "ja-jp", "平成31"}, // 30 April 2019
      {43586, 170, "ggge", 1, "ja-jp", "令和1"},
      {45366, 170, "ge", 1, "ja-jp", "R6"},
      {32516, 170, "ggge", 1, "en-gb", "1989"},
      {32516, 170, "[$-411]ggge", 1, "en-gb", "平成1"},
      {32516, 170, "aaaa", 1, "ja-jp", "日曜日"},
      {32516, 170, "ddd", 1, "zh-cn", "日"},
      {32516, 170, "yyyy年m月d日", 1, "ja-jp", "1989年1月8日"},
      // Fixed built-ins and the locale's own codes
      {61, 14, nullptr, 1, "en-gb", "01/03/1900"},
      {61.75, 22, nullptr, 1, "en-gb", "01/03/1900 18:00"},
      {61, 15, nullptr, 1, "en-gb", "1-Mar-00"},
      {61, 16, nullptr, 1, "en-gb", "1-Mar"},
      {61, 17, nullptr, 1, "en-gb", "Mar-00"},
      {61.5, 18, nullptr, 1, "en-gb", "12:00 PM"},
      {61, 19, nullptr, 1, "en-gb", "12:00:00 AM"},
      {61.75, 19, nullptr, 1, "en-gb", "6:00:00 PM"},
      {61.75, 21, nullptr, 1, "en-gb", "18:00:00"},
      {61, 30, nullptr, 1, "en-gb", "03/01/00"},
      {61, 31, nullptr, 1, "en-gb", "1900年3月1日"},
      {61.75, 32, nullptr, 1, "en-gb", "18時00分"},
      {61, 55, nullptr, 1, "en-gb", "1900年3月"},
      {61, 56, nullptr, 1, "en-gb", "3月1日"},
      {61, 57, nullptr, 1, "en-gb", "1900年3月1日"},
      // A code the file defines under 55 to 58 wins over the fixed form;
      // under the other fixed indexes the fixed form stays
      {61, 55, "yyyy-mm", 1, "en-gb", "1900-03"},
      {61, 56, "d.m.", 1, "en-gb", "1.3."},
      {61, 57, "yyyy/m/d", 1, "en-gb", "1900/3/1"},
      {61, 58, "mmm d", 1, "en-gb", "Mar 1"},
      {61, 15, "yyyy", 1, "en-gb", "1-Mar-00"},
      {61.75, 32, "h:mm", 1, "en-gb", "18時00分"},
      {61, 14, "yyyy", 1, "en-gb", "01/03/1900"},
      {1.5 + 65.0 / 86400, 45, nullptr, 1, "en-gb", "01:05"},
      {1.5, 46, nullptr, 1, "en-gb", "36:00:00"},
      {65.25 / 86400, 47, nullptr, 1, "en-gb", "01:05.2"},
      {61, 170, "[$-F800]dddd, mmmm dd, yyyy", 1, "en-gb", "01 March 1900"},
      {61.25, 170, "[$-F400]h:mm:ss AM/PM", 1, "en-gb", "06:00:00"},
  };
  for (auto &c : cases) {
    // Case has width before flags, while the rows above keep it last so that most can leave it
    // out.
    Case k = {c.value, c.index, c.code, c.width, c.flags, c.want, 0};
    k.locale = c.locale;
    k.context = ctx;
    EXPECT_EQ(run(k), c.want) << c.value << " " << (c.code ? c.code : "") << " " << c.index;
  }
  // The locale's codes come from the engine's settings: none, no text.
  Case missing = {61, 14, nullptr, 0, 1, "", 0};
  // The store is still in place, but this case carries no context and cannot reach it. With ctx
  // the same request gives 01/03/1900 in the table above.
  EXPECT_EQ(run(missing), "error 1");
  missing.code = "[$-F800]dddd";
  missing.index = 170;
  EXPECT_EQ(run(missing), "error 1");
}

TEST(NumberFormat, DateCodesAreRecognised) {
  const struct {
    const char *code;
    // Letters in quotes or in a colour name do not count, so "d"0 and [Red]0 are no dates, while
    // the hours in [h] do. Capitals count as well. The word general overrides the rest: mmm
    // general gives 0 in spite of its month.
    int date;
  } cases[] = {{"yyyy-mm-dd", 1}, {"h:mm", 1},      {"[h]", 1},       {"General", 0}, {"0.00", 0},
               {"\"d\"0", 0},     {"\\d0", 1},      {"[Red]0", 0},    {"[$-411]0", 0}, {"GE", 1},
               {"AAA", 1},        {"#,##0 \"days\"", 0}, {"mmm general", 0}};
  for (auto &c : cases) {
    uint16_t *code = wide(c.code);
    // The answer comes back through flag and the return value is only an error code; -1 makes a
    // call that leaves flag untouched fail in either case.
    int flag = -1;
    EXPECT_EQ(CompactTable_isDTFormat(&flag, code), 0);
    EXPECT_EQ(flag, c.date) << c.code;
    Pal_Mem_free(code);
  }
  int flag = -1;
  // No code at all is a valid question with the answer 0; only a missing place for the answer is
  // refused, with 16.
  EXPECT_EQ(CompactTable_isDTFormat(&flag, nullptr), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(CompactTable_isDTFormat(nullptr, nullptr), 16);
}

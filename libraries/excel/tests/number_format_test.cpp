// The number-format engine: one table of requests and the texts they give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_values.h"

namespace {

std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += *s < 0x80 ? (char)*s : '?';
  return out;
}

struct Case {
  double value;
  int index;
  const char *code;
  int width;
  int flags;
  const char *want;
  int colour;
  int kind = DataFormat_Number;
  int bufferSize = 255;
};

std::string run(const Case &c, int *colour = nullptr) {
  uint16_t *code = c.code != nullptr ? ustrdupchar(c.code) : nullptr;
  // Integer cases read the value as an int; other values never convert.
  int32_t integer = c.value >= INT32_MIN && c.value <= INT32_MAX ? (int32_t)c.value : 0;
  DataFormatRequest rq = {};
  rq.formatIndex = (uint16_t)c.index;
  rq.formatCode = code;
  rq.kind = c.kind;
  rq.value = c.kind == DataFormat_Number ? (const void *)&c.value : (const void *)&integer;
  rq.displayFlags = c.flags;
  rq.columnWidth = c.width;
  rq.locale = "en-gb";
  rq.bufferSize = c.bufferSize;
  DataFormatResult result;
  int err = CompactTable_decodeXLSDataFormat(&rq, &result);
  std::string text = err == 0 ? narrow(result.text) : "error " + std::to_string(err);
  if (colour != nullptr) *colour = result.colour;
  Pal_Mem_free(result.text);
  Pal_Mem_free(code);
  return text;
}

} // namespace

TEST(NumberFormat, ValuesIndexesAndWidths) {
  const double inf = INFINITY;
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
    Case k = {1, 11, "0.00", 0, 1, c.want, 0, c.kind};
    EXPECT_EQ(run(k), c.want);
  }
  DataFormatRequest rq = {};
  DataFormatResult result;
  rq.kind = DataFormat_Error;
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
  rq.locale = "JA-JP";
  ASSERT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 0);
  EXPECT_EQ(s.text[1], 0xA5);
  Pal_Mem_free(s.text);

  rq.kind = DataFormat_Empty;
  ASSERT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 0);
  EXPECT_EQ(result.text, nullptr);
  rq.kind = DataFormat_Number;
  rq.value = nullptr;
  EXPECT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 16);
  EXPECT_EQ(CompactTable_decodeXLSDataFormat(nullptr, &result), 16);
}

TEST(NumberFormat, SectionsAndColours) {
  struct {
    const char *code;
    int section;
    const char *want;
  } sections[] = {{"a;b;c;d", 0, "a;b;c;d"}, {"a;b;c;d", 1, "b;c;d"}, {"a;b;c;d", 3, "d"},
                  {"a;b", 2, "a;b"},         {"", 1, ""}};
  for (auto &c : sections) {
    uint16_t *code = ustrdupchar(c.code);
    const uint16_t *p = code;
    CompactTable_getFormattingStringSection(&p, c.section);
    EXPECT_EQ(narrow(p), c.want) << c.code << " " << c.section;
    Pal_Mem_free(code);
  }
  struct {
    const char *code;
    int named;
  } colours[] = {{"[Red]0", 1},  {"[Blue]0", 1},    {"[Black]0", 1}, {"[B", 0},     {"[Color10]0", 1},
                 {"[>5]0", 0},   {"0;[Red]0", 0},   {"[red]0", 0},   {"0", 0},      {"[Yellow]", 1}};
  for (auto &c : colours) {
    uint16_t *code = ustrdupchar(c.code);
    Edr_Style_Color colour = {};
    EXPECT_EQ(CompactTable_getFormatColor(code, &colour), c.named) << c.code;
    Pal_Mem_free(code);
  }
  int32_t i = 5;
  double d = -1, z = 0;
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&i, DataFormat_Int), 0);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&d, DataFormat_Number), 1);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&z, DataFormat_Number), 2);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&i, DataFormat_String), 3);
  EXPECT_EQ(CompactTable_getFmtSectionFromCellValue(&i, DataFormat_Error), 4);
}

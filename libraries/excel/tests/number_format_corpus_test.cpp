// Every number-format code of the corpus's .xls files, listed by xlrd,
// formats a table of values in both date systems within its buffers.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cmath>
#include <string>
#include <vector>

#include "libraries/excel/numfmt/number_format.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

namespace {

// A format as one workbook declares it. The lines of the opened workbooks go into one list with
// repeats kept, so an index can come up again with another text.
struct Code {
  int index;
  std::u16string text;
};

// "index<TAB>code" lines, the code as UTF-16 units in hex.
std::vector<Code> corpusCodes() {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/xls";
  std::string script =
      "import glob,sys\n"
      "try:\n"
      "  import xlrd\n"
      "except ImportError:\n"
      "  sys.exit(3)\n"
      "for f in sorted(glob.glob(sys.argv[1] + '/*.xls')):\n"
      "  try:\n"
      "    b = xlrd.open_workbook(f, formatting_info=True, logfile=open('/dev/null', 'w'))\n"
      "  except Exception:\n"
      "    continue\n"
      "  for k, v in b.format_map.items():\n"
      "    print(k, v.format_str.encode('utf-16-le').hex())\n";
  // The shell gets the script inside double quotes, so the Python text must keep to single quotes;
  // a double quote, dollar sign or backquote in it would be taken by the shell. Without xlrd the
  // script exits having printed nothing, which ends as an empty list and a skipped test.
  std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + dir + "' 2>/dev/null";
  std::vector<Code> codes;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return codes;
  char line[70000];
  while (fgets(line, sizeof line, p) != nullptr) {
    Code c;
    char hex[65536] = "";
    // One match is enough: a line with an index and no hex leaves hex empty and gives a code of no
    // characters.
    if (sscanf(line, "%d %65535s", &c.index, hex) < 1) continue;
    // Four hex digits make one unit, low byte first: 3000 reads as 0x30 and 0x00 and gives the
    // character 0. A last group short of four digits is dropped.
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0 && hex[i + 2] != 0 && hex[i + 3] != 0; i += 4) {
      unsigned lo = 0, hi = 0;
      sscanf(std::string(hex + i, 2).c_str(), "%x", &lo);
      sscanf(std::string(hex + i + 2, 2).c_str(), "%x", &hi);
      c.text += (char16_t)(lo | hi << 8);
    }
    codes.push_back(c);
  }
  pclose(p);
  return codes;
}

} // namespace

TEST(NumberFormatCorpus, EveryCodeFormatsATableOfValues) {
  std::vector<Code> codes = corpusCodes();
  if (codes.empty()) GTEST_SKIP() << "no corpus .xls files or no xlrd";
  // The locale's date codes, as the formula engine's locale set-up leaves them.
  Kelda_Context *ctx = KeldaTest_context();
  Pal_Properties *saved = ctx->properties;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"numfmtcorpus");
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateShort", (const uint16_t *)u"dd/mm/yyyy", 0);
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateLong", (const uint16_t *)u"dd mmmm yyyy", 0);
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateAndTime",
                           (const uint16_t *)u"dd/mm/yyyy hh:mm", 0);
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleTime", (const uint16_t *)u"hh:mm:ss", 0);
  const char *const locales[] = {"en-gb", "ja-jp"};
  const double values[] = {0, 1, -1, 0.5, -0.25, 1234.5678, -98765.4321, 1e15, 1e-10, 2958465.99, 60, 61, -1e300,
                           NAN, INFINITY, 43831.75};
  const int widths[] = {-1, 0, 768, 2560};
  const int buffers[] = {2, 16, 255, 32768};
  int formatted = 0;
  for (const Code &c : codes) {
    std::u16string code = c.text;
    for (double v : values)
      for (int flags : {1, 3})
        for (int width : widths)
          for (int size : buffers) {
            DataFormatRequest rq = {};
            rq.formatIndex = (uint16_t)c.index;
            rq.formatCode = (const uint16_t *)code.c_str();
            rq.kind = DataFormat_Number;
            rq.value = &v;
            rq.displayFlags = flags;
            rq.columnWidth = width;
            // The count of texts so far picks the locale, so it alternates from one success to the
            // next: the first request is en-gb, the second ja-jp. After a failure the next request
            // keeps the same locale.
            rq.locale = locales[formatted & 1];
            rq.context = ctx;
            rq.bufferSize = size;
            DataFormatResult result;
            int err = CompactTable_decodeXLSDataFormat(&rq, &result);
            EXPECT_EQ(err, 0) << c.index;
            if (err != 0) continue;
            size_t n = 0;
            while (result.text != nullptr && result.text[n] != 0) n++;
            EXPECT_LE(n, (size_t)size) << c.index << " " << v;
            Pal_Mem_free(result.text);
            formatted++;
          }
  }
  // The temporary store is released while the context still points at it; only then does the
  // context get its own store back.
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = saved;
  // One code makes 16 values x 2 flags x 4 widths x 4 buffers = 512 requests, so passing takes at
  // least two codes (1024). A list that came out nearly empty fails here.
  EXPECT_GT(formatted, 1000);
}

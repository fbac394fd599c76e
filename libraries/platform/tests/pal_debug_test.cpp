/*
 * Checks the exact text that the debug output functions produce, by routing it into strings.
 * Captured installs a sink for its own lifetime and gathers whatever is printed meanwhile; its
 * destructor takes the sink away again. Reports go to a second callback too, the writer, which
 * gathers into a global string.
 */
#include "libraries/platform/print/pal_debug.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

namespace {

void capture(const char *text, void *data) { *(std::string *)data += text; }

struct Captured {
  std::string text;
  // The sink keeps the address of this object's own text, so a Captured must stay where it was
  // built.
  Captured() { Pal_Debug_setCapture(capture, &text); }
  ~Captured() { Pal_Debug_setCapture(nullptr, nullptr); }
};

TEST(PalDebug, PrintfFamily) {
  Captured out;
  EXPECT_EQ(Debug_printf("%d-%s", 1, "a"), 3);
  EXPECT_EQ(Debug_stackFriendlyPrintf("%S", (const uint16_t *)u"b"), 1);
  EXPECT_EQ(Pal_printf("%c", 'c'), 1);
  // The length wins over the terminator: only "def" is printed.
  Debug_puts("defgh", 3);
  EXPECT_EQ(out.text, "1-abcdef");
}

TEST(PalDebug, HexDump) {
  unsigned char data[24];
  for (int i = 0; i < 24; i++) data[i] = (unsigned char)('A' + i);
  // These bytes probe the text column: 0x00, 0x7F and 0x85 show as dots, while the space and 0xE9
  // are printed as they are.
  data[4] = 0x00;
  data[5] = 0x7F;
  data[6] = ' ';
  data[7] = 0xE9;
  data[8] = 0x85;
  Captured out;
  // Twenty bytes from offset 4 fill one row of 16 and leave 4 for a second row at offset 20, whose
  // hex part is padded so that the text columns line up.
  Debug_hexDump(data, 4, 20, 1);
  char addr1[32], addr2[32];
  snprintf(addr1, sizeof addr1, "%10lx", (unsigned long)(uintptr_t)(data + 4));
  snprintf(addr2, sizeof addr2, "%10lx", (unsigned long)(uintptr_t)(data + 20));
  std::string want = std::string("   Address   Offset Data\n") + addr1 +
                     "        4 007f20e9 854a4b4c 4d4e4f50 51525354    \".. \xE9.JKLMNOPQRST\"\n" + addr2 +
                     "       20 55565758                               \"UVWX\"\n";
  EXPECT_EQ(out.text, want);

  out.text.clear();
  Debug_hexDump(data, 0, 0, 0);
  EXPECT_EQ(out.text, "");
}

TEST(PalDebug, ConciseHexDump) {
  const unsigned char bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  Captured out;
  Debug_conciseHexDump(bytes, 5);
  EXPECT_EQ(out.text, " deadbeef 01\n");
  out.text.clear();
  // No bytes still end the line, whereas a null pointer prints nothing at all.
  Debug_conciseHexDump(bytes, 0);
  EXPECT_EQ(out.text, "\n");
  out.text.clear();
  Debug_conciseHexDump(nullptr, 3);
  EXPECT_EQ(out.text, "");
  Pal_Debug_initialise();
  Pal_Debug_finalise();
}

// A global, since the writer callback is given no data pointer.
std::string written;
void writer(const char *text) { written += text; }

// Diagnostics stay in the sink; a report reaches the host's writer too,
// whole and as one line, a long one cut at its bound and still ended.
TEST(PalDebug, ReportsReachTheWriterAndDiagnosticsDoNot) {
  Captured out;
  written.clear();
  Pal_Debug_setWriter(writer);
  Debug_printf("trace %d\n", 1);
  Pal_Debug_report("place (file.cpp:%d): error 0x%x: %s\n", 12, 0x1001u, "text");
  EXPECT_EQ(written, "place (file.cpp:12): error 0x1001: text\n");
  EXPECT_EQ(out.text, "trace 1\nplace (file.cpp:12): error 0x1001: text\n");
  written.clear();
  Pal_Debug_report("%s\n", std::string(2000, 'x').c_str());
  // The bound leaves 511 characters, the last of them the newline.
  EXPECT_EQ(written.size(), 511u);
  EXPECT_EQ(written.back(), '\n');
  Pal_Debug_setWriter(nullptr);
  written.clear();
  Pal_Debug_report("dropped\n");
  EXPECT_EQ(written, "");
}

}  // namespace

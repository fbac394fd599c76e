#include "libraries/platform/error.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/print/pal_debug.h"

TEST(Error, CodesKeepTheirFixedValues) {
  struct {
    int code;
    int value;
  } table[] = {
      {Error_None, 0},          {Error_OutOfMemory, 1},        {Error_BadArgument, 8},
      {Error_MissingArgument, 16}, {Error_NotFound, 19},       {Error_Shutdown, 51},
      {Error_FileSystem, 0x300}, {Error_Uconv, 0x400},         {Error_Url, 0x500},
      {Error_Edr, 0x600},
      {Error_Compression, 0x1600}, {Error_Timer, 0x1B00},      {Error_Stream, 0x3C00},
      {Error_DateParse, 0x4000}, {Error_RwLock, 0x4200},       {Error_Zip, 0x4500},
      {Error_EventTargets, 0x6500}, {Error_Ooxml, 0x7600},     {Error_Spreadsheetml, 0x7700}, {Error_Opc, 0x7A00},
      {Error_XmlParser, 0x7B00}, {Error_Wordml, 0x7D00},      {Error_Drawingml, 0x8000},    {Error_OpcUtil, 0x8100},      {Error_XmlWriter, 0x8A00},
      {Error_CmdProc, 0x9500},  {Error_Tcp, 0x2D00},
  };
  for (const auto &row : table) EXPECT_EQ(row.code, row.value);
  EXPECT_EQ(ERROR_BLOCK(Error_Zip), 0x45);
}

TEST(Error, DroppedOutOfMemoryIsReportedOnce) {
  Error_readIgnoreErrOom();

  Error_signalOomIfOom(0);
  Error_signalOomIfOom(8);
  EXPECT_EQ(Error_readIgnoreErrOom(), 0);

  Error_signalOomIfOom(1);
  EXPECT_EQ(*Error_Plat_getIgnoreErrOom(), 1u);
  Error_setIgnoreErrOom(); // twice before reading still reports once
  EXPECT_EQ(Error_readIgnoreErrOom(), 1);
  EXPECT_EQ(Error_readIgnoreErrOom(), 0);
}

// Out of memory goes to the dropped word; every other failure dropped the
// same way is written to the debug output; success is silent.
TEST(Error, OtherDroppedCodesReachTheDebugOutput) {
  std::string seen;
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &seen);
  Error_readIgnoreErrOom();
  Error_signalOomIfOom(0);
  Error_signalOomIfOom(1);
  EXPECT_EQ(seen, "");
  Error_signalOomIfOom(0x3603);
  Error_signalOomIfOom(8);
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(seen, "Dropped error 13827 (0x3603)\nDropped error 8 (0x8)\n");
  EXPECT_EQ(Error_readIgnoreErrOom(), 1);
}

TEST(Error, FatalWithZeroReturns) {
  Error_fatalNoDebug(0);
  SUCCEED();
}

TEST(Error, FormatIsOneConstantTemplate) {
  const uint16_t *a = Error_format();
  const uint16_t *b = Error_format();
  EXPECT_EQ(a, b);
  const char *expected = "Unknown error (%1,%2,%3)";
  size_t i = 0;
  for (; expected[i] != '\0'; i++) ASSERT_EQ(a[i], (uint16_t)expected[i]) << i;
  EXPECT_EQ(a[i], 0);
}

// A code is said by the table installed at start: its name and reason, and
// its kind; out of memory says so whatever names it; a code no table names
// is given by its number, its block and its number in the block, and is
// taken for damage; an empty table leaves the generic codes named.
TEST(Error, CodesAreDescribedByTheInstalledTable) {
  static const Error_Name table[] = {
      {Error_OutOfMemory, "Mine_Err_NoMemory", "no memory", Error_Kind_TooLarge},
      {0x6D02, "Mine_Err_Version", "an unsupported file version", Error_Kind_Unsupported},
      {0x6D05, "Mine_Err_Password", "a password-protected document", Error_Kind_Protected},
  };
  Error_setNames(table, 3);
  char out[128];
  EXPECT_STREQ(Error_describe(0x6D02, out, sizeof out), "Mine_Err_Version: an unsupported file version");
  EXPECT_STREQ(Error_describe(1, out, sizeof out), "Error_OutOfMemory: out of memory");
  EXPECT_STREQ(Error_describe(0x6D03, out, sizeof out), "unknown error 27907 (0x6d03, block 0x6d, number 3)");
  EXPECT_STREQ(Error_describe(Error_NotFound, out, sizeof out), "Error_NotFound: no such key, item or index");
  EXPECT_EQ(Error_kind(0x6D05), Error_Kind_Protected);
  EXPECT_EQ(Error_kind(0x6D02), Error_Kind_Unsupported);
  EXPECT_EQ(Error_kind(0x6D03), Error_Kind_Damaged);
  EXPECT_EQ(Error_kind(1), Error_Kind_TooLarge);
  // A short buffer is cut and still terminated.
  EXPECT_STREQ(Error_describe(0x6D02, out, 9), "Mine_Err");
  Error_setNames(nullptr, 0);
  EXPECT_EQ(Error_findName(0x6D02), nullptr);
  EXPECT_STREQ(Error_describe(1, out, sizeof out), "Error_OutOfMemory: out of memory");
}

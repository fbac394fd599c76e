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

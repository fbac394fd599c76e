#include <gtest/gtest.h>

#include <string>

#include "libraries/formula/ssheet_utils.h"

TEST(ColumnRef, LettersInBijectiveBase26) {
  struct Case {
    int column;
    const char *want;
  } cases[] = {{0, "A"},     {1, "B"},    {25, "Z"},   {26, "AA"},   {27, "AB"},
               {51, "AZ"},   {52, "BA"},  {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"},
               {2147483646, "FXSHRXW"}};
  for (const Case &c : cases) {
    char buffer[SSheet_Utils_MaxColumnRef];
    EXPECT_EQ(SSheet_Utils_getColumnRefString(c.column, 0, buffer), (int)std::string(c.want).size());
    EXPECT_STREQ(buffer, c.want) << c.column;
  }
  char buffer[SSheet_Utils_MaxColumnRef] = "x";
  EXPECT_EQ(SSheet_Utils_getColumnRefString(-1, 0, buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(SSheet_Utils_getColumnRefString(3, 1, buffer), 0);
}

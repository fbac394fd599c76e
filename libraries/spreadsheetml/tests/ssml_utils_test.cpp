// The readers' toolkit: the element stack, the text buffer, relationship
// types, references and boolean attributes.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"

namespace {

TEST(SsmlUtils, ElementStackKeepsTheLastEightCodes) {
  Ssml_ElementStack s = {{0}, -1};
  EXPECT_EQ(Ssml_Utils_peekElement(&s), 0);
  for (uint8_t code = 1; code <= 9; code++) Ssml_Utils_pushElement(&s, code);
  EXPECT_EQ(Ssml_Utils_peekElement(&s), 9);
  EXPECT_EQ(Ssml_Utils_peekParent(&s), 8);
  // The ninth push overwrote code 1.
  const uint8_t after[] = {8, 7, 6, 5, 4, 3, 2, 0, 0};
  for (uint8_t expected : after) {
    Ssml_Utils_popElement(&s);
    EXPECT_EQ(Ssml_Utils_peekElement(&s), expected);
  }
  EXPECT_EQ(s.top, -1);
}

TEST(SsmlUtils, TextBufferMovesToTheHeapPastTwentyFourBytes) {
  Ssml_TextBuffer b = {};
  ASSERT_EQ(Ssml_Utils_createOrAppendChar("abcdefghijklmnopqrstuvw", -1, &b), 0); // 23 bytes
  EXPECT_EQ(b.text, b.inlineArea);
  EXPECT_EQ(b.heap, nullptr);
  ASSERT_EQ(Ssml_Utils_createOrAppendChar("xyz", 1, &b), 0);
  ASSERT_NE(b.heap, nullptr);
  EXPECT_STREQ(b.text, "abcdefghijklmnopqrstuvwx");
  char *out = nullptr;
  ASSERT_EQ(Ssml_Utils_claimTempBuffer(&b, &out), 0);
  EXPECT_STREQ(out, "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(b.text, nullptr);
  Pal_Mem_free(out);
  // Inline text is handed over as a copy; an empty buffer gives none.
  ASSERT_EQ(Ssml_Utils_createOrAppendChar("ab", -1, &b), 0);
  ASSERT_EQ(Ssml_Utils_claimTempBuffer(&b, &out), 0);
  EXPECT_STREQ(out, "ab");
  Pal_Mem_free(out);
  ASSERT_EQ(Ssml_Utils_claimTempBuffer(&b, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Ssml_Utils_createOrAppendChar(nullptr, 1, &b), Error_MissingArgument);
}

TEST(SsmlUtils, RelationshipTypes) {
  const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const struct {
    std::string uri;
    int type;
  } cases[] = {
      {base + "worksheet", 13}, {base + "chartsheet", 2}, {base + "dialogsheet", 4}, {base + "styles", 9},
      {base + "sharedStrings", 8}, {base + "vmlDrawing", 11}, {base + "hyperlink", 6},
      {base, 14}, {base + "theme", 14}, // the bare namespace, and a type of no number
      {"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", 14}, // another namespace
  };
  for (const auto &c : cases) EXPECT_EQ(Ssml_Rels_getType(U16(c.uri.c_str())), c.type) << c.uri;
  EXPECT_EQ(Ssml_Rels_getType(nullptr), 14);
}

TEST(SsmlUtils, References) {
  const struct {
    const char *text;
    int err;
    int32_t fc, fr, lc, lr;
  } cases[] = {
      {"$C$7", 0, 2, 6, 2, 6},
      {"A:A", 0, 0, 0, 0, 0xFFFFF},
      {"3:5", 0, 0, 2, 0x3FFF, 4},
      {"B2:D4", 0, 1, 1, 3, 3},
      {"Sheet", Ssml_Err_BadReference, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    int32_t fc = -1, fr = -1, lc = -1, lr = -1;
    ASSERT_EQ(Ssml_Utils_resolveRefs(c.text, &fc, &fr, &lc, &lr, nullptr), c.err) << c.text;
    if (c.err != 0) continue;
    EXPECT_EQ(fc, c.fc) << c.text;
    EXPECT_EQ(fr, c.fr) << c.text;
    EXPECT_EQ(lc, c.lc) << c.text;
    EXPECT_EQ(lr, c.lr) << c.text;
  }
  int32_t fc = 0;
  EXPECT_EQ(Ssml_Utils_resolveRefs(nullptr, &fc, nullptr, nullptr, nullptr, nullptr), Error_MissingArgument);
}

TEST(SsmlUtils, BooleansReadOneWay) {
  const struct {
    const char *text;
    int value;
  } cases[] = {{"1", 1}, {"true", 1}, {"0", 0}, {"false", 0}, {"yes", 7}, {nullptr, 7}};
  for (const auto &c : cases) EXPECT_EQ(Ssml_Utils_readBool(c.text, 7), c.value) << (c.text ? c.text : "null");
}

TEST(SsmlUtils, DefinedNameMarkers) {
  char text[] = "SUM(a!$A$1,b!!REF!)";
  const char *first = Ssml_AttachedObj_nextCellRef(text, strlen(text), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first - text, 6);
  // Without the flag the marker is no reference; with it, it is.
  EXPECT_EQ(Ssml_AttachedObj_nextCellRef(first, strlen(first), 0), nullptr);
  EXPECT_NE(Ssml_AttachedObj_nextCellRef(first, strlen(first), 1), nullptr);
  Ssml_AttachedObj_replaceCellRefMarkers(text, strlen(text));
  EXPECT_STREQ(text, "SUM(a!$A$1,b!#REF!)");
  EXPECT_EQ(Ssml_AttachedObj_nextCellRef(nullptr, 4, 0), nullptr);
}

} // namespace

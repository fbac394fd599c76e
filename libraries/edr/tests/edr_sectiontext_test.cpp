// The plain text of a section in UTF-8 chunks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_sectiontext.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Builds a document of two sections, styles one group type as a block and another as a line break,
// and reads each section's text back through a callback. The reader fills a buffer the test owns
// and calls collect at each flush, so the Chunks passed as callback data must point at that same
// buffer.
class SectionText : public EdrTest {};

struct Chunks {
  std::vector<std::string> seen;
  char *buffer;
};

int collect(void *data) {
  Chunks *c = (Chunks *)data;
  // Copies the buffer up to its terminator, because a later flush writes over the same memory.
  c->seen.push_back(c->buffer);
  return 0;
}

std::string joined(const Chunks &c) {
  std::string out;
  for (const std::string &s : c.seen) out += "[" + s + "]";
  return out;
}

TEST_F(SectionText, BlocksEndLinesAndInlineContentRunsOn) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    int32_t blk = 0, inl = 0, brk = 0;
    ASSERT_EQ(Edr_Dict_addCharString(doc, "blk", &blk), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, "inl", &inl), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, "brk", &brk), 0);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    // No rule is made for inl, so its groups keep the default display and their text runs on.
    for (auto [type, id, value] : {std::tuple{blk, Edr_StyleP_Display, Edr_StyleV_Block},
                                   std::tuple{brk, Edr_StyleP_KeldaBreak, Edr_StyleV_BreakLine}}) {
      Edr_StyleRule *r = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&r), 0);
      Edr_StyleRule_setTypeSelector(r, type);
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyType(&p, id, (uint16_t)value);
      Edr_StyleRule_addProperty(r, &p);
      ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
    }
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);

    auto text = [&](Edr_Obj parent, const char16_t *s) {
      std::u16string t(s);
      ASSERT_EQ(Edr_Primitive_text(doc, parent, Edr_InsertPosition_LastChild, nullptr, (const uint16_t *)t.data(),
                                   (int)t.size()),
                0);
    };
    // The group helper returns claimed handles; they are gathered here and released together at
    // the end.
    std::vector<Edr_Obj> held;
    auto group = [&](Edr_Obj parent, int32_t type) {
      Edr_Obj g = nullptr;
      EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, type, &g), 0);
      held.push_back(g);
      return g;
    };
    Edr_Obj s0 = group(root, 0), s1 = group(root, 0);
    text(group(s0, blk), u"one");
    text(group(s0, blk), u"two");
    text(group(s1, inl), u"ab");
    text(group(s1, inl), u"cd");
    text(group(s1, brk), u"ef");
    // The character outside the 16-bit range is two UTF-16 units, so the length passed is 3; it
    // comes out as four UTF-8 bytes.
    text(s1, u"x\U0001F600");
    EXPECT_EQ(Edr_getSectionCount(doc), 2);

    char buffer[64];
    Chunks c{{}, buffer};
    ASSERT_EQ(Edr_getSectionText(doc, 0, collect, &c, buffer, sizeof buffer), 0);
    EXPECT_EQ(joined(c), "[one\ntwo\n]") << "one flush, no leading line break";
    c.seen.clear();
    ASSERT_EQ(Edr_getSectionText(doc, 1, collect, &c, buffer, sizeof buffer), 0);
    EXPECT_EQ(joined(c), "[abcd\nefx\xF0\x9F\x98\x80]") << "a break only before the BreakLine group";
    c.seen.clear();
    // Six bytes leave five for text beside the terminator. After "efx" the 4-byte character no
    // longer fits (3 + 4 is 7), so it has to go whole into a later chunk.
    ASSERT_EQ(Edr_getSectionText(doc, 1, collect, &c, buffer, 6), 0);
    std::string all;
    for (const std::string &s : c.seen) all += s;
    EXPECT_EQ(all, "abcd\nefx\xF0\x9F\x98\x80") << "the 4-byte character is never split";
    for (const std::string &s : c.seen) EXPECT_LE(s.size(), 5u);
    // The sections are 0 and 1, so place 3 is past the end.
    EXPECT_EQ(Edr_getSectionText(doc, 3, collect, &c, buffer, sizeof buffer), Error_Edr_OutOfRange);
    // Four bytes would leave three for text, too few for the longest UTF-8 character.
    EXPECT_EQ(Edr_getSectionText(doc, 1, collect, &c, buffer, 4), Error_BadArgument) << "under 5 bytes";
    for (Edr_Obj g : held) Edr_Obj_releaseHandle(doc, g);
  });
}

} // namespace

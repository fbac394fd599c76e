// The text of laid-out runs and its offsets in the document's text.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_extract.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Checks which text the extract calls give for a laid-out run and where that text lies in the
// document's own. A Layout_Extract is started on one object, asked for text, pointed at another by
// Layout_extractRestart and ended by Layout_extractFinish; on a compact object, repeated calls
// move through its pieces. The offset calls go from a run, or a point in it, to a character index
// in the document's text. Measuring needs Liberation Mono, and those steps are left out when it is
// not installed.
class Extract : public VisualTest {};

// Keeps the low byte of each character, so Latin-1 text such as \xe9 compares equal to a plain
// string literal.
std::string narrow(const uint16_t *t, int32_t n) { return std::string(t, t + n); }

TEST_F(Extract, TrailingWhiteSpaceIsCountedAndCollapsingStylesKeepOneSpace) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "hello   world");
    Edr_Obj c = d.text(d.group(d.section()), "a  \tb");
    Layout_Container *r = d.page(0, 0);
    Edr_Layout_StaticObject *hello = d.run(r, t, 0, 5, boxAt(0, 0, 1, 1));
    Edr_Layout_StaticObject *ab = d.run(r, c, boxAt(0, 1, 1, 1));
    // These attributes are declared after d and so are gone before it closes; the run's pointer to
    // them has to be cleared before the test ends.
    Layout_TextAttrs attrs = {};
    attrs.decoration = Layout_Text_Collapse;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(ab))->attrs = &attrs;
    d.commit();
    Edr_Text *doc = Edr_getTextData(t);
    Layout_Extract *x = nullptr;
    ASSERT_EQ(Layout_extractStart(&x, hello), 0);
    const uint16_t *text = nullptr;
    int32_t n = 0;
    // The run covers the 5 characters of "hello". Given the document's text, the call also takes
    // in the 3 spaces that follow the run there, which makes 8, and reports them in trailing.
    ASSERT_EQ(Layout_extractText(x, &text, &n, doc->chars, doc->length, 0), 0);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(x->trailing, 3);
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 0), 0);
    EXPECT_EQ(n, 5) << "without the document text no white space is added";
    ASSERT_EQ(Layout_extractRestart(x, ab), 0);
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 0), 0);
    // The two spaces and the tab between the letters come out as a single space, 5 characters
    // becoming 3.
    EXPECT_EQ(narrow(text, n), "a b");
    BoundingBox b;
    EXPECT_EQ(Layout_extractTextBox(x, &b), 0);
    EXPECT_EQ(b.y1, -in(1));
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(ab))->attrs = nullptr;
    Layout_extractFinish(x);
  });
}

// Runs of a narrow text hold copies of its characters that keep their
// offset: the offset is found without a walk, the white space after a run
// is read from the document, and a run cut at its start moves its offset.
TEST_F(Extract, RunsOfANarrowTextCarryTheirOffsets) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.narrowText(d.group(d.section()), "hello   world \xe9t\xe9");
    Edr_Obj other = d.text(d.group(d.section()), "hello");
    ASSERT_TRUE(Edr_Text_isNarrow(Edr_getTextData(t)));
    Layout_Container *r = d.page(0, 0);
    Edr_Layout_StaticObject *hello = d.copiedRun(r, t, 0, 5, boxAt(0, 0, 1, 1));
    // "hello" and three spaces take up 0 to 7, so "world" starts at 8, and 9 characters from there
    // reach the end of the text.
    Edr_Layout_StaticObject *world = d.copiedRun(r, t, 8, 9, boxAt(0, 1, 1, 1));
    d.commit();
    Edr_Layout_Page *first = d.visual()->pages;
    // Starting at -1 keeps an offset that was never written from passing for a real one.
    int32_t offset = -1;
    int found = 0;
    ASSERT_EQ(Edr_Visual_getEdrTextOffset(d.doc, t, world, first, &offset, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(offset, 8);
    ASSERT_EQ(Edr_Visual_getEdrTextOffset(d.doc, other, world, first, &offset, &found), 0);
    EXPECT_EQ(found, 0) << "a copy of another text's characters";
    const uint16_t *whole = nullptr;
    int32_t wholeLength = 0;
    EXPECT_EQ(Layout_extractObjectFullText(hello, &whole, &wholeLength, nullptr), 1);
    ASSERT_NE(whole, nullptr);
    Layout_Extract *x = nullptr;
    ASSERT_EQ(Layout_extractStart(&x, hello), 0);
    const uint16_t *text = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Layout_extractText(x, &text, &n, whole, wholeLength, 0), 0);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(x->trailing, 3);
    EXPECT_EQ(narrow(text, n), "hello   ");
    ASSERT_EQ(Layout_extractRestart(x, world), 0);
    ASSERT_EQ(Layout_extractText(x, &text, &n, whole, wholeLength, 0), 0);
    // The run ends where the document's text ends, so there is no white space to add.
    EXPECT_EQ(narrow(text, n), "world \xe9t\xe9");
    Layout_extractFinish(x);
    // Dropping "wo" moves the start of the run from 8 to 8 + 2 = 10 and leaves 'r' as its first
    // character.
    Layout_TextPart_dropOwnedStart(world, 2);
    ASSERT_EQ(Edr_Visual_getEdrTextOffset(d.doc, t, world, first, &offset, &found), 0);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(((Layout_TextPart *)Edr_Layout_StaticObject_part(world))->text[0], 'r');
  });
}

TEST_F(Extract, OffsetsOfReflowedCapitalsAndOfPoints) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "one two three");
    Layout_Container *r = d.page(0, 0);
    Edr_Layout_StaticObject *one = d.run(r, t, 0, 3, boxAt(0, 0, 1, 1));
    // Reflowed runs hold their own copies, in capitals.
    static uint16_t two[] = {'T', 'W', 'O'}, three[] = {'T', 'H', 'R', 'E', 'E'};
    // The run is made over the document's text and then pointed at the array, so only its length
    // of 3 still counts. Its characters now lie outside the document's text, and their address
    // says nothing about the offset. The arrays are static, so they outlast the document that
    // points at them.
    Edr_Layout_StaticObject *r2 = d.run(r, t, 0, 3, boxAt(1, 0, 1, 1));
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r2))->text = two;
    Edr_Layout_StaticObject *r3 = d.run(r, t, 0, 5, boxAt(2, 0, 1, 1));
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r3))->text = three;
    d.commit();
    Edr_Layout_Page *first = d.visual()->pages;
    struct Case {
      Edr_Layout_StaticObject *run;
      // The expected offsets follow the order of the runs: "one" ends at 3 and a space follows, so
      // TWO starts at 4; it ends at 7, and after another space THREE starts at 8.
      int32_t offset;
    } cases[] = {{one, 0}, {r2, 4}, {r3, 8}};
    for (const Case &c : cases) {
      int32_t offset = -1;
      int found = 0;
      ASSERT_EQ(Edr_Visual_getEdrTextOffset(d.doc, t, c.run, first, &offset, &found), 0);
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(found, 1);
    }
    // Points: before the first character, in the first half and the second
    // half of a character. Liberation Mono at 12 points advances 0.6 em, a
    // tenth of an inch, per character.
    MonoFont mono(ctx);
    // The skip leaves the lambda, so it stands after the offset checks, which need no font. The
    // run has not been given attrs yet, and d can close as it is.
    if (mono.font == nullptr) GTEST_SKIP() << "Liberation Mono is not installed";
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r2))->attrs = &attrs;
    struct At {
      // x is measured from the left edge of the run, whose first character is at offset 4. 0.12
      // and 0.18 inches both fall in the second character, which spans 0.1 to 0.2, on either side
      // of its middle at 0.15. 0.5 is past the end at 0.3 and gives the last character, 6, with
      // after set.
      int32_t x, offset, after;
    } points[] = {{-in(0.05), 4, 0}, {in(0.12), 5, 0}, {in(0.18), 5, 1}, {in(0.5), 6, 1}};
    for (const At &p : points) {
      int32_t offset = -1;
      int after = -1;
      ASSERT_EQ(Edr_Visual_getTextOffsetAtObjPoint(d.doc, r2, first, p.x, 0, &offset, &after), 0);
      EXPECT_EQ(offset, p.offset) << p.x;
      EXPECT_EQ(after, p.after) << p.x;
    }
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r2))->attrs = nullptr;
  });
}

// A compact text object gives its pieces one by one; the mode-1 copy keeps
// room for a terminator even when its size is a whole number of words.
TEST_F(Extract, CompactTextGivesItsPiecesAndBoxes) {
  run([&] {
    CompactText_Builder b;
    CompactText_initialise(&b);
    const std::u16string one = u"Hello", two = u"world!!!";
    ASSERT_EQ(CompactText_stringUnicodeXY(&b, in(1), -in(1), (const uint16_t *)one.data(), 5), 0);
    // Eight characters fill exactly 16 bytes, the size at which a copy without extra room would
    // have no place for its terminator.
    ASSERT_EQ(CompactText_stringUnicodeXY(&b, in(1), -in(2), (const uint16_t *)two.data(), 8), 0);
    CompactText_ready(&b);
    // The object is not put on a page, so no document will free it and the test destroys it
    // itself.
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_CompactText, 0);
    ASSERT_NE(o, nullptr);
    Layout_CompactTextPart *p = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
    p->data = b.buffer;
    p->length = b.B;
    o->box = boxAt(0, 0, 4, 3);
    EXPECT_EQ(Layout_extractCountSubstrings(o), 2);
    Layout_Extract *x = nullptr;
    ASSERT_EQ(Layout_extractStart(&x, o), 0);
    ASSERT_NE(x->compact, nullptr);
    const uint16_t *text = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 0), 0);
    EXPECT_EQ(std::u16string((const char16_t *)text, (size_t)n), one);
    EXPECT_EQ(x->ownsText, 0);
    // Without a font the piece cannot be measured: the object's own box.
    BoundingBox box;
    // The call reports failure yet still fills in the box, so a caller that ignores the result
    // gets the whole object, 4 inches wide, rather than the piece.
    EXPECT_NE(Layout_extractTextBox(x, &box), 0);
    EXPECT_EQ(box.x1, in(4));
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 1), 0);
    EXPECT_EQ(std::u16string((const char16_t *)text, (size_t)n), two);
    EXPECT_EQ(x->ownsText, 1);
    EXPECT_EQ(text[8], 0) << "terminated (read past a 16-byte copy under ASan otherwise)";
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 1), 0);
    EXPECT_EQ(n, 0) << "the end";
    // Restarting reads from the first piece again; with a font the piece's
    // box lies at its pen position.
    MonoFont mono(ctx);
    Layout_TextAttrs attrs = {};
    if (mono.font != nullptr) {
      attrs.font = mono.font;
      attrs.fontSize = 12 << 16;
      p->attrs = &attrs;
    }
    // The pieces were used up above, and without the restart the next call would give 0 characters
    // again.
    ASSERT_EQ(Layout_extractRestart(x, o), 0);
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 0), 0);
    EXPECT_EQ(n, 5);
    if (mono.font != nullptr) {
      ASSERT_EQ(Layout_extractTextBox(x, &box), 0);
      // The tolerance leaves room for the difference between the measured box and the pen position
      // and advances.
      EXPECT_NEAR(box.x0, in(1), in(0.05));
      EXPECT_NEAR(box.x1 - box.x0, in(0.5), in(0.05)) << "five characters of a tenth of an inch";
    }
    Layout_extractFinish(x);
    p->attrs = nullptr;
    // The buffer was borrowed from the builder. The object lets go of it before being destroyed,
    // and it is left to CompactText_finalise.
    p->data = nullptr;
    Edr_Layout_StaticObject_destroy(o);
    CompactText_finalise(&b);
  });
}

} // namespace

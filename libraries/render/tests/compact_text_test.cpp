// Compact text streams: the bytes the builder writes, reading them back,
// damaged streams, and the layout-object kind drawn through the fonts.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/display_list.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/tests/render_test_util.h"

namespace {

// Copies the builder's first b.B bytes. A non-ASCII run still being collected isn't counted in B
// until CompactText_ready closes it, so tests that may end on such a run call that first.
std::vector<uint8_t> bytes(const CompactText_Builder &b) {
  return std::vector<uint8_t>(b.buffer, b.buffer + b.B);
}

// Goes through uint8_t so that a char above 127 widens to 128-255 and isn't sign-extended to
// 0xFFxx. No terminator is added; callers pass the length themselves.
std::vector<uint16_t> u16(const char *s) {
  std::vector<uint16_t> v;
  while (*s) v.push_back((uint8_t)*s++);
  return v;
}

// One run copied out of a reader or, in the random test, the run expected back. The text is a copy
// because readAll finishes its reader before returning. Here y has the reader's sign, the opposite
// of what the builder was given.
struct TextRun {
  std::vector<uint16_t> text;
  int32_t x, y, ws, ls;
};

// Every run of a stream, read from a reader that starts at (0, 0).
std::vector<TextRun> readAll(const uint8_t *data, int32_t length, int *err = nullptr) {
  CompactText_Reader r;
  CompactText_initReadData(&r, data, length);
  std::vector<TextRun> out;
  int e;
  // A stream ends in one of two ways: a non-zero code, or code 0 with a null run. The last code
  // goes to *err, so 0 there means the reader reached an ordinary end.
  while ((e = CompactText_getNextText(&r)) == 0 && r.run != nullptr)
    out.push_back({std::vector<uint16_t>(r.run, r.run + r.runLength), r.x, r.y, r.wordSpacing,
                   r.letterSpacing});
  if (err != nullptr) *err = e;
  CompactText_finitReadData(&r);
  return out;
}

} // namespace

TEST(CompactText, WritesTheDocumentedBytes) {
  CompactText_Builder b;
  CompactText_initialise(&b);
  std::vector<uint16_t> ab = u16("AB");
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 10, -20, ab.data(), 2), 0);
  // The moves are signed single bytes here: 10 stays 10 and -20 is stored as 256 - 20 = 236. The
  // ASCII letters follow as one byte each, 65 and 66.
  EXPECT_EQ(bytes(b), (std::vector<uint8_t>{21, 10, 236, 65, 66}));
  std::vector<TextRun> runs = readAll(b.buffer, b.B);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, ab);
  EXPECT_EQ(runs[0].x, 10);
  EXPECT_EQ(runs[0].y, 20); // the reader's y axis is turned over
  // With no two-byte run open there is nothing to close, so CompactText_ready must leave the
  // finished bytes as they are.
  CompactText_ready(&b);
  EXPECT_EQ(bytes(b), (std::vector<uint8_t>{21, 10, 236, 65, 66}));
  CompactText_finalise(&b);

  // One non-ASCII unit: a move and opcode 0 in bytes 0-2, the unit at 4.
  CompactText_initialise(&b);
  const uint16_t e = 0x20AC;
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 0, 0, &e, 1), 0);
  // The unit is already in the buffer, yet B stops at 3 because the run is still open. Storing or
  // reading the stream by b.B at this point would lose the text; CompactText_ready takes B past
  // byte 3 and the unit's two bytes, to 6.
  EXPECT_EQ(b.B, 3);
  EXPECT_EQ(b.buffer[0], 17);
  EXPECT_EQ(b.buffer[1], 0);
  EXPECT_EQ(b.buffer[2], 0);
  // Text units are stored low byte first, unlike the spacings further down, which have their high
  // byte first.
  EXPECT_EQ(b.buffer[4] | b.buffer[5] << 8, 0x20AC);
  CompactText_ready(&b);
  EXPECT_EQ(b.B, 6);
  EXPECT_EQ(b.buffer[3], 2);
  runs = readAll(b.buffer, b.B);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, std::vector<uint16_t>{0x20AC});
  CompactText_finalise(&b);

  // 300 units: opcode 1 with count bytes 44 and 1.
  CompactText_initialise(&b);
  std::vector<uint16_t> long300(300, 0x3042);
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 0, 0, long300.data(), 300), 0);
  // The count is stored low byte first: 44 + 1 * 256 = 300. The units then take 600 of the 606
  // bytes checked after CompactText_ready.
  EXPECT_EQ(b.buffer[2], 1);
  EXPECT_EQ(b.buffer[3], 44);
  // The high count byte opens a slot of its own.
  EXPECT_EQ(b.buffer[4], 1);
  CompactText_ready(&b);
  EXPECT_EQ(b.B, 606);
  runs = readAll(b.buffer, b.B);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, long300);
  EXPECT_NE(b.buffer, b.inlineBuffer); // 600 bytes outgrew the inline buffer
  CompactText_finalise(&b);

  // Spacings: 40000 takes the three-byte forms; the same values again write
  // nothing.
  CompactText_initialise(&b);
  ASSERT_EQ(CompactText_setSpacings(&b, 40000, 40000), 0);
  // 40000 is 0x9C40, above the signed 16-bit limit of 32767, so each spacing needs three bytes
  // after its opcode: 00 9C 40. Two spacings of four bytes make the 8 that B must still show after
  // the repeated call.
  EXPECT_EQ(bytes(b), (std::vector<uint8_t>{4, 0x00, 0x9C, 0x40, 6, 0x00, 0x9C, 0x40}));
  ASSERT_EQ(CompactText_setSpacings(&b, 40000, 40000), 0);
  EXPECT_EQ(b.B, 8);
  // Only the word spacing changes, and -3 fits 16 bits: one opcode and FF FD, so B goes from 8 to
  // 11. The unchanged letter spacing adds nothing.
  ASSERT_EQ(CompactText_setSpacings(&b, -3, 40000), 0);
  EXPECT_EQ(b.B, 11);
  EXPECT_EQ(b.buffer[8], 3);
  EXPECT_EQ(b.buffer[9], 0xFF);
  EXPECT_EQ(b.buffer[10], 0xFD);
  ASSERT_EQ(CompactText_setSpacings(&b, 0x800000, 40000), 0); // too large: becomes 0
  EXPECT_EQ(b.wordSpacing, 0);
  CompactText_finalise(&b);
}

TEST(CompactText, DropsOutOfRangeMovesAndRuns) {
  CompactText_Builder b;
  CompactText_initialise(&b);
  std::vector<uint16_t> a = u16("A");
  // Both ends of the signed 24-bit range count as out of range for a move. Such a run is dropped
  // whole and the call still returns 0, so a caller can't tell from the result that nothing was
  // written. A run of length 0 is skipped in the same way.
  EXPECT_EQ(CompactText_stringUnicodeXY(&b, 0x7FFFFF, 0, a.data(), 1), 0);
  EXPECT_EQ(CompactText_stringUnicodeXY(&b, 0, -0x800000, a.data(), 1), 0);
  EXPECT_EQ(CompactText_stringUnicodeXY(&b, 0, 0, a.data(), 0), 0);
  EXPECT_EQ(b.B, 0);
  EXPECT_EQ(b.U, 0);
  EXPECT_EQ(CompactText_emit(nullptr, nullptr, &b, 1), 0); // empty: no document object
  CompactText_finalise(&b);
}

TEST(CompactText, RandomRunsReadBackTheSame) {
  std::mt19937 rng(45);
  for (int round = 0; round < 40; round++) {
    CompactText_Builder b;
    CompactText_initialise(&b);
    std::vector<TextRun> written;
    int32_t ws = 0, ls = 0;
    int n = 1 + (int)(rng() % 60);
    for (int i = 0; i < n; i++) {
      if (rng() % 4 == 0) {
        // Word spacings span the whole signed 24-bit range. Letter spacings run from -65536 to
        // 65535, which lands on both sides of the 16-bit limit, so the short and long forms both
        // come up.
        ws = (int32_t)(rng() % 0x1000000) - 0x800000;
        ls = (int32_t)(rng() % 0x20000) - 0x10000;
        ASSERT_EQ(CompactText_setSpacings(&b, ws, ls), 0);
        // Taken back from the builder because it may have replaced a value it can't store by 0;
        // the runs that follow are expected to carry what it kept.
        ws = b.wordSpacing;
        ls = b.letterSpacing;
      }
      TextRun r;
      // About one run in eight may reach 400 units, so that some pass 255 and need the second
      // count byte; the others stay at 1 to 20.
      int len = 1 + (int)(rng() % (rng() % 8 == 0 ? 400 : 20));
      bool ascii = rng() % 2;
      for (int k = 0; k < len; k++)
        r.text.push_back(ascii ? (uint16_t)(32 + rng() % 96) : (uint16_t)(rng() % 0x10000));
      // Chosen relative to the pen, since the stream stores moves as differences. The x steps can
      // exceed 16 bits, and the y steps cover the whole 24-bit range including the end that gets
      // dropped.
      r.x = b.penX + (int32_t)(rng() % 200000) - 100000;
      r.y = b.penY + (int32_t)(rng() % 0x1000000) - 0x800000;
      ASSERT_EQ(CompactText_stringUnicodeXY(&b, r.x, r.y, r.text.data(), len), 0);
      // The builder reports 0 for a dropped run too, so the pen is the only sign: it moves to
      // (r.x, r.y) only when the run was written. This must come before y is negated below,
      // because penY has the builder's sign.
      if (b.penX != r.x || b.penY != r.y) continue; // an out-of-range move was dropped
      r.y = -r.y;
      r.ws = ws;
      r.ls = ls;
      written.push_back(r);
    }
    CompactText_ready(&b);
    std::vector<TextRun> read = readAll(b.buffer, b.B);
    // Has to stop the test on a mismatch, because the loop below indexes both vectors by
    // read.size().
    ASSERT_EQ(read.size(), written.size()) << "round " << round;
    for (size_t i = 0; i < read.size(); i++) {
      EXPECT_EQ(read[i].text, written[i].text) << round << ":" << i;
      EXPECT_EQ(read[i].x, written[i].x) << round << ":" << i;
      EXPECT_EQ(read[i].y, written[i].y) << round << ":" << i;
      EXPECT_EQ(read[i].ws, written[i].ws) << round << ":" << i;
      EXPECT_EQ(read[i].ls, written[i].ls) << round << ":" << i;
    }
    CompactText_finalise(&b);
  }
}

TEST(CompactText, CutAndCorruptedStreamsEndCleanly) {
  CompactText_Builder b;
  CompactText_initialise(&b);
  // The three runs and the spacings together use the different encodings: plain ASCII, a run long
  // enough for two count bytes, a mix of ASCII and a wider unit, a short spacing (5) and a long
  // one (70000). Cuts and damage can therefore fall inside any of them.
  std::vector<uint16_t> t1 = u16("Hello"), t2(300, 0x4E00), t3 = {0x41, 0x2603};
  ASSERT_EQ(CompactText_setSpacings(&b, 5, 70000), 0);
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 100, 200, t1.data(), (int32_t)t1.size()), 0);
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 300, 200, t2.data(), (int32_t)t2.size()), 0);
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 900, 0, t3.data(), (int32_t)t3.size()), 0);
  CompactText_ready(&b);
  std::vector<uint8_t> full = bytes(b);
  CompactText_finalise(&b);
  ASSERT_EQ(readAll(full.data(), (int32_t)full.size()).size(), 3u);
  // Every cut: a copy of exactly that many bytes, so the sanitizers see any
  // read past the end.
  for (size_t cut = 0; cut < full.size(); cut++) {
    // A cut of 0 still allocates one byte, so the reader gets a real pointer with length 0; the
    // null pointer has its own check at the end of the test.
    uint8_t *copy = (uint8_t *)Pal_Mem_malloc(cut ? cut : 1);
    memcpy(copy, full.data(), cut);
    int err = 0;
    std::vector<TextRun> runs = readAll(copy, (int32_t)cut, &err);
    // A stream that stops in the middle of an element counts as ended, not as an error: the runs
    // read before the cut are kept and the code is 0.
    EXPECT_EQ(err, 0);
    EXPECT_LE(runs.size(), 3u);
    Pal_Mem_free(copy);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> bad = full;
    // Up to four bytes are overwritten, as the same position can come up twice, and the stream is
    // then cut to 1 or more bytes. The number of runs isn't checked, because changed opcodes or
    // counts can split the text differently; the reader only has to stop with code 0.
    for (int k = 0; k < 4; k++) bad[rng() % bad.size()] = (uint8_t)rng();
    size_t n = 1 + rng() % bad.size();
    uint8_t *copy = (uint8_t *)Pal_Mem_malloc(n);
    memcpy(copy, bad.data(), n);
    int err = 0;
    readAll(copy, (int32_t)n, &err);
    EXPECT_EQ(err, 0);
    Pal_Mem_free(copy);
  }
  EXPECT_TRUE(readAll(nullptr, 10).empty());
}

TEST(CompactText, ExtractsAndCountsRuns) {
  CompactText_Builder b;
  CompactText_initialise(&b);
  std::vector<uint16_t> one = u16("one"), two = u16("two");
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 0, 0, one.data(), 3), 0);
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, 50, 0, two.data(), 3), 0);
  CompactText_ready(&b);
  CompactText_Reader *r = CompactText_startExtractNoAttrs(b.buffer, b.B);
  ASSERT_NE(r, nullptr);
  const uint16_t *text;
  int32_t length;
  // CompactText_extractText returns 1 for each run and 0 once there are no more. The text is
  // copied out before the next call moves the reader on.
  ASSERT_EQ(CompactText_extractText(r, &text, &length), 1);
  EXPECT_EQ(std::vector<uint16_t>(text, text + length), one);
  ASSERT_EQ(CompactText_extractText(r, &text, &length), 1);
  EXPECT_EQ(std::vector<uint16_t>(text, text + length), two);
  Point pos;
  int32_t ls = -1, ws = -1;
  // Describes the run extracted last, here "two" at x 50, and accepts null for results the caller
  // doesn't want. Starting ls at -1 shows that the 0 was really written.
  EXPECT_EQ(CompactText_getInfo(r, nullptr, nullptr, &ls, &ws, &pos, 0), 0);
  EXPECT_EQ(pos.x, 50);
  EXPECT_EQ(ls, 0);
  EXPECT_EQ(CompactText_extractText(r, &text, &length), 0);
  CompactText_finishExtract(r);

  Edr_Layout_StaticObject *o = DisplayObject_create(LayoutObject_CompactText, 0, 0, nullptr, 0);
  Layout_CompactTextPart *p = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
  // The part points straight at the builder's buffer, so the object has to be destroyed before
  // CompactText_finalise ends that buffer.
  p->data = b.buffer;
  p->length = b.B;
  EXPECT_EQ(CompactText_countSubstrings(o), 2);
  DisplayObject_destroy(o);
  CompactText_finalise(&b);
}

// Compact text drawn through the fonts: horizontal runs and a vertical
// column, with the box agreeing with the drawing.
TEST(CompactText, DrawsHorizontalAndVerticalText) {
  RenderFonts fonts;
  if (fonts.start(12) != 0) GTEST_SKIP() << "Liberation Sans is not installed";
  RenderScreen s(160, 120);
  CompactText_Builder b;
  CompactText_initialise(&b);
  std::vector<uint16_t> l1 = u16("Compact"), l2 = u16("text runs");
  // Builder y grows downwards: the reader turns it over.
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, px(8), -px(100), l1.data(), 7), 0);
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, px(8), -px(80), l2.data(), 9), 0);
  CompactText_ready(&b);
  // The object reads these bytes when it is drawn, long after this builder has been finalised and
  // started again for the column, so they need a block of their own.
  uint8_t *data = (uint8_t *)Pal_Mem_malloc((size_t)b.B);
  memcpy(data, b.buffer, (size_t)b.B);
  int32_t length = b.B;
  CompactText_finalise(&b);
  DisplayList *list = DisplayList_create();
  DisplayObject *h = nullptr;
  ASSERT_EQ(DisplayList_addCompactText(s.ctx, list, &h, data, length, &fonts.attrs,
                                       rgba(0, 0, 160), 1), 0);
  // The box must span both lines: from above the upper baseline at 100 to below the lower one at
  // 80.
  EXPECT_LT(h->box.x0, px(10));
  EXPECT_GT(h->box.x1, px(40));
  EXPECT_GT(h->box.y1, px(100));
  EXPECT_LT(h->box.y0, px(80));

  CompactText_initialise(&b);
  std::vector<uint16_t> col = u16("VERT");
  ASSERT_EQ(CompactText_stringUnicodeXY(&b, px(130), -px(110), col.data(), 4), 0);
  CompactText_ready(&b);
  uint8_t *vdata = (uint8_t *)Pal_Mem_malloc((size_t)b.B);
  memcpy(vdata, b.buffer, (size_t)b.B);
  DisplayObject *v = nullptr;
  ASSERT_EQ(DisplayList_addCompactText(s.ctx, list, &v, vdata, b.B, &fonts.attrs,
                                       rgba(160, 0, 0), 1), 0);
  CompactText_finalise(&b);
  Layout_CompactTextPart *vp = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(v);
  vp->mode = CompactText_ModeVertical;
  // The box was measured while the part was still horizontal. Changing the mode doesn't update it,
  // so it is measured again; otherwise the checks below would compare the column with a horizontal
  // box.
  ASSERT_EQ(CompactText_getBBox(s.ctx, v, &v->box), 0);
  EXPECT_LE(v->box.y1, px(111)); // the column hangs below the pen
  EXPECT_LT(v->box.y0, px(70));  // four characters tall
  EXPECT_LT(v->box.x1 - v->box.x0, px(16));

  ASSERT_EQ(DisplayList_draw(s.ctx, list, BoundingBox_getMax(), Wasp_Transform_getId(), &s.target,
                             &s.options), 0);
  s.expectGolden("compact_text");
  // Every drawn pixel lies inside the boxes.
  int outside = 0;
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++) {
      if (s.at(x, y) == 0xFFFF) continue;
      // A pixel counts as inside when it overlaps the box at all: its far edge lies past the box's
      // start and its near edge before the box's end. Partly covered edge pixels therefore aren't
      // reported.
      bool inH = px(x + 1) > h->box.x0 && px(x) < h->box.x1 && px(y + 1) > h->box.y0 &&
                 px(y) < h->box.y1;
      bool inV = px(x + 1) > v->box.x0 && px(x) < v->box.x1 && px(y + 1) > v->box.y0 &&
                 px(y) < v->box.y1;
      outside += !inH && !inV;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(s.countNot(0xFFFF), 100);

  uint32_t cost = 0;
  s.options.costLimit = 0xFFFFFFFF;
  ASSERT_EQ(Renderer_getCost(s.ctx, list->head, BoundingBox_getMax(), Wasp_Transform_getId(),
                             &s.target, &s.options, &cost), 0);
  // "Compact" has 7 glyphs and "text runs" 8 without its space, which gives 15. The four of the
  // column come on top and are left out of this lower bound.
  EXPECT_GE(cost, 2u * 15); // the drawn glyphs at 2 or more each
  // A clip covering only the upper line culls the lower one from the cost.
  BoundingBox top = {0, px(95), px(100), px(120)};
  uint32_t topCost = 0;
  ASSERT_EQ(CompactText_cost(s.ctx, h, &top, Wasp_Transform_getId(), &s.target, &s.options,
                             &topCost), 0);
  EXPECT_LT(topCost, cost);
  EXPECT_GT(topCost, 0u);
  DisplayList_destroy(list);
}

// Underlines through both text kinds: what an underline adds to the plain
// drawing lies below the baseline, inside the object's box, and crosses
// the spaces only when the attributes say so.
TEST(CompactText, TextObjectsAndCompactTextDrawTheirUnderlines) {
  RenderFonts fonts;
  if (fonts.start(24) != 0) GTEST_SKIP() << "Liberation Sans is not installed";
  const int W = 200, H = 60, base = 30;
  std::vector<uint16_t> text = u16("HH  HH");
  // DisplayList_addText is given no length and needs the terminator; the compact form is told 6
  // units and never sees it.
  text.push_back(0);
  // Draws the text in attrs as a text object (compact 0) or compact text
  // at (10, base) pixels; the object's box in *box.
  auto draw = [&](int compact, const Layout_TextAttrs *attrs, RenderScreen &s, BoundingBox *box) {
    DisplayList *list = DisplayList_create();
    DisplayObject *o = nullptr;
    if (compact) {
      CompactText_Builder b;
      CompactText_initialise(&b);
      ASSERT_EQ(CompactText_stringUnicodeXY(&b, px(10), -px(base), text.data(), 6), 0);
      CompactText_ready(&b);
      uint8_t *data = (uint8_t *)Pal_Mem_malloc((size_t)b.B);
      memcpy(data, b.buffer, (size_t)b.B);
      ASSERT_EQ(DisplayList_addCompactText(s.ctx, list, &o, data, b.B, (Layout_TextAttrs *)attrs,
                                           rgba(0, 0, 160), 1), 0);
      CompactText_finalise(&b);
    } else {
      ASSERT_EQ(DisplayList_addText(s.ctx, list, &o, px(10), px(base), nullptr, text.data(),
                                    (Layout_TextAttrs *)attrs, rgba(0, 0, 160), 0), 0);
    }
    *box = o->box;
    if (!compact) { // a text object's box is relative to its place
      box->x0 += o->dx, box->x1 += o->dx;
      box->y0 += o->dy, box->y1 += o->dy;
    }
    ASSERT_EQ(DisplayList_draw(s.ctx, list, BoundingBox_getMax(), Wasp_Transform_getId(),
                               &s.target, &s.options), 0);
    DisplayList_destroy(list);
  };
  for (int compact : {0, 1}) {
    for (int spaces : {1, 0}) {
      Layout_TextAttrs plain = fonts.attrs, under = fonts.attrs;
      under.decoration = Layout_Text_Underline;
      under.underlineCount = 1;
      under.underlineSpaces = spaces;
      RenderScreen a(W, H), b(W, H);
      BoundingBox plainBox, box;
      // Both screens get the same text at the same place and differ only in the decoration, so any
      // pixel that differs between a and b belongs to the underline.
      draw(compact, &plain, a, &plainBox);
      draw(compact, &under, b, &box);
      // The widest run of columns without ink: the spaces between the
      // pairs of capitals.
      std::vector<bool> ink(W, false);
      for (int x = 0; x < W; x++)
        for (int y = 0; y < H; y++) ink[x] = ink[x] || a.at(x, y) != 0xFFFF;
      int first = W, last = -1, gap0 = W, gap1 = -1;
      for (int x = 0; x < W; x++)
        if (ink[x]) first = std::min(first, x), last = std::max(last, x);
      for (int x = first; x <= last;) {
        int end = x;
        while (end <= last && !ink[end]) end++;
        // The start values make the width -1 - 200 + 1 = -200, so the first inked column, with
        // width 0, already replaces them. After that only a wider gap wins: blank columns 60-79
        // give end 80 and gap0 = 60, gap1 = 79.
        if (end - x > gap1 - gap0 + 1) gap0 = x, gap1 = end - 1;
        x = end + 1;
      }
      // Without any ink the loop above never runs and gap0 keeps its start value W, so this
      // catches a drawing that came out empty.
      ASSERT_LT(gap0, W);
      int added = 0, above = 0, outside = 0, inGap = 0;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          if (b.at(x, y) == a.at(x, y)) continue;
          added++;
          above += y >= base;
          outside += !(px(x + 1) > box.x0 && px(x) < box.x1 && px(y + 1) > box.y0 && px(y) < box.y1);
          // Four pixels at either end of the gap are ignored, so an underline that reaches
          // slightly past a letter doesn't count as crossing the spaces.
          inGap += x > gap0 + 4 && x < gap1 - 4;
        }
      std::string what = std::string(compact ? "compact" : "text") + (spaces ? "" : " by word");
      EXPECT_GT(added, (last - first) / 2) << what;
      EXPECT_EQ(above, 0) << what;
      EXPECT_EQ(outside, 0) << what;
      if (spaces)
        EXPECT_GT(inGap, 0) << what;
      else
        EXPECT_EQ(inGap, 0) << what;
    }
  }
}

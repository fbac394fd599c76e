// Drawings, pictures, OLE objects and text boxes of .doc files: anchor and
// text-box tables with crafted numbers, text-box shapes, drawn objects with
// their wrapping and z-order, picture headers and OLE previews read from
// compound files written by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/drawing/edr_picture.h"
#include "libraries/word/word_style.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/tests/word_test_util.h"
#include "libraries/word/word_drawing.h"
#include "libraries/word/word_table.h"

namespace {

// A PLCF: the cps then the entries.
std::vector<uint8_t> Plcf(const std::vector<int32_t> &cps, const std::vector<std::vector<uint8_t>> &entries) {
  // A PLCF of n entries has n + 1 cps, the last being the limit of the last range. The two lists
  // are written as given, with no check that their lengths match, so a caller may pass no entries
  // and append them with Cat, as the anchor tests do.
  Bytes b;
  for (int32_t cp : cps) b.u32((uint32_t)cp);
  for (const auto &e : entries) b.raw(e);
  return b.b;
}

// Copies the bytes into Pal_Mem memory because the tests hand the pointer to a wordDocInfo and do
// not free it themselves. The extra byte keeps the allocation from being of size zero when the
// vector is empty.
uint8_t *Owned(const std::vector<uint8_t> &v) {
  uint8_t *p = (uint8_t *)Pal_Mem_malloc(v.size() + 1);
  memcpy(p, v.data(), v.size());
  return p;
}

// One FSPA: spid, box in twips, flags (bx << 1, by << 3, wr << 5, wrk << 9,
// fBelowText 1 << 14), cTxbx.
std::vector<uint8_t> Fspa(int32_t spid, int32_t l, int32_t t, int32_t r, int32_t bottom, uint16_t flags) {
  // Five 32-bit fields, the 16-bit flags and a 32-bit count make 26 bytes. As an example of the
  // flags, wr 2, wrk 3, bx 1 and by 2 give 0x40 + 0x600 + 0x02 + 0x10 = 0x652.
  Bytes b;
  b.u32((uint32_t)spid).u32((uint32_t)l).u32((uint32_t)t).u32((uint32_t)r).u32((uint32_t)bottom).u16(flags).u32(0);
  return b.b;
}

// A Word 97 picture header: lcb, cbHeader, mm, goal size and scale.
std::vector<uint8_t> Picf(uint32_t lcb, uint16_t cbHeader, uint16_t mm, int16_t dxaGoal, int16_t dyaGoal, uint16_t mx,
                          uint16_t my) {
  // The fields up to the two scales take 36 bytes, and zeros fill the rest of cbHeader: 32 of them
  // for a 68-byte header, 22 for a 58-byte one. Both lengths are written as given and may
  // contradict the bytes that follow, which is how the bad-header cases are made.
  Bytes b;
  b.u32(lcb).u16(cbHeader).u16(mm).u16(0).u16(0).u16(0).zeros(14).u16((uint16_t)dxaGoal).u16((uint16_t)dyaGoal);
  b.u16(mx).u16(my).zeros(cbHeader > 36 ? cbHeader - 36 : 0);
  return b.b;
}

// A placeable-less metafile: a header and its end record.
std::vector<uint8_t> Metafile() {
  // Sizes in a metafile count 16-bit words: the header's 18 bytes are 9 words and the end record's
  // 6 bytes are 3, which gives the total of 12 written in the header.
  Bytes b;
  b.u16(1).u16(9).u16(0x300).u32(12).u16(0).u32(5).u16(0); // header, 9 words
  b.u32(3).u16(0);                                          // end of file
  return b.b;
}

// Adds a shape that has an anchor and a type, with numeric properties only. The shape belongs to
// the drawing and goes with it. After further adds, take its address again from the drawing's
// shapes array, as the wrapping test does.
Escher_Shape *AddShape(Escher_Drawing *d, uint32_t spid, std::initializer_list<std::pair<uint32_t, uint32_t>> props) {
  Escher_Shape *s = Escher_Drawing_addShape(d);
  s->shapeType = 1;
  s->spid = spid;
  s->flags = Escher_ShapeFlag_HaveAnchor | Escher_ShapeFlag_HaveSpt;
  s->properties = Escher_Properties_allocate(8);
  for (auto p : props) Escher_Properties_addPropertyNumber(s->properties, p.first, p.second);
  return s;
}

// Zeroed memory is a drawing with no shapes yet. It comes from Pal_Mem because
// Escher_Drawing_destroy, or the teardown of the Escher info, disposes of it.
Escher_Drawing *NewDrawing() { return (Escher_Drawing *)Pal_Mem_calloc(1, sizeof(Escher_Drawing)); }

// Fixture for documents that live in an in-memory file system under the one name "drawing.doc". A
// test either fills a wordDocInfo by hand or gets one from open(), and gives back the latter with
// close().
class WordDrawingTest : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, MemFs_registrar), 0);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
    });
  }
  // Undoes SetUp in reverse order and before the base class takes the context away, since both
  // finalisers need it.
  void TearDown() override {
    run([this] {
      Uconv_finalise(ctx);
      Fs_finalise(ctx, MemFs_registrar);
    });
    // The map of files outlives the fixture, so without this the next test would start with this
    // one's file.
    MemFs_files().clear();
    EdrTest::TearDown();
  }

  // Makes a new Url at each call, and the caller destroys it.
  Url *url() { return MemFs_url("drawing.doc"); }

  // Writes a compound file holding streams (name, bytes) and storages of
  // streams ("storage/stream"), and opens it into info (FIB and streams).
  wordDocInfo *open(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &streams) {
    // A file left by an earlier case in the same test must go first, so that the new one holds
    // just the streams given.
    MemFs_files().erase("drawing.doc");
    Url *u = url();
    Ole_docFile *w = nullptr;
    // Checks here are EXPECT and not ASSERT because gtest's ASSERT macros return without a value
    // and this function returns one.
    EXPECT_EQ(Ole_docFile_create(u, &w, ctx), 0);
    // Storages made so far, by name, so that "pool/a" and "pool/b" end up in one directory entry.
    // Id 0 is the root, which lets 0 also mean "not made yet" in the search below.
    std::vector<std::pair<std::string, uint32_t>> storages;
    for (const auto &s : streams) {
      uint32_t parent = 0;
      std::string name = s.first;
      // The name is split at its first slash, which gives one level of storage: "a/b/c" would be a
      // stream called "b/c" in "a". Deeper nesting has to be built by hand, as the OLE preview
      // test does.
      size_t slash = name.find('/');
      if (slash != std::string::npos) {
        std::string storage = name.substr(0, slash);
        name = name.substr(slash + 1);
        uint32_t id = 0;
        for (auto &known : storages)
          if (known.first == storage) id = known.second;
        if (id == 0) {
          // Each byte becomes one UTF-16 unit, which is right for ASCII names only.
          std::u16string n(storage.begin(), storage.end());
          EXPECT_EQ(Ole_entry_createDirectory(w, 0, (const uint16_t *)n.c_str(), nullptr, &id), 0);
          storages.push_back({storage, id});
        }
        parent = id;
      }
      std::u16string n(name.begin(), name.end());
      for (auto &c : n)
        if (c == '#') c = 3; // "#META" names U+0003 META
      Ole_stream *st = nullptr;
      EXPECT_EQ(Ole_stream_createByName(w, &st, parent, (const uint16_t *)n.c_str()), 0);
      // An empty vector still leaves a stream of that name in the file, with no bytes in it.
      if (!s.second.empty()) EXPECT_EQ(Ole_stream_writeGeneric(st, s.second.data(), (uint32_t)s.second.size()), 0);
      Ole_stream_close(&st);
    }
    // The file is synced and closed before it is opened again for reading, so the reader works
    // from what was really written and not from the writer's state.
    EXPECT_EQ(Ole_docFile_sync(w), 0);
    EXPECT_EQ(Ole_docFile_close(&w), 0);
    wordDocInfo *info = wordDocInfo_create(ctx);
    EXPECT_EQ(Ole_docFile_open(u, &info->docFile, ctx), 0);
    Url_destroy(u);
    EXPECT_EQ(openDocumentStreamsAndFIB(info), 0);
    return info;
  }

  // Takes the null that a failed set-up leaves. The compound file is closed first, while info
  // still holds the pointer to it.
  void close(wordDocInfo *info) {
    if (info == nullptr) return;
    if (info->docFile != nullptr) Ole_docFile_close(&info->docFile);
    wordDocInfo_destroy(info);
  }
};

// A document with a style sheet the builder interns its rules into, a
// paragraph to build in and a text adder that records what it is asked.
struct Built {
  Edr *doc = nullptr;
  Edr_Obj para = nullptr;
  Edr_StyleSheet *sheet = nullptr;
  MSWord_Styling styling = {};
  MSWord_DocumentBuilder builder = {};
  MSWord_DrawnObject drawn = {};
  // The cp ranges the code under test asked for, one per addText call, in order of the calls.
  std::vector<std::pair<int32_t, int32_t>> texts;
  // Slot 0 holds the story of the latest addText call, and -1 means none was made.
  int stories[2] = {-1, -1};

  // Stands in for the reader's text adder. The reader pointer is the Built that init() put in the
  // builder. It inserts no text and reports success, so tests see which text was wanted without
  // needing a text stream.
  static int addText(void *reader, Edr_Obj, int32_t start, int32_t end, int story) {
    Built *b = (Built *)reader;
    b->texts.push_back({start, end});
    b->stories[0] = story;
    return 0;
  }

  // The builder keeps the addresses of styling and of this object, and info keeps the address of
  // the builder. A Built must therefore stay where it is after init(), and info's builder is good
  // only while the Built lives.
  void init(Kelda_Context *ctx, Edr *d, Edr_Obj root, wordDocInfo *info) {
    doc = d;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
    // This reference is the test's own share of the sheet, given back in done().
    Edr_StyleSheet_createReference(sheet);
    ASSERT_EQ(Edr_addStyleSheet(doc, sheet), 0);
    styling = {sheet, 26, 26, {}};
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &para), 0);
    builder = {doc, info, &styling, addText, this, 0};
    if (info != nullptr) info->builder = &builder;
  }
  // Must run inside withDoc's body, since the handles belong to that document. The null checks let
  // it follow an init() that stopped part way.
  void done() {
    MSWord_Edr_Paragraph_releaseDrawnObject(doc, &drawn);
    if (para != nullptr) Edr_Obj_releaseHandle(doc, para);
    MSWord_Styling_release(&styling);
    if (sheet != nullptr) Edr_StyleSheet_destroy(sheet);
  }
  // Makes a fresh context at each call but shares the one drawn member, which is where tests find
  // the object that was placed. The paragraph and character properties are borrowed, so the caller
  // keeps them alive while the context is in use.
  MSWord_RunContext run(const WordPAP *pap, const WordCHP *chp) {
    MSWord_RunContext r = {};
    r.builder = &builder;
    r.container = para;
    r.drawn = &drawn;
    r.pap = pap;
    r.chp = chp;
    return r;
  }
};

// The children of a group, in order.
std::vector<Edr_Obj> Children(Edr_Obj group) {
  // Walks the sibling links directly, so the objects are not claimed and must not be released.
  // They stay good while the tree is unchanged.
  std::vector<Edr_Obj> out;
  for (Edr_Obj o = Edr_getGroupData(group)->first; o != nullptr; o = o->next) out.push_back(o);
  return out;
}

std::vector<Edr_Obj> Groups(Edr_Obj group) {
  // Leaves out the children that are not groups, such as the position data that stands before a
  // text box.
  std::vector<Edr_Obj> out;
  for (Edr_Obj o : Children(group))
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) out.push_back(o);
  return out;
}

// A property of a group's style rule: (value code, value); code 0 when
// absent.
std::pair<uint16_t, uintptr_t> Value(Edr *doc, Edr_Obj group, int32_t type) {
  // Looks the property up in the rule of the group's first style name alone. A group without a
  // style, or a rule without the property, leaves the zeros set here and so returns {0, 0}.
  int32_t namesOne[2];
  const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(group), namesOne);
  uint16_t kind = 0;
  uintptr_t value = 0;
  if (names != nullptr && names[0] != 0) Word_Style_getStyleValue(doc, names[0], type, &kind, &value);
  return {kind, value};
}

// An absent property also reads as 0 here. Where a zero length and no length must be told apart,
// check the code that Value returns.
int32_t Length(Edr *doc, Edr_Obj group, int32_t type) { return (int32_t)Value(doc, group, type).second; }

// The picture box inside the paragraph's last picture group, claimed (the
// picture queries want a live handle).
Edr_Obj Box(Edr *doc, Edr_Obj para) {
  // Goes from the paragraph to its last child, the picture group, and to that group's first child,
  // the box. The box is returned claimed and the caller releases it, while the outer handle is
  // released here.
  Edr_Obj outer = nullptr, box = nullptr;
  EXPECT_EQ(Edr_Obj_getLastChild(doc, para, &outer), 0);
  if (outer != nullptr) EXPECT_EQ(Edr_Obj_getFirstChild(doc, outer, &box), 0);
  Edr_Obj_releaseHandle(doc, outer);
  return box;
}

/* ---- anchors and text-box tables ------------------------------------------------------------ */

TEST_F(WordDrawingTest, AnchorTablesAndLookups) {
  wordDocInfo *info = wordDocInfo_create(ctx);
  info->fib.wIdent = Word_Ident8;
  // Anchor tables shorter than 4 bytes are empty, without a read.
  for (uint32_t lcb : {1u, 3u}) {
    // The offset lies far past anything readable and no stream is open, so a result of 0 shows
    // that the length was tested before the table was touched. Four bytes is the size of a single
    // cp.
    info->fib.pair[WordFib_PlcspaMom] = {0x7FFFFFF0, lcb};
    EXPECT_EQ(buildSpa(info), 0) << lcb;
    EXPECT_EQ(info->spaCount[0], 0) << lcb;
  }
  // Two anchors of the main text (cps relative to its start) and one of
  // the headers.
  info->spa[0] = Owned(Cat({Plcf({5, 9, 20}, {}), Fspa(1025, 0, 0, 1440, 720, 0), Fspa(1026, 1, 2, 3, 4, 0)}));
  // The count is that of the anchors, one less than the cps. The cps 5, 9, 20 give the ranges [5,
  // 9) and [9, 20): cp 8 still finds 1025, cp 9 finds 1026, and 4 and 20 fall outside.
  info->spaCount[0] = 2;
  info->spa[1] = Owned(Cat({Plcf({0, 1}, {}), Fspa(2049, 0, 0, 10, 10, 1)}));
  info->spaCount[1] = 1;
  // Lookups take document cps and subtract the story's start. In the headers, cp 100 becomes 0 and
  // lies in [0, 1), while cp 5 comes before the story and finds no anchor.
  info->storyStart[WordStory_Headers] = 100;
  struct Case {
    int story;
    int32_t cp;
    int err;
    int32_t spid;
  } cases[] = {{WordStory_Main, 5, 0, 1025},          {WordStory_Main, 8, 0, 1025},
               {WordStory_Main, 9, 0, 1026},          {WordStory_Main, 4, Word_Err_NoAnchor, 0},
               {WordStory_Main, 20, Word_Err_NoAnchor, 0}, {WordStory_Headers, 100, 0, 2049},
               {WordStory_Headers, 5, Word_Err_NoAnchor, 0}, {WordStory_Footnotes, 5, Word_Err_NoStream, 0},
               {WordStory_Textboxes, 5, Word_Err_NoStream, 0}};
  for (const Case &c : cases) {
    // The current story chooses the table. Footnotes and text boxes have no anchor table, which
    // gives NoStream, a different error from NoAnchor for a cp that no range holds.
    info->currentStory = c.story;
    // Left unset on purpose of the check below: a spid of 0 in the failing rows shows that getFSPA
    // clears its result even when it finds nothing.
    WordFSPA f;
    EXPECT_EQ(getFSPA(c.cp, &f, info), c.err) << c.story << " " << c.cp;
    EXPECT_EQ(f.spid, c.spid) << c.story << " " << c.cp;
  }
  info->currentStory = WordStory_Main;
  WordFSPA f;
  ASSERT_EQ(getFSPA(6, &f, info), 0);
  EXPECT_EQ(f.xaRight, 1440);
  EXPECT_EQ(f.yaBottom, 720);
  wordDocInfo_destroy(info);
}

TEST_F(WordDrawingTest, TextBoxRangesAndChains) {
  wordDocInfo *info = wordDocInfo_create(ctx);
  info->fib.wIdent = Word_Ident8;
  // One 22-byte text-box record, its first field the number of boxes in the chain and the rest
  // zero.
  auto ftxbxs = [](int32_t boxes) { return Bytes().u32((uint32_t)boxes).zeros(18).b; };
  // Story 0 shown by one box [0, 10); story 1 a chain of three boxes over
  // [10, 40) whose break descriptors cut it at 10, 18, 30, 40.
  info->txbx[WordTxbx_Main] = Owned(Plcf({0, 10, 40}, {ftxbxs(1), ftxbxs(3)}));
  info->txbxCount[WordTxbx_Main] = 2;
  info->txbx[WordTxbx_MainBkd] = Owned(Plcf({0, 10, 18, 30, 40}, {{0, 0, 0, 0, 0, 0}}));
  // Five cps make four ranges, though a single six-byte entry follows them, so the lookup has to
  // work from the cps alone.
  info->txbxCount[WordTxbx_MainBkd] = 4;
  struct Case {
    int32_t story, position;
    int err;
    int32_t start, end;
    int linked;
  } cases[] = {
      {0, 0, 0, 0, 10, 0},       // one box: the whole story
      {1, 0xFFFF, 0, 10, 40, 0}, // no chain position: the whole story
      {1, 0, 0, 10, 18, 1},      // the chain's boxes show the break ranges
      {1, 1, 0, 18, 30, 1},
      {1, 2, 0, 30, 40, 1},
      {1, 3, 0, 10, 10, 1},      // past the break descriptors: an empty box
      {1, 60000, 0, 10, 10, 1},
      {2, 0, Word_Err_BadTextbox, 0, 0, 0},
      {-1, 0, Word_Err_BadTextbox, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // The flag is a result of each call, so it is cleared to keep one row's answer out of the
    // next. The -1 starts below show in the same way that failing calls set both cps to 0.
    info->linkedTextBoxes = 0;
    int32_t start = -1, end = -1;
    // For story 1, position 1, the chain starts at cp 10, the second break cp. One further on
    // gives [18, 30). Position 3 would start at 40, where the chain ends, so the answer is the
    // empty range [10, 10).
    EXPECT_EQ(getTxbxTextSttEndCp(c.story, c.position, info, &start, &end), c.err) << c.story << "/" << c.position;
    EXPECT_EQ(start, c.start) << c.story << "/" << c.position;
    EXPECT_EQ(end, c.end) << c.story << "/" << c.position;
    EXPECT_EQ(info->linkedTextBoxes, c.linked) << c.story << "/" << c.position;
  }
  // Headers read the header tables, which are absent here.
  info->currentStory = WordStory_Headers;
  // Story 0 was found in the main tables above, so this error can come only from the switch to the
  // header ones.
  int32_t start = 0, end = 0;
  EXPECT_EQ(getTxbxTextSttEndCp(0, 0, info, &start, &end), Word_Err_BadTextbox);
  wordDocInfo_destroy(info);
}

/* ---- text-box shapes ------------------------------------------------------------------------ */

TEST_F(WordDrawingTest, TextBoxShapes) {
  // Lengths are in 1/65536 inch. The default insets are 6553 (a tenth of an inch) at each side and
  // 3276 (a twentieth) above and below. A box 9830 wide is narrower than both side insets
  // together, 13106, so it keeps x 0 and its full width.
  const int32_t inch = 65536;
  struct Case {
    const char *name;
    int32_t width, height; // the anchor box
    std::vector<std::pair<uint32_t, uint32_t>> props;
    int story; // the story being built
    bool box;  // a text box is made
    int32_t x, y, w, h;
    int32_t turn; // the text's angle in degrees: 0 no transform
    bool text;
    int32_t start, end; // the document cps asked for
  } cases[] = {
      {"default insets", 2 * inch, inch, {{0x80, 0x10000}}, WordStory_Main, true, 6553, 3276,
       2 * inch - 13106, inch - 6552, 0, true, 1000, 1009},
      {"narrow box keeps its width", 9830, inch, {{0x80, 0x10000}}, WordStory_Main, true, 0, 3276, 9830, inch - 6552, 0,
       true, 1000, 1009},
      {"flow 1 turns", 2 * inch, inch, {{0x80, 0x10000}, {0x81, 0}, {0x82, 0}, {0x83, 0}, {0x84, 0}, {0x88, 1}},
       WordStory_Main, true, inch / 2, -inch / 2, inch, 2 * inch, 90, true, 1000, 1009},
      {"flow 4 does not", 2 * inch, inch, {{0x80, 0x10000}, {0x81, 0}, {0x82, 0}, {0x83, 0}, {0x84, 0}, {0x88, 4}},
       WordStory_Main, true, 0, 0, 2 * inch, inch, 0, true, 1000, 1009},
      {"23 inches is no text box", 23 * inch, inch, {{0x80, 0x10000}}, WordStory_Main, false, 0, 0, 0, 0, 0, false, 0,
       0},
      {"story number 0 gets no text", 2 * inch, inch, {{0x80, 0x0000}}, WordStory_Main, true, 6553, 3276,
       2 * inch - 13106, inch - 6552, 0, false, 0, 0},
      {"header text boxes", 2 * inch, inch, {{0x80, 0x10000}}, WordStory_Headers, true, 6553, 3276, 2 * inch - 13106,
       inch - 6552, 0, true, 2000, 2004},
      {"no lTxid", 2 * inch, inch, {}, WordStory_Main, false, 0, 0, 0, 0, 0, false, 0, 0},
  };
  // Property 0x80 holds the text's story number, counted from 1, in its high word: 0x10000 means
  // the first entry of the text-box table. That entry is [0, 10) and its story starts at 1000, so
  // the text asked for runs from 1000 to 1009, one short of the limit 1010. In the headers, 2000
  // and [0, 5) give 2000 to 2004.
  for (const Case &c : cases) {
    wordDocInfo *info = wordDocInfo_create(ctx);
    info->fib.wIdent = Word_Ident8;
    info->currentStory = c.story;
    info->storyStart[WordStory_Textboxes] = 1000;
    info->storyStart[WordStory_HeaderTextboxes] = 2000;
    info->storyStart[WordStory_End] = 3000;
    auto one = Bytes().u32(1).zeros(18).b;
    info->txbx[WordTxbx_Main] = Owned(Plcf({0, 10}, {one}));
    info->txbxCount[WordTxbx_Main] = 1;
    info->txbx[WordTxbx_Header] = Owned(Plcf({0, 5}, {one}));
    info->txbxCount[WordTxbx_Header] = 1;
    // Each row gets a document of its own, so the paragraph's children and the recorded texts come
    // from that row alone.
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Built b;
      b.init(ctx, doc, root, info);
      Escher_Drawing *d = NewDrawing();
      Escher_Shape *s = AddShape(d, 3000, {});
      // These are added after AddShape because it takes an initializer list, which the row's
      // vector cannot become.
      for (auto p : c.props) Escher_Properties_addPropertyNumber(s->properties, p.first, p.second);
      s->clientTextbox.data = (unsigned char *)Pal_Mem_calloc(1, 4);
      s->clientTextbox.length = 4;
      BoundingBox anchor = {0, 0, c.width, c.height};
      EXPECT_EQ(MSWord_shapeCallback(&b.builder, b.para, s, &anchor, 0), 0) << c.name;
      std::vector<Edr_Obj> kids = Children(b.para);
      // A text box adds two children: position data, with x in value and y in extra, then the
      // text-box group itself.
      ASSERT_EQ(kids.size(), c.box ? 2u : 0u) << c.name;
      if (c.box) {
        const Edr_Style_Property *pos = Edr_getStyleData(kids[0]);
        EXPECT_EQ(pos->type, Edr_StyleP_Position) << c.name;
        EXPECT_EQ(pos->value.i, c.x) << c.name;
        EXPECT_EQ(pos->extra.i, c.y) << c.name;
        EXPECT_EQ(Edr_getGroupData(kids[1])->type, MSWord_Group_TextBox) << c.name;
        EXPECT_EQ(Length(doc, kids[1], Edr_StyleP_Width), c.w) << c.name;
        EXPECT_EQ(Length(doc, kids[1], Edr_StyleP_Height), c.h) << c.name;
        EXPECT_EQ(Value(doc, kids[1], Edr_StyleP_KeldaListImageId).second, 3000u) << c.name;
        // Its text is black unless it says otherwise, whatever the shape's fill.
        auto colour = Value(doc, kids[1], Edr_StyleP_Color);
        EXPECT_EQ(colour.first, 9) << c.name;
        EXPECT_EQ(colour.second, 0xFF000000u) << c.name;
        auto transform = Value(doc, kids[1], Edr_StyleP_KeldaTransform);
        if (c.turn == 0) {
          EXPECT_EQ(transform.first, 0) << c.name;
        } else {
          ASSERT_NE(transform.first, 0) << c.name;
          // The identity turned by minus the angle.
          Wasp_Transform expected;
          Wasp_Transform_setId(&expected);
          // The angle is in 1/65536 degree, so a 90-degree row turns by -5898240. Turned text
          // swaps the box's sides and keeps its centre: a 2 by 1 inch shape holds a 1 by 2 inch
          // box at x (2 - 1) / 2 = 0.5 and y (1 - 2) / 2 = -0.5.
          Wasp_Transform_rotate(&expected, -c.turn * 65536);
          const int32_t *words = (const int32_t *)transform.second;
          EXPECT_EQ(words[0], expected.a) << c.name;
          EXPECT_EQ(words[1], expected.b) << c.name;
          EXPECT_EQ(words[2], expected.c) << c.name;
          EXPECT_EQ(words[3], expected.d) << c.name;
          // Guards against a comparison of two unturned matrices, whose off-diagonal words would
          // both be 0.
          EXPECT_NE(words[1], 0) << c.name;
        }
      }
      ASSERT_EQ(b.texts.size(), c.text ? 1u : 0u) << c.name;
      if (c.text) {
        EXPECT_EQ(b.texts[0].first, c.start) << c.name;
        EXPECT_EQ(b.texts[0].second, c.end) << c.name;
        EXPECT_EQ(b.stories[0], c.story == WordStory_Headers ? WordStory_HeaderTextboxes : WordStory_Textboxes);
      }
      Escher_Drawing_destroy(d);
      b.done();
    });
    wordDocInfo_destroy(info);
  }
}

TEST_F(WordDrawingTest, ShapeCallbackWithoutBuilder) {
  Escher_Drawing *d = NewDrawing();
  Escher_Shape *s = AddShape(d, 1, {{0x80, 0x10000}});
  BoundingBox anchor = {0, 0, 100, 100};
  // The container is null as well, so the missing builder has to be noticed before anything is
  // added.
  EXPECT_EQ(MSWord_shapeCallback(nullptr, nullptr, s, &anchor, 0), Word_Err_NoBuilder);
  Escher_Drawing_destroy(d);
}

/* ---- drawn objects -------------------------------------------------------------------------- */

TEST_F(WordDrawingTest, DrawnObjectsWrapAnchorAndOrder) {
  // The distance left and right of wrapped text when the shape names none. Properties 0x384 and
  // 0x385 set the left and top distances in EMU, 914400 to the inch, so that row expects 65536 and
  // 32768 and keeps the default on the right.
  const int32_t eighth = 8192; // 0.125 inch
  struct Case {
    const char *name;
    uint16_t flags;
    uint32_t spid;
    std::vector<std::pair<uint32_t, uint32_t>> props;
    int wrap, sides, vertical, horizontal;
    bool margins;
    int32_t margin[4];
    int32_t z;
  } cases[] = {
      {"behind the text", (3 << 5) | (1 << 14), 1025, {}, Edr_StyleV_Behind, 0, Edr_StyleV_Margin, Edr_StyleV_Margin,
       false, {}, 2},
      {"behind by its booleans", (3 << 5), 1025, {{0x3BF, 0x20}}, Edr_StyleV_Behind, 0, Edr_StyleV_Margin,
       Edr_StyleV_Margin, false, {}, 2},
      {"in front", (3 << 5), 1025, {}, Edr_StyleV_Front, 0, Edr_StyleV_Margin, Edr_StyleV_Margin, false, {}, 2},
      {"square, largest side", (2 << 5) | (3 << 9) | (1 << 1) | (2 << 3), 1025, {}, Edr_StyleV_Square,
       Edr_StyleV_LargestSide, Edr_StyleV_Paragraph, Edr_StyleV_Page, true, {eighth, 0, eighth, 0}, 2},
      {"top and bottom", (1 << 5), 1025, {{0x384, 914400}, {0x385, 457200}}, Edr_StyleV_TopAndBottom, 0,
       Edr_StyleV_Margin, Edr_StyleV_Margin, true, {65536, 32768, eighth, 0}, 2},
      {"tight, left side, page by posrelv", (4 << 5) | (1 << 9) | (2 << 1), 1025, {{0x392, 1}}, Edr_StyleV_Tight,
       Edr_StyleV_LeftSide, Edr_StyleV_Page, Edr_StyleV_Column, true, {eighth, 0, eighth, 0}, 2},
      {"third shape of the second drawing", (5 << 5) | (2 << 9), 2051, {}, Edr_StyleV_Through, Edr_StyleV_RightSide,
       Edr_StyleV_Margin, Edr_StyleV_Margin, true, {eighth, 0, eighth, 0}, 7},
  };
  for (const Case &c : cases) {
    wordDocInfo *info = wordDocInfo_create(ctx);
    info->fib.wIdent = Word_Ident8;
    // One anchor at cp 0, its box in twips, 1440 to the inch. Left 1440 and top 720 become 65536
    // and 32768, and the size is 2880 - 1440 by 1440 - 720, which is one inch by half an inch.
    info->spa[0] = Owned(Cat({Plcf({0, 1}, {}), Fspa((int32_t)c.spid, 1440, 720, 2880, 1440, c.flags)}));
    info->spaCount[0] = 1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Built b;
      b.init(ctx, doc, root, info);
      static const unsigned char dgg[8] = {0x0F, 0x00, 0x00, 0xF0, 0, 0, 0, 0};
      ASSERT_EQ(Escher_createFromMemory(ctx, doc, dgg, sizeof dgg, &info->escher, MSWord_shapeCallback, nullptr,
                                        &b.builder),
                0);
      // The drawings are filled in by hand, without a document stream. They hang on info and are
      // taken down by MSWord_destroyEscherInfo at the end of the row.
      info->drawings = (Escher_Drawing **)Pal_Mem_calloc(2, sizeof(Escher_Drawing *));
      info->drawingCount = 2;
      info->drawings[0] = NewDrawing();
      info->drawings[1] = NewDrawing();
      // The z-order counts shapes from 1 across all drawings. Shape 1025 is second in the first
      // drawing and gets 2; shape 2051 is third in the second drawing, after these four, and gets
      // 4 + 3 = 7.
      for (uint32_t i = 0; i < 4; i++) AddShape(info->drawings[0], 1024 + i, {});
      for (uint32_t i = 0; i < 3; i++) AddShape(info->drawings[1], 2049 + i, {});
      // Taken after the last add. The index must match the spid: 1025 is shapes[1] of the first
      // drawing and 2051 is shapes[2] of the second.
      Escher_Shape *target = c.spid == 1025 ? &info->drawings[0]->shapes[1] : &info->drawings[1]->shapes[2];
      for (auto p : c.props) Escher_Properties_addPropertyNumber(target->properties, p.first, p.second);
      WordPAP pap;
      initPAP(&pap);
      WordCHP chp;
      initCHP(&chp);
      MSWord_RunContext run = b.run(&pap, &chp);
      ASSERT_EQ(MSWord_Edr_Embedded_officeArt(&run, 0), 0) << c.name;
      ASSERT_NE(b.drawn.positioned, nullptr) << c.name;
      Edr_Obj positioned = b.drawn.positioned;
      int wrap = 0, sides = 0;
      int32_t z = -1;
      ASSERT_EQ(Edr_Obj_getPictureTextWrap(doc, positioned, &wrap, &sides, &z), 0);
      EXPECT_EQ(wrap, c.wrap) << c.name;
      EXPECT_EQ(sides, c.sides) << c.name;
      int vertical = 0, horizontal = 0;
      int32_t top = 0, left = 0;
      ASSERT_EQ(Edr_Obj_getPicturePosition(doc, positioned, &vertical, &horizontal, &top, &left), 0);
      EXPECT_EQ(vertical, c.vertical) << c.name;
      EXPECT_EQ(horizontal, c.horizontal) << c.name;
      EXPECT_EQ(top, 32768) << c.name;
      EXPECT_EQ(left, 65536) << c.name;
      int32_t w = 0, h = 0;
      ASSERT_EQ(Edr_Obj_getPictureSize(doc, positioned, &w, &h), 0);
      EXPECT_EQ(w, 65536) << c.name;
      EXPECT_EQ(h, 32768) << c.name;
      static const int32_t margins[4] = {Edr_StyleP_MarginLeft, Edr_StyleP_MarginTop, Edr_StyleP_MarginRight,
                                         Edr_StyleP_MarginBottom};
      for (int m = 0; m < 4; m++) {
        auto v = Value(doc, positioned, margins[m]);
        // Presence is checked by the code and not by the value, because a wrapped object carries
        // margins of 0 that must be there, while one in front of or behind the text has none.
        EXPECT_EQ(v.first != 0, c.margins) << c.name << " margin " << m;
        if (c.margins) EXPECT_EQ((int32_t)v.second, c.margin[m]) << c.name << " margin " << m;
      }
      EXPECT_EQ(Value(doc, positioned, Edr_StyleP_Zindex).second, (uintptr_t)c.z) << c.name;
      EXPECT_EQ(Value(doc, positioned, Edr_StyleP_KeldaListImageId).second, c.spid) << c.name;
      // The shape is drawn inside the holder group.
      std::vector<Edr_Obj> holder = Groups(positioned);
      ASSERT_EQ(holder.size(), 1u) << c.name;
      EXPECT_FALSE(Children(holder[0]).empty()) << c.name;
      b.done();
    });
    // The Escher info is reached through info, so it goes first.
    MSWord_destroyEscherInfo(info);
    wordDocInfo_destroy(info);
  }
}

// A Word 6 file has no drawing group: its anchor characters place nothing.
TEST_F(WordDrawingTest, Word6FilesHaveNoDrawings) {
  wordDocInfo *info = wordDocInfo_create(ctx);
  info->fib.wIdent = Word_Ident6;
  info->fib.pair[WordFib_DggInfo] = {100, 50}; // ignored
  // Succeeds without a drawing group, although no stream is open from which the range above could
  // have been read.
  EXPECT_EQ(buildEscherInfo(info), 0);
  EXPECT_EQ(info->escher, nullptr);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Built b;
    b.init(ctx, doc, root, info);
    WordPAP pap;
    initPAP(&pap);
    WordCHP chp;
    initCHP(&chp);
    MSWord_RunContext run = b.run(&pap, &chp);
    EXPECT_EQ(MSWord_Edr_Embedded_officeArt(&run, 0), Word_Err_NoAnchor);
    EXPECT_TRUE(Children(b.para).empty());
    b.done();
  });
  wordDocInfo_destroy(info);
}

/* ---- pictures and OLE objects --------------------------------------------------------------- */

TEST_F(WordDrawingTest, PictureHeaders) {
  // Sizes are the goal in twips times the scale per mille: 1440 at 500 is 720 twips, or 32768, and
  // 720 at 500 is 360 twips, or 16384. The header alone decides the box, so a picture without
  // metafile bytes is still placed.
  std::vector<uint8_t> meta = Metafile();
  struct Case {
    const char *name;
    bool word6;
    std::vector<uint8_t> data;
    bool withData;
    int err;
    bool placed;
    int32_t width, height;
  } cases[] = {
      {"half by quarter inch", false,
       Cat({Picf(68 + (uint32_t)meta.size(), 68, 8, 1440, 720, 500, 500), meta}), true, 0, true, 32768, 16384},
      {"no metafile bytes", false, Picf(68, 68, 8, 2880, 1440, 1000, 1000), true, 0, true, 131072, 65536},
      {"cbHeader 68 in a Word 6 file", true, Picf(68, 68, 8, 1440, 1440, 1000, 1000), true, Word_Err_PictureHeader,
       false, 0, 0},
      {"cbHeader 58 in a Word 97 file", false, Picf(58, 58, 8, 1440, 1440, 1000, 1000), true, Word_Err_PictureHeader,
       false, 0, 0},
      {"lcb below cbHeader", false, Picf(20, 68, 8, 1440, 1440, 1000, 1000), true, Word_Err_PictureHeader, false, 0,
       0},
      {"lcb past the stream", false, Picf(0x7FFFFFF0, 68, 8, 1440, 1440, 1000, 1000), true, Ole_Err_EndOfStream,
       false, 0, 0},
      {"header cut short", false, Bytes().u32(68).u16(68).b, true, Ole_Err_EndOfStream, false, 0, 0},
      {"mm 98", false, Picf(68, 68, 98, 1440, 1440, 1000, 1000), true, Word_Err_PictureMm98, false, 0, 0},
      {"mm 99", false, Picf(68, 68, 99, 1440, 1440, 1000, 1000), true, Word_Err_PictureMm99, false, 0, 0},
      {"no data stream", false, {}, false, Word_Err_NoStream, false, 0, 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> word = c.word6 ? Fib6() : Fib8();
    // A Word 6 file keeps its pictures in the main stream, so the header goes right after the FIB.
    // The fcPic of 1024 set below relies on Fib6() being that long.
    if (c.word6) word.insert(word.end(), c.data.begin(), c.data.end());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> streams = {{"WordDocument", word}};
    if (!c.word6) streams.push_back({"1Table", std::vector<uint8_t>(16)});
    // Without a "Data" stream a Word 97 picture has nowhere to be read from, which is the NoStream
    // row.
    if (!c.word6 && c.withData) streams.push_back({"Data", c.data});
    wordDocInfo *info = nullptr;
    run([&] { info = open(streams); });
    ASSERT_NE(info, nullptr);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Built b;
      b.init(ctx, doc, root, info);
      WordPAP pap;
      initPAP(&pap);
      WordCHP chp;
      initCHP(&chp);
      chp.fcPic = c.word6 ? 1024 : 0;
      MSWord_RunContext run = b.run(&pap, &chp);
      EXPECT_EQ(MSWord_Edr_Embedded_picture(&run), c.err) << c.name;
      std::vector<Edr_Obj> outer = Groups(b.para);
      // A refused picture must leave no group behind, so the count is checked for the failing rows
      // too.
      ASSERT_EQ(outer.size(), c.placed ? 1u : 0u) << c.name;
      if (c.placed) {
        EXPECT_EQ(Edr_getGroupData(outer[0])->type, MSWord_Group_Picture) << c.name;
        Edr_Obj box = Box(doc, b.para);
        int32_t w = 0, h = 0;
        EXPECT_EQ(Edr_Obj_getPictureSize(doc, box, &w, &h), 0);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        // Starting at -1 shows that the query really sets the side to 0. The z-order is not wanted
        // here, hence the null.
        int wrap = 0, sides = -1;
        ASSERT_EQ(Edr_Obj_getPictureTextWrap(doc, box, &wrap, &sides, nullptr), 0);
        EXPECT_EQ(wrap, Edr_StyleV_Inline) << c.name;
        EXPECT_EQ(sides, 0) << c.name;
        // On a picture, KeldaListImageId is fcPic.
        auto id = Value(doc, box, Edr_StyleP_KeldaListImageId);
        // The placed rows have fcPic 0, so the value alone could not tell a stored id from a
        // missing one.
        EXPECT_NE(id.first, 0) << c.name;
        EXPECT_EQ(id.second, (uintptr_t)chp.fcPic) << c.name;
        Edr_Obj_releaseHandle(doc, box);
      }
      b.done();
    });
    run([&] { close(info); });
  }
}

// An Office-drawing picture (mm 100) is a block in the line; in a hidden
// run its box is not shown (Display None, the keyword 0).
TEST_F(WordDrawingTest, HiddenOfficeDrawingPicture) {
  // A shape container holding only its FSP follows the header.
  std::vector<uint8_t> shape = Bytes().u16(0xF).u16(0xF004).u32(16).u16(0x4B2).u16(0xF00A).u32(8).u32(1025).u32(0xA00).b;
  // The container is an 8-byte header and a 16-byte record, so lcb is 68 + 24 = 92.
  std::vector<uint8_t> data = Cat({Picf(68 + (uint32_t)shape.size(), 68, 100, 1440, 1440, 1000, 1000), shape});
  wordDocInfo *info = nullptr;
  run([&] { info = open({{"WordDocument", Fib8()}, {"1Table", std::vector<uint8_t>(16)}, {"Data", data}}); });
  // One open file serves both rounds. Each round's init() points info at its own builder before
  // the picture is read.
  for (int hidden = 0; hidden < 2; hidden++) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Built b;
      b.init(ctx, doc, root, info);
      WordPAP pap;
      initPAP(&pap);
      WordCHP chp;
      initCHP(&chp);
      chp.fVanish = (uint8_t)hidden;
      chp.fcPic = 0;
      MSWord_RunContext run = b.run(&pap, &chp);
      EXPECT_EQ(MSWord_Edr_Embedded_picture(&run), 0);
      ASSERT_EQ(Groups(b.para).size(), 1u);
      Edr_Obj box = Box(doc, b.para);
      // For a keyword property the code is the keyword itself, so first is compared and not
      // second.
      EXPECT_EQ(Value(doc, box, Edr_StyleP_Display).first, hidden ? 0 : Edr_StyleV_Block) << hidden;
      int32_t w = 0, h = 0;
      EXPECT_EQ(Edr_Obj_getPictureSize(doc, box, &w, &h), 0);
      EXPECT_EQ(w, 65536);
      Edr_Obj_releaseHandle(doc, box);
      b.done();
    });
  }
  run([&] { close(info); });
}

TEST_F(WordDrawingTest, OleObjectPreviews) {
  // The scales lie at bytes 44 and 48 of the stream. The metafile's extent is in hundredths of a
  // millimetre: 2540 by 1270 is 1 by 0.5 inch, which at 500 and 1000 per mille gives 32768 both
  // ways.
  auto picStream = Bytes().zeros(44).u16(500).u16(0).u16(1000).b; // horizontal 500, vertical 1000 per mille
  std::vector<uint8_t> wmf = Metafile();
  struct Case {
    const char *name;
    std::vector<uint8_t> meta;
    bool storage;
    int err;
    bool placed;
    int32_t width, height;
  } cases[] = {
      {"anisotropic", Cat({Bytes().u16(8).u16(2540).u16(1270).u16(0).b, wmf}), true, 0, true, 32768, 32768},
      {"mm 1 places nothing", Cat({Bytes().u16(1).u16(2540).u16(1270).u16(0).b, wmf}), true, 0, false, 0, 0},
      {"shorter than 8 bytes", Bytes().u16(8).u16(2540).b, true, 0, false, 0, 0},
      {"no such object", {}, false, 3586, false, 0, 0},
  };
  for (const Case &c : cases) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> streams = {
        {"WordDocument", Fib8()}, {"1Table", std::vector<uint8_t>(16)}, {"Data", std::vector<uint8_t>(16)}};
    wordDocInfo *info = nullptr;
    run([&] {
      // The object's storage "_1234" inside "ObjectPool", with its
      // U+0003 "PIC" and U+0003 "META" streams.
      MemFs_files().erase("drawing.doc");
      // Built here and not with open(), because the object's storage is two levels deep.
      Url *u = url();
      Ole_docFile *w = nullptr;
      ASSERT_EQ(Ole_docFile_create(u, &w, ctx), 0);
      auto write = [&](uint32_t parent, const std::u16string &name, const std::vector<uint8_t> &bytes) {
        Ole_stream *st = nullptr;
        ASSERT_EQ(Ole_stream_createByName(w, &st, parent, (const uint16_t *)name.c_str()), 0);
        if (!bytes.empty()) ASSERT_EQ(Ole_stream_writeGeneric(st, bytes.data(), (uint32_t)bytes.size()), 0);
        Ole_stream_close(&st);
      };
      for (auto &s : streams) write(0, std::u16string(s.first.begin(), s.first.end()), s.second);
      if (c.storage) {
        uint32_t pool = 0, object = 0;
        ASSERT_EQ(Ole_entry_createDirectory(w, 0, (const uint16_t *)u"ObjectPool", nullptr, &pool), 0);
        ASSERT_EQ(Ole_entry_createDirectory(w, pool, (const uint16_t *)u"_1234", nullptr, &object), 0);
        // The hex escape ends at the P, which is not a hex digit. A name starting with A to F
        // would be swallowed by it and would need its string split.
        write(object, u"\x03PIC", picStream);
        write(object, u"\x03META", c.meta);
      }
      ASSERT_EQ(Ole_docFile_sync(w), 0);
      ASSERT_EQ(Ole_docFile_close(&w), 0);
      info = wordDocInfo_create(ctx);
      ASSERT_EQ(Ole_docFile_open(u, &info->docFile, ctx), 0);
      Url_destroy(u);
      ASSERT_EQ(openDocumentStreamsAndFIB(info), 0);
    });
    // A failed ASSERT inside the lambda leaves only the lambda, so the test itself has to stop
    // here when info was not made.
    ASSERT_NE(info, nullptr);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Built b;
      b.init(ctx, doc, root, info);
      WordPAP pap;
      initPAP(&pap);
      WordCHP chp;
      initCHP(&chp);
      chp.fOle2 = 1;
      // For an OLE object this number names its storage and is not a place in a stream: 1234 leads
      // to "_1234" in "ObjectPool".
      chp.fcPic = 1234;
      MSWord_RunContext run = b.run(&pap, &chp);
      EXPECT_EQ(MSWord_Edr_Embedded_ole2Object(info, &run), c.err) << c.name;
      std::vector<Edr_Obj> outer = Groups(b.para);
      // A preview that cannot be used is no error: an unsupported mapping mode or a stream shorter
      // than its 8-byte header returns 0 and places nothing. Only the missing storage is reported.
      ASSERT_EQ(outer.size(), c.placed ? 1u : 0u) << c.name;
      if (c.placed) {
        Edr_Obj box = Box(doc, b.para);
        int32_t w = 0, h = 0;
        EXPECT_EQ(Edr_Obj_getPictureSize(doc, box, &w, &h), 0);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        // An OLE object carries no picture id.
        EXPECT_EQ(Value(doc, box, Edr_StyleP_KeldaListImageId).first, 0) << c.name;
        Edr_Obj_releaseHandle(doc, box);
      }
      b.done();
    });
    run([&] { close(info); });
  }
}

} // namespace

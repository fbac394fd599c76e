// The metafile player's document-model output (WMF_parse), the metafile
// document agent, and every corpus metafile played into a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/render/compact_path.h"
#include "libraries/styles/edr_style.h"
#include "libraries/wmf/tests/wmf_fixture.h"
#include "libraries/wmf/wmf_edr.h"

namespace fs = std::filesystem;
using namespace wmftest;

namespace {

void font(Wmf &w, int height, const char *face, int escapement = 0) {
  Bytes p;
  put16(p, height);
  put16(p, 0);
  put16(p, escapement);
  put16(p, 0);
  put16(p, 700);
  for (int i = 0; i < 8; i++) p.push_back(0);
  for (const char *c = face; *c; c++) p.push_back((uint8_t)*c);
  p.push_back(0);
  w.raw(0x2FB, p);
}
void textOut(Wmf &w, int x, int y, const char *s) {
  Bytes p;
  put16(p, (int)strlen(s));
  for (const char *c = s; *c; c++) p.push_back((uint8_t)*c);
  if (p.size() & 1) p.push_back(0);
  put16(p, y);
  put16(p, x);
  w.raw(0x521, p);
}

// The style property types of a group's style children, in order, up to
// the first child of another kind after them.
std::vector<int> styleTypes(Edr_Obj first, Edr_Obj *stop) {
  std::vector<int> types;
  Edr_Obj o = first;
  for (; o != nullptr && Edr_getObjectType(o) == Edr_ObjectType_Style; o = o->next)
    types.push_back(Edr_Style_getPropertyType(Edr_getStyleData(o)));
  *stop = o;
  return types;
}

std::string bytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class WmfDocument : public EdrTest {};

TEST_F(WmfDocument, PathsTextAndStyles) {
  Wmf w;
  w.rec(0x2FC, {0, 0x00FF, 0, 0}); // red brush
  w.rec(0x12D, {0});
  w.rec(0x41B, {20, 20, 10, 10});
  font(w, 12, "Arial");
  w.rec(0x12D, {1});
  textOut(w, 10, 30, "first");
  textOut(w, 10, 50, "second");
  font(w, 12, "Arial", 900);
  w.rec(0x12D, {2});
  textOut(w, 10, 70, "up");
  Bytes data = w.bare();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    const int32_t box[4] = {0, 0, 1000, 1000};
    ASSERT_EQ(WMF_parse(data.data(), data.size(), doc, root, box, nullptr, 0, 0), 0);
    Edr_Obj g = Edr_getGroupData(root)->first;
    ASSERT_NE(g, nullptr);
    Edr_Obj o = nullptr;
    std::vector<int> initial = styleTypes(Edr_getGroupData(g)->first, &o);
    EXPECT_EQ(initial, (std::vector<int>{Edr_StyleP_VerticalAlign, Edr_StyleP_TextAlign, Edr_StyleP_KeldaJoinStyle,
                                         Edr_StyleP_Color, Edr_StyleP_KeldaStrokeColor,
                                         Edr_StyleP_Position})); // the origin before the first path
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(Edr_getObjectType(o), Edr_ObjectType_CompactPath);
    // The first text brings all nine text properties and its position.
    std::vector<int> first = styleTypes(o->next, &o);
    EXPECT_EQ(first.size(), 10u);
    EXPECT_EQ(first.back(), Edr_StyleP_Position);
    ASSERT_EQ(Edr_getObjectType(o), Edr_ObjectType_Text);
    // The second only its position.
    std::vector<int> second = styleTypes(o->next, &o);
    EXPECT_EQ(second, std::vector<int>{Edr_StyleP_Position});
    ASSERT_EQ(Edr_getObjectType(o), Edr_ObjectType_Text);
    Edr_Text *t = Edr_getTextData(o);
    EXPECT_EQ(std::u16string((const char16_t *)t->chars, (size_t)t->length), u"second");
    // Text at 90 degrees: a group turned by pi/2 holding the text, counter-
    // clockwise (reading upwards) in the model's y-downward space.
    std::vector<int> third = styleTypes(o->next, &o);
    EXPECT_EQ(third, std::vector<int>{Edr_StyleP_Position});
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(Edr_getObjectType(o), Edr_ObjectType_Group);
    Edr_Obj turn = Edr_getGroupData(o)->first;
    ASSERT_EQ(Edr_Style_getPropertyType(Edr_getStyleData(turn)), Edr_StyleP_KeldaTransform);
    const int32_t *m = (const int32_t *)Edr_getStyleData(turn)->value.p;
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 0x10000);
    EXPECT_EQ(m[2], -0x10000);
    EXPECT_EQ(Edr_getObjectType(Edr_getGroupData(o)->last), Edr_ObjectType_Text);
  });
}

// A clip path selected after text is in output coordinates like every
// path: the origin the text set is taken back to (0, 0) before it.
TEST_F(WmfDocument, ClipPathAfterTextStartsAtTheOrigin) {
  Emf e;
  e.bounds[2] = e.bounds[3] = 1000;
  Bytes f(100, 0);
  set32(f, 0, 1);
  set32(f, 4, 12);
  f[32] = 'A';
  e.raw(82, f);
  e.rec(37, {1});
  Bytes t(28, 0);
  put32(t, 300); // reference point
  put32(t, 40);
  put32(t, 6);
  put32(t, 76);
  while (t.size() < 68) t.push_back(0);
  for (char c : std::string("Header")) t.push_back((uint8_t)c);
  e.raw(83, t);
  e.rec(59, {});
  e.rec(43, box16(100, 100, 900, 900));
  e.rec(60, {});
  e.rec(67, {5});
  e.rec(37, {0x80000004}); // black brush
  e.rec(43, box16(200, 200, 800, 800));
  Bytes data = e.build();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    const int32_t box[4] = {0, 0, 1000, 1000};
    ASSERT_EQ(WMF_parse(data.data(), data.size(), doc, root, box, nullptr, 0, 0), 0);
    Edr_Obj g = Edr_getGroupData(root)->first;
    ASSERT_NE(g, nullptr);
    int clips = 0, texts = 0;
    const Edr_Style_Property *position = nullptr;
    for (Edr_Obj o = Edr_getGroupData(g)->first; o != nullptr; o = o->next) {
      if (Edr_getObjectType(o) == Edr_ObjectType_Text) texts++;
      if (Edr_getObjectType(o) != Edr_ObjectType_Style) continue;
      const Edr_Style_Property *p = Edr_getStyleData(o);
      if (Edr_Style_getPropertyType(p) == Edr_StyleP_Position) position = p;
      if (Edr_Style_getPropertyType(p) == Edr_StyleP_KeldaClipPath && p->valueCode != Edr_StyleV_Pop) {
        clips++;
        ASSERT_NE(position, nullptr);
        EXPECT_EQ(position->value.i, 0);
        EXPECT_EQ(position->extra.i, 0);
      }
    }
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(clips, 1);
  });
}

// A dotted pen of one unit in a picture scaled far down strokes at no
// less than one device pixel.
TEST_F(WmfDocument, ThinPensKeepOneDevicePixel) {
  Emf e;
  e.bounds[2] = e.bounds[3] = 20000;
  e.rec(38, {1, 2, 1, 0, 0}); // dotted, one unit wide
  e.rec(37, {1});
  e.rec(43, box16(1000, 1000, 19000, 19000));
  Bytes data = e.build();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    const int32_t box[4] = {0, 0, 0x88000, 412876};
    ASSERT_EQ(WMF_parse(data.data(), data.size(), doc, root, box, nullptr, 1, 0), 0);
    Edr_Obj g = Edr_getGroupData(root)->first;
    Edr_Obj o = Edr_getGroupData(g)->last;
    ASSERT_EQ(Edr_getObjectType(o), Edr_ObjectType_CompactPath);
    std::vector<CompactPath_Attrs> seen;
    ASSERT_EQ(CompactPath_iterate((*Edr_getCompactPathData(o))->box,
                                  [](const Wasp_Path *, const CompactPath_Attrs *a, void *user) {
                                    ((std::vector<CompactPath_Attrs> *)user)->push_back(*a);
                                    return 0;
                                  },
                                  &seen),
              0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].strokeColour >> 24, 0u);
    EXPECT_LT(seen[0].width, 256); // well below a pixel at any screen zoom
    EXPECT_EQ(seen[0].style & 1, 1u);
  });
}

TEST_F(WmfDocument, ObjectsBeforeAnErrorStay) {
  Wmf w;
  w.rec(0x2FC, {0, 0, 0, 0});
  w.rec(0x12D, {0});
  w.rec(0x41B, {20, 20, 10, 10});
  w.rec(0x106, {3}); // fill mode 3 ends the play
  Bytes data = w.bare();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    const int32_t box[4] = {0, 0, 1000, 1000};
    EXPECT_EQ(WMF_parse(data.data(), data.size(), doc, root, box, nullptr, 0, 0), WMF_Err_BadFillMode);
    Edr_Obj g = Edr_getGroupData(root)->first;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Edr_getObjectType(Edr_getGroupData(g)->last), Edr_ObjectType_CompactPath);
  });
}

TEST(WmfAgent, MimeTypes) {
  struct Case {
    const char16_t *mime;
    int score;
  } cases[] = {{u"image/x-wmf", 100}, {u"IMAGE/X-WMF", 100}, {u"image/x-emf", 100},
               {u"application/x-msmetafile", 100}, {u"image/png", 0}, {u"image/x-wmfx", 0}};
  for (const Case &c : cases) {
    int score = -1;
    EXPECT_EQ(DA_Wmf_evaluateMimeType(nullptr, nullptr, (const uint16_t *)c.mime, &score), 0);
    EXPECT_EQ(score, c.score);
  }
}

class WmfFiles : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Image_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    EdrTest::TearDown();
  }
  File *memFile(const Bytes &b) {
    void *copy = Pal_Mem_malloc(b.size() + 1);
    memcpy(copy, b.data(), b.size());
    File *f = nullptr;
    EXPECT_EQ(File_openMemFss(copy, b.size(), 1, File_Mode_Read, &f, nullptr, ctx), 0);
    return f;
  }
  int score(const Bytes &b) {
    int s = -1;
    uint32_t type = 0;
    File *f = memFile(b);
    EXPECT_EQ(DA_Wmf_evaluateContent(ctx, nullptr, f, &s, &type), 0);
    if (s > 0) {
      EXPECT_EQ(type, 32u);
    }
    File_close(f);
    return s;
  }
};

TEST_F(WmfFiles, ContentScores) {
  run([&] {
    Wmf w;
    for (int i = 0; i < 20; i++) w.rec(0x1E, {});
    Bytes bare = w.bare();
    EXPECT_EQ(score(bare), 100);
    Bytes longer = bare;
    longer.push_back(0);
    longer.push_back(0);
    EXPECT_EQ(score(longer), 0); // the header's size no longer matches
    EXPECT_EQ(score(w.placeable(0, 0, 10, 10)), 100);
    // A handle word that is not 0: no score, although the checksum is right
    // and a standard header follows at 22.
    EXPECT_EQ(score(w.placeable(0, 0, 10, 10, -1, 1)), 0);
    Emf e;
    Bytes emf = e.build();
    EXPECT_EQ(score(emf), 100);
    emf.push_back(0);
    emf.push_back(0);
    emf.push_back(0);
    emf.push_back(0);
    EXPECT_EQ(score(emf), 50);
    EXPECT_EQ(score(Bytes(bare.begin(), bare.begin() + 40)), 0);
  });
}

// A stand-alone metafile translated by the agent into a document of its
// own, as the viewer opens it (the document is not a root document).
class WmfAgentDocument : public WmfFiles {
protected:
  // DA_Wmf_translate's result; with pages set, also whether layout then
  // hands over a first page.
  int translate(const Bytes &b, bool *paged = nullptr) {
    int err = -1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      err = DA_Wmf_translate(ctx, nullptr, nullptr, memFile(b), doc, root);
      if (paged == nullptr) return;
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      Edr_Layout_Page *page = nullptr;
      *paged = Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read) == 0 && page != nullptr;
      if (page != nullptr) Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    });
    return err;
  }
};

// A picture that draws nothing layout places (no records, or a path of
// 32-bit records the player passes over) still shows its page.
TEST_F(WmfAgentDocument, PictureThatDrawsNothingKeepsItsPage) {
  Emf empty;
  Emf passedOver;
  passedOver.rec(59, {});                     // begin path
  passedOver.rec(27, {10, 10});               // move
  passedOver.rec(5, {0, 0, 100, 100, 3, 20, 20, 30, 30, 40, 10}); // 32-bit Bezier to: passed over
  passedOver.rec(60, {});                     // end path
  passedOver.rec(63, {0, 0, 100, 100});       // stroke and fill
  Wmf wmf;
  wmf.rec(0x1E, {});
  Wmf box;
  box.rec(0x2FC, {0, 0, 0, 0});
  box.rec(0x12D, {0});
  box.rec(0x41B, {20, 20, 10, 10});
  struct Case {
    const char *what;
    Bytes data;
  } cases[] = {{"empty EMF", empty.build()}, {"EMF of passed-over records", passedOver.build()},
               {"empty WMF", wmf.bare()}, {"WMF with a rectangle", box.bare()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bool paged = false;
    EXPECT_EQ(translate(c.data, &paged), 0);
    EXPECT_TRUE(paged);
  }
}

// An EMF whose header record does not fit in the file is a damaged file,
// not an empty picture; one that fits plays.
TEST_F(WmfAgentDocument, HeaderRecordOverrunningTheFileIsDamage) {
  Emf e;
  e.rec(0x2B, {0, 0, 10, 10});
  Bytes good = e.build();
  struct Case {
    const char *what;
    uint32_t headerSize;
    int err;
  } cases[] = {{"fits", 88, 0},
               {"whole file", (uint32_t)good.size() - 20, 0},
               {"beyond the file", (uint32_t)good.size() + 1, WMF_Err_Truncated},
               {"far beyond", 59296, WMF_Err_Truncated},
               {"shorter than its head", 4, WMF_Err_Truncated}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    set32(b, 4, c.headerSize);
    EXPECT_EQ(translate(b), c.err);
  }
  fs::path bad = fs::path(KELDA_CORPUS_DIR) / "emf" / "bad_corrupted_2014-12-02-215338.emf";
  if (!fs::exists(bad)) GTEST_SKIP() << "no corpus at " << KELDA_CORPUS_DIR;
  std::string b = bytes(bad);
  EXPECT_EQ(translate(Bytes(b.begin(), b.end())), WMF_Err_Truncated);
}

// Every corpus metafile is claimed and plays into a document group; the
// damaged ones end with an error code or stop cleanly.
TEST_F(WmfFiles, CorpusMetafiles) {
  fs::path corpus(KELDA_CORPUS_DIR);
  if (!fs::exists(corpus / "wmf")) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> files;
  for (const char *dir : {"wmf", "emf"})
    for (auto &e : fs::directory_iterator(corpus / dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int played = 0;
  for (const fs::path &p : files) {
    SCOPED_TRACE(p.filename().string());
    std::string b = bytes(p);
    Bytes data(b.begin(), b.end());
    bool damaged = p.filename().string().rfind("bad_", 0) == 0;
    run([&] {
      if (!damaged) {
        EXPECT_EQ(score(data), 100);
      }
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      const int32_t box[4] = {0, 0, 0x88000, 412876};
      int err = WMF_parse(data.data(), data.size(), doc, root, box, nullptr, 1, 1);
      Edr_Obj g = Edr_getGroupData(root)->first;
      if (!damaged) {
        EXPECT_EQ(err, 0) << p;
        ASSERT_NE(g, nullptr);
        int drawn = 0;
        for (Edr_Obj o = Edr_getGroupData(g)->first; o != nullptr; o = o->next)
          drawn += Edr_getObjectType(o) != Edr_ObjectType_Style;
        // drawing.emf draws only with 32-bit polygon records, which the
        // player ignores.
        if (p.filename() == "drawing.emf") {
          EXPECT_EQ(drawn, 0);
        } else {
          EXPECT_GT(drawn, 0) << p;
        }
        played++;
      } else {
        EXPECT_TRUE(err == 0 || (err >= Error_Wmf && err < Error_Wmf + 0x100)) << err;
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
  }
  EXPECT_GE(played, 30);
}

} // namespace

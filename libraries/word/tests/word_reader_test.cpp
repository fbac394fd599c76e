// The .doc agent and driver: recognition through the engine's agent table,
// the bin-table page lookup against crafted pages, and every corpus .doc
// translated into a document (text kept, damaged and encrypted files ending
// with their codes, nothing left behind under the sanitizers).
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/word/word_edit.h"
#include "libraries/word/word_style.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/platform/event/worker.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_reader.h"
#include "libraries/word/word_records.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/word/tests/ole_test_util.h"
#include "libraries/word/tests/word_test_util.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/files/url.h"
#include "libraries/word/word_drawing.h"
#include "libraries/word/word_list_edit.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void collect(Edr_Obj obj, std::u16string &out) {
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(o);
      for (int32_t i = 0; i < t->length; i++) out += (char16_t)Edr_Text_at(t, i);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      collect(o, out);
      out += u'\n';
    }
  }
}

std::string ascii(const std::u16string &s) {
  std::string r;
  for (char16_t c : s) r += c < 0x80 ? (char)c : '?';
  return r;
}

class WordReaderTest : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Uconv_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    EdrTest::TearDown();
  }

  File *memFile(const std::string &bytes) {
    void *copy = Pal_Mem_malloc(bytes.size() + 1);
    memcpy(copy, bytes.data(), bytes.size());
    File *f = nullptr;
    EXPECT_EQ(File_openMemFss(copy, bytes.size(), 1, File_Mode_Read, &f, nullptr, ctx), 0);
    return f;
  }

  // The agent the engine's table registers for Word files.
  DocumentAgent agent() {
    DocumentAgent a = {};
    EXPECT_EQ(MSWord_initialise(ctx, &a), 0);
    return a;
  }

  int score(const std::string &bytes) {
    int s = -1;
    run([&] {
      DocumentAgent a = agent();
      File *f = memFile(bytes);
      uint32_t type = 0;
      EXPECT_EQ(a.evaluateContent(ctx, &a, f, &s, &type), 0);
      if (s != 0) {
        EXPECT_EQ(type, 6u);
      }
      File_close(f);
    });
    return s;
  }

  // before sees the document before it is read.
  int translate(const std::string &bytes, std::u16string *text, std::function<void(Edr *)> body = nullptr,
                std::function<void(Edr *)> before = nullptr) {
    int err = -1;
    run([&] {
      DocumentAgent a = agent();
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      if (before) before(doc);
      err = a.translate(ctx, &a, nullptr, memFile(bytes), doc, root);
      if (text != nullptr) collect(doc->root, *text);
      if (body) body(doc);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return err;
  }
};

fs::path corpus() { return fs::path(KELDA_CORPUS_DIR) / "doc"; }

TEST_F(WordReaderTest, RecognisesByMimeTypeInAnyCase) {
  run([this] {
    DocumentAgent a = agent();
    struct {
      const char16_t *mime;
      int score;
    } cases[] = {{u"application/msword", 100}, {u"Application/MSWord", 100}, {u"application/mswor", 0},
                 {u"text/plain", 0}};
    for (auto &c : cases) {
      int s = -1;
      EXPECT_EQ(a.evaluateMimeType(ctx, &a, (const uint16_t *)c.mime, &s), 0);
      EXPECT_EQ(s, c.score) << ascii(c.mime);
    }
  });
}

TEST_F(WordReaderTest, EmptyFileScores80AndOpensEmpty) {
  EXPECT_EQ(score(""), 80);
  std::u16string text;
  EXPECT_EQ(translate("", &text), 0);
  EXPECT_EQ(text, u"");
}

TEST_F(WordReaderTest, CorpusRecognitionAndEncryption) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  EXPECT_EQ(score(readAll(corpus() / "simple-table.doc")), 100);
  EXPECT_EQ(score(readAll(corpus() / "word2.doc")), 0);
  for (const char *name : {"PasswordProtected.doc", "password_tika_binaryrc4.doc"})
    EXPECT_EQ(translate(readAll(corpus() / name), nullptr), Word_Err_Encrypted) << name;
}

// Page lookups with hostile run counts and offsets: a page whose offsets
// would leave it, or whose properties start past its end, gives none.
TEST(WordBinTable, PageLookupStaysInsideThePage) {
  std::vector<uint8_t> page(MSWord_PageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) page[at + i] = (uint8_t)(v >> (8 * i));
  };
  // Two character runs: [1024, 1030) with a CHPX at byte 480, [1030, 1040) none.
  put32(0, 1024), put32(4, 1030), put32(8, 1040);
  page[12] = 240, page[13] = 0, page[511] = 2;
  page[480] = 2, page[481] = 0x35, page[482] = 0x08;
  uint32_t fcs[2] = {1024, 1040};
  MSWord_Bte bte = {1, fcs, page.data(), 0, 1};
  const uint8_t *bytes = nullptr;
  uint32_t available = 0;
  EXPECT_EQ(MSWord_Bte_find(&bte, 1025, 0, 1, &bytes, &available), 0);
  EXPECT_EQ(bytes, page.data() + 480);
  EXPECT_EQ(available, 31u);
  EXPECT_EQ(MSWord_Bte_find(&bte, 1035, 0, 1, &bytes, &available), 0);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(MSWord_Bte_find(&bte, 1040, 0, 1, &bytes, &available), 0); // the last end is inclusive
  EXPECT_EQ(MSWord_Bte_find(&bte, 2000, 0, 1, &bytes, &available), Word_Err_NotFound);
  page[13] = 255; // offset 510: only the length byte fits before the count
  EXPECT_EQ(MSWord_Bte_find(&bte, 1035, 0, 1, &bytes, &available), 0);
  EXPECT_EQ(bytes, page.data() + 510);
  EXPECT_EQ(available, 1u);
  page[511] = 120; // 121 offsets and 120 entries leave the page
  EXPECT_EQ(MSWord_Bte_find(&bte, 1025, 0, 1, &bytes, &available), Word_Err_NotFound);
  page[511] = 0;
  EXPECT_EQ(MSWord_Bte_find(&bte, 1025, 0, 1, &bytes, &available), Word_Err_NotFound);
}

// The page holding an offset, whichever way the searches go: forward (the
// text's order), back, again, past the end; with offsets out of order the
// first page listed that holds it.
TEST(WordBinTable, PageFoundFromAnyEarlierSearch) {
  uint32_t rising[5] = {100, 200, 300, 400, 500};
  uint32_t jumbled[5] = {300, 400, 100, 200, 500};
  struct Case {
    uint32_t *fc;
    int ascending;
    std::vector<std::pair<uint32_t, uint32_t>> finds; // offset, page (4: none)
  } cases[] = {
      {rising, 1, {{100, 0}, {150, 0}, {200, 1}, {299, 1}, {300, 2}, {450, 3}, {500, 3}, {120, 0}, {350, 2}, {350, 2},
                   {99, 4}, {501, 4}, {410, 3}, {199, 0}}},
      {jumbled, 0, {{150, 2}, {350, 0}, {450, 3}, {250, 3}, {500, 3}, {50, 4}}},
  };
  for (const Case &c : cases) {
    MSWord_Bte bte = {4, c.fc, nullptr, 0, c.ascending};
    for (const auto &[fc, page] : c.finds) EXPECT_EQ(MSWord_Bte_page(&bte, fc), page) << fc;
  }
}

// Every corpus .doc: the undamaged ones load with their words, the damaged
// ones end with an error code (3840 when read with losses); the fuzzers'
// cases, named by their hash, only must not crash or leak.
TEST_F(WordReaderTest, EveryCorpusFileTranslates) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  struct Expect {
    const char *name;
    int code;            // -1: any error code; -2: any outcome
    const char16_t *words; // text the document holds
  } expected[] = {
      {"PasswordProtected.doc", Word_Err_Encrypted, nullptr},
      {"password_tika_binaryrc4.doc", Word_Err_Encrypted, nullptr},
      {"word2.doc", -1, nullptr},
      {"Fuzzed.doc", -2, nullptr}, // damaged where this reader does not look: any outcome
      {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc", -1, nullptr},
  };
  int files = 0, loaded = 0;
  for (auto &e : fs::directory_iterator(corpus())) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    files++;
    std::u16string text;
    int err = translate(readAll(e.path()), &text);
    auto it = std::find_if(std::begin(expected), std::end(expected), [&](const Expect &x) { return name == x.name; });
    if (name.find('.') == std::string::npos) {
      // The fuzzers' cases: damaged compound files, any outcome but a crash.
    } else if (it == std::end(expected)) {
      EXPECT_EQ(err, 0) << name;
      EXPECT_FALSE(text.empty()) << name;
    } else if (it->code == -2) {
    } else if (it->code == -1) {
      EXPECT_NE(err, 0) << name;
    } else {
      EXPECT_EQ(err, it->code) << name;
    }
    if (err == 0) loaded++;
  }
  printf("doc: %d files, %d loaded\n", files, loaded);
}

TEST_F(WordReaderTest, CorpusTextKeepsItsWords) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  std::u16string text;
  ASSERT_EQ(translate(readAll(corpus() / "simple-table.doc"), &text), 0);
  EXPECT_NE(ascii(text).find("Cell 2,2"), std::string::npos) << ascii(text);
  EXPECT_NE(ascii(text).find("It contains a paragraph, a table consisting of 2 rows"), std::string::npos) << ascii(text);
  // Word 95 Cyrillic decodes by the document's language.
  text.clear();
  ASSERT_EQ(translate(readAll(corpus() / "Bug50955.doc"), &text), 0);
  EXPECT_NE(text.find(u"ПРИВЕТ!"), std::u16string::npos);
  // Bullets in the Symbol and Wingdings fonts show as Unicode, not as
  // private-use characters.
  text.clear();
  ASSERT_EQ(translate(readAll(corpus() / "cn.orthodox.www_divenbog_APRIL_30-APRIL.DOC"), &text), 0);
  EXPECT_NE(text.find(u"Apostle James"), std::u16string::npos);
  EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char16_t c) { return c >= 0xF000 && c <= 0xF0FF; }), 0);
}

// The document's rules read back by style name: the paragraph rule of the
// Word defaults (style name 16) holds its font size and wrapping keyword,
// and the n-th value counts across rules of one name.
TEST_F(WordReaderTest, StyleValuesReadByName) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  int err = translate(readAll(corpus() / "simple-table.doc"), nullptr, [](Edr *doc) {
    uint16_t kind = 99;
    uintptr_t value = 0;
    ASSERT_EQ(Word_Style_getStyleValue(doc, 16, Edr_StyleP_FontSize, &kind, &value), 0);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ((int32_t)value, 10 * 65536 / 72);
    ASSERT_EQ(Word_Style_getStyleValue(doc, 16, Edr_StyleP_WhiteSpace, &kind, &value), 0);
    EXPECT_EQ(kind, Edr_StyleV_Wrap);
    value = 7;
    ASSERT_EQ(Word_Style_getStyleValue(doc, 16, Edr_StyleP_Color, &kind, &value), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(value, 7u);
    // The paragraph rule carries FontSize, FontFamily; the text-group rule (25) too.
    ASSERT_EQ(Word_Style_getNthStyleValue(doc, 16, 0, Edr_StyleP_FontFamily, &kind, &value), 0);
    ASSERT_EQ(kind, 13);
    EXPECT_EQ(ascii((const char16_t *)value), "Times New Roman");
    Pal_Mem_free((void *)value);
    ASSERT_EQ(Word_Style_getNthStyleValue(doc, 16, 1, Edr_StyleP_FontFamily, &kind, &value), 0);
    EXPECT_EQ(kind, 0);
  });
  EXPECT_EQ(err, 0);
}

} // namespace

namespace {

struct MasterText {
  std::u16string text;
  int pages = 0;
};

// The text of the document's header (kind 0) or footer (kind 1) master pages.
MasterText masters(Edr *doc, int kind) {
  MasterText m;
  for (Edr_MasterPage *p = doc->masterPages; p != nullptr; p = p->next) {
    Edr_Obj g = kind == 0 ? p->header : p->footer;
    if (g == nullptr) continue;
    m.pages++;
    collect(g, m.text);
  }
  return m;
}

// Groups of a type under obj, counted through the tree.
int countType(Edr_Obj obj, int32_t type) {
  int n = 0;
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next)
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) n += (Edr_getGroupData(o)->type == type) + countType(o, type);
  return n;
}

// The tables under a group drawn as text: [ ] a table and a row, | between
// cells; a cell's paragraphs and tables joined with spaces.
std::string tableShape(Edr_Obj obj) {
  std::string out;
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    int32_t type = Edr_getGroupData(o)->type;
    if (type == 20 || type == 22) {
      out += "[" + tableShape(o) + "]";
    } else if (type == 23) {
      out += tableShape(o);
    } else if (type == 21) {
      std::string cell;
      for (Edr_Obj c = Edr_getGroupData(o)->first; c != nullptr; c = c->next) {
        if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
        std::u16string text;
        std::string item = Edr_getGroupData(c)->type == 20 ? "[" + tableShape(c) + "]" : (collect(c, text), ascii(text));
        while (!item.empty() && (item.back() == '\n' || item.back() == ' ')) item.pop_back();
        if (item.empty()) continue;
        cell += (cell.empty() ? "" : " ") + item;
      }
      out += (out.empty() || out.back() == '[' ? "" : "|") + cell;
    } else {
      out += tableShape(o);
    }
  }
  return out;
}

// A document made by MiniDoc as the bytes of its compound file.
std::string miniFile(Kelda_Context *ctx, const DocStreams &streams) {
  char dir[] = "/tmp/kelda_minidoc_XXXXXX";
  if (mkdtemp(dir) == nullptr) return std::string();
  std::string path = std::string(dir) + "/mini.doc";
  uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  EXPECT_EQ(WriteDocStreams(streams, url, ctx), 0);
  Url_destroy(url);
  std::string bytes = readAll(path);
  fs::remove_all(dir);
  return bytes;
}

// Table paragraphs: a cell's, and a row end's defining two cells.
std::vector<uint8_t> inCell() { return Sprm(0x2416, {1}); }
std::vector<uint8_t> rowEnd() {
  return Cat({Sprm(0x2416, {1}), Sprm(0x2417, {1}), Bytes().u16(0xD608).u16(48).u8(2).u16(0).u16(1440).u16(2880).zeros(40).b});
}

// The texts of the paragraphs of each cell of each row, "|" between cells.
std::vector<std::u16string> rowTexts(Edr_Obj obj) {
  std::vector<std::u16string> rows;
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    if (Edr_getGroupData(o)->type != 22) {
      std::vector<std::u16string> inner = rowTexts(o);
      rows.insert(rows.end(), inner.begin(), inner.end());
      continue;
    }
    std::u16string row;
    for (Edr_Obj c = Edr_getGroupData(o)->first; c != nullptr; c = c->next) {
      std::u16string text;
      collect(c, text);
      if (!row.empty()) row += u'|';
      for (char16_t ch : text)
        if (ch != u'\n') row += ch;
    }
    rows.push_back(row);
  }
  return rows;
}

// An empty paragraph, in the body or alone in its cell, holds the paragraph
// separator in its mark's style, so that it keeps a line of its mark's font
// (a row of empty cells would otherwise collapse to its borders).
TEST_F(WordReaderTest, EmptyParagraphsKeepTheirMark) {
  std::string text = std::string("Before\r\rA1\x07" "B1\x07\x07\x07\x07\x07" "A3\x07" "B3\x07\x07" "After\r");
  std::vector<std::vector<uint8_t>> paragraphs = {{}, {}, inCell(), inCell(), rowEnd(), inCell(), inCell(), rowEnd(),
                                                  inCell(), inCell(), rowEnd(), {}};
  std::string bytes;
  run([&] { bytes = miniFile(ctx, MiniDoc(text, paragraphs)); });
  ASSERT_FALSE(bytes.empty());
  std::u16string all;
  ASSERT_EQ(translate(bytes, &all, [&](Edr *doc) {
              std::vector<std::u16string> rows = rowTexts(doc->root);
              std::vector<std::u16string> want = {u"A1|B1", u"\u2029|\u2029", u"A3|B3"};
              EXPECT_TRUE(rows == want) << ascii(rows.size() > 1 ? rows[1] : u"");
            }),
            0);
  std::u16string flat;
  for (char16_t ch : all)
    if (ch != u'\n') flat += ch;
  EXPECT_TRUE(flat == u"Before\u2029A1B1\u2029\u2029A3B3After") << ascii(flat);
}

// The text of each paragraph group (type 16) below obj, in order.
void paragraphText(Edr_Obj obj, std::u16string &out) {
  for (Edr_Obj o = Edr_getFirstObjectInGroup(obj); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      const Edr_Text *t = Edr_getTextData(o);
      for (int32_t i = 0; i < t->length; i++) out += (char16_t)Edr_Text_at(t, i);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      paragraphText(o, out);
    }
  }
}

std::vector<std::u16string> paragraphsOf(Edr_Obj obj) {
  std::vector<std::u16string> out;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(obj); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    if (Edr_getGroupData(o)->type == 16) {
      out.emplace_back();
      paragraphText(o, out.back());
    } else {
      std::vector<std::u16string> inner = paragraphsOf(o);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

// A story much longer than the reader's window on it, one paragraph of
// it longer than the window too: read whole and in order, its paragraphs
// as written, at a cost near its own bytes (the file's copy and the text's
// narrow form), never two 16-bit copies of the whole story.
TEST_F(WordReaderTest, ALongStoryIsReadAsItsParagraphsAreBuilt) {
  std::string text;
  std::vector<std::vector<uint8_t>> paragraphs;
  std::vector<std::string> want;
  for (int i = 0; i < 400; i++) {
    std::string p = "Paragraph " + std::to_string(i) + ":";
    size_t length = i == 150 ? 40000 : 2000 + (i * 37) % 1500;
    while (p.size() < length) p += " words of the story " + std::to_string(p.size());
    want.push_back(p);
    text += p + "\r";
    paragraphs.push_back({});
  }
  std::string bytes;
  run([&] { bytes = miniFile(ctx, MiniDoc(text, paragraphs)); });
  ASSERT_FALSE(bytes.empty());
  size_t before = 0, peak = 0;
  std::u16string all;
  std::vector<std::u16string> paragraphTexts;
  ASSERT_EQ(translate(
                bytes, &all,
                [&](Edr *doc) {
                  peak = Heap_getPeakAlloc();
                  paragraphTexts = paragraphsOf(Edr_getRootGroup(doc));
                },
                [&](Edr *) {
                  Heap_resetPeakAlloc();
                  before = Heap_getAllocCount();
                }),
            0);
  std::vector<std::string> got;
  for (const std::u16string &p : paragraphTexts) got.push_back(ascii(p));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << "paragraph " << i;
  double perChar = (double)(peak - before) / (double)text.size();
  EXPECT_LT(perChar, 3.25) << "bytes a character at the peak of the read";
}

// The paragraphs each layout pass saw in the document being read, the
// rows of a table in it then, and whether its last row held all its cells.
struct PassSeen {
  int paragraphs;
  int rows;
  bool lastRowWhole;
};
std::vector<PassSeen> passes;

void countParagraphs(Edr_Obj obj, PassSeen *seen) {
  for (Edr_Obj o = Edr_getFirstObjectInGroup(obj); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    int32_t type = Edr_getGroupData(o)->type;
    if (type == 16) seen->paragraphs++; // a paragraph
    countParagraphs(o, seen);
  }
}

int notePass(Edr *doc, const Layout_RestartRequest *) {
  PassSeen seen = {0, 0, true};
  countParagraphs(Edr_getRootGroup(doc), &seen);
  std::vector<std::u16string> rows = rowTexts(Edr_getRootGroup(doc));
  seen.rows = (int)rows.size();
  if (!rows.empty()) {
    size_t bar = rows.back().find(u'|');
    seen.lastRowWhole = bar != std::u16string::npos && bar > 0 && bar + 1 < rows.back().size();
  }
  passes.push_back(seen);
  return 0;
}

int laidOutNothing(Edr *) { return 0; }
int pruneNothing(Edr *, int32_t) { return 0; }
int noMutation(Edr *, const Layout_Mutation *) { return 1; }
void noRelease(Edr *) {}

// A long document shown while it loads is laid out while its text is
// built: the first pass comes with its first paragraphs; a short table is
// seen whole, a long one in whole rows before it ends, unless a cell is
// merged down over rows not yet read. The document read is the same either
// way; one not shown (a thumbnail's), and a short one, have no pass while
// they are read.
TEST_F(WordReaderTest, ALongTextIsLaidOutWhileItIsBuilt) {
  const int Paragraphs = 1200, Short = 300, Rows = 40, LongRows = 400;
  std::string prose, brief;
  std::vector<std::vector<uint8_t>> plain, few;
  for (int i = 0; i < Paragraphs; i++) {
    std::string p = "Paragraph " + std::to_string(i) + " of the long document, with words enough to wrap.\r";
    prose += p;
    plain.push_back({});
    if (i >= Paragraphs - Short) brief += p, few.push_back({});
  }
  // A long table first, then the prose.
  std::string table;
  std::vector<std::vector<uint8_t>> cells;
  for (int r = 0; r < Rows; r++) {
    table += "A" + std::to_string(r) + "\x07" "B" + std::to_string(r) + "\x07\x07";
    for (auto &m : {inCell(), inCell(), rowEnd()}) cells.push_back(m);
  }
  std::vector<std::vector<uint8_t>> tabled = cells;
  tabled.insert(tabled.end(), plain.begin(), plain.end());
  // A long table, and the same with its first column merged down all of it.
  auto mergedRowEnd = [](bool first) {
    std::vector<uint8_t> tc(40, 0);
    tc[0] = first ? 0x40 : 0x20;
    return Cat({Sprm(0x2416, {1}), Sprm(0x2417, {1}),
                Bytes().u16(0xD608).u16(48).u8(2).u16(0).u16(1440).u16(2880).raw(tc).b});
  };
  std::string longTable;
  std::vector<std::vector<uint8_t>> longCells, mergedCells;
  for (int r = 0; r < LongRows; r++) {
    longTable += "A" + std::to_string(r) + "\x07" "B" + std::to_string(r) + "\x07\x07";
    for (auto &m : {inCell(), inCell(), rowEnd()}) longCells.push_back(m);
    for (auto &m : {inCell(), inCell(), mergedRowEnd(r == 0)}) mergedCells.push_back(m);
  }
  longCells.insert(longCells.end(), plain.begin(), plain.end());
  mergedCells.insert(mergedCells.end(), plain.begin(), plain.end());
  struct Case {
    const char *what;
    std::string text;
    std::vector<std::vector<uint8_t>> paragraphs;
    int rows; // the rows every pass sees; -1: some, fewer than the table's, at the first pass
    bool shown;
    bool early; // laid out while built
  } cases[] = {
      {"prose", prose, plain, 0, true, true},
      {"a table, then prose", table + prose, tabled, Rows, true, true},
      {"a long table, then prose", longTable + prose, longCells, -1, true, true},
      {"a long table merged down, then prose", longTable + prose, mergedCells, LongRows, true, true},
      {"prose for a thumbnail", prose, plain, 0, false, false},
      {"a short text", brief, few, 0, true, false},
  };
  static const Edr_DocManager_LayoutFns noting = {
      .walk = notePass,
      .applyMutation = noMutation,
      .releaseMutation = noRelease,
      .isLaidOut = laidOutNothing,
      .pruneSections = pruneNothing,
  };
  // The manager's passes run as jobs of the worker pool.
  run([&] { ASSERT_EQ(Worker_initialise(ctx), 0); });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &noting), 0);
  for (const Case &c : cases) {
    std::string bytes;
    run([&] { bytes = miniFile(ctx, MiniDoc(c.text, c.paragraphs)); });
    ASSERT_FALSE(bytes.empty()) << c.what;
    passes.clear();
    std::vector<PassSeen> whileRead;
    std::u16string all;
    int result = translate(
        bytes, &all,
        [&](Edr *doc) {
          whileRead = passes;
          Edr_Display_deregisterUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr);
        },
        [&](Edr *doc) {
          if (!c.shown) doc->forThumbnail = 1;
          // Shown on a screen: the document is laid out.
          ASSERT_EQ(Edr_Display_registerUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr), 0);
        });
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_NE(ascii(all).find("Paragraph " + std::to_string(Paragraphs - 1) + " of the long document"),
              std::string::npos)
        << c.what;
    if (!c.early) {
      EXPECT_TRUE(whileRead.empty()) << c.what << ": no pass while the text is built";
      continue;
    }
    ASSERT_FALSE(whileRead.empty()) << c.what << ": no pass while the text was built";
    EXPECT_LT(whileRead[0].paragraphs, (int)c.paragraphs.size() / 2) << c.what << ": the first pass comes early";
    EXPECT_LE(whileRead.size(), 3u) << c.what;
    for (const PassSeen &seen : whileRead) {
      EXPECT_TRUE(seen.lastRowWhole) << c.what << ": a table is seen in whole rows";
      if (c.rows >= 0) EXPECT_EQ(seen.rows, c.rows) << c.what << ": a table is seen whole";
    }
    if (c.rows < 0) {
      EXPECT_GT(whileRead[0].rows, 0) << c.what;
      EXPECT_LT(whileRead[0].rows, LongRows / 2) << c.what << ": the table's first page comes before its end";
    }
  }
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, nullptr), 0);
  run([&] { Worker_finalise(ctx); });
}

// The field table of a text: an entry at every field mark, a begin typed
// by the code's first word; a '|' stands for the end of a field whose end
// the table marks at some other character.
std::vector<uint8_t> fieldTable(std::string &text) {
  Bytes cps, entries;
  for (size_t i = 0; i < text.size(); i++) {
    uint8_t c = (uint8_t)text[i];
    if (c == '|') {
      text[i] = ' ';
      c = 0x15;
    }
    if (c != 0x13 && c != 0x14 && c != 0x15) continue;
    cps.u32((uint32_t)i);
    uint8_t value = c == 0x14 ? 0xFF : 0x80;
    if (c == 0x13) {
      std::string code = text.substr(i + 1, 10);
      value = code.find("TOC") == 1 ? 13 : code.find("HYPERLINK") == 1 ? 88 : code.find("PAGEREF") == 1 ? 37 : 0;
    }
    entries.u8(c).u8(value);
  }
  cps.u32((uint32_t)text.size());
  return Cat({cps.b, entries.b});
}

TEST_F(WordReaderTest, CorpusHeadersAndFootersBecomeMasterPages) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  MasterText header, footer;
  std::u16string text;
  ASSERT_EQ(translate(readAll(corpus() / "FancyFoot.doc"), &text, [&](Edr *doc) { footer = masters(doc, 1); }), 0);
  EXPECT_EQ(footer.pages, 1);
  EXPECT_NE(ascii(footer.text).find("This is a fancy alphabet footer, with page number"), std::string::npos)
      << ascii(footer.text);
  EXPECT_EQ(ascii(text).find("fancy alphabet footer"), std::string::npos); // not in the main text
  ASSERT_EQ(translate(readAll(corpus() / "HeaderFooterUnicode.doc"), nullptr, [&](Edr *doc) {
              header = masters(doc, 0);
              footer = masters(doc, 1);
            }),
            0);
  EXPECT_NE(header.text.find(u"This is a simple header, with a \u20ac euro symbol"), std::u16string::npos)
      << ascii(header.text);
  EXPECT_GE(footer.pages, 1);
}

TEST_F(WordReaderTest, CorpusTablesAndListNumbers) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(translate(readAll(corpus() / "simple-table.doc"), nullptr, [&](Edr *doc) {
              EXPECT_EQ(countType(doc->root, 20), 1); // table
              EXPECT_EQ(countType(doc->root, 22), 2); // rows
              EXPECT_EQ(countType(doc->root, 21), 6); // cells
            }),
            0);
  // The inner table sits in the middle cell of the second row, between E
  // and F.
  ASSERT_EQ(translate(readAll(corpus() / "innertable.doc"), nullptr,
                      [&](Edr *doc) {
                        EXPECT_EQ(countType(doc->root, 20), 2);
                        EXPECT_EQ(tableShape(doc->root), "[[A|B|C][D|E [[1|2][3|4]] F|G][H|I|J]]");
                      }),
            0);
  std::u16string text;
  ASSERT_EQ(translate(readAll(corpus() / "Lists.doc"), &text), 0);
  std::string t = ascii(text);
  for (const char *expected : {"1.\t\nOrdered list 1", "2.\t\nOL 2", "2.1.\t\nOL 2.1", "2.2.2.1.\t\nOL 2.2.2.1"})
    EXPECT_NE(t.find(expected), std::string::npos) << expected;
  EXPECT_NE(text.find(u"\u2022\t\nUnordered list 1"), std::u16string::npos); // a Symbol bullet as Unicode
}

} // namespace

namespace {

// The first descendant group of a type, claimed (depth first), or null.
Edr_Obj findGroup(Edr *doc, Edr_Obj from, int32_t type) {
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, from, &child);
  while (child != nullptr) {
    int32_t t = 0;
    if (Edr_Obj_isGroup(doc, child) && Edr_Obj_getGroupType(doc, child, &t) == 0 && t == type) return child;
    if (Edr_Obj_isGroup(doc, child)) {
      Edr_Obj found = findGroup(doc, child, type);
      if (found != nullptr) {
        Edr_Obj_releaseHandle(doc, child);
        return found;
      }
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  return nullptr;
}

// The root's record, the paragraph records with their lists, the number
// run found as such, and the hooks installed for editing.
TEST_F(WordReaderTest, CorpusPrivateDataQueriesAndHooks) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(translate(readAll(corpus() / "Lists.doc"), nullptr, [&](Edr *doc) {
              Edr_Obj root = nullptr;
              ASSERT_EQ(Edr_getRoot(doc, &root), 0);
              void *data = nullptr;
              ASSERT_EQ(Edr_Obj_getPrivData(doc, root, &data), 0);
              ASSERT_NE(data, nullptr);
              char *dump = Export_dumpPrivData(data);
              ASSERT_NE(dump, nullptr);
              EXPECT_EQ(std::string(dump).rfind("... ", 0), 0u) << dump;
              EXPECT_NE(std::string(dump).find(" level lists, styles: "), std::string::npos) << dump;
              Pal_Mem_free(dump);
              EXPECT_GT(((Export_PrivData *)data)->listCount, 0);
              Word_Edit *edit = nullptr;
              ASSERT_EQ(MSWord_Edit_getEditContext(doc, &edit), 0);
              EXPECT_EQ(edit->document, doc);
              EXPECT_TRUE(Edr_isEditable(doc));
              // The first paragraph is a heading: no list; its record dumps
              // without an outline level as -1 unless the style gives one.
              Edr_Obj paragraph = findGroup(doc, root, 16);
              ASSERT_NE(paragraph, nullptr);
              MSWord_ParagraphPrivData *p = MSWord_Edr_Paragraph_getPrivData(doc, paragraph);
              ASSERT_NE(p, nullptr);
              EXPECT_EQ(p->list, nullptr);
              p->outlineGiven = 0;
              char *line = Export_dumpParagraphPrivData(p);
              EXPECT_NE(std::string(line).find("outline level:-1"), std::string::npos) << line;
              Pal_Mem_free(line);
              // Removing private data without flag 8 changes nothing.
              EXPECT_EQ(edit->removePrivData(doc, paragraph, 0), 0);
              // A list paragraph: its first run is the number, the next is not.
              Edr_Obj listParagraph = nullptr;
              for (Edr_Obj at = paragraph; at != nullptr;) {
                Edr_Obj next = nullptr;
                Edr_Obj_getNextSibling(doc, at, &next);
                if (at != paragraph) Edr_Obj_releaseHandle(doc, at);
                at = next;
                MSWord_ParagraphPrivData *q = at != nullptr ? MSWord_Edr_Paragraph_getPrivData(doc, at) : nullptr;
                if (q != nullptr && q->list != nullptr) {
                  listParagraph = at;
                  break;
                }
              }
              ASSERT_NE(listParagraph, nullptr);
              Edr_Obj number = nullptr, text = nullptr;
              Edr_Obj_getFirstChild(doc, listParagraph, &number);
              Edr_Obj_getNextSibling(doc, number, &text);
              EXPECT_EQ(EdrParser_TextGroup_isNumberText(doc, number), 1);
              EXPECT_EQ(EdrParser_TextGroup_isNumberText(doc, text), 0);
              int selectable = 1;
              EXPECT_EQ(EdrParser_isSelectable(doc, number, &selectable), 0);
              EXPECT_EQ(selectable, 0);
              EXPECT_EQ(EdrParser_TextGroup_isField(doc, text), 0);
              // A copy of the record onto another paragraph; then the
              // list's removal through the edit context.
              EXPECT_EQ(MSWord_Edit_copyParagraphPrivData(doc, listParagraph, paragraph), 0);
              EXPECT_NE(MSWord_Edr_Paragraph_getPrivData(doc, paragraph)->list, nullptr);
              EXPECT_EQ(edit->removePrivData(doc, paragraph, 8), 0);
              EXPECT_EQ(MSWord_Edr_Paragraph_getPrivData(doc, paragraph)->list, nullptr);
              // A null rule through the style hook empties the group's styles.
              Edr_StyleRule *none = nullptr;
              EXPECT_EQ(Edr_Document_Edit_setStyle(doc, text, &none, nullptr), 0);
              int32_t id = -1;
              Edr_Obj_getGroupStyleByIndex(doc, text, 0, &id);
              EXPECT_EQ(id, 0);
              for (Edr_Obj o : {number, text, listParagraph, paragraph, root}) Edr_Obj_releaseHandle(doc, o);
            }),
            0);
}

} // namespace

// The pictures, drawn objects and OLE previews of the corpus files appear in
// text order with the sizes their picture headers, anchors and metafile
// streams give, as word_pictures.py reads them with olefile.
TEST_F(WordReaderTest, CorpusPicturesHaveTheirSizes) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  for (const char *name : {"PngPicture.doc", "testPictures.doc", "equation.doc", "word_with_embeded.doc"}) {
    std::string path = (corpus() / name).string();
    std::vector<std::string> theirs;
    for (const std::string &line : PythonLines("word_pictures.py", path)) {
      ASSERT_EQ(line.rfind("ERROR", 0), std::string::npos) << name << ": " << line;
      theirs.push_back(line.substr(line.find(' ') + 1));
    }
    std::vector<std::string> ours;
    int err = translate(readAll(corpus() / name), nullptr, [&](Edr *doc) {
      // Picture groups (and the shape groups of framed drawings), outermost
      // only; the size is their first group's.
      // Walked through claimed handles: the picture queries want live ones.
      std::function<void(Edr_Obj)> walk = [&](Edr_Obj group) {
        Edr_Obj o = nullptr;
        Edr_Obj_getFirstChild(doc, group, &o);
        while (o != nullptr) {
          if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
            int32_t type = Edr_getGroupData(o)->type;
            if (type != MSWord_Group_Picture && type != MSWord_Group_Shape) {
              walk(o);
            } else {
              Edr_Obj box = nullptr;
              Edr_Obj_getFirstChild(doc, o, &box);
              while (box != nullptr && Edr_getObjectType(box) != Edr_ObjectType_Group) {
                Edr_Obj next = nullptr;
                Edr_Obj_getNextSibling(doc, box, &next);
                Edr_Obj_releaseHandle(doc, box);
                box = next;
              }
              auto size = [&](Edr_Obj g) {
                int32_t w = -1, h = -1;
                if (g != nullptr) EXPECT_EQ(Edr_Obj_getPictureSize(doc, g, &w, &h), 0) << name;
                ours.push_back(std::to_string(w) + " " + std::to_string(h));
              };
              // A picture framing a drawn object holds that object's group
              // (its positioned group first): the drawing comes first in
              // the text.
              Edr_Obj framed = nullptr, positioned = nullptr;
              if (type == MSWord_Group_Shape && box != nullptr) Edr_Obj_getFirstChild(doc, box, &framed);
              while (framed != nullptr && (Edr_getObjectType(framed) != Edr_ObjectType_Group ||
                                           Edr_getGroupData(framed)->type != MSWord_Group_Picture)) {
                Edr_Obj next = nullptr;
                Edr_Obj_getNextSibling(doc, framed, &next);
                Edr_Obj_releaseHandle(doc, framed);
                framed = next;
              }
              if (framed != nullptr) Edr_Obj_getFirstChild(doc, framed, &positioned);
              if (positioned != nullptr) size(positioned);
              Edr_Obj_releaseHandle(doc, positioned);
              Edr_Obj_releaseHandle(doc, framed);
              size(box);
              Edr_Obj_releaseHandle(doc, box);
            }
          }
          Edr_Obj next = nullptr;
          Edr_Obj_getNextSibling(doc, o, &next);
          Edr_Obj_releaseHandle(doc, o);
          o = next;
        }
      };
      Edr_Obj root = nullptr;
      Edr_getRoot(doc, &root);
      walk(root);
      Edr_Obj_releaseHandle(doc, root);
    });
    EXPECT_EQ(err, 0) << name;
    EXPECT_EQ(ours, theirs) << name;
    EXPECT_FALSE(ours.empty()) << name;
  }
}

// The list handler's queries on Lists.doc: the edit context answers which
// paragraphs are in a list and at which level; removing a paragraph's list
// leaves it outside any list.
TEST_F(WordReaderTest, CorpusListQueriesAndRemoval) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  int err = translate(readAll(corpus() / "Lists.doc"), nullptr, [&](Edr *doc) {
    Word_Edit *edit = nullptr;
    ASSERT_EQ(MSWord_Edit_getEditContext(doc, &edit), 0);
    ASSERT_NE(edit->isList, nullptr);
    ASSERT_NE(edit->getIndent, nullptr);
    std::vector<int> levels;
    Edr_Obj listed = nullptr, plain = nullptr;
    std::function<void(Edr_Obj)> walk = [&](Edr_Obj group) {
      Edr_Obj o = nullptr;
      Edr_Obj_getFirstChild(doc, group, &o);
      while (o != nullptr) {
        if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
          if (Edr_getGroupData(o)->type == 16) {
            int flag = -1;
            EXPECT_EQ(edit->isList(edit, o, &flag), 0);
            int level = edit->getIndent(edit, o);
            EXPECT_EQ(flag, level != 0 ? 1 : 0);
            levels.push_back(level);
            if (level >= 2 && listed == nullptr) Edr_Obj_claimHandle(doc, o, &listed);
            if (level == 0 && plain == nullptr) Edr_Obj_claimHandle(doc, o, &plain);
          } else {
            walk(o);
          }
        }
        Edr_Obj next = nullptr;
        Edr_Obj_getNextSibling(doc, o, &next);
        Edr_Obj_releaseHandle(doc, o);
        o = next;
      }
    };
    Edr_Obj root = nullptr;
    Edr_getRoot(doc, &root);
    walk(root);
    Edr_Obj_releaseHandle(doc, root);
    // Lists.doc holds plain paragraphs, first-level items and deeper ones
    // (its "2.2.1." is at level 3).
    EXPECT_NE(std::count(levels.begin(), levels.end(), 0), 0);
    EXPECT_NE(std::count(levels.begin(), levels.end(), 1), 0);
    EXPECT_NE(std::count(levels.begin(), levels.end(), 3), 0);
    ASSERT_NE(listed, nullptr);
    // The deepest level that fits a width grows with the width, from 0 for
    // no width to 8 when every level fits.
    ASSERT_NE(edit->getMaxIndent, nullptr);
    EXPECT_EQ(edit->getMaxIndent(edit, listed, 0), 0);
    EXPECT_EQ(edit->getMaxIndent(edit, listed, 100 * 65536), 8);
    int previous = 0;
    for (int32_t w = 0; w <= 8 * 65536; w += 65536 / 4) {
      int deepest = edit->getMaxIndent(edit, listed, w);
      EXPECT_GE(deepest, previous) << w;
      previous = deepest;
    }
    EXPECT_GT(previous, 0);
    EXPECT_LT(edit->getMaxIndent(edit, listed, 65536), 8);
    // A new list takes the first free lsid: with lists 1, 2, 4, ... it is 3.
    // A paragraph outside any list (the first, at the left margin) gets
    // level indents 720, 1440, ... 6480 twips and a first-line indent of
    // -359.
    Export_PrivData *record = MSWord_Edr_Document_getPrivData(doc);
    ASSERT_NE(record, nullptr);
    ASSERT_GE(record->listCount, 2);
    for (int32_t i = 0; i < record->listCount; i++) record->lists[i]->lsid = i < 2 ? i + 1 : i + 2;
    ASSERT_NE(plain, nullptr);
    int32_t lsid = 0;
    ASSERT_EQ(registerNewList(edit, plain, &lsid), 0);
    EXPECT_EQ(lsid, 3);
    Export_Lst *made = getLevelList(doc, 3);
    ASSERT_NE(made, nullptr);
    for (int j = 0; j < 9; j++) {
      int32_t left = 0, first = 0, tab = 0;
      int found = 0;
      const Export_Lvl *level = made->levels[j];
      ASSERT_NE(level, nullptr);
      for (auto [sprm, value] : {std::pair<uint16_t, int32_t *>{0x840F, &left}, {0x8411, &first}, {0xC615, &tab}}) {
        MSWord_SprmProbe probe = {sprm, value, 0, &found};
        MSWord_Sprm_traverseSprmInfo(level->grpprlPapx, level->cbGrpprlPapx, 0xA5EC, readOrSetSprmVal, &probe);
        EXPECT_EQ(found, 1) << j << " " << sprm;
      }
      EXPECT_EQ(left, 720 * (j + 1)) << j;
      EXPECT_EQ(first, -359) << j;
      EXPECT_EQ(tab, left) << j;
      EXPECT_EQ(level->iStartAt, 1);
    }
    ASSERT_EQ(registerNewList(edit, plain, &lsid), 0);
    EXPECT_EQ(getLevelList(doc, lsid), record->lists[record->listCount - 1]);
    EXPECT_NE(lsid, 3);
    Edr_Obj_releaseHandle(doc, plain);
    EXPECT_EQ(MsWord_Edit_removeListPrivData(doc, listed), 0);
    int flag = -1;
    EXPECT_EQ(edit->isList(edit, listed, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(edit->getIndent(edit, listed), 0);
    EXPECT_EQ(edit->getMaxIndent(edit, listed, 100 * 65536), 0);
    EXPECT_EQ(MsWord_Edit_removeListPrivData(doc, listed), 0); // nothing left to remove
    EXPECT_EQ(MsWord_Edit_removeListPrivData(nullptr, listed), 16);
    EXPECT_EQ(MsWord_Edit_removeListPrivData(doc, nullptr), 8);
    Edr_Obj_releaseHandle(doc, listed);
  });
  EXPECT_EQ(err, 0);
}

namespace {

// The run groups under a group in order, depth first, as claimed handles.
void runsOf(Edr *doc, Edr_Obj group, std::vector<Edr_Obj> &out) {
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, group, &child);
  while (child != nullptr) {
    int32_t t = 0;
    bool keep = false;
    if (Edr_Obj_isGroup(doc, child)) {
      keep = Edr_Obj_getGroupType(doc, child, &t) == 0 && t == 25;
      runsOf(doc, child, out);
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    if (keep) out.push_back(child);
    else Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
}

struct FieldRun {
  std::string text, code;
  int32_t type, begin;
  int isField, editable;
};

// Each run's text with its outermost field's code and type, the depth its
// fields begin at, and what the queries say of the run and its text.
std::vector<FieldRun> fieldRuns(Edr *doc) {
  std::vector<Edr_Obj> runs;
  Edr_Obj root = nullptr;
  Edr_getRoot(doc, &root);
  runsOf(doc, root, runs);
  Edr_Obj_releaseHandle(doc, root);
  std::vector<FieldRun> out;
  for (Edr_Obj r : runs) {
    std::u16string text;
    collect(r, text);
    FieldRun f{ascii(text), "", 1, 0, EdrParser_TextGroup_isField(doc, r), -1};
    EXPECT_EQ(EdrParser_TextGroup_getFieldType(doc, r, 0, &f.type), 0);
    int32_t id = 0;
    Edr_Obj_getGroupStyleByIndex(doc, r, 0, &id);
    uint16_t kind = 0;
    uintptr_t v = 0;
    if (id != 0 && Word_Style_getNthStyleValue(doc, id, 0, Edr_StyleP_KeldaWordFieldCode, &kind, &v) == 0 &&
        kind == Edr_StyleV__String)
      f.code = ascii(std::u16string((const char16_t *)v));
    if (id != 0 && Word_Style_getStyleValue(doc, id, Edr_StyleP_KeldaWordFieldBegin, &kind, &v) == 0 &&
        kind == Edr_StyleV__Number)
      f.begin = (int32_t)v;
    Edr_Obj t = nullptr;
    if (Edr_Obj_getFirstChild(doc, r, &t) == 0 && t != nullptr) {
      f.editable = 1;
      EXPECT_EQ(EdrParser_TextObj_isEditable(doc, t, &f.editable), 0);
      Edr_Obj_releaseHandle(doc, t);
    }
    out.push_back(f);
    Edr_Obj_releaseHandle(doc, r);
  }
  return out;
}

// Runs in a field's result carry the field's code and type, and say where
// fields begin; hyperlink text stays editable, other results do not.
TEST_F(WordReaderTest, CorpusFieldRunsCarryTheirFields) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus";
  std::vector<FieldRun> runs;
  ASSERT_EQ(translate(readAll(corpus() / "test-fields.doc"), nullptr, [&](Edr *doc) { runs = fieldRuns(doc); }), 0);
  std::vector<FieldRun> fields;
  for (const FieldRun &f : runs) {
    if (f.type == 1) EXPECT_FALSE(f.isField) << f.text;
    else fields.push_back(f);
  }
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].text, "2");
  EXPECT_EQ(fields[0].type, 25); // EDITTIME
  EXPECT_EQ(fields[0].code, " EDITTIME   \\* MERGEFORMAT ");
  EXPECT_EQ(fields[1].type, 21); // CREATEDATE
  for (const FieldRun &f : fields) {
    EXPECT_TRUE(f.isField);
    EXPECT_EQ(f.begin, 1);
    EXPECT_EQ(f.editable, 0);
  }
  // Each link run begins its own field, but for the empty run after a
  // picture that ends a link's result (a linked picture's field inside the
  // link), which goes on with the link the empty run before the picture
  // began.
  ASSERT_EQ(translate(readAll(corpus() / "TestChineseProperties.doc"), nullptr, [&](Edr *doc) { runs = fieldRuns(doc); }),
            0);
  int links = 0, after = 0;
  for (const FieldRun &f : runs) {
    if (f.type != 88) continue;
    if (f.begin == 0) {
      after++;
      EXPECT_EQ(f.text, "");
      continue;
    }
    links++;
    EXPECT_EQ(f.begin, 1);
    EXPECT_EQ(f.editable, 1);
    EXPECT_TRUE(f.code.find(" HYPERLINK \"http://chinese.yahoo.com/") == 0 ||
                f.code.find(" HYPERLINK \"http://rd.yahoo.com/") == 0)
        << f.code;
  }
  EXPECT_EQ(links, 25);
  EXPECT_EQ(after, 1);
}

} // namespace

namespace {

// A table of contents: its entries (each a hyperlink holding a page
// reference) are its result, and the text after the field follows it, also
// when the field table marks a field's end at a character other than the
// end mark.
TEST_F(WordReaderTest, TableOfContentsResultAndTheTextAfterIt) {
  std::string entries = std::string("\x13 HYPERLINK \\l \"_Toc1\" \x14" "One\t\x13 PAGEREF _Toc1 \\h \x14" "1\x15\x15\r") +
                        "\x13 HYPERLINK \\l \"_Toc2\" \x14" "Two\t\x13 PAGEREF _Toc2 \\h \x14" "2\x15\x15\r";
  struct Case {
    std::string text;
    const char *shown;
  } cases[] = {
      {"Contents\r\x13 TOC \\o \"1-3\" \\h \x14" + entries + "\x15" "Body\rMore\r", "ContentsOne\t1Two\t2BodyMore"},
      // The field's end stands where its result would start.
      {"Contents\r\x13 TOC \\o \"1-3\" \\h |Body\rMore\r", "ContentsBodyMore"},
      // A page reference of an entry ends at its page number's last digit.
      {"Contents\r\x13 TOC \\o \"1-3\" \\h \x14" "\x13 PAGEREF _Toc1 \\h \x14" "7|\r\x15" "Body\r",
       "Contents7Body"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<uint8_t> fields = fieldTable(c.text);
    size_t count = 0;
    for (char ch : c.text) count += ch == '\r';
    std::string bytes;
    run([&] {
      bytes = miniFile(ctx, MiniDoc(c.text, std::vector<std::vector<uint8_t>>(count), {{WordFib_PlcfFldMom, fields}}));
    });
    ASSERT_FALSE(bytes.empty());
    std::u16string all;
    EXPECT_EQ(translate(bytes, &all), 0);
    std::string flat;
    for (char16_t ch : all)
      if (ch != u'\n' && ch != 0x2029) flat += ch < 0x80 ? (char)ch : '?';
    EXPECT_EQ(flat, c.shown);
  }
}

// A paragraph's tab stops become the rule's tab-stop list: positions in
// inches, alignment and leader codes kept.
TEST(WordParagraphRule, TabStopsBecomeATabStopList) {
  WordPAP pap;
  initPAP(&pap);
  pap.itbdMac = 4;
  const int16_t positions[4] = {720, 4320, 8640, 9000};
  // left; centre dotted; right underscored; a list's number stop (6 in the
  // file, 5 in the model)
  const uint8_t kinds[4][2] = {{0, 0}, {1, 1}, {2, 3}, {6, 0}};
  const uint8_t model[4] = {0, 1, 2, 5};
  for (int i = 0; i < 4; i++) {
    pap.rgdxaTab[i] = positions[i];
    pap.rgtbd[i][0] = kinds[i][0];
    pap.rgtbd[i][1] = kinds[i][1];
  }
  WordCHP chp;
  initCHP(&chp);
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
  ASSERT_EQ(MSWord_Edr_Paragraph_createStyleRule(&pap, &chp, rule), 0);
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaTabstopArray);
  ASSERT_NE(p, nullptr);
  const Edr_Style_Tabstops *list = (const Edr_Style_Tabstops *)p->value.p;
  ASSERT_EQ(list->count, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(list->stops[i].position, positions[i] * 65536 / 1440);
    EXPECT_EQ(list->stops[i].flags & Edr_Style_Tab_AlignMask, model[i]);
    EXPECT_EQ(list->stops[i].flags >> Edr_Style_Tab_LeaderShift, kinds[i][1]);
  }
  Edr_StyleRule_destroy(rule);
  // No stops, no list.
  initPAP(&pap);
  ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
  ASSERT_EQ(MSWord_Edr_Paragraph_createStyleRule(&pap, &chp, rule), 0);
  EXPECT_EQ(Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaTabstopArray), nullptr);
  Edr_StyleRule_destroy(rule);
}

// A run's underline code becomes its underline kind, a property of its own
// beside a strike; a double strike is kept as one.
// A paragraph's borders (a rule under a header paragraph, a box) become
// its rule's border properties; sides without a border add none.
TEST(WordParagraphRule, BordersBecomeBorderProperties) {
  WordPAP pap;
  initPAP(&pap);
  const uint8_t bottom[4] = {12, 1, 6, 0}; // 1.5 points, single, red
  const uint8_t *c = bottom;
  MSWord_readBrc80(&c, &pap.brcBottom);
  WordCHP chp;
  initCHP(&chp);
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
  ASSERT_EQ(MSWord_Edr_Paragraph_createStyleRule(&pap, &chp, rule), 0);
  const Edr_Style_Property *style = Edr_StyleRule_getProperty(rule, Edr_StyleP_BorderBottomStyle);
  const Edr_Style_Property *width = Edr_StyleRule_getProperty(rule, Edr_StyleP_BorderBottomWidth);
  ASSERT_NE(style, nullptr);
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(Edr_Style_getPropertyValue(style), Edr_StyleV_Solid);
  EXPECT_EQ(Edr_Style_getPropertyLength(width), 910 * 3 / 2);
  EXPECT_NE(Edr_StyleRule_getProperty(rule, Edr_StyleP_BorderBottomColor), nullptr);
  for (int32_t side : {Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderRightStyle})
    EXPECT_EQ(Edr_StyleRule_getProperty(rule, side), nullptr) << side;
  Edr_StyleRule_destroy(rule);
}

TEST(WordCharacterRule, UnderlinesAndStrikesAreSeparateProperties) {
  wordDocInfo *info = (wordDocInfo *)calloc(1, sizeof(wordDocInfo));
  ASSERT_NE(info, nullptr);
  const struct {
    int kul, strike, dstrike;
    int32_t underline, decoration; // -1: absent
  } cases[] = {
      {1, 0, 0, Edr_StyleV_Underline, -1},       {3, 1, 0, Edr_StyleV_Double, Edr_StyleV_LineThrough},
      {2, 0, 0, Edr_StyleV_ByWord, -1},          {6, 0, 0, Edr_StyleV_Thick, -1},
      {43, 0, 0, Edr_StyleV_WaveDouble, -1},     {99, 0, 0, Edr_StyleV_Underline, -1},
      {0, 0, 1, -1, Edr_StyleV_DoubleLineThrough}, {0, 1, 1, -1, Edr_StyleV_DoubleLineThrough},
      {0, 1, 0, -1, Edr_StyleV_LineThrough},     {0, 0, 0, -1, -1},
  };
  for (const auto &c : cases) {
    WordCHP chp;
    initCHP(&chp);
    chp.kul = (uint8_t)c.kul;
    chp.fStrike = (uint8_t)c.strike;
    chp.fDStrike = (uint8_t)c.dstrike;
    chp.ftcAscii = info->stshi.ftcAsci;
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    ASSERT_EQ(MSWord_Edr_TextGroup_createStyleRule(&chp, rule, info), 0);
    const Edr_Style_Property *u = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaUnderlineType);
    const Edr_Style_Property *d = Edr_StyleRule_getProperty(rule, Edr_StyleP_TextDecoration);
    EXPECT_EQ(u != nullptr ? Edr_Style_getPropertyValue(u) : -1, c.underline) << c.kul;
    EXPECT_EQ(d != nullptr ? Edr_Style_getPropertyValue(d) : -1, c.decoration) << c.kul;
    Edr_StyleRule_destroy(rule);
  }
  free(info);
}

} // namespace

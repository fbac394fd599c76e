// The .ppt agent and reader: recognition, crafted presentations read into
// the document model (texts, runs, fields, masters, headers and footers,
// transitions, damaged lists), and every corpus presentation translated,
// its slides counted against an independent decode and its texts found in
// catppt's output; words of crafted and corpus slides selected through the
// edit hooks as a double tap selects them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <sstream>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/core/agent_list.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_transition.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/ppt_privdata.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/powerpoint/tests/escher_records.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/word/tests/ole_test_util.h"
#include "libraries/files/url.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path &p) { return KeldaTest_readFile(p); }

std::string utf8(const std::u16string &s) {
  std::string r;
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      r += (char)c;
    } else if (c < 0x800) {
      r += (char)(0xC0 | c >> 6), r += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      r += (char)(0xE0 | c >> 12), r += (char)(0x80 | ((c >> 6) & 0x3F)), r += (char)(0x80 | (c & 0x3F));
    } else {
      r += (char)(0xF0 | c >> 18), r += (char)(0x80 | ((c >> 12) & 0x3F)), r += (char)(0x80 | ((c >> 6) & 0x3F));
      r += (char)(0x80 | (c & 0x3F));
    }
  }
  return r;
}

// The document as the tests read it back.
struct Model {
  struct Paragraph {
    std::u16string text; // without the separator
    std::vector<std::u16string> spans;
    std::string fields; // per span, as the style cascade sees it: 'p' placeholder, 'n' page number, '-' text
    int separator = 0; // ends with U+2029
    char align = '-';  // the text alignment in force: 'l', 'c', 'r', 'j', or '-' for none
  };
  struct Slide {
    std::string id;
    int shapes = 0;                      // shape groups
    std::vector<std::string> anchors;    // "left,top,right,bottom" in master units
    std::vector<Paragraph> paragraphs;   // of every text body
    std::map<std::string, std::string> drawingAttributes;
    std::string transition;
  };
  std::vector<Slide> slides;
};

// A claimed handle for the model calls, released when it goes.
struct Claimed {
  Edr *doc;
  Edr_Obj obj = nullptr;
  Claimed(Edr *d, Edr_Obj o) : doc(d) {
    if (Edr_Object_claimReference(d, o) == 0) obj = o;
  }
  ~Claimed() {
    if (obj != nullptr) Edr_Object_releaseReference(doc, obj);
  }
};

std::string attr(Edr *doc, Edr_Obj g, const char *name) {
  std::u16string n(name, name + strlen(name));
  uint16_t *v = nullptr;
  Claimed c(doc, g);
  Edr_Obj_getW3CPropertyString(doc, c.obj, (const uint16_t *)n.c_str(), &v);
  std::u16string s;
  for (uint16_t *p = v; p != nullptr && *p != 0; p++) s += (char16_t)*p;
  Pal_Mem_free(v);
  return v == nullptr ? "<none>" : utf8(s);
}

// The text alignment the whole cascade gives a group (the sheets and the
// rules of every group above it): 'l', 'c', 'r', 'j', or '-' for none.
char cascadeAlign(Edr *doc, Edr_Obj g) {
  std::vector<Edr_Obj> chain;
  for (Edr_Obj o = g; o != nullptr; o = o->parent) chain.push_back(o);
  Edr_Style_Context *ctx = nullptr;
  for (size_t i = chain.size(); i-- > 0;) {
    Edr_Style_Context *next = nullptr;
    if (Edr_Style_Context_create(doc, &next, ctx, chain[i]) != 0) next = nullptr;
    if (ctx != nullptr) Edr_Style_Context_destroy(ctx);
    ctx = next;
    if (ctx == nullptr) return '?';
  }
  uint16_t align = 0;
  Edr_Style_Word words[2] = {};
  Edr_Style_getProperty(ctx, Edr_StyleP_TextAlign, &align, words);
  Edr_Style_Context_destroy(ctx);
  switch (align) {
  case Edr_StyleV_Left: return 'l';
  case Edr_StyleV_Center: return 'c';
  case Edr_StyleV_Right: return 'r';
  case Edr_StyleV_Justify: return 'j';
  case 0: return '-';
  default: return '?';
  }
}

void walkShapes(Edr *doc, Edr_Obj g, Model::Slide &slide, int32_t levelFirst, int32_t levelLast) {
  for (Edr_Obj o = Edr_getGroupData(g)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    int32_t type = Edr_getGroupData(o)->type;
    if (type >= levelFirst && type <= levelLast) { // a paragraph
      Model::Paragraph para;
      para.align = cascadeAlign(doc, o);
      for (Edr_Obj span = Edr_getGroupData(o)->first; span != nullptr; span = span->next) {
        std::u16string text;
        for (Edr_Obj t = Edr_getGroupData(span)->first; t != nullptr; t = t->next)
          if (Edr_getObjectType(t) == Edr_ObjectType_Text)
            text.append((const char16_t *)Edr_getTextData(t)->chars, (size_t)Edr_getTextData(t)->length);
        if (text == u"\u2029") {
          para.separator++;
          continue;
        }
        para.spans.push_back(text);
        para.text += text;
        char field = '-';
        Edr_Style_Context *style = nullptr;
        if (Edr_Style_Context_createFromObject(doc, &style, span) == 0) {
          const Edr_Style_Property *display = Edr_Style_getPropertyInForce(style, Edr_StyleP_Display);
          const Edr_Style_Property *number = Edr_Style_getPropertyInForce(style, Edr_StyleP_KeldaInsertPageNumber);
          if (display != nullptr && display->valueCode == Edr_StyleV_DrawingPlaceholder) field = 'p';
          if (number != nullptr && number->valueCode == Edr_StyleV_Decimal) field = 'n';
          Edr_Style_Context_destroy(style);
        }
        para.fields += field;
      }
      slide.paragraphs.push_back(para);
      continue;
    }
    Claimed c(doc, o);
    int kind = 0; // a shape group whatever its id (some writers leave ids 0)
    Edr_Object_isShape(doc, c.obj, &kind);
    if (kind != 0) slide.shapes++;
    Edr_StyleRule *rule = nullptr;
    Edr_Obj_getGroupAttrStyleRule(doc, c.obj, &rule);
    const Edr_Style_Property *pos = rule ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorPos) : nullptr;
    const Edr_Style_Property *size = rule ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorSize) : nullptr;
    if (pos != nullptr && size != nullptr) {
      auto master = [](int64_t v) { return (long)((v * 576 + 0x8000) >> 16); };
      long l = master(pos->value.i), t = master(pos->extra.i);
      slide.anchors.push_back(std::to_string(l) + "," + std::to_string(t) + "," +
                              std::to_string(l + master(size->value.i)) + "," + std::to_string(t + master(size->extra.i)));
    }
    Edr_StyleRule_destroy(rule);
    walkShapes(doc, o, slide, levelFirst, levelLast);
  }
}

Model readModel(Edr *doc) {
  Model m;
  int32_t levels[PPT_Levels] = {};
  PPT_getTextLevelRefs(levels, doc);
  int32_t slideType = 0;
  Edr_Dict_findCharString(doc, "Slide", &slideType);
  for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next) {
    int32_t type = 0;
    if (Edr_getObjectType(s) == Edr_ObjectType_Group) type = Edr_getGroupData(s)->type;
    if (type != slideType || slideType == 0) continue;
    Model::Slide slide;
    char *id = nullptr;
    Claimed c(doc, s);
    Edr_Obj_getGroupIdStringChar(doc, c.obj, &id);
    slide.id = id != nullptr ? id : "";
    Pal_Mem_free(id);
    Edr_Obj drawing = Edr_getGroupData(s)->last;
    for (const char *name : {"Date", "SlideNumber", "Header", "Footer"})
      slide.drawingAttributes[name] = attr(doc, drawing, name);
    slide.transition = attr(doc, s, "transition");
    walkShapes(doc, drawing, slide, levels[0], levels[PPT_Levels - 1]);
    m.slides.push_back(slide);
  }
  return m;
}

class PptReader : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    startEvents(); // a presentation read turns editable, which is announced
    run([this] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
      ASSERT_EQ(Image_Formats_initialise(ctx), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Uconv_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
      Image_finalise(ctx);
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
  int score(const std::string &bytes, uint32_t *type = nullptr) {
    int s = -1;
    run([&] {
      DocumentAgent a = {};
      EXPECT_EQ(DA_Ppt_initialise(ctx, &a), 0);
      File *f = memFile(bytes);
      uint32_t t = 0;
      EXPECT_EQ(a.evaluateContent(ctx, &a, f, &s, &t), 0);
      if (type != nullptr) *type = t;
      File_close(f);
    });
    return s;
  }
  // Translates through the agent record; body sees the document afterwards.
  int translate(const std::string &bytes, Model *model, std::function<void(Edr *)> body = nullptr) {
    int err = -1;
    run([&] {
      DocumentAgent a = {};
      EXPECT_EQ(DA_Ppt_initialise(ctx, &a), 0);
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      err = a.translate(ctx, &a, nullptr, memFile(bytes), doc, root);
      if (model != nullptr) *model = readModel(doc);
      if (body) body(doc);
      a.onDemandCleanup(doc);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return err;
  }
};

fs::path pptCorpus() { return fs::path(KELDA_CORPUS_DIR) / "ppt"; }

std::vector<std::string> commandLines(const std::string &command) {
  std::vector<std::string> lines;
  std::istringstream out(KeldaTest_runTool(command));
  for (std::string l; std::getline(out, l);) {
    while (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

TEST_F(PptReader, RecognisesMimeTypes) {
  run([this] {
    DocumentAgent a = {};
    ASSERT_EQ(DA_Ppt_initialise(ctx, &a), 0);
    struct {
      const char16_t *mime;
      int score;
    } cases[] = {{u"application/powerpoint", 100},
                 {u"Application/PowerPoint", 100},
                 {u"application/vnd.ms-powerpoint", 100},
                 {u"application/mspowerpoint", 0},
                 {u"text/plain", 0}};
    for (auto &c : cases) {
      int s = -1;
      EXPECT_EQ(a.evaluateMimeType(ctx, &a, (const uint16_t *)c.mime, &s), 0);
      EXPECT_EQ(s, c.score) << utf8(c.mime);
    }
  });
}

// Every corpus presentation through the agent: the encrypted ones end with
// 6145, the two with short "Current User" streams are refused cleanly, the
// rest load with as many sections as their slide lists have entries and
// only text that catppt finds in them too.
TEST_F(PptReader, EveryCorpusFileTranslates) {
  if (!fs::exists(pptCorpus())) GTEST_SKIP() << "no corpus";
  // The independent decode: slide-list entries, and per slide its shape
  // containers and 8-byte anchors in file order.
  std::map<std::string, int> slideCounts;
  std::map<std::string, std::vector<std::string>> shapeLines;
  std::string current;
  for (const std::string &line :
       commandLines("/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) + "/libraries/powerpoint/tests/ppt_walker.py --shapes " +
                    pptCorpus().string() + "/*.ppt 2>/dev/null")) {
    if (line.rfind("FILE ", 0) == 0) current = fs::path(line.substr(5)).filename().string(), slideCounts[current] = 0;
    else if (line.rfind("SLIDE 0 ", 0) == 0) slideCounts[current]++;
    else if (line.rfind("SHAPES ", 0) == 0) shapeLines[current].push_back(line);
    else if (line.rfind("ERROR", 0) == 0) slideCounts[current] = -1;
  }
  bool haveCatppt = fs::exists("/usr/bin/catppt");
  std::vector<fs::path> files;
  for (auto &e : fs::directory_iterator(pptCorpus())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  size_t largestPeak = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    std::string bytes = readBytes(p);
    Model m;
    Heap_resetPeakAlloc();
    size_t before = Heap_getPeakAlloc();
    int err = translate(bytes, &m);
    size_t peak = Heap_getPeakAlloc() - before;
    largestPeak = std::max(largestPeak, peak);
    printf("  %s: %d, %zu slides, engine peak %.2f MiB\n", name.c_str(), err, m.slides.size(), peak / 1048576.0);
    // Far below the host's 64 MiB cap, pictures included.
    EXPECT_LT(peak, (size_t)16 << 20) << name;
    if (name == "Password_Protected-hello.ppt" || name == "ppt_with_png_encrypted.ppt") {
      EXPECT_EQ(err, PPT_Err_Encrypted) << name;
      EXPECT_EQ(score(bytes), 100) << name;
      continue;
    }
    if (name == "PPT95.ppt" || name.rfind("clusterfuzz", 0) == 0) {
      EXPECT_TRUE(err != 0 || score(bytes) == 0) << name;
      continue;
    }
    EXPECT_EQ(err, 0) << name;
    EXPECT_EQ(score(bytes), 100) << name;
    if (slideCounts.count(name) && slideCounts[name] >= 0) {
      EXPECT_EQ((int)m.slides.size(), slideCounts[name]) << name;
      std::vector<std::string> ours;
      for (const Model::Slide &sl : m.slides) {
        std::string anchors;
        for (const std::string &a : sl.anchors) anchors += (anchors.empty() ? "" : ";") + a;
        ours.push_back("SHAPES " + sl.id.substr(sl.id.find('-') + 1) + " " + std::to_string(sl.shapes) + " " + anchors);
      }
      EXPECT_EQ(ours, shapeLines[name]) << name;
    }
    if (name == "headers_footers.ppt" && m.slides.size() == 2) {
      // The document's settings (today's date in format 0, slide number,
      // footer), and the second slide's own (a user date, its footer).
      std::map<std::string, std::string> first = {
          {"Date", "0"}, {"SlideNumber", "t"}, {"Header", "<none>"}, {"Footer", "Global Slide Footer"}};
      std::map<std::string, std::string> second = {
          {"Date", "#custom date format"}, {"SlideNumber", "t"}, {"Header", "<none>"}, {"Footer", "per-slide footer"}};
      EXPECT_EQ(m.slides[0].drawingAttributes, first);
      EXPECT_EQ(m.slides[1].drawingAttributes, second);
    }
    // catppt leaves out texts kept in the drawings; an independent walk of
    // every text record covers those.
    std::string all;
    if (haveCatppt)
      for (const std::string &l : commandLines("/usr/bin/catppt -d utf-8 '" + p.string() + "' 2>/dev/null")) all += l + "\n";
    for (const std::string &l : commandLines("/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) +
                                             "/libraries/powerpoint/tests/ppt_texts.py '" + p.string() + "' 2>/dev/null"))
      all += l + "\n";
    for (const Model::Slide &s : m.slides)
      for (const Model::Paragraph &para : s.paragraphs) {
        std::u16string t = para.text;
        // catppt shows vertical tabs as line ends and drops field characters.
        for (char16_t &c : t)
          if (c == 0x0B) c = '\n';
        t.erase(std::remove(t.begin(), t.end(), u'*'), t.end());
        // Symbol and Wingdings characters are shown as what they draw, which
        // the file does not hold: each is compared as a line break.
        for (char16_t &c : t)
          if ((c >= 0x2190 && c < 0x2C00) || (c >= 0xD800 && c < 0xE000) || (c >= 0x0370 && c < 0x0400) || c == 0x2022)
            c = '\n';
        if (t.empty()) continue;
        std::string text = utf8(t);
        bool found = true;
        size_t from = 0;
        for (size_t at = 0; at <= text.size(); at++) { // each line of the paragraph
          if (at < text.size() && text[at] != '\n') continue;
          std::string line = text.substr(from, at - from);
          if (!line.empty() && all.find(line) == std::string::npos) found = false;
          from = at + 1;
        }
        EXPECT_TRUE(found) << name << " " << s.id << ": \"" << text << "\"";
      }
  }
  printf("  largest engine peak of one load: %.2f MiB\n", largestPeak / 1048576.0);
}

} // namespace

namespace {

// ---- Crafted presentations.

Bytes pptWords16(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) put16(b, v);
  return b;
}

Bytes utf16(const char16_t *s) {
  Bytes b;
  for (; *s != 0; s++) put16(b, *s);
  return b;
}

Bytes pptCurrentUser(uint32_t newestEdit) {
  Bytes b = words({20, PPT_HeaderToken_Plain, newestEdit});
  put16(b, 2);
  put16(b, PPT_DocFileVersion);
  put16(b, 3);
  put16(b, 0);
  b.push_back('m');
  b.push_back('e');
  put32(b, 8);
  return record(PPT_RT_CurrentUserAtom, 0, b);
}

Bytes fontEntity(uint32_t instance, const char16_t *name) {
  Bytes b;
  size_t n = std::char_traits<char16_t>::length(name);
  for (size_t i = 0; i < 32; i++) put16(b, i < n ? name[i] : 0);
  b.resize(68, 0);
  return record(PPT_RT_FontEntityAtom, instance, b);
}

// A paragraph run list (count, level, no properties) and a character run
// list (count, properties mask, values).
Bytes styleText(std::initializer_list<uint32_t> paraCounts, std::initializer_list<std::pair<uint32_t, Bytes>> charRuns) {
  Bytes b;
  for (uint32_t c : paraCounts) {
    put32(b, c);
    put16(b, 0);
    put32(b, 0);
  }
  for (const auto &r : charRuns) {
    put32(b, r.first);
    b.insert(b.end(), r.second.begin(), r.second.end());
  }
  return record(PPT_RT_StyleTextPropAtom, 0, b);
}

struct PptParts {
  uint32_t masterTexts = 0;     // cTexts of the master-list entry
  bool withCurrentUser = true;
  bool withDocument = true;
  uint32_t omitTitle = 0;        // fOmitTitlePlace, with the slide's layout 0
  bool shortScheme = false;      // the slide's colour scheme cut to 16 bytes
  bool emptyParagraph = false;   // the slide's text "One\r\rTwo", a character run per paragraph
  uint16_t field = PPT_RT_FooterMetaCharAtom; // the meta character at the start of the own text
  bool symbolFontRun = false; // the Wingdings character's run names Arial and, as its symbol font, Wingdings
  const char16_t *symbolFace = u"Wingdings"; // font 1, the Wingdings character's
  bool titleSlide = false; // the slide holds a title, a subtitle, a text box and a labelled ellipse instead
  // The slide follows a title master (which follows the main master) and
  // its title is a centred title; the main master centres its titles and
  // centred bodies.
  bool titleMaster = false;
};

// A text of one paragraph and one character run: the header, the
// characters and their runs (each one longer than the text, as writers
// count the end).
Bytes plainText(uint32_t type, const char16_t *text) {
  uint32_t n = (uint32_t)std::char_traits<char16_t>::length(text) + 1;
  return join({record(PPT_RT_TextHeaderAtom, 0, words({type})), record(PPT_RT_TextCharsAtom, 0, utf16(text)),
               styleText({n}, {{n, words({0})}})});
}

// A presentation of one master and one slide: the slide's list entry holds
// "Hello\rWorld" (paragraph runs 3 and 9, one character run), its drawing
// a patriarch, a shape showing that text and a shape with its own text:
// a footer field, a Wingdings character and a plain letter.
std::vector<std::pair<const char *, Bytes>> pptFile(const PptParts &parts) {
  Bytes documentAtom = words({5760, 4320, 0, 0, 1, 1, 0, 0});
  put16(documentAtom, 1); // first slide number
  put16(documentAtom, 0);
  documentAtom.push_back(0); // fSaveWithFonts
  documentAtom.push_back((uint8_t)parts.omitTitle);
  documentAtom.resize(40, 0);
  Bytes fdgg = words({1026, 2, 2, 1, 1, 1});
  Bytes dgg = container(Escher_DggContainer, {record(Escher_FDGG, 0, fdgg)});
  Bytes scheme = words({0xFFFFFF, 0, 0x808080, 0, 0xFFCC00, 0x0000FF, 0x00FF00, 0xFF0000});
  Bytes masters = container(PPT_RT_SlideListWithText, {record(PPT_RT_SlidePersistAtom, 0, words({2, 0, parts.masterTexts, 0x80000000u, 0}))}, 1);
  if (parts.titleMaster)
    masters = container(PPT_RT_SlideListWithText,
                        {record(PPT_RT_SlidePersistAtom, 0, words({2, 0, 0, 0x80000000u, 0})),
                         record(PPT_RT_SlidePersistAtom, 0, words({4, 0, 0, 0x80000001u, 0}))},
                        1);
  // A character exception naming font 1: the typeface bit, then the index.
  Bytes wingdingsRun = words({0x00010000});
  put16(wingdingsRun, 1);
  if (parts.symbolFontRun) { // the typeface and symbol font bits, then both indexes
    wingdingsRun = words({0x00810000});
    put16(wingdingsRun, 0);
    put16(wingdingsRun, 1);
  }
  // The title slide's list entry: a title (type 0) and a subtitle
  // (centred body, type 5).
  Bytes titleTexts = join({plainText(parts.titleMaster ? 6 : 0, u"Quarterly results"), plainText(5, u"Second quarter")});
  Bytes slides = parts.titleSlide ? container(PPT_RT_SlideListWithText,
                                              {record(PPT_RT_SlidePersistAtom, 0, words({3, 0, 2, 256, 0})), titleTexts}, 0)
                                  : container(
      PPT_RT_SlideListWithText,
      {record(PPT_RT_SlidePersistAtom, 0, words({3, 0, 1, 256, 0})), record(PPT_RT_TextHeaderAtom, 0, words({1})),
       parts.emptyParagraph ? record(PPT_RT_TextCharsAtom, 0, utf16(u"One\r\rTwo"))
                            : record(PPT_RT_TextCharsAtom, 0, utf16(u"Hello\rWorld")),
       parts.emptyParagraph ? styleText({4, 1, 4}, {{4, words({0})}, {1, words({0})}, {4, words({0})}})
                            : styleText({3, 9}, {{12, words({0})}})},
      0);
  Bytes document = container(
      PPT_RT_Document,
      {record(PPT_RT_DocumentAtom, 0, documentAtom),
       // A second font collection does not replace the first: the Wingdings
       // text below keeps its font.
       container(PPT_RT_Environment, {container(PPT_RT_FontCollection, {fontEntity(0, u"Arial"), fontEntity(1, parts.symbolFace)}),
                                      container(PPT_RT_FontCollection, {fontEntity(0, u"Courier")})}),
       container(PPT_RT_DrawingGroup, {dgg}), masters, slides});
  Bytes slideAtom = words({parts.omitTitle ? 0u : 1u, 0, 0, parts.titleMaster ? 0x80000001u : 0x80000000u, 0});
  slideAtom.resize(24, 0);
  slideAtom[20] = 7; // follows the master's objects, scheme and background
  Bytes ssInfo = words({0, 0});
  ssInfo.push_back(2);  // direction: right
  ssInfo.push_back(10); // effect: wipe
  put16(ssInfo, 0);
  ssInfo.push_back(2); // speed: fast
  ssInfo.resize(16, 0);
  auto fsp = [](uint32_t type, uint32_t id, uint32_t flags) { return record(Escher_FSP, type, words({id, flags}), 2); };
  Bytes anchor = pptWords16({72, 144, 1296, 216}); // top, left, right, bottom
  Bytes ownText = join({record(PPT_RT_TextHeaderAtom, 0, words({4})), record(PPT_RT_TextCharsAtom, 0, utf16(u"*\uF0FCx")),
                        styleText({4}, {{1, words({0})}, {1, wingdingsRun}, {2, words({0})}}), record(parts.field, 0, words({0}))});
  // The title slide: the two list texts in placeholder rectangles, a text
  // box and an ellipse with texts of their own.
  auto anchorAt = [](uint32_t top) { return pptWords16({top, 144, 1296, top + 144}); };
  auto listText = [](uint32_t index) {
    return record(Escher_ClientTextbox, 0, record(PPT_RT_OutlineTextRefAtom, 0, words({index})));
  };
  Bytes titleDg = container(
      Escher_DgContainer,
      {record(Escher_FDG, 1, words({5, 1028})),
       container(Escher_SpgrContainer,
                 {container(Escher_SpContainer, {record(Escher_FSPGR, 1, words({0, 0, 0, 0})), fsp(0, 1024, 5)}),
                  container(Escher_SpContainer, {fsp(1, 1025, 0xA00), record(Escher_ClientAnchor, 0, anchorAt(72)), listText(0)}),
                  container(Escher_SpContainer, {fsp(1, 1026, 0xA00), record(Escher_ClientAnchor, 0, anchorAt(288)), listText(1)}),
                  container(Escher_SpContainer, {fsp(202, 1027, 0xA00), record(Escher_ClientAnchor, 0, anchorAt(504)),
                                                 record(Escher_ClientTextbox, 0, plainText(4, u"Plain box"))}),
                  container(Escher_SpContainer, {fsp(3, 1028, 0xA00), record(Escher_ClientAnchor, 0, anchorAt(720)),
                                                 record(Escher_ClientTextbox, 0, plainText(4, u"Oval label"))})})});
  Bytes dg = parts.titleSlide ? titleDg : container(
      Escher_DgContainer,
      {record(Escher_FDG, 1, words({3, 1027})),
       container(Escher_SpgrContainer,
                 {container(Escher_SpContainer, {record(Escher_FSPGR, 1, words({0, 0, 0, 0})), fsp(0, 1024, 5)}),
                  container(Escher_SpContainer, {fsp(1, 1025, 0xA00), record(Escher_ClientAnchor, 0, anchor),
                                                 record(Escher_ClientTextbox, 0, record(PPT_RT_OutlineTextRefAtom, 0, words({0})))}),
                  container(Escher_SpContainer, {fsp(202, 1026, 0xA00 | 0xC0), record(Escher_ClientAnchor, 0, anchor),
                                                 record(Escher_ClientTextbox, 0, ownText)})})});
  Bytes slide = container(PPT_RT_Slide, {record(PPT_RT_SlideAtom, 0, slideAtom), record(PPT_RT_SlideShowSlideInfoAtom, 0, ssInfo),
                                         container(PPT_RT_Drawing, {dg}),
                                         record(PPT_RT_ColorSchemeAtom, 0, parts.shortScheme ? Bytes(16, 0) : scheme)});
  // Text styles of one level: the title's centred (a paragraph exception
  // of the alignment alone, an empty character exception), and the centred
  // body's, whose level is preceded by a level word.
  Bytes titleStyle = pptWords16({1, 0x0800, 0, 1, 0, 0}), centreBodyStyle = pptWords16({1, 0, 0x0800, 0, 1, 0, 0});
  Bytes master = parts.titleMaster ? container(PPT_RT_MainMaster, {record(PPT_RT_ColorSchemeAtom, 0, scheme),
                                                                   record(PPT_RT_TextMasterStyleAtom, 0, titleStyle),
                                                                   record(PPT_RT_TextMasterStyleAtom, 5, centreBodyStyle)})
                                   : container(PPT_RT_MainMaster, {record(PPT_RT_ColorSchemeAtom, 0, scheme)});
  Bytes titleMasterAtom = words({2, 0, 0, 0x80000000u, 0});
  titleMasterAtom.resize(24, 0);
  Bytes titleMaster = container(PPT_RT_Slide, {record(PPT_RT_SlideAtom, 0, titleMasterAtom), record(PPT_RT_ColorSchemeAtom, 0, scheme)});
  Bytes stream;
  auto add = [&](const Bytes &part) {
    uint32_t at = (uint32_t)stream.size();
    stream.insert(stream.end(), part.begin(), part.end());
    return at;
  };
  uint32_t docAt = add(document), masterAt = add(master), slideAt = add(slide);
  Bytes dir = words({1 | 3u << 20, docAt, masterAt, slideAt});
  if (parts.titleMaster) dir = words({1 | 4u << 20, docAt, masterAt, slideAt, add(titleMaster)});
  uint32_t dirAt = add(record(PPT_RT_PersistDirectoryAtom, 0, dir));
  Bytes edit = words({256, 0x03000000u, 0, dirAt, 1, parts.titleMaster ? 4u : 3u});
  put16(edit, 1);
  put16(edit, 0);
  uint32_t editAt = add(record(PPT_RT_UserEditAtom, 0, edit));
  std::vector<std::pair<const char *, Bytes>> streams;
  if (parts.withCurrentUser) streams.push_back({"Current User", pptCurrentUser(editAt)});
  if (parts.withDocument) streams.push_back({"PowerPoint Document", stream});
  return streams;
}

class PptCrafted : public PptReader {
protected:
  // The compound file holding the streams, as bytes.
  std::string compound(const std::vector<std::pair<const char *, Bytes>> &streams) {
    std::string bytes;
    run([&] {
      ASSERT_EQ(Fs_initialise(ctx, MemFs_registrar), 0);
      Url *url = MemFs_url("crafted.ppt");
      Ole_docFile *doc = nullptr;
      ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
      Url_destroy(url);
      for (const auto &st : streams) {
        Ole_stream *s = nullptr;
        std::u16string n = U(st.first);
        ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, W(n)), 0);
        ASSERT_EQ(Ole_stream_writeGeneric(s, st.second.data(), (uint32_t)st.second.size()), 0);
        ASSERT_EQ(Ole_stream_close(&s), 0);
      }
      ASSERT_EQ(Ole_docFile_sync(doc), 0);
      ASSERT_EQ(Ole_docFile_close(&doc), 0);
      const std::vector<uint8_t> &data = MemFs_files()["crafted.ppt"].data;
      bytes.assign(data.begin(), data.end());
      MemFs_files().clear();
      Fs_finalise(ctx, MemFs_registrar);
    });
    return bytes;
  }
};

TEST_F(PptCrafted, SlideTextsShapesAndSettings) {
  Model m;
  int shapeData = 0;
  ASSERT_EQ(translate(compound(pptFile(PptParts())), &m, [&](Edr *doc) {
              // Every shape of the slide carries its record offsets.
              Edr_iteratePrivData(
                  doc,
                  [](Edr *d, Edr_Obj o, void *data, void *count) {
                    Edr_PrivData_CopyFn copy = nullptr;
                    Edr_Internal_Obj_getPrivDataCallbacks(d, o, &copy, nullptr, nullptr);
                    if (copy != shapePrivateDataCopier) return 0;
                    char *dump = shapePrivateDataDumper(data);
                    if (dump != nullptr && strstr(dump, "groupOffset") != nullptr && strstr(dump, "slideId = 256") != nullptr)
                      ++*(int *)count;
                    Pal_Mem_free(dump);
                    return 0;
                  },
                  &shapeData);
            }),
            0);
  ASSERT_EQ(m.slides.size(), 1u);
  const Model::Slide &s = m.slides[0];
  EXPECT_EQ(s.id, "SlideID-256");
  EXPECT_EQ(s.shapes, 3); // the patriarch and its two shapes
  EXPECT_EQ(s.transition, "type:wipe; direction:r; speed:fast;");
  // Without a HeadersFooters container: the date as an empty user date and
  // an empty footer.
  EXPECT_EQ(s.drawingAttributes.at("Date"), "#");
  EXPECT_EQ(s.drawingAttributes.at("Footer"), "");
  EXPECT_EQ(s.drawingAttributes.at("SlideNumber"), "<none>");
  ASSERT_EQ(s.paragraphs.size(), 3u);
  // Paragraph runs of 3 and 9 cut "Hello" after "Hel".
  EXPECT_EQ(s.paragraphs[0].spans, (std::vector<std::u16string>{u"Hel", u"lo"}));
  EXPECT_EQ(s.paragraphs[1].spans, (std::vector<std::u16string>{u"World"}));
  // The footer field is a span of its own; the Wingdings character shows as
  // what it draws, the letter after it stays.
  EXPECT_EQ(s.paragraphs[2].spans.size(), 3u);
  EXPECT_EQ(s.paragraphs[2].fields, "p--");
  EXPECT_EQ(s.paragraphs[2].text.substr(0, 1), u"*");
  EXPECT_EQ(s.paragraphs[2].text.size(), 3u);
  EXPECT_EQ(s.paragraphs[2].text.find(u'\uF0FC'), std::u16string::npos);
  EXPECT_EQ(s.paragraphs[2].text.substr(2), u"x");
  for (const auto &p : s.paragraphs) EXPECT_EQ(p.separator, 1);
  EXPECT_EQ(shapeData, 3) << "the patriarch heading the group and its two shapes";
}

// A field character is laid out as what it stands for (the slide number,
// or the drawing's date or footer text), never as its own "*": the
// span's marks must reach the style cascade, not only sit in its
// attributes.
TEST_F(PptCrafted, FieldCharactersReachTheStyleCascade) {
  struct Case {
    uint16_t record;
    const char *fields;
  } cases[] = {{PPT_RT_SlideNumberMetaCharAtom, "n--"},
               {PPT_RT_GenericDateMetaCharAtom, "p--"},
               {PPT_RT_FooterMetaCharAtom, "p--"}};
  for (const Case &c : cases) {
    PptParts parts;
    parts.field = c.record;
    Model m;
    ASSERT_EQ(translate(compound(pptFile(parts)), &m, nullptr), 0) << c.record;
    ASSERT_EQ(m.slides.size(), 1u);
    ASSERT_EQ(m.slides[0].paragraphs.size(), 3u);
    EXPECT_EQ(m.slides[0].paragraphs[2].fields, c.fields) << c.record;
    EXPECT_EQ(m.slides[0].paragraphs[0].fields, "--"); // plain text carries no mark
  }
}

// A private-use character in a run whose font is a text font and whose
// symbol font is Wingdings shows as what Wingdings draws, as it does in a
// run whose font is Wingdings itself.
TEST_F(PptCrafted, SymbolCharactersFollowTheRunsSymbolFont) {
  std::u16string drawn[2];
  for (int viaSymbolFont = 0; viaSymbolFont < 2; viaSymbolFont++) {
    PptParts parts;
    parts.symbolFontRun = viaSymbolFont != 0;
    Model m;
    ASSERT_EQ(translate(compound(pptFile(parts)), &m, nullptr), 0);
    ASSERT_EQ(m.slides.size(), 1u);
    ASSERT_EQ(m.slides[0].paragraphs.size(), 3u);
    ASSERT_EQ(m.slides[0].paragraphs[2].spans.size(), 3u);
    drawn[viaSymbolFont] = m.slides[0].paragraphs[2].spans[1];
  }
  ASSERT_EQ(drawn[0].size(), 1u);
  EXPECT_NE(drawn[0][0], u'\uF0FC');
  EXPECT_EQ(drawn[1], drawn[0]);
  // A face of the Symbol family by another name draws Symbol's character
  // for the code, as the run's font or its symbol font.
  std::u16string symbol;
  for (const char16_t *face : {u"Symbol", u"Euclid Symbol", u"MT Symbol"})
    for (int viaSymbolFont = 0; viaSymbolFont < 2; viaSymbolFont++) {
      PptParts parts;
      parts.symbolFontRun = viaSymbolFont != 0;
      parts.symbolFace = face;
      Model m;
      ASSERT_EQ(translate(compound(pptFile(parts)), &m, nullptr), 0);
      ASSERT_EQ(m.slides.size(), 1u);
      ASSERT_EQ(m.slides[0].paragraphs.size(), 3u);
      ASSERT_EQ(m.slides[0].paragraphs[2].spans.size(), 3u);
      const std::u16string &got = m.slides[0].paragraphs[2].spans[1];
      if (symbol.empty()) symbol = got;
      EXPECT_EQ(got, symbol) << viaSymbolFont;
      EXPECT_NE(got, u"\uF0FC") << viaSymbolFont;
    }
}

// An empty paragraph has a character run of its own (its carriage return):
// the runs after it still start at their own characters.
TEST_F(PptCrafted, RunsAfterAnEmptyParagraphKeepTheirPlace) {
  Model m;
  PptParts parts;
  parts.emptyParagraph = true;
  ASSERT_EQ(translate(compound(pptFile(parts)), &m, nullptr), 0);
  ASSERT_EQ(m.slides.size(), 1u);
  const Model::Slide &s = m.slides[0];
  ASSERT_GE(s.paragraphs.size(), 3u);
  EXPECT_EQ(s.paragraphs[0].spans, (std::vector<std::u16string>{u"One"}));
  EXPECT_EQ(s.paragraphs[1].text, u"");
  EXPECT_EQ(s.paragraphs[2].spans, (std::vector<std::u16string>{u"Two"}));
}

TEST_F(PptCrafted, DamagedPartsEndWithTheirCodes) {
  struct Case {
    const char *what;
    PptParts parts;
    int code, score;
  } cases[] = {
      {"a master entry announcing texts", {1, true, true, 0}, PPT_Err_BadMasterList, 100},
      {"no current user", {0, false, true, 0}, PPT_Err_NoCurrentUser, 0},
      {"no document stream", {0, true, false, 0}, PPT_Err_NoDocumentStream, 100},
      {"an atom shorter than its layout", {0, true, true, 0, true}, PPT_Err_Damaged, 100},
  };
  for (const Case &c : cases) {
    std::string bytes = compound(pptFile(c.parts));
    EXPECT_EQ(score(bytes), c.score) << c.what;
    EXPECT_EQ(translate(bytes, nullptr), c.code) << c.what;
  }
  // A title slide of a presentation omitting title-slide placeholders gets
  // no header or footer settings.
  Model m;
  EXPECT_EQ(translate(compound(pptFile({0, true, true, 1})), &m), 0);
  ASSERT_EQ(m.slides.size(), 1u);
  EXPECT_EQ(m.slides[0].drawingAttributes.at("Date"), "<none>");
  EXPECT_EQ(m.slides[0].drawingAttributes.at("Footer"), "<none>");
}

// The first word of every paragraph of the slides selected as a double tap
// selects it (a word selection at its first letter), with the selection's
// text trimmed of the space after the word.
struct WordPick {
  std::u16string word, selected;
  int err = -1;
};

bool isSpace(char16_t c) { return c <= 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x2029 || c == 0x3000; }

std::vector<WordPick> pickFirstWords(Edr *doc) {
  std::vector<WordPick> picks;
  int32_t levels[PPT_Levels] = {};
  PPT_getTextLevelRefs(levels, doc);
  std::function<void(Edr_Obj)> walk = [&](Edr_Obj g) {
    for (Edr_Obj o = Edr_getGroupData(g)->first; o != nullptr; o = o->next) {
      if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
      int32_t type = Edr_getGroupData(o)->type;
      if (type < levels[0] || type > levels[PPT_Levels - 1]) {
        walk(o);
        continue;
      }
      // A paragraph: its text, and the text object it starts with.
      Edr_Obj first = nullptr;
      std::u16string text;
      for (Edr_Obj span = Edr_getGroupData(o)->first; span != nullptr; span = span->next)
        for (Edr_Obj t = Edr_getObjectType(span) == Edr_ObjectType_Group ? Edr_getGroupData(span)->first : nullptr;
             t != nullptr; t = t->next)
          if (Edr_getObjectType(t) == Edr_ObjectType_Text && Edr_getTextData(t)->length > 0) {
            if (first == nullptr) first = t;
            text.append((const char16_t *)Edr_getTextData(t)->chars, (size_t)Edr_getTextData(t)->length);
          }
      // Bullets, fields and marks are no words.
      if (first == nullptr || isSpace(text[0]) || (text[0] < 0x80 && !isalnum(text[0]))) continue;
      WordPick pick;
      size_t end = 0;
      while (end < text.size() && !isSpace(text[end])) end++;
      pick.word = text.substr(0, end);
      pick.err = Edr_Sel_select(doc, first, 0, 0, nullptr, 0, Edr_Sel_Mode_Word);
      uint16_t *sel = nullptr;
      if (pick.err == 0 && Edr_Sel_getAsText(doc, &sel) == 0 && sel != nullptr)
        pick.selected = (const char16_t *)sel;
      Pal_Mem_free(sel);
      while (!pick.selected.empty() && isSpace(pick.selected.back())) pick.selected.pop_back();
      Edr_Sel_clear(doc);
      picks.push_back(pick);
    }
  };
  for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next)
    if (Edr_getObjectType(s) == Edr_ObjectType_Group) walk(s);
  return picks;
}

// A double tap on the first word of a title, a subtitle, a text box and an
// ellipse's label selects that word; a tap on each of those shapes is
// answered by the edit hook in the caller's record: the object asked about
// kept, the shape as the handle a tap selects, claimed for the caller who
// releases it.
TEST_F(PptCrafted, FirstWordsOfTitleSubtitleTextBoxAndShapeLabelAreSelected) {
  PptParts parts;
  parts.titleSlide = true;
  std::vector<WordPick> picks;
  int shapes = 0;
  ASSERT_EQ(translate(compound(pptFile(parts)), nullptr, [&](Edr *doc) {
              picks = pickFirstWords(doc);
              Edr_Obj slide = Edr_getSectionGroup(doc, 0);
              ASSERT_NE(slide, nullptr);
              Edr_Obj drawing = Edr_getGroupData(slide)->last, patriarch = Edr_getGroupData(drawing)->first;
              ASSERT_NE(patriarch, nullptr);
              for (Edr_Obj shape = Edr_getGroupData(patriarch)->first; shape != nullptr; shape = shape->next) {
                int kind = 0;
                Claimed c(doc, shape);
                if (Edr_Object_isShape(doc, shape, &kind) != 0 || kind != 2) continue;
                shapes++;
                Edr_EditObjData ed;
                ASSERT_EQ(Edr_EditObjData_initialise(doc, shape, &ed), 0);
                int valid = 0;
                EXPECT_EQ(Edr_Document_Edit_isObjEditable(doc, shape, &valid, &ed), 0);
                EXPECT_EQ(valid, 1);
                EXPECT_EQ(ed.object, shape);
                EXPECT_EQ(ed.kind, 3);
                EXPECT_EQ(ed.second, nullptr);
                EXPECT_EQ(ed.third, shape);
                if (ed.object == shape) Edr_EditObjData_finalise(doc, &ed);
              }
              Edr_Obj_releaseHandle(doc, slide);
            }),
            0);
  EXPECT_EQ(shapes, 4);
  std::vector<std::u16string> words, selected;
  for (const WordPick &p : picks) {
    EXPECT_EQ(p.err, 0) << utf8(p.word);
    words.push_back(p.word);
    selected.push_back(p.selected);
  }
  EXPECT_EQ(words, (std::vector<std::u16string>{u"Quarterly", u"Second", u"Plain", u"Oval"}));
  EXPECT_EQ(selected, words);
}

// A slide on a title master takes its text styles from the main master the
// title master follows: its centred title and subtitle are centred, as the
// main master's title and centred-body styles say.
TEST_F(PptCrafted, TitleMasterSlidesFollowTheMainMastersTextStyles) {
  PptParts parts;
  parts.titleSlide = true;
  parts.titleMaster = true;
  Model m;
  ASSERT_EQ(translate(compound(pptFile(parts)), &m), 0);
  ASSERT_EQ(m.slides.size(), 1u);
  std::string aligns;
  for (const Model::Paragraph &p : m.slides[0].paragraphs) aligns += p.align;
  EXPECT_EQ(aligns, "cc--") << "title, subtitle, text box, shape label";
}

// A corpus title slide on a title master: its centred title and subtitle
// (four paragraphs) are centred; the next slide's title is centred by the
// main master itself.
TEST_F(PptReader, CorpusTitleSlideIsCentred) {
  fs::path p = pptCorpus() / "alterman_security.ppt";
  if (!fs::exists(p)) GTEST_SKIP() << "no corpus file";
  Model m;
  ASSERT_EQ(translate(readBytes(p), &m), 0);
  ASSERT_GE(m.slides.size(), 2u);
  std::string aligns;
  for (const Model::Paragraph &q : m.slides[0].paragraphs) aligns += q.align;
  EXPECT_EQ(aligns.substr(0, 4), "cccc");
  ASSERT_FALSE(m.slides[1].paragraphs.empty());
  EXPECT_EQ(m.slides[1].paragraphs[0].align, 'c');
}

// The first word of every paragraph of every corpus presentation is
// selected by a double tap (a word may end at a hyphen or a stop).
TEST_F(PptReader, FirstWordsOfEveryCorpusPresentationAreSelected) {
  if (!fs::is_directory(pptCorpus())) GTEST_SKIP() << "no corpus";
  size_t total = 0;
  for (const auto &entry : fs::directory_iterator(pptCorpus())) {
    std::string name = entry.path().filename().string();
    std::vector<WordPick> picks;
    if (translate(readBytes(entry.path()), nullptr, [&](Edr *doc) { picks = pickFirstWords(doc); }) != 0) continue;
    for (const WordPick &p : picks) {
      std::string what = name + ": " + utf8(p.word) + " / " + utf8(p.selected);
      EXPECT_EQ(p.err, 0) << what;
      EXPECT_FALSE(p.selected.empty()) << what;
      EXPECT_EQ(p.word.compare(0, p.selected.size(), p.selected), 0) << what;
    }
    total += picks.size();
  }
  EXPECT_GT(total, 100u);
}

} // namespace

namespace {

class PptPrivData : public EdrTest {};

// Fresh records, their dumps, and the copies a cloned group receives.
TEST_F(PptPrivData, AttachDumpAndCopy) {
  withDoc([](Edr *&doc, Edr_Obj root) {
    Edr_Obj section = nullptr, shape = nullptr, span = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, section, Edr_InsertPosition_LastChild, 0, &shape), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, section, Edr_InsertPosition_LastChild, 0, &span), 0);
    PPT_SlidePrivData *slide = nullptr;
    PPT_ShapePrivData *shapeData = nullptr;
    ASSERT_EQ(PPT_attachSlidePrivData(doc, section, &slide), 0);
    ASSERT_EQ(PPT_attachShapePrivData(doc, shape, &shapeData), 0);
    char *dump = Edr_Obj_getPrivDataDump(doc, section);
    EXPECT_STREQ(dump, "slideId = -1, persistRef = -1, isNew=0");
    Pal_Mem_free(dump);
    slide->slideId = 256, slide->persistRef = 3, slide->newPersistRef = 9;
    shapeData->slideId = 256, shapeData->groupOffset = -1, shapeData->shapeOffset = 24, shapeData->newShapeOffset = 7;
    void *copy = nullptr;
    ASSERT_EQ(slidePrivateDataCopier(slide, &copy, doc, nullptr), 0);
    PPT_SlidePrivData s = *(PPT_SlidePrivData *)copy;
    EXPECT_EQ(s.slideId, 256);
    EXPECT_EQ(s.persistRef, 3);
    EXPECT_EQ(s.isNew, 1);
    EXPECT_EQ(s.newPersistRef, -1);
    EXPECT_EQ(s.lastShapeId, -1);
    slidePrivateDataDestroy(copy, nullptr, 0);
    ASSERT_EQ(shapePrivateDataCopier(shapeData, &copy, doc, nullptr), 0);
    dump = shapePrivateDataDumper(copy);
    EXPECT_STREQ(dump, "slideId = 256, groupOffset = -1, shapeOffset = 24, isNew = 1");
    EXPECT_EQ(((PPT_ShapePrivData *)copy)->newShapeOffset, 0);
    Pal_Mem_free(dump);
    shapePrivateDataDestroy(copy, nullptr, 0);
    // Raw run bytes: none attached for an empty run; a copy of the block.
    const unsigned char raw[3] = {1, 2, 3};
    EXPECT_EQ(attachPrivData(doc, span, 0, raw), 0);
    void *data = nullptr;
    Edr_Obj_getPrivData(doc, span, &data);
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(attachPrivData(doc, span, 3, raw), 0);
    Edr_Obj_getPrivData(doc, span, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(privateDataCopier(nullptr, &copy, doc, nullptr), 8);
    ASSERT_EQ(privateDataCopier(data, &copy, doc, nullptr), 0);
    EXPECT_EQ(memcmp(copy, data, 7), 0);
    privateDataDestructor(copy, nullptr, 0);
    Edr_Obj_releaseHandle(doc, span);
    Edr_Obj_releaseHandle(doc, shape);
    Edr_Obj_releaseHandle(doc, section);
  });
}

} // namespace

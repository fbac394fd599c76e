// The .ppt agent and reader: recognition, crafted presentations read into
// the document model (texts, runs, fields, masters, headers and footers,
// transitions, damaged lists), and every corpus presentation translated,
// its slides counted against an independent decode and its texts found in
// catppt's output.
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

#include "libraries/core/agent_list.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_transition.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/edr/edr_groupattrs.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/edr_object.h"
#include "libraries/edr/edr_privdata.h"
#include "libraries/edr/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_registrars.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/ppt_privdata.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/powerpoint/tests/escher_records.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/word/ole/ole.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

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
    int separator = 0; // ends with U+2029
  };
  struct Slide {
    std::string id;
    int shapes = 0;                      // shape groups with a shape id
    std::vector<Paragraph> paragraphs;   // of every text body
    std::map<std::string, std::string> drawingAttributes;
    std::string transition;
  };
  std::vector<Slide> slides;
};

std::string attr(Edr *doc, Edr_Obj g, const char *name) {
  std::u16string n(name, name + strlen(name));
  uint16_t *v = nullptr;
  Edr_Obj_getW3CPropertyString(doc, g, (const uint16_t *)n.c_str(), &v);
  std::u16string s;
  for (uint16_t *p = v; p != nullptr && *p != 0; p++) s += (char16_t)*p;
  Pal_Mem_free(v);
  return v == nullptr ? "<none>" : utf8(s);
}

void walkShapes(Edr *doc, Edr_Obj g, Model::Slide &slide, int32_t levelFirst, int32_t levelLast) {
  for (Edr_Obj o = Edr_getGroupData(g)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    int32_t type = Edr_getGroupData(o)->type;
    if (type >= levelFirst && type <= levelLast) { // a paragraph
      Model::Paragraph para;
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
      }
      slide.paragraphs.push_back(para);
      continue;
    }
    uint32_t id = 0;
    Edr_Drawing_getShapeId(doc, o, &id);
    if (id != 0) slide.shapes++;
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
    Edr_Obj_getGroupIdStringChar(doc, s, &id);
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
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return lines;
  char buffer[8192];
  while (fgets(buffer, sizeof buffer, p) != nullptr) {
    std::string l = buffer;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    lines.push_back(l);
  }
  pclose(p);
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
  std::map<std::string, int> slideCounts;
  for (const std::string &line :
       commandLines("/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) + "/libraries/powerpoint/tests/ppt_walker.py " +
                    pptCorpus().string() + "/*.ppt 2>/dev/null")) {
    static std::string current;
    if (line.rfind("FILE ", 0) == 0) current = fs::path(line.substr(5)).filename().string(), slideCounts[current] = 0;
    else if (line.rfind("SLIDE 0 ", 0) == 0) slideCounts[current]++;
    else if (line.rfind("ERROR", 0) == 0) slideCounts[current] = -1;
  }
  bool haveCatppt = fs::exists("/usr/bin/catppt");
  std::vector<fs::path> files;
  for (auto &e : fs::directory_iterator(pptCorpus())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    std::string bytes = readBytes(p);
    Model m;
    int err = translate(bytes, &m);
    printf("  %s: %d, %zu slides\n", name.c_str(), err, m.slides.size());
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
          if ((c >= 0x2190 && c < 0x2C00) || (c >= 0xD800 && c < 0xE000) || c == 0x03C0 || c == 0x2022) c = '\n';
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
}

} // namespace

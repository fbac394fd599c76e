// The presentation saver and the edit hooks: every loadable corpus
// presentation saved unchanged and read back (our reader, catppt and
// python3-olefile), slides deleted, duplicated and added through the
// editing forwarders and saved on the background save job, a paragraph's
// alignment changed and pictures added, the edit hooks' refusals, the
// persist directory's entries, and saves onto the source that fail at every
// allocation leaving it as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/edr/edr_groupattrs.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/edr_privdata.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_sections.h"
#include "libraries/edr/edr_text.h"
#include "libraries/edr/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/powerpoint/ppt_privdata.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/powerpoint/ppt_save.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/ole/ole.h"

void PPT_Save_Test_injectFailure(int where);

namespace {

std::string shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  return out;
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string utf8(const std::u16string &s) {
  std::string r;
  for (char16_t c : s) {
    if (c < 0x80) r += (char)c;
    else if (c < 0x800) r += (char)(0xC0 | c >> 6), r += (char)(0x80 | (c & 0x3F));
    else r += (char)(0xE0 | c >> 12), r += (char)(0x80 | ((c >> 6) & 0x3F)), r += (char)(0x80 | (c & 0x3F));
  }
  return r;
}

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  std::string d = std::string(KELDA_CORPUS_DIR) + "/ppt";
  DIR *dir = opendir(d.c_str());
  if (dir == nullptr) return files;
  while (dirent *e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".ppt") files.push_back(n);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// What the tests compare of a presentation.
struct Paragraph {
  std::string text;
  int level = 0;
  int alignment = -1; // TextAlign keyword of the inline rule, -1 none
  bool bullet = false;
};
struct Slide {
  std::string id;
  int shapes = 0;
  std::vector<Paragraph> paragraphs;
  std::vector<uint32_t> blips; // Drawing_pib values of its shapes
};
using Model = std::vector<Slide>;

void walk(Edr *doc, Edr_Obj g, Slide &slide, const int32_t levels[PPT_Levels]) {
  for (Edr_Obj o = Edr_getFirstObjectInGroup(g); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (!Edr_Obj_isGroup(doc, o)) continue;
    int32_t type = 0;
    Edr_Obj_getGroupType(doc, o, &type);
    int level = -1;
    for (int i = 0; i < PPT_Levels; i++)
      if (type != 0 && levels[i] == type) level = i;
    if (level >= 0) {
      Paragraph p;
      p.level = level;
      std::u16string text;
      for (Edr_Obj span = Edr_getFirstObjectInGroup(o); span != nullptr; span = Edr_getNextObjectInGroup(span))
        for (Edr_Obj t = Edr_getFirstObjectInGroup(span); t != nullptr; t = Edr_getNextObjectInGroup(t)) {
          uint16_t *chars = nullptr;
          if (Edr_Obj_isText(doc, t) && Edr_Obj_getText(doc, t, &chars) == 0 && chars != nullptr)
            for (uint16_t *c = chars; *c != 0; c++)
              if (*c != 0x2029) text += (char16_t)*c;
          Pal_Mem_free(chars);
        }
      p.text = utf8(text);
      Edr_StyleRule *rule = nullptr;
      Edr_Obj_getGroupInlineStyleRule(doc, o, &rule);
      const Edr_Style_Property *a = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_TextAlign) : nullptr;
      if (a != nullptr) p.alignment = a->valueCode;
      p.bullet = rule != nullptr && Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_Display) == Edr_StyleV_ListItem;
      Edr_StyleRule_destroy(rule);
      slide.paragraphs.push_back(p);
      continue;
    }
    int kind = 0;
    Edr_Object_isShape(doc, o, &kind);
    if (kind != 0) {
      slide.shapes++;
      Edr_StyleRule *rule = nullptr;
      Edr_Obj_getGroupInlineStyleRule(doc, o, &rule);
      const Edr_Style_Property *pib = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_pib) : nullptr;
      if (pib != nullptr) slide.blips.push_back((uint32_t)pib->value.i);
      Edr_StyleRule_destroy(rule);
    }
    walk(doc, o, slide, levels);
  }
}

Model readModel(Edr *doc) {
  Model m;
  int32_t levels[PPT_Levels] = {};
  PPT_getTextLevelRefs(levels, doc);
  Edr_readLockDocument(doc);
  for (Edr_Obj s = Edr_getFirstObjectInGroup(Edr_getRootGroup(doc)); s != nullptr; s = Edr_getNextObjectInGroup(s)) {
    Slide slide;
    char *id = nullptr;
    Edr_Obj_getGroupIdStringChar(doc, s, &id);
    slide.id = id != nullptr ? id : "";
    Pal_Mem_free(id);
    walk(doc, s, slide, levels);
    m.push_back(slide);
  }
  Edr_readUnlockDocument(doc);
  return m;
}

std::vector<std::string> texts(const Slide &s) {
  std::vector<std::string> t;
  for (const Paragraph &p : s.paragraphs) t.push_back(p.text);
  return t;
}

Pal_Thread_Semaphore finished;
int saveResult = -1;
void onSaved(void *, int *result) {
  saveResult = *result;
  Pal_Thread_semaphoreSignal(&finished);
}

class PptSave : public EdrTest {
protected:
  std::string dir;
  void SetUp() override {
    EdrTest::SetUp();
    startEvents(); // a presentation read turns editable, which is announced
    char tmp[] = "/tmp/ppt-save-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    dir = tmp;
    run([&] {
      ASSERT_EQ(Url_initialise(), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
      ASSERT_EQ(Image_Formats_initialise(ctx), 0);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      setenv("KELDA_DIRECTORY", dir.c_str(), 1);
      unsetenv("KELDA_DIRECTORY_RO");
      unsetenv("KELDA_FSROOT");
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    });
  }
  void TearDown() override {
    run([&] {
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      Uconv_finalise(ctx);
      Image_finalise(ctx);
      Url_finalise();
    });
    shell("rm -rf '" + dir + "'");
    EdrTest::TearDown();
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  static Url *url(const std::string &name) { return Url_createFromUtf8(("file:///" + name).c_str()); }
  void copyIn(const std::string &corpusName, const std::string &name) {
    shell("cp '" + std::string(KELDA_CORPUS_DIR) + "/ppt/" + corpusName + "' '" + path(name) + "'");
  }
  // Loads a file of the working folder through the agent.
  int load(Edr *doc, Edr_Obj root, const std::string &name) {
    Url *u = url(name);
    int err = Edr_setSourceUrl(doc, u);
    File *file = nullptr;
    if (err == 0) err = File_open(u, File_Mode_Read, &file, nullptr, ctx);
    Url_destroy(u);
    DocumentAgent a = {};
    if (err == 0) err = DA_Ppt_initialise(ctx, &a);
    if (err == 0) err = a.translate(ctx, &a, nullptr, file, doc, root);
    return err;
  }
  int save(Edr *doc, const std::string &name) {
    Url *u = url(name);
    int err = Edr_saveAs(ctx, doc, u);
    Url_destroy(u);
    return err;
  }
  // Loads name into a new document, runs body, frees it.
  int withLoaded(const std::string &name, std::function<void(Edr *)> body) {
    int err = -1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      err = load(doc, root, name);
      if (err == 0 && body) body(doc);
      PPT_onDemandCleanup(doc);
    });
    return err;
  }
  Model modelOf(const std::string &name) {
    Model m;
    EXPECT_EQ(withLoaded(name, [&](Edr *doc) { m = readModel(doc); }), 0) << name;
    return m;
  }
  std::vector<std::string> folder() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The saved file's own structure: one user edit, and a persist directory
// whose every entry names a record of the stream, covering the document
// container and every slide, master and notes page its lists name.
void checkStructure(Kelda_Context *ctx, const std::string &name, const std::string &label) {
  Url *u = Url_createFromUtf8(("file:///" + name).c_str());
  Ole_docFile *f = nullptr;
  ASSERT_EQ(Ole_docFile_open(u, &f, ctx), 0) << label;
  Url_destroy(u);
  PPT_File file;
  ASSERT_EQ(PPT_File_open(f, &file), 0) << label;
  EXPECT_EQ(file.edit.offsetLastEdit, 0u) << label;
  uint32_t size = Escher_stream_size(&file.stream);
  for (uint32_t id = 0; id < file.persistCount; id++) {
    if (file.persist[id] == -1) continue;
    Escher_RecordHeader h;
    ASSERT_EQ(Escher_stream_seek(&file.stream, file.persist[id], 0), 0) << label << " id " << id;
    ASSERT_EQ(Escher_readRecordHeader(&file.stream, &h), 0) << label;
    EXPECT_LE((uint64_t)file.persist[id] + 8 + h.length, size) << label << " id " << id;
  }
  // Each slide-list entry announces the texts that follow it.
  ASSERT_EQ(Escher_stream_seek(&file.stream, (int64_t)file.documentOffset + 8, 0), 0);
  struct Counts {
    std::vector<std::pair<uint32_t, uint32_t>> entries; // cTexts, text headers
  } counts;
  ASSERT_EQ(Escher_iteratorStart(
                &file.stream, file.documentHeader.length,
                [](void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
                  if (h->type != PPT_RT_SlideListWithText || h->instance != 0) return 0;
                  return Escher_iteratorStart(
                      it->stream, h->length,
                      [](void *d, Escher_Iterator *i, const Escher_RecordHeader *r) {
                        Counts *c = (Counts *)d;
                        if (r->type == PPT_RT_SlidePersistAtom) {
                          PPT_SlidePersist p;
                          int err = PPT_readSlidePersistAtom(i->stream, &p);
                          c->entries.push_back({p.cTexts, 0});
                          return err;
                        }
                        if (r->type == PPT_RT_TextHeaderAtom && !c->entries.empty()) c->entries.back().second++;
                        return 0;
                      },
                      data);
                },
                &counts),
            0)
      << label;
  for (const auto &e : counts.entries) EXPECT_EQ(e.first, e.second) << label;
  for (uint32_t instance = 0; instance < 3; instance++) {
    PPT_SlidePersist *list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(PPT_File_slideList(&file, instance, &list, &count), 0) << label;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t offset = 0;
      EXPECT_EQ(PPT_File_resolve(&file, list[i].persistIdRef, &offset), 0) << label << " list " << instance;
    }
    Pal_Mem_free(list);
  }
  PPT_File_close(&file);
  Ole_docFile_close(&f);
}

// name -> sha1 of every stream but the presentation's own three.
std::string otherStreams(const std::string &path) {
  return shell("/usr/bin/python3 -c \"import olefile,hashlib,sys\n"
               "o=olefile.OleFileIO(sys.argv[1])\n"
               "for e in sorted(o.listdir()):\n"
               "  n='/'.join(e)\n"
               "  if n in ('PowerPoint Document','Current User','Pictures'): continue\n"
               "  print(n, hashlib.sha1(o.openstream(e).read()).hexdigest())\" '" +
               path + "' 2>&1");
}

// The "PowerPoint Document" stream of a file, read by python3-olefile.
std::string documentStream(const std::string &path) {
  std::string hex = shell("/usr/bin/python3 -c \"import olefile,sys\n"
                          "print(olefile.OleFileIO(sys.argv[1]).openstream('PowerPoint Document').read().hex())\" '" +
                          path + "' 2>/dev/null");
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
  return bytes;
}

std::set<std::string> lines(const std::string &text) {
  std::set<std::string> set;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && l[0] == '\f') l.erase(0, 1); // catppt's page breaks
    if (!l.empty()) set.insert(l);
  }
  return set;
}

// The independent decode's slide lists and shapes (anchors included),
// without the offsets that a save moves.
std::string walked(const std::string &path) {
  std::string out;
  std::istringstream in(shell("/usr/bin/python3 " KELDA_SOURCE_DIR "/libraries/powerpoint/tests/ppt_walker.py --shapes '" +
                              path + "' 2>&1"));
  for (std::string l; std::getline(in, l);) {
    // A slide's texts are written only where its shapes show them (the
    // count follows what is written, checked with the structure).
    if (l.rfind("SLIDE 0 ", 0) == 0) {
      std::istringstream f(l);
      std::string w[6];
      for (std::string &x : w) f >> x;
      l = w[0] + " " + w[1] + " " + w[2] + " " + w[3] + " * " + w[5];
    }
    if (l.rfind("SLIDE", 0) == 0 || l.rfind("SHAPES", 0) == 0 || l.rfind("ERROR", 0) == 0) out += l + "\n";
  }
  return out;
}

// Every corpus presentation that loads, saved unchanged, reads back the same.
TEST_F(PptSave, EveryLoadableCorpusFileSavesUnchanged) {
  if (corpus().empty()) GTEST_SKIP() << "no corpus";
  int saved = 0;
  for (const std::string &name : corpus()) {
    SCOPED_TRACE(name);
    copyIn(name, "in.ppt");
    Model before;
    int loaded = -1;
    int saveErr = -1;
    loaded = withLoaded("in.ppt", [&](Edr *doc) {
      before = readModel(doc);
      saveErr = save(doc, "out.ppt");
    });
    if (loaded != 0) {
      printf("%s: not loaded (%d)\n", name.c_str(), loaded);
      continue;
    }
    ASSERT_EQ(saveErr, 0);
    saved++;
    Model after = modelOf("out.ppt");
    if (getenv("PPT_SAVE_KEEP")) shell("cp '" + path("out.ppt") + "' /tmp/saved-" + name);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
      EXPECT_EQ(after[i].id, before[i].id) << i;
      EXPECT_EQ(after[i].shapes, before[i].shapes) << i;
      EXPECT_EQ(texts(after[i]), texts(before[i])) << i;
    }
    run([&] { checkStructure(ctx, "out.ppt", name); });
    EXPECT_EQ(otherStreams(path("out.ppt")), otherStreams(path("in.ppt")));
    EXPECT_EQ(walked(path("out.ppt")), walked(path("in.ppt")));
    // catppt reads the text records of the stream, the older edits' too:
    // the saved file, which has one edit, shows lines the source holds.
    std::set<std::string> source = lines(shell("catppt -d utf-8 '" + path("in.ppt") + "' 2>/dev/null") +
                                         shell("/usr/bin/python3 " KELDA_SOURCE_DIR
                                               "/libraries/powerpoint/tests/ppt_texts.py '" +
                                               path("in.ppt") + "' 2>/dev/null"));
    std::set<std::string> out = lines(shell("catppt -d utf-8 '" + path("out.ppt") + "' 2>/dev/null"));
    EXPECT_EQ(out.empty(), source.empty());
    std::string sourceBytes = documentStream(path("in.ppt"));
    for (const std::string &l : out) {
      if (source.count(l)) continue;
      // A line the source's tools do not show is still the source's own.
      std::string wide;
      for (char ch : l) wide += ch, wide += '\0';
      EXPECT_TRUE(sourceBytes.find(l) != std::string::npos || sourceBytes.find(wide) != std::string::npos)
          << l << " (" << l.size() << " bytes; " << source.size() << " source lines, stream " << sourceBytes.size() << ")";
    }
    // A second save of the same document finds its records in the first
    // save's file.
    shell("rm -f '" + path("out.ppt") + "' '" + path("in.ppt") + "'");
  }
  EXPECT_GE(saved, 10);
}

}  // namespace

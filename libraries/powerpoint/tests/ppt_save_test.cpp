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

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/core/agent_list.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/start/file_registrars.h"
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
#include "libraries/streams/ole/ole.h"

// The next save on ctx's engine fails before its rename (1); 0 clears it.
int PPT_Save_Test_injectFailure(Kelda_Context *ctx, int where);

namespace {

std::string shell(const std::string &cmd) { return KeldaTest_runTool(cmd); }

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

// A claimed reference for the model calls, released when it goes.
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

void walk(Edr *doc, Edr_Obj g, Slide &slide, const int32_t levels[PPT_Levels]) {
  for (Edr_Obj o = Edr_getFirstObjectInGroup(g); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    Claimed held(doc, o);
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
          Claimed heldText(doc, t);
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
    Claimed held(doc, s);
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
    auto textRecords = [&](const char *file) {
      return shell("/usr/bin/python3 " KELDA_SOURCE_DIR "/libraries/powerpoint/tests/ppt_texts.py '" + path(file) +
                   "' 2>/dev/null");
    };
    const std::string sourceTexts = textRecords("in.ppt");
    std::set<std::string> source = lines(shell("catppt -d utf-8 '" + path("in.ppt") + "' 2>/dev/null") + sourceTexts);
    std::set<std::string> out = lines(shell("catppt -d utf-8 '" + path("out.ppt") + "' 2>/dev/null"));
    // Every text record written holds characters the source holds: shown
    // symbol-font characters go back as the file has them.
    const std::set<std::string> sourceLines = lines(sourceTexts);
    for (const std::string &l : lines(textRecords("out.ppt"))) EXPECT_EQ(sourceLines.count(l), 1u) << l;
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


// The blip store of a saved file through python3-olefile: per BSE its type,
// size, reference count and id, with the type and length of the record its
// offset names in "Pictures".
std::vector<std::string> blipStore(const std::string &path) {
  std::string text = shell("/usr/bin/python3 -c \"import olefile,struct,sys\n"
                           "o=olefile.OleFileIO(sys.argv[1])\n"
                           "d=o.openstream('PowerPoint Document').read()\n"
                           "p=o.openstream('Pictures').read() if o.exists('Pictures') else b''\n"
                           "def walk(at,end):\n"
                           "  while at+8<=end:\n"
                           "    vi,t,l=struct.unpack_from('<HHI',d,at)\n"
                           "    if t in (1000,1035,0xF000,0xF001): walk(at+8,at+8+l)\n"
                           "    if t==0xF007 and l>=36:\n"
                           "      size,cref,fo=struct.unpack_from('<III',d,at+28)\n"
                           "      rt,rl=struct.unpack_from('<HI',p,fo+2) if fo+8<=len(p) else (0,0)\n"
                           "      print(d[at+8],size,cref,d[at+10:at+26].hex(),hex(rt),rl)\n"
                           "    at+=8+l\n"
                           "cu=o.openstream('Current User').read()\n"
                           "edit=struct.unpack_from('<I',cu,16)[0]\n"
                           "ped,docid=struct.unpack_from('<II',d,edit+8+12)\n"
                           "n=struct.unpack_from('<I',d,ped+4)[0]//4\n"
                           "w=struct.unpack_from('<%dI'%n,d,ped+8)\n"
                           "table={}\n"
                           "i=0\n"
                           "while i<n:\n"
                           "  first,count=w[i]&0xFFFFF,w[i]>>20\n"
                           "  for k in range(count): table[first+k]=w[i+1+k]\n"
                           "  i+=1+count\n"
                           "doc=table[docid]\n"
                           "walk(doc,doc+8+struct.unpack_from('<I',d,doc+4)[0])\" '" +
                           path + "' 2>&1");
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

Edr_Obj sectionAt(Edr *doc, int n) { return Edr_getSectionGroup(doc, n); }

// The first paragraph shown with a bullet, claimed; null when none.
Edr_Obj firstBulletParagraph(Edr *doc) {
  int32_t levels[PPT_Levels] = {};
  PPT_getTextLevelRefs(levels, doc);
  Edr_Obj found = nullptr;
  std::function<void(Edr_Obj)> walkFor = [&](Edr_Obj g) {
    for (Edr_Obj o = Edr_getFirstObjectInGroup(g); o != nullptr && found == nullptr; o = Edr_getNextObjectInGroup(o)) {
      if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
      int32_t type = Edr_getGroupData(o)->type;
      if (type != 0 && type == levels[0]) {
        Edr_Object_claimReference(doc, o);
        Edr_StyleRule *rule = nullptr;
        Edr_Obj_getGroupInlineStyleRule(doc, o, &rule);
        if (rule != nullptr && Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_Display) == Edr_StyleV_ListItem)
          found = o;
        else
          Edr_Object_releaseReference(doc, o);
        Edr_StyleRule_destroy(rule);
        continue;
      }
      walkFor(o);
    }
  };
  walkFor(Edr_getRootGroup(doc));
  return found;
}

// A picture shape on the slide's root shape group showing blip number pib.
void addPicture(Edr *doc, Edr_Obj section, uint32_t pib, int32_t x) {
  Edr_Obj drawing = nullptr, root = nullptr, shape = nullptr;
  ASSERT_EQ(Edr_Obj_getFirstChild(doc, section, &drawing), 0);
  ASSERT_EQ(Edr_Obj_getFirstChild(doc, drawing, &root), 0);
  int32_t type = 0;
  ASSERT_EQ(Edr_Dict_addCharString(doc, "PictureFrame", &type), 0);
  ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, type, &shape), 0);
  Edr_StyleRule *inline_ = nullptr, *attr = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&inline_), 0);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, Edr_StyleP_Drawing_pib, (int32_t)pib);
  ASSERT_EQ(Edr_StyleRule_addProperty(inline_, &p), 0);
  ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, shape, inline_), 0);
  ASSERT_EQ(Edr_StyleRule_create(&attr), 0);
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleV__PositionedOrigins, x, 65536);
  ASSERT_EQ(Edr_StyleRule_addProperty(attr, &p), 0);
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorSize, Edr_StyleV__PositionedOrigins, 65536,
                                65536);
  ASSERT_EQ(Edr_StyleRule_addProperty(attr, &p), 0);
  ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, shape, attr), 0);
  Edr_Obj_releaseHandle(doc, shape);
  Edr_Obj_releaseHandle(doc, root);
  Edr_Obj_releaseHandle(doc, drawing);
}

Image_Handle *makeImage(Kelda_Context *ctx, uint16_t colour) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, 4, 3, Pixel_Format_b5g6r5, 96), 0);
  if (b == nullptr) return nullptr;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) ((uint16_t *)(b->pixels + y * b->stride))[x] = (uint16_t)(colour + x);
  Image_Handle *image = nullptr;
  EXPECT_EQ(Image_createFromWaspBitmap(ctx, b, nullptr, nullptr, nullptr, &image), 0);
  if (image == nullptr) Wasp_Bitmap_destroy(b);
  return image;
}

// Slides deleted, duplicated and added through the editing forwarders, a
// bulleted paragraph centred and two pictures added; saved onto the source
// on the document's background save job, then again from the reloaded file.
TEST_F(PptSave, EditsThroughTheForwardersSurviveASave) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/ppt/bullets.ppt";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  startWorkers();
  copyIn("bullets.ppt", "in.ppt");
  Model before = modelOf("in.ppt");
  ASSERT_EQ(before.size(), 2u);
  std::vector<std::string> blipsBefore = blipStore(path("in.ppt"));
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.ppt"), 0);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 10), 0);
    // [256 257] -> [256 257 258=copy of 256] -> [256 259=new 257 258] -> delete 257
    EXPECT_EQ(Edr_Document_Edit_duplicateSection(doc, 0, 2), 0);
    EXPECT_EQ(Edr_Document_Edit_addSection(doc, 0), 0);
    EXPECT_EQ(Edr_Document_Edit_deleteSection(doc, 2), 0);
    // The bulleted paragraph centred through the style hook.
    Edr_Obj para = firstBulletParagraph(doc);
    ASSERT_NE(para, nullptr);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, para, &rule), 0);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyType(&p, Edr_StyleP_TextAlign, Edr_StyleV_Center);
    int added = 0;
    ASSERT_EQ(Edr_StyleRule_addPropertyUnique(rule, &p, &added), 0);
    EXPECT_EQ(Edr_Document_Edit_setStyle(doc, para, &rule, nullptr), 0);
    EXPECT_EQ(rule, nullptr);
    Edr_Object_releaseReference(doc, para);
    // Two pictures made in the model, on the first slide.
    uint32_t blips = Edr_Drawing_getBlipCount(doc);
    for (uint32_t i = 0; i < 2; i++) {
      Image_Handle *image = makeImage(ctx, (uint16_t)(0x1234 * (i + 1)));
      ASSERT_NE(image, nullptr);
      ASSERT_EQ(Edr_Drawing_addBlipImage(doc, blips + i, image), 0);
      Image_destroy(image);
      Edr_Obj first = sectionAt(doc, 0);
      addPicture(doc, first, blips + i + 1, (int32_t)(i + 1) * 65536);
      Edr_Obj_releaseHandle(doc, first);
    }
    Url *target = url("in.ppt");
    ASSERT_EQ(Edr_save(doc, target, nullptr, onSaved), 0);
    Pal_Thread_semaphoreWait(&finished);
    EXPECT_EQ(saveResult, (int)Edr_Save_Done);
    Url_destroy(target);
    // A later save reads the file the first wrote over the source; a save
    // elsewhere leaves the source the document's, so saving again works.
    EXPECT_EQ(save(doc, "again.ppt"), 0);
    EXPECT_EQ(save(doc, "third.ppt"), 0);
    Pal_Thread_semaphoreDestroy(&finished);
    PPT_onDemandCleanup(doc);
  });
  if (getenv("PPT_SAVE_KEEP")) shell("cp " + dir + "/*.ppt /tmp/");
  for (const char *name : {"in.ppt", "again.ppt", "third.ppt"}) {
    SCOPED_TRACE(name);
    checkStructure(ctx, name, name);
    Model after = modelOf(name);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[1].id, "SlideID-259");
    // The added slide has the template's drawing without its shapes.
    EXPECT_TRUE(after[1].paragraphs.empty());
    EXPECT_LT(after[1].shapes, before[0].shapes);
    EXPECT_EQ(after[2].id, "SlideID-258");
    EXPECT_EQ(texts(after[2]), texts(before[0]));
    EXPECT_EQ(after[2].shapes, before[0].shapes);
    EXPECT_EQ(after[0].shapes, before[0].shapes + 2);
    // The centred paragraph keeps its bullet; the others are as they were.
    int centred = 0;
    for (size_t i = 0; i < after[0].paragraphs.size(); i++) {
      const Paragraph &a = after[0].paragraphs[i], &b = before[0].paragraphs[i];
      EXPECT_EQ(a.text, b.text);
      EXPECT_EQ(a.bullet, b.bullet) << a.text;
      if (a.alignment != b.alignment) {
        centred++;
        EXPECT_EQ(a.alignment, Edr_StyleV_Center);
        EXPECT_TRUE(a.bullet);
      }
    }
    EXPECT_EQ(centred, 1);
    // Two new PNG blips, each referenced once, apart by their ids, their
    // sizes those of their records.
    std::vector<std::string> store = blipStore(path(name));
    ASSERT_EQ(store.size(), blipsBefore.size() + 2) << shell("ls -l " + dir);
    std::set<std::string> ids;
    for (size_t i = blipsBefore.size(); i < store.size(); i++) {
      std::istringstream f(store[i]);
      std::string type, size, cref, uid, recType, recLength;
      f >> type >> size >> cref >> uid >> recType >> recLength;
      EXPECT_EQ(type, "6");
      EXPECT_EQ(cref, "1");
      EXPECT_EQ(recType, "0xf01e");
      EXPECT_EQ(std::stoul(size), std::stoul(recLength) + 8);
      ids.insert(uid);
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.count(std::string(32, '0')), 0u);
    std::vector<uint32_t> pibs = after[0].blips;
    std::sort(pibs.begin(), pibs.end());
    EXPECT_EQ(std::unique(pibs.begin(), pibs.end()) - pibs.begin(), (long)pibs.size());
  }
  EXPECT_EQ(folder(), (std::vector<std::string>{"again.ppt", "in.ppt", "third.ppt"}));
}

// Persist-directory entries: runs of consecutive ids with offsets, a gap
// ending a run, and runs longer than the 12-bit count split.
TEST(PptSavePersistDirectory, RunsAreSplitAtTheirCountLimit) {
  struct Case {
    std::vector<int32_t> offsets;
    std::vector<uint32_t> words;
  };
  std::vector<int32_t> many(4097 + 1, 7);
  many[0] = -1;
  std::vector<uint32_t> manyWords = {1u | 4095u << 20};
  manyWords.insert(manyWords.end(), 4095, 7);
  manyWords.push_back(4096u | 2u << 20);
  manyWords.push_back(7);
  manyWords.push_back(7);
  const Case cases[] = {
      {{}, {}},
      {{-1, 10, 20, -1, 30}, {1u | 2u << 20, 10, 20, 4u | 1u << 20, 30}},
      {{5}, {0u | 1u << 20, 5}},
      {many, manyWords},
  };
  for (const Case &c : cases) {
    uint32_t *words = nullptr, count = 0;
    ASSERT_EQ(PPT_Save_buildPersistDirectory(c.offsets.data(), (uint32_t)c.offsets.size(), &words, &count), 0);
    EXPECT_EQ(std::vector<uint32_t>(words, words + count), c.words);
    Pal_Mem_free(words);
  }
}


// The first text body of a text type in the subtree, claimed; null if none.
Edr_Obj findBody(Edr *doc, Edr_Obj group, int32_t textType) {
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    if (Edr_getGroupData(o)->type == textType && Edr_getFirstObjectInGroup(o) != nullptr) {
      Edr_Object_claimReference(doc, o);
      return o;
    }
    Edr_Obj inner = findBody(doc, o, textType);
    if (inner != nullptr) return inner;
  }
  return nullptr;
}

int32_t typeOf(Edr_Obj o) { return Edr_getGroupData(o)->type; }

// The hooks on a read presentation: indent levels by text type, editability,
// deleting spans, and the slide operations with their refusals.
TEST_F(PptSave, EditHooksFollowTheTextTypesAndRefuseWhatIsMissing) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/ppt/bullets.ppt";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  copyIn("bullets.ppt", "in.ppt");
  EXPECT_EQ(withLoaded("in.ppt", [&](Edr *doc) {
              int32_t types[PPT_TextTypes] = {}, levels[PPT_Levels] = {};
              ASSERT_EQ(PPT_getTextTypeRefs(types, doc), 0);
              ASSERT_EQ(PPT_getTextLevelRefs(levels, doc), 0);
              Edr_Obj slide = Edr_getSectionGroup(doc, 0);
              Edr_Obj title = findBody(doc, slide, types[0]), body = findBody(doc, slide, types[1]);
              ASSERT_NE(title, nullptr);
              ASSERT_NE(body, nullptr);
              Edr_Obj titlePara = Edr_getFirstObjectInGroup(title), bodyPara = Edr_getFirstObjectInGroup(body);
              Edr_Obj bodySpan = Edr_getFirstObjectInGroup(bodyPara);
              Edr_Object_claimReference(doc, titlePara);
              Edr_Object_claimReference(doc, bodyPara);
              Edr_Object_claimReference(doc, bodySpan);
              int level = -1, highest = -1, editable = -1, unit = 0;
              // Indent levels: a title refuses them, a body has them.
              EXPECT_EQ(Edr_Document_Edit_getIndentLevel(doc, titlePara, &level, &highest), PPT_Err_NotEditableText);
              EXPECT_EQ(Edr_Document_Edit_setIndentLevel(doc, titlePara, 1), PPT_Err_NotEditableText);
              EXPECT_EQ(Edr_Document_Edit_getIndentLevel(doc, bodySpan, &level, &highest), 0);
              EXPECT_EQ(level, 0);
              EXPECT_EQ(highest, 4);
              EXPECT_EQ(Edr_Document_Edit_setIndentLevel(doc, bodySpan, 5), Error_BadArgument);
              EXPECT_EQ(Edr_Document_Edit_setIndentLevel(doc, bodySpan, 2), 0);
              EXPECT_EQ(typeOf(bodyPara), levels[2]);
              EXPECT_EQ(Edr_Document_Edit_getIndentLevel(doc, bodyPara, nullptr, &highest), 0);
              // Editability: text inside a body is editable, the slide is not.
              EXPECT_EQ(Edr_Document_Edit_isObjEditable(doc, bodySpan, &editable, nullptr), 0);
              EXPECT_EQ(editable, 1);
              EXPECT_EQ(Edr_Document_Edit_isObjEditable(doc, slide, &editable, nullptr), 0);
              EXPECT_EQ(editable, 0);
              EXPECT_EQ(Edr_Document_Edit_getSelectionDefaultUnit(doc, &unit), 0);
              EXPECT_EQ(unit, 1);
              // Deleting every span of the title's only paragraph removes the
              // paragraph; the text body stays.
              ASSERT_EQ(Edr_Obj_countChildren(doc, title), 1);
              while (Edr_getFirstObjectInGroup(titlePara) != nullptr && Edr_Obj_countChildren(doc, title) == 1) {
                Edr_Obj span = Edr_getFirstObjectInGroup(titlePara);
                Edr_Object_claimReference(doc, span);
                ASSERT_EQ(Edr_Document_Edit_deleteObject(doc, span), 0);
                Edr_Object_releaseReference(doc, span);
              }
              EXPECT_EQ(Edr_Obj_countChildren(doc, title), 0);
              EXPECT_EQ(Edr_Obj_isInDocumentTree(doc, title), 1);
              EXPECT_EQ(Edr_Document_Edit_deleteObject(doc, slide), PPT_Err_NotEditableText);
              Edr_Object_releaseReference(doc, bodySpan);
              Edr_Object_releaseReference(doc, bodyPara);
              Edr_Object_releaseReference(doc, titlePara);
              Edr_Object_releaseReference(doc, body);
              Edr_Object_releaseReference(doc, title);
              // Slides: [256 257]; a copy to a place past the end is refused,
              // to the end appended; an added slide goes after the first
              // when asked for place 0, with the first's drawing styles.
              EXPECT_EQ(Edr_Document_Edit_duplicateSection(doc, 0, 4), 0x601);
              EXPECT_EQ(Edr_Document_Edit_duplicateSection(doc, 7, 0), 0x601);
              EXPECT_EQ(Edr_Document_Edit_duplicateSection(doc, 0, 2), 0);
              EXPECT_EQ(Edr_Document_Edit_addSection(doc, 0), 0);
              Model m = readModel(doc);
              std::vector<std::string> ids;
              for (const Slide &sl : m) ids.push_back(sl.id);
              EXPECT_EQ(ids, (std::vector<std::string>{"SlideID-256", "SlideID-259", "SlideID-257", "SlideID-258"}));
              Edr_Obj added = Edr_getSectionGroup(doc, 1);
              Edr_Obj drawing = nullptr, templDrawing = nullptr;
              ASSERT_EQ(Edr_Obj_getFirstChild(doc, added, &drawing), 0);
              ASSERT_EQ(Edr_Obj_getFirstChild(doc, slide, &templDrawing), 0);
              uint16_t *a = nullptr, *b = nullptr;
              ASSERT_NE(drawing, nullptr);
              Edr_Obj_getGroupStyleString(doc, drawing, &a);
              Edr_Obj_getGroupStyleString(doc, templDrawing, &b);
              ASSERT_NE(b, nullptr);
              ASSERT_NE(a, nullptr);
              EXPECT_EQ(std::u16string((const char16_t *)a), std::u16string((const char16_t *)b));
              EXPECT_EQ(Edr_Obj_countChildren(doc, drawing), 0);
              PPT_SlidePrivData *record = nullptr;
              Edr_Obj_getPrivData(doc, added, (void **)&record);
              ASSERT_NE(record, nullptr);
              EXPECT_EQ(record->isNew, 1);
              Pal_Mem_free(a);
              Pal_Mem_free(b);
              Edr_Obj_releaseHandle(doc, drawing);
              Edr_Obj_releaseHandle(doc, templDrawing);
              Edr_Obj_releaseHandle(doc, added);
              Edr_Obj_releaseHandle(doc, slide);
            }),
            0);
}

// Every allocation of a save onto the source failing in turn: the source
// keeps its bytes, nothing is left beside it and nothing leaks.
TEST_F(PptSave, FailedSavesOntoTheSourceLeaveItWhole) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/ppt/bullets.ppt";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  copyIn("bullets.ppt", "in.ppt");
  std::string before = slurp(path("in.ppt"));
  unsigned long failures = 0;
  EXPECT_EQ(withLoaded("in.ppt", [&](Edr *doc) {
              ASSERT_EQ(Edr_Document_Edit_duplicateSection(doc, 0, 1), 0);
              ASSERT_EQ(PPT_Save_Test_injectFailure(ctx, 1), 0);
              EXPECT_NE(save(doc, "in.ppt"), 0);
              EXPECT_EQ(slurp(path("in.ppt")), before);
              for (unsigned long n = 1;; n++) {
                size_t held = Pal_Mem_Test_allocatedBytes();
                Pal_Mem_Test_failAllocation(n, 1);
                int err = save(doc, "in.ppt");
                bool hit = Pal_Mem_Test_failuresInjected() > 0;
                Pal_Mem_Test_disarm();
                if (!hit) {
                  EXPECT_EQ(err, 0);
                  break;
                }
                if (err == 0) { // that allocation was not needed: the source is the new file
                  before = slurp(path("in.ppt"));
                  continue;
                }
                failures++;
                EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), held) << n;
                ASSERT_EQ(slurp(path("in.ppt")), before) << n;
                ASSERT_EQ(folder(), std::vector<std::string>{"in.ppt"}) << n;
              }
            }),
            0);
  EXPECT_GT(failures, 20u);
  Model after = modelOf("in.ppt");
  EXPECT_EQ(after.size(), 3u);
}

}  // namespace

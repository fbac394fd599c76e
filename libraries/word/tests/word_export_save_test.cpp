// Saving a .doc document: corpus documents loaded by the reader, saved with
// Export_save next to a copy of their source and loaded again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/core/tests/support/kept_folder.h"
#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/word/word_support.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/word/export/word_export_save.h"
#include "libraries/word/export/word_export_objects.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_reader.h"
#include "libraries/word/word_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/word/tests/ole_test_util.h"
#include "libraries/word/word_doc_info.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream bytes;
  if (f) bytes << f.rdbuf();
  return bytes.str();
}

// The Url of a file of the test's folder (file://localhost/ is the folder;
// a path outside it names the file of that name in it).
Url *fileUrl(const fs::path &p) {
  std::string name = p.filename().string();
  if (const char *root = getenv("KELDA_DIRECTORY")) {
    fs::path within = p.lexically_relative(root);
    if (!within.empty() && *within.begin() != "..") name = within.string();
  }
  Url *url = nullptr;
  EXPECT_EQ(Url_fromFilename(("/" + name).c_str(), &url, 1), 0);
  return url;
}

// Per character of the main story: the character and its run's weight,
// slant and size.
struct Styled {
  std::u16string text;
  std::vector<std::string> looks;
};

std::string lookOf(Edr *doc, Edr_Obj run) {
  std::string look;
  int32_t id = Edr_Group_styleNameAt(Edr_getGroupData(run), 0);
  for (int32_t type : {Edr_StyleP_FontWeight, Edr_StyleP_FontStyle, Edr_StyleP_FontSize, Edr_StyleP_Color}) {
    uint16_t kind = 0;
    uintptr_t value = 0;
    if (id != 0) Word_Style_getStyleValue(doc, id, type, &kind, &value);
    if (kind == Edr_StyleV__String) Pal_Mem_free((void *)value);
    look += std::to_string(kind) + ":" + (kind == Edr_StyleV__Length || kind == Edr_StyleV__Color ? std::to_string(value) : "") + " ";
  }
  int32_t field = 1;
  EdrParser_TextGroup_getFieldType(doc, run, 0, &field);
  return look + "field " + std::to_string(field);
}

void styledText(Edr *doc, Edr_Obj obj, const std::string &look, Styled &out) {
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(o);
      if (t->length == 1 && (Edr_Text_at(t, 0) == 0x0C || Edr_Text_at(t, 0) == 0x2029)) continue;
      for (int32_t i = 0; i < t->length; i++) out.text += (char16_t)Edr_Text_at(t, i);
      out.looks.insert(out.looks.end(), (size_t)t->length, look);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      int32_t type = Edr_getGroupData(o)->type;
      if (type == 9 || type == 13 || type == 17 || type == 18 || type == 24) continue;
      if ((type == 25 || type == 14) && EdrParser_TextGroup_isNumberText(doc, o)) continue;
      styledText(doc, o, type == 25 ? lookOf(doc, o) : look, out);
    }
  }
}

// The compound file's entries (storages with class ids, streams with sizes
// and checksums) but for the three streams the writer makes and "0Table".
std::vector<std::string> otherEntries(Kelda_Context *ctx, const fs::path &p) {
  std::vector<std::string> out;
  Url *url = fileUrl(p);
  Ole_docFile *doc = nullptr;
  int err = Ole_docFile_open(url, &doc, ctx);
  Url_destroy(url);
  if (err != 0) return {"ERROR " + std::to_string(err)};
  for (const std::string &line : OurListing(doc, &err)) {
    bool own = false;
    for (const char *name : {"WordDocument", "0Table", "1Table", "Data"}) {
      std::string hex;
      char buf[8];
      for (const char *c = name; *c; c++) {
        snprintf(buf, sizeof buf, "%02x00", (unsigned char)*c);
        hex += buf;
      }
      own = own || line.rfind("F " + hex + " ", 0) == 0;
    }
    if (own) continue;
    // A stream's class id (meaningless, kept by some writers) is not copied.
    std::string kept = line;
    size_t a = kept.find(' ', 2), b = a == std::string::npos ? a : kept.find(' ', a + 1);
    if (kept[0] == 'F' && b != std::string::npos) kept.replace(b + 1, 32, std::string(32, '0'));
    out.push_back(kept);
  }
  Ole_docFile_close(&doc);
  return out;
}

// wIdent and nFib of the file's FIB, and whether it has a "1Table".
std::string wordHead(Kelda_Context *ctx, const fs::path &p) {
  Url *url = fileUrl(p);
  Ole_docFile *doc = nullptr;
  int err = Ole_docFile_open(url, &doc, ctx);
  Url_destroy(url);
  if (err != 0) return "ERROR";
  Ole_stream *s = nullptr;
  uint8_t b[4] = {};
  std::u16string word = U("WordDocument"), table = U("1Table");
  if (Ole_stream_openByName(doc, &s, 0, W(word)) == 0) {
    Ole_stream_readGeneric(s, b, 4);
    Ole_stream_close(&s);
  }
  bool hasTable = Ole_stream_openByName(doc, &s, 0, W(table)) == 0;
  if (hasTable) Ole_stream_close(&s);
  Ole_docFile_close(&doc);
  char text[64];
  snprintf(text, sizeof text, "%X %X %s", b[0] | b[1] << 8, b[2] | b[3] << 8, hasTable ? "1Table" : "-");
  return text;
}

// What a saved document must keep beyond its main text: each section's
// header and footer texts, the text of every text box, the list numbers
// shown and every picture's or drawing's size.
struct Kept {
  std::vector<std::u16string> headers, textboxes, numbers;
  std::vector<std::string> pictures, bookmarks, tables;
};

void plainText(Edr_Obj obj, std::u16string &out) {
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(o);
      for (int32_t i = 0; i < t->length; i++) out += (char16_t)Edr_Text_at(t, i);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      plainText(o, out);
    }
  }
}

void keptParts(Edr *doc, Edr_Obj obj, Kept &out) {
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    int32_t type = Edr_getGroupData(o)->type;
    if (type == 19 || type == 4) {
      int32_t id = Edr_Group_styleNameAt(Edr_getGroupData(o), 0);
      for (int32_t property : {Edr_StyleP_KeldaHeaderOdd, Edr_StyleP_KeldaFooterOdd, Edr_StyleP_KeldaHeaderEven,
                               Edr_StyleP_KeldaFooterEven, Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaFooterFirst}) {
        uint16_t kind = 0;
        uintptr_t key = 0;
        std::u16string text;
        if (id != 0 && Word_Style_getStyleValue(doc, id, property, &kind, &key) == 0 && kind == Edr_StyleV__Number) {
          Edr_Obj page = nullptr;
          bool footer = property == Edr_StyleP_KeldaFooterOdd || property == Edr_StyleP_KeldaFooterEven ||
                        property == Edr_StyleP_KeldaFooterFirst;
          if (Edr_getMasterPageGroup(doc, (int32_t)key, footer, &page) == 0 && page != nullptr) {
            plainText(page, text);
            Edr_Obj_releaseHandle(doc, page);
          }
        }
        out.headers.push_back(text);
      }
    }
    if (type == 24) {
      std::u16string text;
      plainText(o, text);
      out.textboxes.push_back(text);
      continue;
    }
    // Tables, rows and cells in document order: nesting shows as a table
    // among a cell's marks.
    if (type == 20 || type == 21 || type == 22) out.tables.push_back(type == 20 ? "table" : type == 22 ? "row" : "cell");
    if (type == 13 || type == 17 || type == 18) {
      Edr_Obj child = Edr_getGroupData(o)->first;
      int32_t w = -1, h = -1;
      if (child != nullptr) Edr_Obj_getPictureSize(doc, child, &w, &h);
      out.pictures.push_back(std::to_string(type) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    if ((type == 25 || type == 14) && EdrParser_TextGroup_isNumberText(doc, o)) {
      std::u16string text;
      plainText(o, text);
      out.numbers.push_back(text);
      continue;
    }
    keptParts(doc, o, out);
  }
}

// The bookmark groups under group (claimed): name and the text they hold.
void bookmarks(Edr *doc, Edr_Obj group, std::vector<std::string> &out) {
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, group, &child);
  while (child != nullptr) {
    int32_t type = 0;
    if (Edr_Obj_isGroup(doc, child) && Edr_Obj_getGroupType(doc, child, &type) == 0) {
      if (type == 1) {
        char *name = nullptr;
        Edr_Obj_getGroupNameStringChar(doc, child, &name);
        std::u16string text;
        plainText(child, text);
        out.push_back(std::string(name != nullptr ? name : "?") + "=" + std::string(text.begin(), text.end()));
        Pal_Mem_free(name);
      }
      bookmarks(doc, child, out);
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
}

// What a command prints for a file (its standard output).
std::string commandOutput(const std::string &command) {
  int status = -1;
  std::string out = KeldaTest_runTool(command, &status);
  if (status == -1) return "POPEN FAILED";
  return status == 0 ? out : "EXIT " + std::to_string(status) + " " + out;
}

// A document built by a test: style rules by name, groups of a type and
// style, text; what it holds is released with it.
struct Built {
  Kelda_Context *ctx;
  Edr *doc;
  Edr_StyleSheet *sheet = nullptr;
  std::vector<Edr_Obj> held;
  Built(Kelda_Context *c, Edr *d) : ctx(c), doc(d) {
    EXPECT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
    Edr_StyleSheet_createReference(sheet);
    EXPECT_EQ(Edr_addStyleSheet(doc, sheet), 0);
  }
  ~Built() {
    for (Edr_Obj o : held) Edr_Obj_releaseHandle(doc, o);
    Edr_StyleSheet_destroy(sheet);
  }
  void rule(int32_t id, const std::function<void(Edr_StyleRule *)> &fill) {
    Edr_StyleRule *r = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&r), 0);
    fill(r);
    ASSERT_EQ(Edr_StyleRule_setStyleNameSelector(r, id), 0);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
  }
  Edr_Obj group(Edr_Obj parent, int32_t type, int32_t style) {
    Edr_Obj g = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, type, &g), 0);
    EXPECT_EQ(Edr_Obj_setGroupType(doc, g, type), 0);
    if (style != 0) {
      EXPECT_EQ(Edr_Obj_setGroupStyle(doc, g, style), 0);
    }
    held.push_back(g);
    return g;
  }
  void text(Edr_Obj parent, const std::u16string &t) {
    Edr_Obj o = nullptr;
    EXPECT_EQ(Edr_Primitive_text(doc, parent, Edr_InsertPosition_LastChild, &o, (const uint16_t *)t.c_str(), (int)t.size()), 0);
    Edr_Obj_releaseHandle(doc, o);
  }
};

// The fixture tools whose .docx LibreOffice converts, with the names the
// tests give them.
struct OfficeFixture {
  const char *script, *name;
};
const OfficeFixture kOfficeFixtures[] = {
    {"word_fields_fixture.py", "fields"}, {"word_form_fixture.py", "form"},
    {"word_list_fixture.py", "lists"},    {"word_font_fixture.py", "fonts"},
    {"word_mark_fixture.py", "marks"},    {"word_charstyle_fixture.py", "charstyles"},
    {"word_header_fixture.py", "header"}, {"word_link_fixture.py", "links"},
};

// The .doc of every tool of kOfficeFixtures, made by one run of LibreOffice
// for all of them (its start costs far more than what it converts) and kept
// in the tests' temporary folder, in a folder named after the tools' text
// and the module they write with: that folder, or an empty path where there
// is no temporary folder of the tests or LibreOffice did not make them all
// (each test then makes its own). The first test to ask makes them while
// other programs wait for it.
fs::path keptOfficeFixtures() {
  const std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  std::string key = readBytes(tools + "word_docx.py");
  for (const OfficeFixture &f : kOfficeFixtures) key += std::string("\n") + f.name + " " + readBytes(tools + f.script);
  return KeldaTest_keptFolder("word-save-doc-", key, [&](const fs::path &work) {
    std::string command = "cd '" + work.string() + "'", docx;
    for (const OfficeFixture &f : kOfficeFixtures) {
      command += " && /usr/bin/python3 '" + tools + f.script + "' " + f.name + ".docx";
      docx += std::string(" ") + f.name + ".docx";
    }
    commandOutput(command + " && soffice '-env:UserInstallation=file://" + work.string() +
                  "/office' --headless --convert-to doc" + docx + " 2>&1");
    bool all = true;
    for (const OfficeFixture &f : kOfficeFixtures) all = all && fs::exists(work / (std::string(f.name) + ".doc"));
    std::error_code ignored;
    fs::remove_all(work / "office", ignored);
    return all;
  });
}

const std::u16string StreamNames[3] = {u"WordDocument", u"1Table", u"Data"};

// A writer context over a new compound file at url with its three streams.
void openWriter(Kelda_Context *ctx, Edr *doc, const Url *url, MSWord_ExportContext &x) {
  x.context = ctx;
  x.document = doc;
  ASSERT_EQ(Ole_docFile_create(url, &x.output, ctx), 0);
  Ole_stream **streams[3] = {&x.wordStream, &x.tableStream, &x.dataStream};
  for (int i = 0; i < 3; i++) ASSERT_EQ(streamCreate(x.output, streams[i], (const uint16_t *)StreamNames[i].c_str()), 0);
  MSWord_initFIB(&x);
  MSWord_initDOP(&x);
}

// Writes the FIB, closes the file and frees the context.
void closeWriter(MSWord_ExportContext &x) {
  ASSERT_EQ(MSWord_exportFIB(&x), 0);
  Ole_stream **streams[3] = {&x.wordStream, &x.tableStream, &x.dataStream};
  for (Ole_stream **st : streams) Ole_stream_close(st);
  ASSERT_EQ(Ole_docFile_sync(x.output), 0);
  ASSERT_EQ(Ole_docFile_close(&x.output), 0);
  MSWord_ExpMgr_finalise(&x);
}

// count UTF-16 units of the "WordDocument" stream of url from 0x400.
std::u16string mainText(Kelda_Context *ctx, const Url *url, size_t count) {
  Ole_docFile *in = nullptr;
  std::u16string read;
  if (Ole_docFile_open(url, &in, ctx) != 0) return u"OPEN FAILED";
  Ole_stream *word = nullptr;
  if (Ole_stream_openByName(in, &word, 0, (const uint16_t *)StreamNames[0].c_str()) == 0) {
    std::vector<uint8_t> bytes(2 * count);
    uint32_t got = 0;
    Ole_stream_readBlockFrom(word, 0x400, (uint32_t)bytes.size(), &got, bytes.data());
    for (size_t i = 0; i + 1 < got; i += 2) read += (char16_t)(bytes[i] | bytes[i + 1] << 8);
    Ole_stream_close(&word);
  }
  Ole_docFile_close(&in);
  return read;
}

// The bytes of a block of the "1Table" stream of the file at url.
std::vector<uint8_t> tableBlock(Kelda_Context *ctx, const Url *url, WordFcLcb at) {
  std::vector<uint8_t> bytes(at.lcb);
  Ole_docFile *in = nullptr;
  if (Ole_docFile_open(url, &in, ctx) != 0) return {};
  Ole_stream *table = nullptr;
  uint32_t n = 0;
  if (Ole_stream_openByName(in, &table, 0, (const uint16_t *)StreamNames[1].c_str()) == 0) {
    Ole_stream_readBlockFrom(table, at.fc, at.lcb, &n, bytes.data());
    Ole_stream_close(&table);
  }
  Ole_docFile_close(&in);
  bytes.resize(n);
  return bytes;
}

// A Word 6/95 main stream built in memory: the header (magic, version 101
// and the language) with the text at offset 1024, then tables appended and
// named in the header's offset and length pairs.
struct Word95Stream {
  std::vector<uint8_t> w = std::vector<uint8_t>(1024, 0);
  explicit Word95Stream(uint32_t language) {
    le(w, 0, 0xA5DC, 2), le(w, 2, 101, 2), le(w, 6, language, 2);
  }
  static void le(std::vector<uint8_t> &b, size_t at, uint32_t v, int bytes) {
    if (b.size() < at + bytes) b.resize(at + bytes);
    for (int i = 0; i < bytes; i++) b[at + i] = (uint8_t)(v >> (8 * i));
  }
  static void append(std::vector<uint8_t> &b, std::initializer_list<uint32_t> words16) {
    for (uint32_t v : words16) le(b, b.size(), v, 2);
  }
  // The text, at 1024: its first and last byte and its length in the header.
  void text(const std::vector<uint8_t> &bytes) {
    w.insert(w.end(), bytes.begin(), bytes.end());
    le(w, 24, 1024, 4), le(w, 28, 1024 + (uint32_t)bytes.size(), 4), le(w, 52, (uint32_t)bytes.size(), 4);
  }
  // Table index of the header's pairs (1 the style sheet, 15 the fonts …).
  void pair(int index, const std::vector<uint8_t> &table) {
    if (w.size() & 1) w.push_back(0);
    le(w, 88 + 8 * (size_t)index, (uint32_t)w.size(), 4);
    le(w, 92 + 8 * (size_t)index, (uint32_t)table.size(), 4);
    w.insert(w.end(), table.begin(), table.end());
  }
  // A style sheet of one paragraph style, the normal one, named name.
  void styles(const std::vector<uint8_t> &name) {
    std::vector<uint8_t> stsh, std6;
    append(stsh, {14, 1, 8, 0, 0, 0, 0, 0});
    append(std6, {0x0000, 0xFFF1, 0x0002, 0});
    std6.push_back((uint8_t)name.size());
    std6.insert(std6.end(), name.begin(), name.end());
    std6.push_back(0);
    if (std6.size() & 1) std6.push_back(0);
    append(std6, {2, 0, 0}); // the paragraph UPX (its istd), then an empty character UPX
    append(stsh, {(uint32_t)std6.size()});
    stsh.insert(stsh.end(), std6.begin(), std6.end());
    pair(1, stsh);
  }
  // A font table of the faces with their character sets.
  void fonts(const std::vector<std::pair<std::vector<uint8_t>, uint8_t>> &faces, uint8_t family = 0) {
    std::vector<uint8_t> table(2, 0);
    for (const auto &[name, chs] : faces) {
      std::vector<uint8_t> ffn = {(uint8_t)(6 + name.size()), family, 0x90, 0x01, chs, 0};
      ffn.insert(ffn.end(), name.begin(), name.end());
      ffn.push_back(0);
      table.insert(table.end(), ffn.begin(), ffn.end());
    }
    le(table, 0, (uint32_t)table.size(), 2);
    pair(15, table);
  }
};

std::vector<uint8_t> bytesOf(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class WordSave : public EdrTest {
protected:
  fs::path dir;
  void SetUp() override {
    EdrTest::SetUp();
    dir = fs::temp_directory_path() / ("kelda_word_save_" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("KELDA_DIRECTORY", dir.c_str(), 1); // file://localhost/ is dir
    unsetenv("KELDA_DIRECTORY_RO");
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
    fs::remove_all(dir);
    EdrTest::TearDown();
  }

  // Writes a compound file holding the main stream bytes alone at path.
  void writeWordStream(const fs::path &path, const std::vector<uint8_t> &bytes) {
    run([&] {
      Url *url = fileUrl(path);
      Ole_docFile *out = nullptr;
      ASSERT_EQ(Ole_docFile_create(url, &out, ctx), 0);
      Url_destroy(url);
      Ole_stream *word = nullptr;
      ASSERT_EQ(streamCreate(out, &word, (const uint16_t *)StreamNames[0].c_str()), 0);
      ASSERT_EQ(Ole_stream_writeGeneric(word, bytes.data(), (uint32_t)bytes.size()), 0);
      Ole_stream_close(&word);
      ASSERT_EQ(Ole_docFile_sync(out), 0);
      ASSERT_EQ(Ole_docFile_close(&out), 0);
    });
  }

  // Loads path into a new document, runs body on it, destroys it.
  int load(const fs::path &path, const std::function<void(Edr *)> &body) {
    std::string bytes = readBytes(path);
    DocumentAgent a = {};
    EXPECT_EQ(MSWord_initialise(ctx, &a), 0);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    EXPECT_EQ(Edr_create(ctx, &doc, &root), 0);
    void *copy = Pal_Mem_malloc(bytes.size() + 1);
    memcpy(copy, bytes.data(), bytes.size());
    File *f = nullptr;
    EXPECT_EQ(File_openMemFss(copy, bytes.size(), 1, File_Mode_Read, &f, nullptr, ctx), 0);
    int err = a.translate(ctx, &a, nullptr, f, doc, root);
    Url *url = fileUrl(path);
    EXPECT_EQ(Edr_setSourceUrl(doc, url), 0);
    Url_destroy(url);
    if (err == 0 || err == Word_Err_Load) body(doc);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    return err;
  }

  // Writes dir/NAME.docx with the fixture script beside these tests and has
  // LibreOffice convert it: the path of dir/NAME.doc (there if it worked).
  // The .doc of a tool of kOfficeFixtures is a copy of the one made for all
  // of them (keptOfficeFixtures) where there is one.
  fs::path officeFixture(const std::string &script, const std::string &name) {
    const fs::path made = dir / (name + ".doc");
    for (const OfficeFixture &f : kOfficeFixtures)
      if (script == f.script && name == f.name) {
        const fs::path kept = keptOfficeFixtures();
        std::error_code failed;
        if (!kept.empty() && fs::copy_file(kept / made.filename(), made, failed) && !failed) return made;
      }
    commandOutput("cd '" + dir.string() + "' && /usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/" +
                  script + "' " + name + ".docx && soffice '-env:UserInstallation=file://" + dir.string() +
                  "/office' --headless --convert-to doc " + name + ".docx 2>&1");
    return made;
  }

  // Loads source, runs before on it and saves it to target, then loads
  // target and runs after on it: the save's result.
  int saveAndReload(const fs::path &source, const fs::path &target, const std::function<void(Edr *)> &before,
                    const std::function<void(Edr *)> &after) {
    int result = -1;
    run([&] {
      load(source, [&](Edr *doc) {
        before(doc);
        Url *url = fileUrl(target);
        result = Export_save(ctx, doc, url);
        Url_destroy(url);
      });
      ASSERT_EQ(load(target, after), 0);
    });
    return result;
  }
};

// The styles of word_styles.py's lines by sti and name: kind, then the
// modifier count of each property list.
std::map<std::string, std::vector<int>> styleSheet(const std::string &lines) {
  std::map<std::string, std::vector<int>> styles;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string istd, sti, name;
    int sgc = 0;
    fields >> istd >> sti >> sgc >> name;
    std::vector<int> &v = styles[sti + " " + name];
    v = {sgc};
    for (int n = 0; fields >> n;) v.push_back(n);
  }
  return styles;
}

// Each section's break kind as the reader keeps it, in document order.
std::string breakKinds(Edr *doc) {
  std::string kinds;
  Edr_Obj root = Edr_getRootGroup(doc);
  for (Edr_Obj s = Edr_getFirstObjectInGroup(root); s != nullptr; s = Edr_getNextObjectInGroup(s))
    if (Edr_getObjectType(s) == Edr_ObjectType_Group)
      kinds += (kinds.empty() ? "" : " ") + std::to_string(MSWord_Edr_Section_getBreakKind(doc, s));
  return kinds;
}

// Each style's kind as the reader keeps it, by style index.
std::vector<int> styleKinds(Edr *doc) {
  std::vector<int> kinds;
  const Export_PrivData *d = MSWord_Edr_Document_getPrivData(doc);
  for (int32_t i = 0; d != nullptr && i < d->styleCount; i++) kinds.push_back(d->styles[i].sgc);
  return kinds;
}

// The corpus documents whose characters' fonts a save may change, each with
// its reason. The list only shrinks: an entry that allows nothing fails.
struct DocAllowedLoss {
  const char *file, *reason;
};
const DocAllowedLoss kDocAllowedFontLosses[] = {
    {"TestChineseProperties.doc", "a field's code and marks are written in its result's fonts, the reader keeping no "
                                  "look of a code's own (one link's code is in MingLiU, its result in Arial)"},
    {nullptr, nullptr}}; // the end of the list

TEST_F(WordSave, CorpusDocumentsSaveAndReadBackWithTheirText) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "doc";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus absent";
  int saved = 0;
  std::vector<int> allowedFontUses(std::size(kDocAllowedFontLosses), 0);
  int fontsCompared = 0;
  for (const auto &entry : fs::directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    fs::path source = dir / "source.doc", target = dir / "saved.doc";
    fs::copy_file(entry.path(), source, fs::copy_options::overwrite_existing);
    fs::remove(target);
    Styled before, after;
    Kept keptBefore, keptAfter;
    std::vector<int> kindsBefore, kindsAfter;
    std::string breaksBefore, breaksAfter;
    int result = -1;
    run([&] {
      load(source, [&](Edr *doc) {
        if (MSWord_Edr_Document_getPrivData(doc) == nullptr) return; // not savable
        styledText(doc, doc->root, "", before);
        keptParts(doc, doc->root, keptBefore);
        bookmarks(doc, doc->root, keptBefore.bookmarks);
        kindsBefore = styleKinds(doc);
        breaksBefore = breakKinds(doc);
        Url *url = fileUrl(target);
        result = Export_save(ctx, doc, url);
        Url_destroy(url);
      });
      if (result != 0) return;
      EXPECT_EQ(load(target, [&](Edr *doc) {
                  styledText(doc, doc->root, "", after);
                  keptParts(doc, doc->root, keptAfter);
                  bookmarks(doc, doc->root, keptAfter.bookmarks);
                  kindsAfter = styleKinds(doc);
                  breaksAfter = breakKinds(doc);
                }),
                0);
    });
    if (result == -1) continue;
    EXPECT_EQ(result, 0);
    if (result != 0) continue;
    EXPECT_EQ(readBytes(source), readBytes(entry.path())); // the source is untouched
    std::string out = readBytes(target);
    ASSERT_GT(out.size(), 1536u);
    EXPECT_TRUE(after.text == before.text) << "text differs: " << before.text.size() << " then " << after.text.size();
    size_t differ = 0;
    for (size_t i = 0; i < before.looks.size() && i < after.looks.size(); i++) differ += before.looks[i] != after.looks[i];
    EXPECT_EQ(differ, 0u) << "characters whose run looks different";
    EXPECT_TRUE(keptAfter.headers == keptBefore.headers) << "headers or footers differ";
    EXPECT_TRUE(keptAfter.textboxes == keptBefore.textboxes) << "text boxes differ";
    EXPECT_TRUE(keptAfter.numbers == keptBefore.numbers) << "list numbers differ";
    EXPECT_EQ(keptAfter.pictures, keptBefore.pictures);
    EXPECT_EQ(keptAfter.bookmarks, keptBefore.bookmarks);
    EXPECT_EQ(keptAfter.tables, keptBefore.tables);
    // Each section starts as it did, for the reader and python3-olefile
    // (the Word 6 document's last two sections are continuous).
    EXPECT_EQ(breaksAfter, breaksBefore);
    if (name == "Word6_sections.doc") EXPECT_EQ(breaksBefore, "2 0 0");
    std::string sourceBreaks = commandOutput("/usr/bin/python3 '" KELDA_SOURCE_DIR
                                             "/libraries/word/tests/tools/word_sections.py' '" + source.string() + "'");
    if (!sourceBreaks.empty()) EXPECT_EQ(sourceBreaks, breaksBefore + "\n");
    EXPECT_EQ(commandOutput("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_sections.py' '" +
                            target.string() + "'"),
              breaksBefore + "\n");
    // Each section keeps the source's modifiers but for those the save sets
    // from the document (page orientation, gutter, text grid, ...).
    std::string modifiersScript =
        "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_sections.py' --modifiers ";
    std::istringstream sourceModifiers(commandOutput(modifiersScript + "'" + source.string() + "' 2>/dev/null")),
        savedModifiers(commandOutput(modifiersScript + "'" + target.string() + "'"));
    for (std::string theirs, ours; std::getline(sourceModifiers, theirs);) {
      std::getline(savedModifiers, ours);
      std::istringstream each(theirs);
      for (std::string m; each >> m;) EXPECT_NE((" " + ours + " ").find(" " + m + " "), std::string::npos) << m;
    }
    if (name == "Fuzzed.doc") EXPECT_NE(commandOutput(modifiersScript + "'" + target.string() + "'").find("301d=02"), std::string::npos);
    // The document-wide settings as the source's (python3-olefile; nothing
    // for a Word 6/95 source): the document properties, length and bytes
    // but for what a save sets, and the tables of settings that name no
    // character position.
    std::string settingsScript = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_settings.py' ";
    std::string sourceSettings = commandOutput(settingsScript + "'" + source.string() + "' 2>/dev/null");
    if (!sourceSettings.empty())
      EXPECT_EQ(commandOutput(settingsScript + "'" + target.string() + "'"), sourceSettings);
    if (name == "HeaderFooterUnicode.doc") {
      EXPECT_EQ(sourceSettings.substr(0, 4), "674\n");
      EXPECT_NE(sourceSettings.find("\nSttbfAssoc "), std::string::npos);
    }
    // The ASCII and far-east fonts of every character of the main story,
    // paragraph, cell, row and field marks among them, as python3-olefile
    // reads them (its run's, its styles', the defaults), where the saved
    // story keeps the source's character (nothing for a Word 6/95 source or
    // one the tool cannot read), but for the documents the list names.
    std::string fontsScript = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_char_fonts.py' ";
    std::string sourceFonts = commandOutput(fontsScript + "'" + source.string() + "' 2>/dev/null");
    if (!sourceFonts.empty() && sourceFonts.rfind("EXIT ", 0) != 0) {
      std::string changed =
          commandOutput(fontsScript + "'" + source.string() + "' --against '" + target.string() + "' 2>&1");
      auto allowed = std::find_if(std::begin(kDocAllowedFontLosses), std::end(kDocAllowedFontLosses),
                                  [&](const DocAllowedLoss &a) { return a.file != nullptr && name == a.file; });
      if (allowed != std::end(kDocAllowedFontLosses))
        allowedFontUses[allowed - std::begin(kDocAllowedFontLosses)] += !changed.empty();
      else
        EXPECT_EQ(changed, "") << "characters whose fonts the save changed";
      fontsCompared++;
    }
    // The reader finds each style's kind again.
    for (size_t i = 0; i < kindsBefore.size(); i++)
      if (kindsBefore[i] != 0) {
        EXPECT_LT(i, kindsAfter.size());
        if (i < kindsAfter.size()) EXPECT_EQ(kindsAfter[i], kindsBefore[i]) << "kind of style " << i;
      }
    if (name == "innertable.doc") {
      int tables = 0;
      for (const std::string &t : keptBefore.tables) tables += t == "table";
      EXPECT_GT(tables, 1); // a table inside a cell
    }
    if (name == "word_with_embeded.doc" || name == "Fuzzed.doc") EXPECT_FALSE(keptBefore.bookmarks.empty());
    // Reference tools read the output: the same text as the source's, and
    // the compound file holds the three streams the writer makes.
    // Where the reader keeps every story (no field codes, notes or embedded
    // objects, which it does not hold), catdoc finds the source's text.
    std::string theirText = commandOutput("catdoc -w '" + source.string() + "' 2>/dev/null"),
                ourText = commandOutput("catdoc -w '" + target.string() + "' 2>/dev/null");
    static const std::set<std::string> whole = {"Lists.doc", "PngPicture.doc", "Word6_sections.doc", "Word95.doc",
                                                "simple-table.doc", "testPictures.doc", "innertable.doc"};
    if (whole.count(name) != 0) EXPECT_EQ(ourText, theirText);
    EXPECT_EQ(ourText.rfind("EXIT", 0), std::string::npos);
    EXPECT_EQ(commandOutput("antiword '" + target.string() + "' >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(commandOutput("/usr/bin/python3 -c \"import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
                            "print(all(f.exists(n) for n in ('WordDocument','1Table','Data')))\" '" +
                            target.string() + "'"),
              "True\n");
    // The saved file's notes are whole for python3-olefile: no note story
    // length without its tables, no reference mark without its note (the
    // reader keeps no footnote, comment or endnote, and drops their marks).
    std::string notesScript = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_notes.py' ";
    std::string notes = commandOutput(notesScript + "'" + target.string() + "'");
    EXPECT_TRUE(notes.size() > 3 && notes.substr(notes.size() - 3) == "ok\n") << notes;
    if (name == "footnote.doc")
      EXPECT_EQ(commandOutput(notesScript + "'" + source.string() + "'"), "footnotes 1 comments 1 endnotes 1\nok\n");
    // The field marks of the main, header and text-box stories (a begin
    // with its type).
    {
      std::string script = "/usr/bin/python3 -c \"import olefile,struct,sys\n"
                           "o=olefile.OleFileIO(sys.argv[1]); w=o.openstream('WordDocument').read()\n"
                           "if struct.unpack_from('<H',w,2)[0]<0xC1: sys.exit()\n"
                           "t=o.openstream('1Table' if struct.unpack_from('<H',w,10)[0]&0x200 else '0Table').read()\n"
                           "for off in (0x11A,0x122,0x262,0x272):\n"
                           "  fc,lcb=struct.unpack_from('<II',w,off); n=(lcb-4)//6 if lcb else 0; b=fc+4*(n+1)\n"
                           "  print([(t[b+2*i]&31, t[b+2*i+1] if t[b+2*i]&31==19 else 0) for i in range(n)])\n\" ";
      std::string theirs = commandOutput(script + "'" + source.string() + "'"); // nothing for a Word 6 source
      if (!theirs.empty()) EXPECT_EQ(commandOutput(script + "'" + target.string() + "'"), theirs);
    }
    // The style sheet as python3-olefile reads it: each style keeps its
    // kind (paragraph, character, table or list) and as many modifiers in
    // each of its property lists as the source's.
    std::string styleScript = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_styles.py' ";
    std::map<std::string, std::vector<int>> sourceStyles = styleSheet(commandOutput(styleScript + "'" + source.string() + "'")),
                                            savedStyles = styleSheet(commandOutput(styleScript + "'" + target.string() + "'"));
    for (const auto &[style, counts] : sourceStyles) {
      auto found = savedStyles.find(style);
      if (found == savedStyles.end()) {
        ADD_FAILURE() << "style lost: " << style;
        continue;
      }
      EXPECT_EQ(found->second, counts) << "kind and modifier counts of " << style;
    }
    if (name == "Lists.doc") EXPECT_FALSE(sourceStyles.empty());
    // Each style's header as read: its next style, its flags and the
    // longer header's fields where the source has them.
    std::string headers = commandOutput("/usr/bin/python3 '" KELDA_SOURCE_DIR
                                        "/libraries/word/tests/tools/word_styles.py' --header '" + target.string() + "'");
    std::istringstream sourceHeaders(commandOutput("/usr/bin/python3 '" KELDA_SOURCE_DIR
                                                   "/libraries/word/tests/tools/word_styles.py' --header '" +
                                                   source.string() + "'"));
    int compared = 0;
    for (std::string line; std::getline(sourceHeaders, line); compared++)
      EXPECT_NE(("\n" + headers).find("\n" + line + "\n"), std::string::npos) << "style header " << line;
    EXPECT_GT(compared, 0);
    // A Word 97 file with a "1Table", the source's other entries copied.
    // A Word 6/95 source has no drawing group to copy.
    if (name == "Word95.doc" || name == "Word6_sections.doc") {
      std::string w = commandOutput("/usr/bin/python3 -c \"import olefile,sys,struct; "
                                    "w=olefile.OleFileIO(sys.argv[1]).openstream('WordDocument').read(); "
                                    "print(struct.unpack_from('<I',w,558)[0])\" '" + target.string() + "'");
      EXPECT_EQ(w, "0\n");
    }
    run([&] {
      EXPECT_EQ(wordHead(ctx, target), "A5EC C2 1Table");
      std::vector<std::string> theirs = otherEntries(ctx, source), ours = otherEntries(ctx, target);
      EXPECT_FALSE(theirs.empty());
      EXPECT_EQ(ours, theirs);
    });
    // No temporary is left behind.
    int files = 0;
    for (const auto &f : fs::directory_iterator(dir)) files += f.is_regular_file();
    EXPECT_EQ(files, 2);
    saved++;
  }
  EXPECT_GT(saved, 5);
  EXPECT_GT(fontsCompared, 5);
  for (size_t k = 0; k < allowedFontUses.size(); k++)
    if (kDocAllowedFontLosses[k].file != nullptr)
      EXPECT_GT(allowedFontUses[k], 0) << kDocAllowedFontLosses[k].file << " is allowed to lose fonts but loses none: "
                                       << kDocAllowedFontLosses[k].reason;
}

// Every picture mark of a corpus document (a special U+0001 naming a place
// in the Data stream: a picture's, an embedded object's or a field's data,
// a link's or a form field's) is in the saved file, as python3-olefile
// reads both: as many of each kind, but where the list below names a loss
// with its reason. The list only shrinks: an entry that allows nothing fails.
TEST_F(WordSave, CorpusPictureMarksSurviveAPlainSave) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "doc";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus absent";
  static const struct {
    const char *file, *kind;
    int lost;
    const char *reason;
  } allowed[] = {
      {"Fuzzed.doc", "picture", 1, "one picture's header gives a length 84 MB past the Data stream: nothing is read of it"},
  };
  std::vector<int> used(std::size(allowed), 0);
  const std::string script = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_pic_marks.py' ";
  auto kinds = [](const std::string &listed) {
    std::map<std::string, int> out;
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("total ", 0) != 0) out[line]++;
    return out;
  };
  int compared = 0, marks = 0;
  for (const auto &entry : fs::directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::string theirs = commandOutput(script + "'" + entry.path().string() + "' 2>/dev/null");
    if (theirs.rfind("total ", 0) == 0 || theirs.find("\ntotal ") == std::string::npos) continue; // none, or unread
    fs::path source = dir / "source.doc", target = dir / "saved.doc";
    fs::copy_file(entry.path(), source, fs::copy_options::overwrite_existing);
    fs::remove(target);
    int result = -1, over = -1;
    run([&] {
      load(source, [&](Edr *doc) {
        if (MSWord_Edr_Document_getPrivData(doc) == nullptr) return;
        Url *url = fileUrl(target);
        result = Export_save(ctx, doc, url);
        Url_destroy(url);
        // Saved twice over itself, each mark's data found where the last save put it.
        url = fileUrl(source);
        over = Export_save(ctx, doc, url);
        if (over == 0) over = Export_save(ctx, doc, url);
        Url_destroy(url);
      });
    });
    if (result == -1) continue;
    ASSERT_EQ(result, 0);
    ASSERT_EQ(over, 0);
    EXPECT_EQ(commandOutput(script + "'" + source.string() + "'"), commandOutput(script + "'" + target.string() + "'"));
    if (name == "Fuzzed.doc")
      EXPECT_EQ(commandOutput("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_field_list.py' '" +
                              source.string() + "' | grep -c 'HYPERLINK.*#'"),
                "3\n");
    std::map<std::string, int> before = kinds(theirs), after = kinds(commandOutput(script + "'" + target.string() + "'"));
    for (const auto &[kind, count] : before) {
      int expected = count;
      for (size_t k = 0; k < std::size(allowed); k++)
        if (name == allowed[k].file && kind == allowed[k].kind && after[kind] == count - allowed[k].lost) {
          expected = after[kind];
          used[k]++;
        }
      EXPECT_EQ(after[kind], expected) << kind << " marks";
      marks += count;
    }
    compared++;
  }
  EXPECT_GT(compared, 3);
  EXPECT_GT(marks, 30);
  for (size_t k = 0; k < std::size(allowed); k++)
    EXPECT_GT(used[k], 0) << allowed[k].file << " is allowed to lose a " << allowed[k].kind << " mark: " << allowed[k].reason;
}

// The structure a plain save keeps, as python3-olefile reads both files:
// every field of the main, header and text-box stories (its type, code and
// result text), the list override each list paragraph names (the same
// override for the same source override) with its level and the start
// values and formats that override sets, and the style sheet. A difference
// is allowed only where the list below names it, with its reason; the list
// only shrinks.
TEST_F(WordSave, CorpusDocumentsKeepTheirFieldsListsAndStyles) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "doc";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus absent";
  static const struct {
    const char *file, *difference, *reason;
  } allowed[] = {
      {"Fuzzed.doc", "list paragraph: ", "the list overrides run past their table: the reader keeps no lists"},
  };
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  auto lines = [](const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  // The list lines with each override numbered in the order first named,
  // and that override's level overrides after its number.
  auto lists = [&](const fs::path &file) {
    std::vector<std::string> overrides, out;
    std::map<std::string, std::string> renumbered;
    for (const std::string &line : lines(commandOutput("/usr/bin/python3 '" + tools + "word_lists.py' '" + file.string() + "' 2>/dev/null"))) {
      if (line.rfind("LFO ", 0) == 0) {
        std::string rest = line.substr(4);
        overrides.push_back(rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1));
        continue;
      }
      std::string ilfo = line.substr(0, line.find(' '));
      if (renumbered.count(ilfo) == 0) {
        size_t index = (size_t)atoi(ilfo.c_str());
        renumbered[ilfo] = std::to_string(renumbered.size() + 1) + "[" +
                           (index >= 1 && index <= overrides.size() ? overrides[index - 1] : "?") + "]";
      }
      out.push_back(renumbered[ilfo] + line.substr(ilfo.size()));
    }
    return out;
  };
  int compared = 0;
  std::vector<std::string> used;
  for (const auto &entry : fs::directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    fs::path source = dir / "source.doc", target = dir / "saved.doc";
    fs::copy_file(entry.path(), source, fs::copy_options::overwrite_existing);
    fs::remove(target);
    int result = -1;
    run([&] {
      load(source, [&](Edr *doc) {
        if (MSWord_Edr_Document_getPrivData(doc) == nullptr) return; // not savable
        Url *url = fileUrl(target);
        result = Export_save(ctx, doc, url);
        Url_destroy(url);
      });
    });
    if (result != 0) continue;
    std::vector<std::string> differences;
    // Fields, as a multiset: each of the source's found in the save (not
    // compared for a Word 6/95 source, which the script does not read).
    std::string fields = "/usr/bin/python3 '" + tools + "word_field_list.py' ";
    std::vector<std::string> theirs = lines(commandOutput(fields + "'" + source.string() + "' 2>/dev/null")),
                             ours = lines(commandOutput(fields + "'" + target.string() + "' 2>&1"));
    const bool word95 = !theirs.empty() && theirs[0].rfind("SKIP ", 0) == 0;
    if (word95) theirs = ours = {};
    std::multiset<std::string> left(ours.begin(), ours.end());
    for (const std::string &f : theirs) {
      auto found = left.find(f);
      if (found != left.end()) left.erase(found);
      else differences.push_back("field lost: " + f);
    }
    for (const std::string &f : left) differences.push_back("field added: " + f);
    std::vector<std::string> listsBefore = lists(source), listsAfter = lists(target);
    for (size_t i = 0; i < std::max(listsBefore.size(), listsAfter.size()); i++) {
      std::string a = i < listsBefore.size() ? listsBefore[i] : "-", b = i < listsAfter.size() ? listsAfter[i] : "-";
      if (a != b) differences.push_back("list paragraph: " + a + " saved as " + b);
    }
    std::string styles = "/usr/bin/python3 '" + tools + "word_styles.py' ";
    std::map<std::string, std::vector<int>> stylesBefore = styleSheet(commandOutput(styles + "'" + source.string() + "' 2>/dev/null")),
                                            stylesAfter = styleSheet(commandOutput(styles + "'" + target.string() + "'"));
    for (const auto &[style, counts] : stylesBefore) {
      auto found = stylesAfter.find(style);
      if (found == stylesAfter.end()) differences.push_back("style lost: " + style);
      else if (found->second != counts) differences.push_back("style changed: " + style);
    }
    // Each character's own character style, as the source's runs give it
    // (not compared for a Word 6/95 source: the script reads Word 97 runs).
    if (!word95)
      for (const std::string &line : lines(commandOutput("/usr/bin/python3 '" + tools + "word_char_fonts.py' --style '" +
                                                         source.string() + "' --against '" + target.string() + "' 2>&1")))
        differences.push_back("character style: " + line);
    for (const std::string &d : differences) {
      bool known = false;
      for (const auto &a : allowed)
        if (name == a.file && d.rfind(a.difference, 0) == 0) {
          known = true;
          used.push_back(std::string(a.file) + ": " + a.difference);
        }
      if (!known) ADD_FAILURE() << d;
    }
    compared++;
  }
  EXPECT_GT(compared, 10);
  // Every allowed difference still happens: one that no longer does leaves
  // the list.
  for (const auto &a : allowed)
    EXPECT_NE(std::find(used.begin(), used.end(), std::string(a.file) + ": " + a.difference), used.end())
        << "no longer differs: " << a.file << ": " << a.difference;
}

// Lists.doc saved and exported as text by LibreOffice reads as the source
// does: every paragraph outside a list stays plain (not numbered as the
// list before it) and every list item keeps its level's number or bullet
// and indent.
TEST_F(WordSave, ListsAndPlainParagraphsReadAlikeInLibreOffice) {
  fs::path original = fs::path(KELDA_CORPUS_DIR) / "doc" / "Lists.doc";
  if (!fs::exists(original)) GTEST_SKIP() << "corpus absent";
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  fs::path source = dir / "Lists.doc", target = dir / "saved.doc", saved = dir / "out" / "Lists.doc";
  fs::copy_file(original, source);
  int result = -1;
  run([&] {
    load(source, [&](Edr *doc) {
      Url *url = fileUrl(target);
      result = Export_save(ctx, doc, url);
      Url_destroy(url);
    });
  });
  ASSERT_EQ(result, 0);
  // Under the source's name, for the office's output to be named alike.
  fs::create_directories(dir / "out");
  fs::copy_file(target, saved);
  // A profile of its own: runs side by side must not share one. What the
  // office says explains a failure.
  std::string said;
  auto exported = [&](const fs::path &doc, const std::string &to) {
    said += commandOutput("cd '" + dir.string() + "' && soffice '-env:UserInstallation=file://" + dir.string() +
                          "/office' --headless --convert-to txt:Text --outdir '" + (dir / to).string() + "' '" +
                          doc.string() + "' 2>&1");
    std::vector<std::string> lines;
    std::istringstream in(readBytes(dir / to / "Lists.txt"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  };
  std::vector<std::string> theirs = exported(source, "a"), ours = exported(saved, "b");
  ASSERT_GT(theirs.size(), 10u) << said;
  ASSERT_EQ(ours.size(), theirs.size()) << said;
  int plain = 0, items = 0;
  for (size_t i = 0; i < theirs.size(); i++) {
    EXPECT_EQ(ours[i], theirs[i]);
    if (!theirs[i].empty()) (theirs[i][0] == ' ' ? items : plain)++;
  }
  EXPECT_GT(plain, 5);
  EXPECT_GT(items, 20);
}

// The styles of Word 6/95 documents saved as Word 97 read alike in
// LibreOffice: each style's name, base, next style and every paragraph and
// text property it gives (those of Far East and complex-script text aside,
// which a Word 6/95 style does not give apart). Bug50955.doc is left out:
// LibreOffice reads its style names in another code page than its text's.
TEST_F(WordSave, Word6StylesReadAlikeInLibreOffice) {
  if (!fs::exists(fs::path(KELDA_CORPUS_DIR) / "doc")) GTEST_SKIP() << "corpus absent";
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  const std::vector<std::string> names = {"Word6_sections.doc", "Word95.doc", "word95err.doc",
                                          "cn.orthodox.www_divenbog_APRIL_30-APRIL.DOC"};
  // Each source as source<n>.doc, saved as saved<n>.doc.
  std::string files;
  for (size_t i = 0; i < names.size(); i++) {
    fs::path source = dir / ("source" + std::to_string(i) + ".doc"), target = dir / ("saved" + std::to_string(i) + ".doc");
    fs::copy_file(fs::path(KELDA_CORPUS_DIR) / "doc" / names[i], source);
    int result = -1;
    run([&] {
      load(source, [&](Edr *doc) {
        Url *url = fileUrl(target);
        result = Export_save(ctx, doc, url);
        Url_destroy(url);
      });
    });
    ASSERT_EQ(result, 0) << names[i];
    files += " '" + source.string() + "' '" + target.string() + "'";
  }
  std::string said = commandOutput("cd '" + dir.string() + "' && soffice '-env:UserInstallation=file://" + dir.string() +
                                   "/office' --headless --convert-to fodt --outdir '" + (dir / "flat").string() + "'" +
                                   files + " 2>&1");
  std::string script = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/odf_styles.py' ";
  for (size_t i = 0; i < names.size(); i++) {
    SCOPED_TRACE(names[i]);
    std::string theirs = commandOutput(script + "'" + (dir / "flat" / ("source" + std::to_string(i) + ".fodt")).string() + "'"),
                ours = commandOutput(script + "'" + (dir / "flat" / ("saved" + std::to_string(i) + ".fodt")).string() + "'");
    ASSERT_NE(theirs.find("paragraph Standard"), std::string::npos) << said;
    std::istringstream lines(theirs);
    for (std::string line; std::getline(lines, line);)
      EXPECT_NE(("\n" + ours).find("\n" + line + "\n"), std::string::npos) << line;
  }
}

// The document-wide settings a save keeps read alike in LibreOffice: the
// source's paragraph spacing options leave HeaderFooterUnicode.doc's
// headings with the space around them that their style gives.
TEST_F(WordSave, DocumentPropertiesReadAlikeInLibreOffice) {
  fs::path original = fs::path(KELDA_CORPUS_DIR) / "doc" / "HeaderFooterUnicode.doc";
  if (!fs::exists(original)) GTEST_SKIP() << "corpus absent";
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  fs::path source = dir / "source.doc", target = dir / "saved.doc";
  fs::copy_file(original, source);
  int result = -1;
  run([&] {
    load(source, [&](Edr *doc) {
      Url *url = fileUrl(target);
      result = Export_save(ctx, doc, url);
      Url_destroy(url);
    });
  });
  ASSERT_EQ(result, 0);
  std::string said = commandOutput("cd '" + dir.string() + "' && soffice '-env:UserInstallation=file://" + dir.string() +
                                   "/office' --headless --convert-to fodt --outdir '" + (dir / "flat").string() + "' '" +
                                   source.string() + "' '" + target.string() + "' 2>&1");
  std::string script = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/odf_styles.py' ";
  auto spacing = [&](const std::string &file) {
    std::string lines;
    std::istringstream in(commandOutput(script + "'" + (dir / "flat" / file).string() + "'"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("paragraph Heading_20_1 paragraph-properties:margin-", 0) == 0) lines += line + "\n";
    return lines;
  };
  std::string theirs = spacing("source.fodt");
  ASSERT_NE(theirs.find("margin-top"), std::string::npos) << said;
  EXPECT_EQ(spacing("saved.fodt"), theirs);
}

TEST_F(WordSave, SavingOverTheSourceTwiceAndAFailedSave) {
  fs::path original = fs::path(KELDA_CORPUS_DIR) / "doc" / "simple-table.doc";
  if (!fs::exists(original)) GTEST_SKIP() << "corpus absent";
  fs::path source = dir / "source.doc";
  fs::copy_file(original, source, fs::copy_options::overwrite_existing);
  Styled first, again;
  for (int round = 0; round < 2; round++) {
    run([&] {
      EXPECT_EQ(load(source, [&](Edr *doc) {
                  Styled &text = round == 0 ? first : again;
                  styledText(doc, doc->root, "", text);
                  Url *url = fileUrl(source);
                  EXPECT_EQ(Export_save(ctx, doc, url), 0);
                  Url_destroy(url);
                }),
                0);
    });
  }
  Styled last;
  run([&] { EXPECT_EQ(load(source, [&](Edr *doc) { styledText(doc, doc->root, "", last); }), 0); });
  EXPECT_TRUE(first.text == again.text);
  EXPECT_TRUE(first.text == last.text);
  EXPECT_EQ(first.looks, last.looks);
  // A save whose source has gone fails, leaves nothing behind and keeps the
  // target as it was.
  std::string before = readBytes(source);
  fs::path target = dir / "target.doc";
  {
    std::ofstream f(target, std::ios::binary);
    f << "keep";
  }
  run([&] {
    load(source, [&](Edr *doc) {
      fs::remove(source);
      Url *url = fileUrl(target);
      EXPECT_NE(Export_save(ctx, doc, url), 0);
      Url_destroy(url);
    });
  });
  EXPECT_EQ(readBytes(target), "keep");
  int files = 0;
  for (const auto &f : fs::directory_iterator(dir)) files += f.is_regular_file();
  EXPECT_EQ(files, 1);
}


// A story built here: a HYPERLINK over two runs, a paragraph ended by a page
// break, a one-row table of two cells and a plain paragraph. Both walks run
// (they must agree, or the save fails); the characters and the field
// entries are checked.
TEST_F(WordSave, PassesWriteMarksFieldsAndCells) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Built d(ctx, doc);
    std::u16string code = u"HYPERLINK x\u0001";
    d.rule(700, [&](Edr_StyleRule *r) {
      MSWord_Rule_addNumber(r, Edr_StyleP_KeldaWordFieldType, 88);
      MSWord_Rule_addNumber(r, Edr_StyleP_KeldaWordFieldBegin, 1);
      Edr_Style_Property p = {};
      uint16_t *copy = (uint16_t *)Pal_Mem_malloc((code.size() + 1) * 2);
      memcpy(copy, code.c_str(), (code.size() + 1) * 2);
      Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaWordFieldCode, copy, (int32_t)code.size());
      Edr_StyleRule_addProperty(r, &p);
      Edr_Style_destroyProperty(&p);
    });
    d.rule(701, [&](Edr_StyleRule *r) { MSWord_Rule_addNumber(r, Edr_StyleP_KeldaWordFieldType, 88); });
    d.rule(702, [&](Edr_StyleRule *r) { MSWord_Rule_addKeyword(r, Edr_StyleP_FontWeight, Edr_StyleV_Bold); });
    d.rule(703, [&](Edr_StyleRule *r) { MSWord_Rule_addLength(r, Edr_StyleP_Width, 8 * 65536); });
    ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
    Edr_Obj section = d.group(root, 19, 703);
    Edr_Obj p1 = d.group(section, 16, 0);
    d.text(d.group(p1, 25, 700), u"ab");
    d.text(d.group(p1, 25, 701), u"c");
    Edr_Obj p2 = d.group(section, 16, 0);
    d.text(d.group(p2, 25, 702), u"d");
    d.text(d.group(p2, 14, 0), u"\u000C");
    Edr_Obj row = d.group(d.group(section, 20, 0), 22, 0);
    Edr_Obj cell1 = d.group(row, 21, 0), cell2 = d.group(row, 21, 0);
    d.text(d.group(d.group(cell1, 16, 0), 25, 0), u"e");
    d.text(d.group(d.group(cell2, 16, 0), 25, 0), u"f");
    d.text(d.group(d.group(section, 16, 0), 25, 0), u"g\nh");

    Url *url = fileUrl(dir / "passes.doc");
    MSWord_ExportContext x = {};
    openWriter(ctx, doc, url, x);
    ASSERT_EQ(MSWord_Export_manager(&x), 0);
    // A line break is written as Word's.
    std::u16string expect = u"\u0013HYPERLINK x\u0014abc\u0015\u000Dd\u000Ce\u0007f\u0007\u0007g\u000Bh\u000D";
    EXPECT_EQ(x.fib.ccpText, expect.size());
    EXPECT_EQ(x.fib.fcMac, 0x400 + 2 * expect.size());
    WordFcLcb fields = x.fib.pair[WordFib_PlcfFldMom];
    closeWriter(x);
    EXPECT_TRUE(mainText(ctx, url, expect.size()) == expect);
    std::vector<uint8_t> want = {0, 0, 0, 0, 12, 0, 0, 0, 16, 0, 0, 0, 17, 0, 0, 0, 0x13, 88, 0x14, 0xFF, 0x95, 0x84};
    EXPECT_EQ(tableBlock(ctx, url, fields), want);
    Url_destroy(url);
  });
}


// Named anchor groups are written as bookmarks at the characters they
// hold (an empty one at its position, nested ones inside each other) and
// read back as the same groups.
TEST_F(WordSave, BookmarksAreWrittenAndReadBack) {
  fs::path path = dir / "bookmarks.doc";
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Built d(ctx, doc);
    d.rule(703, [&](Edr_StyleRule *r) { MSWord_Rule_addLength(r, Edr_StyleP_Width, 8 * 65536); });
    ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
    Ustrdict *names = Ustrdict_create("anchorGroup\0");
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(Edr_setStringDictionary(doc, names), 0);
    Edr_Obj section = d.group(root, 19, 703);
    Edr_Obj p1 = d.group(section, 16, 0);
    d.text(d.group(p1, 25, 0), u"ab");
    Edr_Obj outer = d.group(p1, 1, 0);
    ASSERT_EQ(Edr_Obj_setGroupNameString(doc, outer, (const uint16_t *)u"outer", 5), 0);
    d.text(d.group(outer, 25, 0), u"cd");
    Edr_Obj inner = d.group(outer, 1, 0);
    ASSERT_EQ(Edr_Obj_setGroupNameString(doc, inner, (const uint16_t *)u"inner", 5), 0);
    d.text(d.group(inner, 25, 0), u"e");
    Edr_Obj p2 = d.group(section, 16, 0);
    d.text(d.group(p2, 25, 0), u"fg");
    Edr_Obj empty = d.group(p2, 1, 0);
    ASSERT_EQ(Edr_Obj_setGroupNameString(doc, empty, (const uint16_t *)u"here", 4), 0);
    d.text(d.group(p2, 25, 0), u"h");

    Url *url = fileUrl(path);
    MSWord_ExportContext x = {};
    openWriter(ctx, doc, url, x);
    ASSERT_EQ(MSWord_Export_manager(&x), 0);
    WordFcLcb strings = x.fib.pair[WordFib_SttbfBkmk], starts = x.fib.pair[WordFib_PlcfBkf], ends = x.fib.pair[WordFib_PlcfBkl];
    closeWriter(x);
    // "abcde\r" "fgh\r": outer [2,5), inner [4,5), here [8,8); limit 10 + 2.
    std::vector<uint8_t> wantNames = {0xFF, 0xFF, 3, 0, 0, 0, 5, 0, 'o', 0, 'u', 0, 't', 0, 'e', 0, 'r', 0,
                                      5, 0, 'i', 0, 'n', 0, 'n', 0, 'e', 0, 'r', 0, 4, 0, 'h', 0, 'e', 0, 'r', 0, 'e', 0};
    std::vector<uint8_t> wantStarts = {2, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    std::vector<uint8_t> wantEnds = {5, 0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 0};
    EXPECT_EQ(tableBlock(ctx, url, strings), wantNames);
    EXPECT_EQ(tableBlock(ctx, url, starts), wantStarts);
    EXPECT_EQ(tableBlock(ctx, url, ends), wantEnds);
    Url_destroy(url);
  });
  std::vector<std::string> back;
  run([&] {
    load(path, [&](Edr *doc) {
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_getRoot(doc, &root), 0);
      bookmarks(doc, root, back);
      Edr_Obj_releaseHandle(doc, root);
    });
  });
  EXPECT_EQ(back, (std::vector<std::string>{"outer=cde", "inner=e", "here="}));
}

// A run inside 20 nested fields, the deepest a document holds: the field
// table gets 20 begins, separators and ends in nesting order (the inner
// ends marked nested), and the reader gives the run its 20 fields back.
TEST_F(WordSave, TwentyNestedFieldsAreWrittenAndReadBack) {
  fs::path path = dir / "nested.doc";
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Built d(ctx, doc);
    d.rule(700, [&](Edr_StyleRule *r) {
      for (int level = 0; level < 20; level++) {
        std::u16string code = u" QUOTE " + std::u16string(1, (char16_t)(u'a' + level)) + u" ";
        uint16_t *copy = (uint16_t *)Pal_Mem_malloc((code.size() + 1) * 2);
        memcpy(copy, code.c_str(), (code.size() + 1) * 2);
        Edr_Style_Property p = {};
        Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaWordFieldCode, copy, (int32_t)code.size());
        Edr_StyleRule_addProperty(r, &p);
        Edr_Style_destroyProperty(&p);
        MSWord_Rule_addNumber(r, Edr_StyleP_KeldaWordFieldType, 35);
      }
      MSWord_Rule_addNumber(r, Edr_StyleP_KeldaWordFieldBegin, 1);
    });
    d.rule(703, [&](Edr_StyleRule *r) { MSWord_Rule_addLength(r, Edr_StyleP_Width, 8 * 65536); });
    ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
    Edr_Obj section = d.group(root, 19, 703);
    Edr_Obj p1 = d.group(section, 16, 0);
    d.text(d.group(p1, 25, 0), u"<");
    d.text(d.group(p1, 25, 700), u"x");
    d.text(d.group(p1, 25, 0), u">");
    Url *url = fileUrl(path);
    MSWord_ExportContext x = {};
    openWriter(ctx, doc, url, x);
    ASSERT_EQ(MSWord_Export_manager(&x), 0);
    WordFcLcb fields = x.fib.pair[WordFib_PlcfFldMom];
    closeWriter(x);
    std::vector<uint8_t> plc = tableBlock(ctx, url, fields);
    Url_destroy(url);
    ASSERT_EQ(fields.lcb, 4u * 61 + 2 * 60);
    ASSERT_EQ(plc.size(), fields.lcb);
    std::string marks;
    int nested = 0;
    for (int i = 0; i < 60; i++) {
      uint8_t ch = plc[4 * 61 + 2 * i] & 0x1F, flags = plc[4 * 61 + 2 * i + 1];
      marks += ch == 0x13 ? '{' : ch == 0x14 ? '|' : ch == 0x15 ? '}' : '?';
      if (ch == 0x15 && (flags & 0x40)) nested++;
    }
    std::string want;
    for (int i = 0; i < 20; i++) want += "{|";
    EXPECT_EQ(marks, want + std::string(20, '}'));
    EXPECT_EQ(nested, 19);
  });
  int depth = -1;
  std::u16string code;
  run([&] {
    EXPECT_EQ(load(path, [&](Edr *doc) {
                Styled text;
                styledText(doc, doc->root, "", text);
                EXPECT_TRUE(text.text == u"<x>");
                // The run holding "x": each level's type and code.
                std::function<void(Edr_Obj)> find = [&](Edr_Obj group) {
                  Edr_Obj c = nullptr;
                  Edr_Obj_getFirstChild(doc, group, &c);
                  while (c != nullptr) {
                    int32_t kind = 0;
                    if (Edr_Obj_isGroup(doc, c) && Edr_Obj_getGroupType(doc, c, &kind) == 0) {
                      if (kind == 25 && EdrParser_TextGroup_isField(doc, c)) {
                        depth = 0;
                        int32_t type = 0;
                        while (depth < 25 && EdrParser_TextGroup_getFieldType(doc, c, depth, &type) == 0 && type == 35)
                          depth++;
                        uint16_t *deepest = nullptr;
                        EdrParser_TextGroup_getFieldCode(doc, c, 19, &deepest);
                        if (deepest != nullptr) code = (const char16_t *)deepest;
                        Pal_Mem_free(deepest);
                      }
                      find(c);
                    }
                    Edr_Obj next = nullptr;
                    Edr_Obj_getNextSibling(doc, c, &next);
                    Edr_Obj_releaseHandle(doc, c);
                    c = next;
                  }
                };
                find(doc->root);
              }),
              0);
  });
  EXPECT_EQ(depth, 20);
  EXPECT_TRUE(code == u" QUOTE t ");
}

// A table inside a cell: its cells and its row end with paragraph marks
// (the outer cell then ends with its own paragraph), and it reads back
// as a table inside that cell; a cell ending with the inner table writes
// its own cell mark.
TEST_F(WordSave, NestedTablesKeepTheirLevels) {
  fs::path path = dir / "nested_tables.doc";
  for (int trailing = 1; trailing >= 0; trailing--) {
    SCOPED_TRACE(trailing);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Built d(ctx, doc);
      d.rule(703, [&](Edr_StyleRule *r) { MSWord_Rule_addLength(r, Edr_StyleP_Width, 8 * 65536); });
      ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
      Edr_Obj section = d.group(root, 19, 703);
      Edr_Obj row = d.group(d.group(section, 20, 0), 22, 0);
      Edr_Obj outer1 = d.group(row, 21, 0), outer2 = d.group(row, 21, 0);
      Edr_Obj innerRow = d.group(d.group(outer1, 20, 0), 22, 0);
      d.text(d.group(d.group(d.group(innerRow, 21, 0), 16, 0), 25, 0), u"a");
      d.text(d.group(d.group(d.group(innerRow, 21, 0), 16, 0), 25, 0), u"b");
      if (trailing) d.text(d.group(d.group(outer1, 16, 0), 25, 0), u"c");
      d.text(d.group(d.group(outer2, 16, 0), 25, 0), u"d");
      d.text(d.group(d.group(section, 16, 0), 25, 0), u"e");
      Url *url = fileUrl(path);
      MSWord_ExportContext x = {};
      openWriter(ctx, doc, url, x);
      ASSERT_EQ(MSWord_Export_manager(&x), 0);
      std::u16string expect = trailing ? u"a\rb\r\rc\u0007d\u0007\u0007e\r" : u"a\rb\r\r\u0007d\u0007\u0007e\r";
      EXPECT_EQ(x.fib.ccpText, expect.size());
      closeWriter(x);
      EXPECT_TRUE(mainText(ctx, url, expect.size()) == expect);
      Url_destroy(url);
    });
    Kept back;
    Styled text;
    run([&] {
      EXPECT_EQ(load(path, [&](Edr *doc) {
                  keptParts(doc, doc->root, back);
                  styledText(doc, doc->root, "", text);
                }),
                0);
    });
    EXPECT_EQ(back.tables, (std::vector<std::string>{"table", "row", "cell", "table", "row", "cell", "cell", "cell"}));
    EXPECT_TRUE(text.text == (trailing ? u"abcde" : u"abde"));
  }
}

// A Word 95 document in the Cyrillic code page (its language Russian): the
// text and the names of its style, font and bookmark are read by that code
// page, and the saved document holds the same characters, not Latin-1
// readings of the bytes.
TEST_F(WordSave, Word95CodePageReadsAndSavesItsCharacters) {
  // windows-1251: "Привет мир", "Обычный", "Arial Кир", "метка".
  const std::vector<uint8_t> text = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ' ', 0xEC, 0xE8, 0xF0, '\r'};
  const std::vector<uint8_t> style = {0xCE, 0xE1, 0xFB, 0xF7, 0xED, 0xFB, 0xE9};
  const std::vector<uint8_t> font = {'A', 'r', 'i', 'a', 'l', ' ', 0xCA, 0xE8, 0xF0};
  const std::vector<uint8_t> mark = {0xEC, 0xE5, 0xF2, 0xEA, 0xE0};
  Word95Stream doc(1049);
  doc.text(text);
  // Word 6 pairs: the style sheet (1), the font table (15), the bookmark
  // names, starts and ends (21-23), all in the WordDocument stream.
  doc.styles(style);
  doc.fonts({{font, 204}});
  std::vector<uint8_t> names;
  Word95Stream::append(names, {(uint32_t)(mark.size() + 3)});
  names.push_back((uint8_t)mark.size());
  names.insert(names.end(), mark.begin(), mark.end());
  doc.pair(21, names);
  std::vector<uint8_t> starts, ends;
  Word95Stream::append(starts, {0, 0, (uint32_t)text.size(), 0, 0, 0});
  Word95Stream::append(ends, {6, 0, (uint32_t)text.size(), 0});
  doc.pair(22, starts);
  doc.pair(23, ends);
  const std::vector<uint8_t> &w = doc.w;
  fs::path source = dir / "w95.doc", target = dir / "saved.doc";
  writeWordStream(source, w);
  struct Seen {
    std::u16string text, style, font, mark;
  };
  std::function<void(Edr *, Edr_Obj, std::u16string &)> markName = [&](Edr *doc, Edr_Obj group, std::u16string &out) {
    for (Edr_Obj o = Edr_getGroupData(group)->first; o != nullptr; o = o->next) {
      if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
      if (Edr_getGroupData(o)->type == 1) {
        uint16_t *name = nullptr;
        Edr_Obj_getGroupNameString(doc, o, &name);
        if (name != nullptr) out = (const char16_t *)name;
        Pal_Mem_free(name);
      }
      markName(doc, o, out);
    }
  };
  auto look = [&](Edr *doc, Seen &seen) {
    Styled styled;
    styledText(doc, doc->root, "", styled);
    seen.text = styled.text;
    markName(doc, doc->root, seen.mark);
    Export_PrivData *d = MSWord_Edr_Document_getPrivData(doc);
    ASSERT_NE(d, nullptr);
    for (int32_t i = 0; i < d->styleCount; i++)
      if (d->styles[i].name != nullptr && d->styles[i].sti == 0) seen.style = (const char16_t *)d->styles[i].name;
    for (int32_t i = 0; i < d->fontCount; i++)
      if (d->fonts[i].name != nullptr && d->fonts[i].name[0] == 'A') seen.font = (const char16_t *)d->fonts[i].name;
  };
  Seen before, after;
  int saved = -1;
  run([&] {
    ASSERT_EQ(load(source, [&](Edr *doc) {
                look(doc, before);
                Url *url = fileUrl(target);
                saved = Export_save(ctx, doc, url);
                Url_destroy(url);
              }),
              0);
    ASSERT_EQ(saved, 0);
    ASSERT_EQ(load(target, [&](Edr *doc) { look(doc, after); }), 0);
  });
  for (const Seen *s : {&before, &after}) {
    EXPECT_TRUE(s->text.find(u"Привет мир") != std::u16string::npos) << s->text.size();
    EXPECT_TRUE(s->style == u"Обычный") << s->style.size();
    EXPECT_TRUE(s->font == u"Arial Кир") << s->font.size();
    EXPECT_TRUE(s->mark == u"метка") << s->mark.size();
  }
}

// A run holding a non-breaking space, a non-breaking hyphen and an optional
// hyphen (Word's 0xA0, 0x1E and 0x1F) reads as U+00A0, U+2011 and U+00AD,
// also in the Symbol font (or another face of its family), and a save writes Word's codes back at the same
// places, so the saved document reads back with the same text.
TEST_F(WordSave, NonBreakingSpaceAndHyphensSurviveASave) {
  Word95Stream base(1033);
  base.text({'a', 0xA0, 'b', 0x1E, 'c', 0x1F, 'd', '\r'});
  base.styles(bytesOf("Normal"));
  // In the Symbol font the letters are Greek; the spaces and hyphens stay Word's.
  const struct {
    std::string face;
    std::u16string read, saved;
  } faces[] = {{"Arial", u"a\u00A0b\u2011c\u00ADd", u"a\u00A0b\u001Ec\u001Fd\u000D"},
               {"Symbol", u"\u03B1\u00A0\u03B2\u2011\u03C7\u00AD\u03B4", u"\u03B1\u00A0\u03B2\u001E\u03C7\u001F\u03B4\u000D"},
               // A face of the Symbol family by another name reads as Symbol.
               {"Euclid Symbol", u"\u03B1\u00A0\u03B2\u2011\u03C7\u00AD\u03B4",
                u"\u03B1\u00A0\u03B2\u001E\u03C7\u001F\u03B4\u000D"}};
  for (const auto &f : faces) {
    Word95Stream doc = base;
    doc.fonts({{bytesOf(f.face), 0}});
    fs::path source = dir / "nbsp.doc", target = dir / "saved.doc";
    writeWordStream(source, doc.w);
    Styled before, after;
    std::u16string written;
    int err = -1;
    run([&] {
      ASSERT_EQ(load(source, [&](Edr *doc) {
                  styledText(doc, doc->root, "", before);
                  Url *url = fileUrl(target);
                  err = Export_save(ctx, doc, url);
                  Url_destroy(url);
                }),
                0);
      ASSERT_EQ(err, 0);
      Url *url = fileUrl(target);
      written = mainText(ctx, url, f.saved.size());
      Url_destroy(url);
      ASSERT_EQ(load(target, [&](Edr *doc) { styledText(doc, doc->root, "", after); }), 0);
    });
    EXPECT_TRUE(written == f.saved) << f.face << " " << std::string(written.begin(), written.end());
    for (const Styled *s : {&before, &after})
      EXPECT_NE(s->text.find(f.read), std::u16string::npos) << f.face << " " << std::string(s->text.begin(), s->text.end());
  }
}

// A Word 95 document in the Western code page (its language English) whose
// runs are in fonts of other character sets: each run's bytes are read by
// its font's set (Cyrillic, Central European, Greek), a font of the ANSI
// set follows the document's code page, and a run that names a set of its
// own is read by it; the saved document holds the same characters.
TEST_F(WordSave, Word95RunsReadByTheirFontsCharacterSets) {
  auto le = Word95Stream::le;
  struct Run {
    std::vector<uint8_t> bytes, grpprl; // Word 6 modifiers: 93 the font, 73 the run's own set
  } runs[] = {
      {{0xCA, 0xEE, 0xEC, 0xEF, 0xE0, 0xED, 0xE8, 0xFF, ' '}, {93, 1, 0}}, // "Компания " in windows-1251
      {{0xA3, 0xF3, 0x64, 0x9F, ' '}, {93, 2, 0}},                         // "Łódź " in windows-1250
      {{0xC1, 0xE8, 0xDE, 0xED, 0xE1, ' '}, {93, 3, 0}},                   // "Αθήνα " in windows-1253
      {{0x63, 0x61, 0x66, 0xE9, ' '}, {93, 0, 0}},                         // "café " in windows-1252
      {{0xEC, 0xE8, 0xF0}, {93, 0, 0, 73, 1, 204, 0}},                     // "мир" in windows-1251
      {{'\r'}, {}},
  };
  const std::u16string expected = u"Компания Łódź Αθήνα café мир";
  Word95Stream doc(1033);
  std::vector<uint8_t> text;
  for (const Run &r : runs) text.insert(text.end(), r.bytes.begin(), r.bytes.end());
  doc.text(text);
  std::vector<uint8_t> &w = doc.w;
  const uint32_t length = (uint32_t)text.size();
  // The character runs' page: the runs' FCs, their modifiers' offsets in
  // words, the modifiers (a count byte and the modifiers) and the run count.
  w.resize(2048, 0);
  std::vector<uint8_t> page(512, 0);
  const uint32_t crun = sizeof runs / sizeof runs[0];
  uint32_t fc = 1024, at = 0x100;
  for (uint32_t i = 0; i < crun; i++) {
    le(page, 4 * i, fc, 4);
    fc += (uint32_t)runs[i].bytes.size();
    if (runs[i].grpprl.empty()) continue;
    page[4 * (crun + 1) + i] = (uint8_t)(at / 2);
    page[at] = (uint8_t)runs[i].grpprl.size();
    std::copy(runs[i].grpprl.begin(), runs[i].grpprl.end(), page.begin() + at + 1);
    at += (2 + (uint32_t)runs[i].grpprl.size()) & ~1u;
  }
  le(page, 4 * crun, fc, 4);
  page[511] = (uint8_t)crun;
  w.insert(w.end(), page.begin(), page.end()); // page 4
  doc.styles(bytesOf("Normal"));
  doc.fonts({{bytesOf("Times New Roman"), 0}, {bytesOf("Times New Roman Cyr"), 204}, {bytesOf("Arial CE"), 238},
             {bytesOf("Arial Greek"), 161}},
            0x04);
  std::vector<uint8_t> bte;
  for (uint32_t v : {1024u, 1024 + length}) le(bte, bte.size(), v, 4);
  le(bte, bte.size(), 4, 2);
  doc.pair(12, bte);
  le(w, 88 + 8 * 38 + 2, 4, 2), le(w, 88 + 8 * 38 + 6, 1, 2); // pnChpFirst, cpnBteChp
  fs::path source = dir / "w95fonts.doc", target = dir / "saved.doc";
  writeWordStream(source, w);
  Styled before, after;
  int saved = -1;
  run([&] {
    ASSERT_EQ(load(source, [&](Edr *doc) {
                styledText(doc, doc->root, "", before);
                Url *url = fileUrl(target);
                saved = Export_save(ctx, doc, url);
                Url_destroy(url);
              }),
              0);
    ASSERT_EQ(saved, 0);
    ASSERT_EQ(load(target, [&](Edr *doc) { styledText(doc, doc->root, "", after); }), 0);
  });
  for (const Styled *s : {&before, &after})
    EXPECT_TRUE(s->text.find(expected) != std::u16string::npos) << std::string(s->text.begin(), s->text.end());
}

// A Word 95 document whose language gives the Western code page but whose
// runs are in a Cyrillic font: its text is Cyrillic, and a save keeps every
// character of it.
TEST_F(WordSave, CorpusWord95CyrillicFontSurvivesASave) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "doc" / "word95err.doc";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus absent";
  fs::path source = dir / "source.doc", target = dir / "saved.doc";
  fs::copy_file(corpus, source, fs::copy_options::overwrite_existing);
  Styled before, after;
  int saved = -1;
  run([&] {
    ASSERT_EQ(load(source, [&](Edr *doc) {
                styledText(doc, doc->root, "", before);
                Url *url = fileUrl(target);
                saved = Export_save(ctx, doc, url);
                Url_destroy(url);
              }),
              0);
    ASSERT_EQ(saved, 0);
    ASSERT_EQ(load(target, [&](Edr *doc) { styledText(doc, doc->root, "", after); }), 0);
  });
  EXPECT_NE(before.text.find(u"Компания"), std::u16string::npos);
  EXPECT_NE(before.text.find(u"ВИНА ОРДИНАРНЫЕ БЕЛЫЕ"), std::u16string::npos);
  // No Latin-1 reading of a Cyrillic byte is left.
  EXPECT_EQ(std::count_if(before.text.begin(), before.text.end(), [](char16_t c) { return c >= 0xC0 && c <= 0xFF; }), 0);
  EXPECT_TRUE(after.text == before.text);
}

// A row holds at most 63 cell descriptions: a longer row is written with
// its 63rd and later cells in its last cell, their ends as paragraph marks,
// so that the save succeeds, no text is lost and the file reads back as a
// row of 63 cells.
TEST_F(WordSave, RowsOfMoreThanSixtyThreeCellsKeepTheirText) {
  fs::path path = dir / "wide_row.doc";
  for (int cells : {63, 64, 70}) {
    SCOPED_TRACE(cells);
    std::u16string expect, all;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Built d(ctx, doc);
      d.rule(703, [&](Edr_StyleRule *r) { MSWord_Rule_addLength(r, Edr_StyleP_Width, 8 * 65536); });
      d.rule(704, [&](Edr_StyleRule *r) { MSWord_Rule_addLength(r, Edr_StyleP_Width, 65536 / 10); });
      ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
      Edr_Obj section = d.group(root, 19, 703);
      Edr_Obj row = d.group(d.group(section, 20, 0), 22, 0);
      for (int i = 0; i < cells; i++) {
        std::u16string t(1, (char16_t)(0x100 + i));
        d.text(d.group(d.group(d.group(row, 21, 704), 16, 0), 25, 0), t);
        expect += t;
        expect += i >= 62 && i < cells - 1 ? u'\r' : u'\u0007';
        all += t;
      }
      expect += u"\u0007e\r";
      all += u"e";
      d.text(d.group(d.group(section, 16, 0), 25, 0), u"e");
      Url *url = fileUrl(path);
      MSWord_ExportContext x = {};
      openWriter(ctx, doc, url, x);
      ASSERT_EQ(MSWord_Export_manager(&x), 0);
      EXPECT_EQ(x.fib.ccpText, expect.size());
      closeWriter(x);
      EXPECT_TRUE(mainText(ctx, url, expect.size()) == expect);
      Url_destroy(url);
    });
    Kept back;
    Styled text;
    run([&] {
      EXPECT_EQ(load(path, [&](Edr *doc) {
                  keptParts(doc, doc->root, back);
                  styledText(doc, doc->root, "", text);
                }),
                0);
    });
    std::vector<std::string> shape = {"table", "row"};
    shape.insert(shape.end(), 63, "cell");
    EXPECT_EQ(back.tables, shape);
    EXPECT_TRUE(text.text == all);
  }
}

// Headers and footers across three sections: one with a first-page
// header only, one sharing the first's odd header with even pages of its
// own, one with a new odd header sharing the rest. Each section shows the
// same six texts after a save.
TEST_F(WordSave, SharedAndDifferingHeadersAcrossSections) {
  fs::path path = dir / "headers.doc";
  // Per section: odd header, odd footer, even header, even footer, first
  // header, first footer (master-page keys); and each key's text.
  const int32_t keys[3][6] = {{1, 2, 1, 2, 3, 2}, {1, 4, 5, 4, 1, 4}, {6, 4, 5, 4, 6, 4}};
  const std::map<int32_t, std::u16string> texts = {{1, u"HA"}, {2, u"FA"}, {3, u"TA"}, {4, u"FB"}, {5, u"EB"}, {6, u"HC"}};
  const int32_t properties[6] = {Edr_StyleP_KeldaHeaderOdd,  Edr_StyleP_KeldaFooterOdd,  Edr_StyleP_KeldaHeaderEven,
                                 Edr_StyleP_KeldaFooterEven, Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaFooterFirst};
  Kept before;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Built d(ctx, doc);
    ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
    for (int s = 0; s < 3; s++) {
      d.rule(720 + s, [&](Edr_StyleRule *r) {
        MSWord_Rule_addLength(r, Edr_StyleP_Width, 8 * 65536);
        for (int k = 0; k < 6; k++) MSWord_Rule_addNumber(r, properties[k], keys[s][k]);
      });
      d.text(d.group(d.group(d.group(root, 19, 720 + s), 16, 0), 25, 0), std::u16string(1, (char16_t)(u'a' + s)));
    }
    for (const auto &[key, text] : texts) {
      Edr_Obj page = nullptr;
      bool footer = key == 2 || key == 4;
      ASSERT_EQ(Edr_getMasterPageGroup(doc, key, footer, &page), 0);
      ASSERT_EQ(Edr_Obj_setGroupType(doc, page, 19), 0);
      d.text(d.group(d.group(page, 16, 0), 25, 0), text);
      Edr_Obj_releaseHandle(doc, page);
    }
    keptParts(doc, root, before);
    Url *url = fileUrl(path);
    MSWord_ExportContext x = {};
    openWriter(ctx, doc, url, x);
    ASSERT_EQ(MSWord_Export_manager(&x), 0);
    EXPECT_EQ(x.dop.flags0 & 1, 1u); // even pages differ somewhere
    closeWriter(x);
    Url_destroy(url);
  });
  ASSERT_EQ(before.headers.size(), 18u);
  EXPECT_TRUE(before.headers[0] == u"HA" && before.headers[4] == u"TA" && before.headers[8] == u"EB");
  Kept after;
  run([&] { EXPECT_EQ(load(path, [&](Edr *doc) { keptParts(doc, doc->root, after); }), 0); });
  ASSERT_EQ(after.headers.size(), 18u);
  for (size_t i = 0; i < 18; i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(after.headers[i] == before.headers[i]);
  }
}

// Bin tables and their pages at their edges: a Word 6 table listing one
// page while its FIB counts three reads the two pages that follow on disk;
// the last FC of the last page belongs to its last character run, while a
// paragraph run ends before it.
TEST_F(WordSave, BinTablePagesContinueOnDiskAndEndAtTheirLastFc) {
  fs::path path = dir / "bins.doc";
  std::vector<uint8_t> bytes(4 * MSWord_PageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(v >> (8 * i));
  };
  // The table at 16: FCs 1000 and 1100, page number 1.
  put32(16, 1000), put32(20, 1100), bytes[24] = 1;
  for (int k = 1; k <= 3; k++) {
    size_t page = (size_t)k * MSWord_PageSize;
    put32(page, 1000 + 100 * (k - 1)), put32(page + 4, 1000 + 100 * k);
    bytes[page + 8] = 250;                // the run's CHPX or PAPX at byte 500
    bytes[page + 500] = 1, bytes[page + 501] = (uint8_t)k;
    bytes[page + MSWord_PageSize - 1] = 1; // one run
  }
  run([&] {
    Url *url = fileUrl(path);
    Ole_docFile *out = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &out, ctx), 0);
    Ole_stream *word = nullptr;
    ASSERT_EQ(streamCreate(out, &word, (const uint16_t *)StreamNames[0].c_str()), 0);
    ASSERT_EQ(Ole_stream_writeGeneric(word, bytes.data(), (uint32_t)bytes.size()), 0);
    Ole_stream_close(&word);
    ASSERT_EQ(Ole_docFile_sync(out), 0);
    ASSERT_EQ(Ole_docFile_close(&out), 0);
    wordDocInfo *info = wordDocInfo_create(ctx);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(Ole_docFile_open(url, &info->docFile, ctx), 0);
    Url_destroy(url);
    ASSERT_EQ(Ole_stream_openByName(info->docFile, &info->wordStream, 0, (const uint16_t *)StreamNames[0].c_str()), 0);
    info->tableStream = info->wordStream;
    info->fib.wIdent = Word_Ident6;
    info->fib.pair[WordFib_PlcfBteChpx] = {16, 10};
    info->fib.pair[WordFib_PlcfBtePapx] = {16, 10};
    for (uint32_t counted : {1u, 3u}) {
      SCOPED_TRACE(counted);
      info->fib.cpnBteChp = counted;
      MSWord_Bte bte = {};
      ASSERT_EQ(MSWord_Bte_load(info, WordFib_PlcfBteChpx, &bte), 0);
      EXPECT_EQ(bte.count, counted);
      const uint8_t *at = nullptr;
      uint32_t available = 0;
      // fc, the page found (0: none)
      const int cases[][2] = {{1050, 1}, {1100, counted == 1 ? 1 : 2}, {1250, counted == 1 ? 0 : 3},
                              {1300, counted == 1 ? 0 : 3}, {1301, 0}};
      for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        int err = MSWord_Bte_find(&bte, (uint32_t)c[0], 0, 0, &at, &available);
        if (c[1] == 0) {
          EXPECT_EQ(err, Word_Err_NotFound);
        } else {
          ASSERT_EQ(err, 0);
          ASSERT_NE(at, nullptr);
          EXPECT_EQ(at[1], c[1]);
        }
      }
      MSWord_Bte_release(&bte);
    }
    // Paragraph runs (6-byte entries in Word 6 pages): the page's last FC
    // is outside its run.
    info->fib.cpnBtePap = 1;
    MSWord_Bte papx = {};
    ASSERT_EQ(MSWord_Bte_load(info, WordFib_PlcfBtePapx, &papx), 0);
    const uint8_t *at = nullptr;
    uint32_t available = 0;
    EXPECT_EQ(MSWord_Bte_find(&papx, 1099, 1, 0, &at, &available), 0);
    EXPECT_EQ(MSWord_Bte_find(&papx, 1100, 1, 0, &at, &available), Word_Err_NotFound);
    MSWord_Bte_release(&papx);
    Ole_stream_close(&info->wordStream);
    info->tableStream = nullptr;
    Ole_docFile_close(&info->docFile);
    wordDocInfo_destroy(info);
  });
}

Pal_Thread_Semaphore saved;
int savedResult = -1;
void onSaved(void *, int *result) {
  savedResult = *result;
  Pal_Thread_semaphoreSignal(&saved);
}

// Saving over the source with every allocation failing in turn leaves the
// source's bytes and no temporary; then the document's own background save
// (the installed callback) over the source, and a second one, keep the
// pictures: the second save copies them from where the first put them.
TEST_F(WordSave, FailedSavesKeepTheSourceAndPicturesSurviveTwoSaves) {
  fs::path original = fs::path(KELDA_CORPUS_DIR) / "doc" / "PngPicture.doc";
  if (!fs::exists(original)) GTEST_SKIP() << "corpus absent";
  fs::path source = dir / "source.doc";
  fs::copy_file(original, source, fs::copy_options::overwrite_existing);
  const std::string before = readBytes(source);
  auto files = [&] {
    int n = 0;
    for (const auto &f : fs::directory_iterator(dir)) n += f.is_regular_file();
    return n;
  };
  startWorkers();
  Kept first, last;
  run([&] {
    load(source, [&](Edr *doc) {
      keptParts(doc, doc->root, first);
      Url *url = fileUrl(source);
      unsigned long failures = 0;
      for (unsigned long n = 1;; n++) {
        Pal_Mem_Test_failAllocation(n, 1);
        int err = Export_save(ctx, doc, url);
        bool hit = Pal_Mem_Test_failuresInjected() > 0;
        Pal_Mem_Test_disarm();
        if (!hit) break;
        if (err == 0) {
          fs::copy_file(original, source, fs::copy_options::overwrite_existing);
          continue;
        }
        failures++;
        EXPECT_EQ(readBytes(source), before) << n;
        EXPECT_EQ(files(), 1) << n;
      }
      EXPECT_GT(failures, 20u);
      fs::copy_file(original, source, fs::copy_options::overwrite_existing);
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &saved, 0, 10), 0);
      for (int round = 0; round < 2; round++) {
        savedResult = -1;
        ASSERT_EQ(Edr_save(doc, url, nullptr, onSaved), 0);
        Pal_Thread_semaphoreWait(&saved);
        EXPECT_EQ(savedResult, (int)Edr_Save_Done) << round;
        EXPECT_EQ(files(), 1);
      }
      Pal_Thread_semaphoreDestroy(&saved);
      Url_destroy(url);
    });
    EXPECT_EQ(load(source, [&](Edr *doc) { keptParts(doc, doc->root, last); }), 0);
  });
  EXPECT_FALSE(first.pictures.empty());
  EXPECT_EQ(last.pictures, first.pictures);
  // The picture's bytes are where the saved file says: the output still
  // holds the source's PNG.
  std::string out = readBytes(source), in = readBytes(original);
  const std::string png = "\x89PNG\r\n";
  size_t at = in.find(png);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(out.find(in.substr(at, 256)), std::string::npos);
}


// A backslash is a byte of a file name here: "a\b.doc" beside the folder
// "a" is another file than "a/b.doc". A save from a/b.doc to a\b.doc
// leaves the source as it was, so the document still finds its pictures
// where the source holds them: a second save, to c.doc, keeps them too.
TEST_F(WordSave, ANameWithABackslashIsAnotherFileThanTheSource) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  fs::path made = officeFixture("word_link_fixture.py", "links");
  ASSERT_TRUE(fs::exists(made));
  fs::create_directory(dir / "a");
  fs::path source = dir / "a" / "b.doc", other = dir / "a\\b.doc", again = dir / "c.doc";
  fs::copy_file(made, source);
  const std::string before = readBytes(source);
  Kept first, saved, last;
  run([&] {
    load(source, [&](Edr *doc) {
      keptParts(doc, doc->root, first);
      for (const fs::path &target : {other, again}) {
        Url *url = fileUrl(target);
        EXPECT_EQ(Export_save(ctx, doc, url), 0) << target;
        Url_destroy(url);
      }
    });
    EXPECT_EQ(load(other, [&](Edr *doc) { keptParts(doc, doc->root, saved); }), 0);
    EXPECT_EQ(load(again, [&](Edr *doc) { keptParts(doc, doc->root, last); }), 0);
  });
  EXPECT_EQ(readBytes(source), before) << "the source is not written";
  ASSERT_EQ(first.pictures.size(), 2u);
  EXPECT_EQ(saved.pictures, first.pictures);
  EXPECT_EQ(last.pictures, first.pictures);
  // The picture's bytes are in the second save.
  std::string in = readBytes(source), out = readBytes(again);
  size_t at = in.find("\x89PNG\r\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(out.find(in.substr(at, 64)), std::string::npos);
}

// Picture goals and scales: a goal that does not fit 15 bits halves the
// natural length; a picture shown at twice its width gets scale 2000.
TEST(WordSaveTables, PictureGoalAndScale) {
  struct Case {
    int32_t natural, current, goal, scale;
  } cases[] = {
      {65536, 65536, 1440, 1000},             // one inch at its size
      {65536, 2 * 65536, 1440, 2000},         // doubled
      {30 * 65536, 30 * 65536, 21600, 2000},  // 43200 twips halved once
      {0, 65536, 15, 1000},                   // no natural size
  };
  for (const Case &c : cases) {
    int32_t goal = 0, scale = 0;
    scaleDimension(c.natural, c.current, &goal, &scale);
    EXPECT_EQ(goal, c.goal) << c.natural;
    EXPECT_EQ(scale, c.scale) << c.natural;
  }
}

// The text-box tables: cps 0, each limit, the last cp; then 22-byte
// records (or 6-byte break entries) and a closing entry.
TEST_F(WordSave, TextboxAndAnchorTables) {
  run([&] {
    Url *url = fileUrl(dir / "tables.doc");
    Ole_docFile *out = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &out, ctx), 0);
    Ole_stream *table = nullptr;
    std::u16string name = u"1Table";
    ASSERT_EQ(streamCreate(out, &table, (const uint16_t *)name.c_str()), 0);
    MSWord_ExportTXBXS records[2] = {{1, 0, 0, 0, 0x401, 0, 6}, {-1, 0, 1, 0, 0, 0, 7}};
    uint32_t fc = 0, lcb = 0;
    ASSERT_EQ(MSWord_exportTXBXSTable(table, records, 2, 8, &fc, &lcb), 0);
    EXPECT_EQ(fc, 0u);
    EXPECT_EQ(lcb, 4u * 4 + 22u * 3);
    ASSERT_EQ(MSWord_exportTxbxBkdTable(table, records, 2, 8, &fc, &lcb), 0);
    EXPECT_EQ(fc, 82u);
    EXPECT_EQ(lcb, 4u * 4 + 6u * 3);
    MSWord_ExportFSPA anchors[1] = {{5, 0x401, 0, 0, 1440, 720, 2 << 5}};
    ASSERT_EQ(MSWord_exportFSPATable(table, anchors, 1, 9, &fc, &lcb), 0);
    EXPECT_EQ(lcb, 4u * 2 + 26u);
    ASSERT_EQ(MSWord_exportFSPATable(table, anchors, 0, 9, &fc, &lcb), 0);
    EXPECT_EQ(lcb, 0u);
    Ole_stream_close(&table);
    ASSERT_EQ(Ole_docFile_sync(out), 0);
    Ole_docFile_close(&out);
    ASSERT_EQ(Ole_docFile_open(url, &out, ctx), 0);
    ASSERT_EQ(Ole_stream_openByName(out, &table, 0, (const uint16_t *)name.c_str()), 0);
    std::vector<uint8_t> b(82);
    uint32_t got = 0;
    Ole_stream_readBlockFrom(table, 0, 82, &got, b.data());
    ASSERT_EQ(got, 82u);
    auto u32 = [&](size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24); };
    EXPECT_EQ(u32(0), 0u);
    EXPECT_EQ(u32(4), 6u);
    EXPECT_EQ(u32(8), 7u);
    EXPECT_EQ(u32(12), 8u);
    EXPECT_EQ(u32(16), 1u);          // iNextReuse of the first record
    EXPECT_EQ(u32(16 + 14), 0x401u); // its shape id
    EXPECT_EQ(u32(16 + 22 + 0), 0xFFFFFFFFu); // the second, reusable, slot
    EXPECT_EQ(b[16 + 22 + 8], 1);
    EXPECT_EQ(u32(16 + 44), 0xFFFFFFFFu); // the closing entry
    Ole_stream_close(&table);
    Ole_docFile_close(&out);
    Url_destroy(url);
  });
}


// A SHAPE field, a floating drawn object holding a text box, and sections
// followed by a multi-column and a single-column section: the marks of the
// main story, the text-box story after it, the anchor and text-box tables.
TEST_F(WordSave, ShapesDrawnObjectsTextboxesAndSections) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Built d(ctx, doc);
    d.rule(710, [&](Edr_StyleRule *r) { MSWord_Rule_addKeyword(r, Edr_StyleP_Display, Edr_StyleV_Block); });
    d.rule(711, [&](Edr_StyleRule *r) { MSWord_Rule_addNumber(r, Edr_StyleP_KeldaListImageId, 1025); });
    d.rule(712, [&](Edr_StyleRule *r) {
      MSWord_Rule_addNumber(r, Edr_StyleP_KeldaListImageId, 1025);
      MSWord_Rule_addNumber(r, Edr_StyleP_KeldaWordTextId, 1 << 16);
    });
    ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
    Edr_Obj a = d.group(root, 19, 0);
    Edr_Obj p1 = d.group(a, 16, 0);
    d.text(d.group(p1, 25, 0), u"a");
    Edr_Obj box = d.group(d.group(p1, 13, 0), 0, 710);
    ASSERT_EQ(Edr_Obj_setPictureSize(doc, box, 65536, 65536), 0);
    Edr_Obj positioned = d.group(d.group(d.group(a, 16, 0), 18, 0), 0, 711);
    ASSERT_EQ(Edr_Obj_setPicturePosition(doc, positioned, Edr_StyleV_Page, Edr_StyleV_Page, 65536, 2 * 65536), 0);
    ASSERT_EQ(Edr_Obj_setPictureSize(doc, positioned, 65536, 32768), 0);
    Edr_Obj textbox = d.group(d.group(positioned, 0, 0), 24, 712);
    d.text(d.group(d.group(textbox, 16, 0), 25, 0), u"tb");
    d.text(d.group(d.group(d.group(root, 4, 0), 16, 0), 25, 0), u"c");
    d.text(d.group(d.group(d.group(root, 19, 0), 16, 0), 25, 0), u"d");

    Url *url = fileUrl(dir / "objects.doc");
    MSWord_ExportContext x = {};
    openWriter(ctx, doc, url, x);
    ASSERT_EQ(MSWord_Export_manager(&x), 0);
    const std::u16string main = u"a\u0013 SHAPE  \\* MERGEFORMAT \u0014\u0001\u0015\u000D\u0008\u000Dc\u000D\u000Cd\u000D";
    const std::u16string boxes = u"tb\u000D\u000D\u000D";
    EXPECT_EQ(x.fib.ccpText, main.size());
    EXPECT_EQ(x.fib.ccpTxbx, boxes.size());
    EXPECT_EQ(x.fib.fcMac, 0x400 + 2 * (main.size() + boxes.size() + 1));
    EXPECT_EQ(x.fib.pair[WordFib_PlcspaMom].lcb, 4u * 2 + 26);
    EXPECT_EQ(x.fib.pair[WordFib_PlcftxbxTxt].lcb, 4u * 3 + 22 * 2);
    EXPECT_EQ(x.fib.pair[WordFib_PlcftxbxBkd].lcb, 4u * 3 + 6 * 2);
    EXPECT_EQ(x.fib.pair[WordFib_PlcfFldMom].lcb, 4u * 4 + 2 * 3);
    EXPECT_EQ(x.sedCount, 3);
    ASSERT_NE(x.objects, nullptr);
    ASSERT_EQ(x.objects->fspaCount[0], 1);
    const MSWord_ExportFSPA &anchor = x.objects->fspa[0][0];
    EXPECT_EQ(anchor.cp, 29);
    EXPECT_EQ(anchor.spid, 1025);
    EXPECT_EQ(anchor.xaLeft, 2880);
    EXPECT_EQ(anchor.yaTop, 1440);
    EXPECT_EQ(anchor.xaRight, 4320);
    EXPECT_EQ(anchor.yaBottom, 2160);
    EXPECT_EQ(anchor.flags & 0x1E, 1 << 1 | 1 << 3); // page anchored both ways
    ASSERT_EQ(x.objects->txbxsCount[0], 1);
    EXPECT_EQ(x.objects->txbxs[0][0].limitCp, 4);
    EXPECT_EQ(x.objects->txbxs[0][0].lid, 1025);
    closeWriter(x);
    const std::u16string all = main + boxes + u"\u000D";
    EXPECT_TRUE(mainText(ctx, url, all.size()) == all);
    Url_destroy(url);
  });
}


// List numbering: paragraphs of one list and level share an override; a
// different start value makes a start-value override, reused by the next
// paragraph that starts alike; a first paragraph at level 2 uses the list's
// first override and sprmPIlvl 1.
TEST_F(WordSave, ParagraphListsMakeOverrides) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    struct Case {
      int level;
      int32_t start;
      uint16_t ilfo;
    } cases[] = {{1, 1, 1}, {1, 1, 1}, {1, 5, 2}, {1, 1, 3}, {1, 1, 3}, {2, 1, 1}};
    MSWord_ExportContext x = {};
    x.context = ctx;
    x.document = doc;
    MSWord_ExportTables tables = {};
    ASSERT_EQ(Export_List_create(&x, &tables, &tables.lists), 0);
    EdrParser_Walk w = {};
    w.x = &x;
    w.tables = &tables;
    ASSERT_EQ(EdrParser_initialiseFkp(&w, 1, 0x400), 0);
    for (const Case &c : cases) {
      Edr_Obj p = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 16, &p), 0);
      ASSERT_EQ(Edr_Obj_setGroupType(doc, p, 16), 0);
      MSWord_ParagraphPrivData *data = (MSWord_ParagraphPrivData *)Pal_Mem_calloc(1, sizeof *data);
      Export_Lvl *level = nullptr;
      ASSERT_EQ(Export_Lst_create(&data->list), 0);
      Export_Lst_setLsid(data->list, 77);
      ASSERT_EQ(Export_Lvl_create(&level), 0);
      Export_Lvl_setIStartAt(level, c.start);
      Export_Lst_setLvl(data->list, c.level, level);
      data->pcHorz = data->pcVert = 3;
      ASSERT_EQ(MSWord_Edr_Paragraph_setPrivData(doc, p, data), 0);
      Export_Grpprl_removeAll(w.paraMods);
      ASSERT_EQ(EdrParser_Fkp_parseList(&w, doc, p), 0);
      // The level first, then the override, as Word writes them (another
      // reader takes the level only so).
      const uint8_t want[7] = {0x0A, 0x26, (uint8_t)(c.level - 1), 0x0B, 0x46, (uint8_t)c.ilfo, 0};
      ASSERT_EQ(w.paraMods->length, 7u);
      EXPECT_EQ(memcmp(w.paraMods->bytes, want, 7), 0) << c.level << " " << c.start;
      Edr_Obj_releaseHandle(doc, p);
    }
    EXPECT_EQ(Export_List_getNoOfLfo(tables.lists), 3);
    Export_Lfo *second = Export_List_getLfoByIndex(tables.lists, 2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(Export_Lfo_getLfoLvl(second, 1), nullptr);
    EXPECT_TRUE(Export_LfoLvl_isfStartAt(Export_Lfo_getLfoLvl(second, 1)));
    EXPECT_EQ(Export_LfoLvl_getIStartAt(Export_Lfo_getLfoLvl(second, 1)), 5);
    EXPECT_EQ(EdrParser_finaliseFkp(&w), 0);
    Export_List_destroy(tables.lists);
  });
}


// A picture not read from a file (no source offset) is written anew into
// "Data": a 68-byte header, then an inline Office drawing whose blip store
// entry and blip hold the picture as PNG.
TEST_F(WordSave, NewPictureIsWrittenAsPng) {
  run([&] {
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
  });
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Built d(ctx, doc);
    ASSERT_EQ(Edr_Obj_setGroupType(doc, root, 5), 0);
    Edr_Obj box = d.group(d.group(d.group(d.group(root, 19, 0), 16, 0), 18, 0), 0, 0);
    ASSERT_EQ(Edr_Obj_setPictureSize(doc, box, 65536, 32768), 0);
    Wasp_Bitmap *bitmap = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 16, 8, Pixel_Format_b5g6r5, 96), 0);
    Image_Handle *image = nullptr;
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, bitmap, nullptr, nullptr, nullptr, &image), 0);
    Edr_Obj imageObj = nullptr;
    ASSERT_EQ(Edr_Primitive_imageHandle(doc, box, Edr_InsertPosition_LastChild, &imageObj, image), 0);
    d.held.push_back(imageObj);
    Url *url = fileUrl(dir / "new-picture.doc");
    MSWord_ExportContext x = {};
    openWriter(ctx, doc, url, x);
    ASSERT_EQ(MSWord_Export_manager(&x), 0);
    EXPECT_EQ(x.fib.ccpText, 2u); // the picture mark and the paragraph mark
    EXPECT_NE(x.fib.flags & WordFib_fHasPic, 0);
    closeWriter(x);
    Ole_docFile *in = nullptr;
    ASSERT_EQ(Ole_docFile_open(url, &in, ctx), 0);
    Url_destroy(url);
    Ole_stream *data = nullptr;
    ASSERT_EQ(Ole_stream_openByName(in, &data, 0, (const uint16_t *)StreamNames[2].c_str()), 0);
    std::vector<uint8_t> b(Ole_stream_size(data));
    uint32_t got = 0;
    Ole_stream_readBlockFrom(data, 0, (uint32_t)b.size(), &got, b.data());
    ASSERT_EQ(got, b.size());
    Ole_stream_close(&data);
    Ole_docFile_close(&in);
    auto u16 = [&](size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_GT(b.size(), 200u);
    EXPECT_EQ(u32(0), b.size());      // lcb: the whole picture
    EXPECT_EQ(u16(4), 68u);           // cbHeader
    EXPECT_EQ(u16(6), 100u);          // an Office drawing
    EXPECT_EQ(u16(68 + 2), 0xF004u);  // the shape container
    // The blip store entry and the blip, the PNG after them.
    size_t bse = 68 + 8 + 16 + 8 + 18 + 12;
    EXPECT_EQ(u16(bse + 2), 0xF007u);
    size_t png = bse + 8 + 36 + 8 + 17;
    ASSERT_LT(png, b.size());
    const uint32_t imageLength = (uint32_t)(b.size() - png);
    EXPECT_EQ(u32(bse + 4), 36 + 8 + 17 + imageLength);
    EXPECT_EQ(u16(bse + 8 + 36 + 2), 0xF01Eu);
    EXPECT_EQ(u32(bse + 8 + 36 + 4), 17 + imageLength);
    EXPECT_EQ(std::string((const char *)&b[png + 1], 3), "PNG");
  });
  run([&] { Image_finalise(ctx); });
}

} // namespace

namespace {

// The text of a document as LibreOffice exports it (a profile of its own in
// dir), one line a paragraph.
std::vector<std::string> officeText(const fs::path &dir, const fs::path &doc, const std::string &to) {
  commandOutput("cd '" + dir.string() + "' && soffice '-env:UserInstallation=file://" + dir.string() +
                "/office' --headless --convert-to txt:Text --outdir '" + (dir / to).string() + "' '" + doc.string() +
                "' 2>&1");
  std::vector<std::string> lines;
  std::istringstream in(readBytes(dir / to / (doc.stem().string() + ".txt")));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    lines.push_back(line);
  }
  return lines;
}

} // namespace

// Headings numbered through their style's outline list (one taken out of
// it), an index entry (XE) and a text form field (FORMTEXT), in a .doc that
// LibreOffice writes from the fixture script's .docx: the entry's code is
// not text, the form field's result is; a save keeps all of it, for our
// reader, for python3-olefile and for LibreOffice.
TEST_F(WordSave, HeadingNumbersIndexEntriesAndFormFieldsAreKept) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  fs::path source = officeFixture("word_fields_fixture.py", "fields"), target = dir / "saved.doc",
           saved = dir / "out" / "fields.doc";
  ASSERT_TRUE(fs::exists(source));
  Styled before, after;
  Kept keptBefore, keptAfter;
  int result = saveAndReload(
      source, target,
      [&](Edr *doc) {
        styledText(doc, doc->root, "", before);
        keptParts(doc, doc->root, keptBefore);
      },
      [&](Edr *doc) {
        styledText(doc, doc->root, "", after);
        keptParts(doc, doc->root, keptAfter);
      });
  ASSERT_EQ(result, 0);
  std::string shown(before.text.begin(), before.text.end());
  EXPECT_EQ(shown.find("XE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Name: Typed value end."), std::string::npos) << shown;
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(keptBefore.numbers, (std::vector<std::u16string>{u"1\t", u"1.1\t", u"2\t"}));
  EXPECT_EQ(keptAfter.numbers, keptBefore.numbers);
  // The fields' codes and marks as the file holds them.
  std::string fields = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_fields.py' ";
  std::string theirs = commandOutput(fields + "'" + source.string() + "'"), ours = commandOutput(fields + "'" + target.string() + "'");
  EXPECT_NE(theirs.find("{ XE \"Fruit:Apple: \" }"), std::string::npos) << theirs;
  size_t theirText = theirs.find("\nFIELD"), ourText = ours.find("\nFIELD");
  EXPECT_EQ(ours.substr(0, ourText), theirs.substr(0, theirText));
  // Every field has its marks in the table (the source's lacks the index
  // entry's, which takes the type of its code, XE).
  EXPECT_EQ(ourText == std::string::npos ? "" : ours.substr(ourText),
            "\nFIELD 19 4\nFIELD 21 \nFIELD 19 70\nFIELD 20 \nFIELD 21 \n");
  EXPECT_EQ(theirText == std::string::npos ? "" : theirs.substr(theirText), "\nFIELD 19 70\nFIELD 20 \nFIELD 21 \n");
  // The style sheet keeps the headings' list.
  std::string styles = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/word/tests/tools/word_styles.py' ";
  EXPECT_EQ(styleSheet(commandOutput(styles + "'" + target.string() + "'")),
            styleSheet(commandOutput(styles + "'" + source.string() + "'")));
  // LibreOffice reads the same numbers and text from both.
  fs::create_directories(dir / "out");
  fs::copy_file(target, saved);
  std::vector<std::string> office = officeText(dir, source, "a");
  EXPECT_EQ(office, (std::vector<std::string>{"1 Apples", "Before the entry after the entry.", "1.1 Red apples",
                                              "Name: Typed value end.", "2 Pears", "Unnumbered heading"}));
  EXPECT_EQ(officeText(dir, saved, "b"), office);
}

// Text form fields as Word writes them: a result of five en spaces marked
// special (the fixture's results are given sprmCFSpec by a script, as
// LibreOffice does not mark them), a typed result, and an empty result
// (separator and end next to each other). Reading keeps every field with its
// result as text; a save keeps every field, code and result, for our reader,
// for python3-olefile and for LibreOffice.
TEST_F(WordSave, SpecialAndEmptyFormFieldResultsAreKept) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  fs::path plain = officeFixture("word_form_fixture.py", "form"), source = dir / "marked.doc", target = dir / "saved.doc";
  ASSERT_TRUE(fs::exists(plain));
  fs::copy_file(plain, source);
  ASSERT_EQ(commandOutput("/usr/bin/python3 '" + tools + "word_mark_runs.py' '" + source.string() + "' 2>&1"), "2\n");
  Styled before, after;
  int result = saveAndReload(
      source, target, [&](Edr *doc) { styledText(doc, doc->root, "", before); },
      [&](Edr *doc) { styledText(doc, doc->root, "", after); });
  ASSERT_EQ(result, 0);
  EXPECT_NE(before.text.find(u"Name: \u2002\u2002\u2002\u2002\u2002 end."), std::u16string::npos);
  EXPECT_EQ(after.text, before.text);
  // Every field with its code, separator, result and end, as the source.
  std::string fields = "/usr/bin/python3 '" + tools + "word_fields.py' ";
  std::string theirs = commandOutput(fields + "'" + source.string() + "'"), ours = commandOutput(fields + "'" + target.string() + "'");
  const std::string expected = "Name: { FORMTEXT #|\u2002\u2002\u2002\u2002\u2002} end.\nCity: { FORMTEXT #|Paris} end.\n"
                               "Empty: { FORMTEXT #|} end.\n";
  EXPECT_EQ(theirs.substr(0, expected.size()), expected) << theirs;
  std::string table;
  for (int i = 0; i < 3; i++) table += "\nFIELD 19 70\nFIELD 20 \nFIELD 21 ";
  EXPECT_EQ(theirs.substr(theirs.find("\nFIELD")), table + "\n");
  EXPECT_EQ(ours, theirs);
  // LibreOffice and catdoc read the same text from both.
  fs::create_directories(dir / "out");
  fs::copy_file(target, dir / "out" / "marked.doc");
  std::vector<std::string> office = officeText(dir, source, "a");
  EXPECT_EQ(officeText(dir, dir / "out" / "marked.doc", "b"), office);
  EXPECT_EQ(commandOutput("catdoc '" + target.string() + "'"), commandOutput("catdoc '" + source.string() + "'"));
}

// A list of four items in a .doc that LibreOffice writes, the marks of the
// second and the fourth given a larger font by a script (so that their
// numbers' character properties differ from the others'): a save gives the
// items the one override the source gives them, so that LibreOffice numbers
// them 1. to 4. from both files.
TEST_F(WordSave, ItemsOfOneListShareTheirOverride) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  fs::path source = officeFixture("word_list_fixture.py", "lists"), target = dir / "saved.doc";
  ASSERT_TRUE(fs::exists(source));
  // "Apples\rPears\rPlums\rFigs\r": the marks at 12 and 23, sprmCHps 28.
  ASSERT_EQ(commandOutput("/usr/bin/python3 '" + tools + "word_mark_runs.py' '" + source.string() +
                          "' --range 12 13 434a1c00 --range 23 24 434a1c00 2>&1"),
            "2\n");
  Kept keptBefore, keptAfter;
  int result = saveAndReload(
      source, target, [&](Edr *doc) { keptParts(doc, doc->root, keptBefore); },
      [&](Edr *doc) { keptParts(doc, doc->root, keptAfter); });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(keptAfter.numbers, keptBefore.numbers);
  // Per list paragraph its override and level: the same override for the
  // same source override, in the order first met.
  auto overrides = [&](const fs::path &file) {
    std::istringstream in(commandOutput("/usr/bin/python3 '" + tools + "word_lists.py' '" + file.string() + "'"));
    std::vector<std::string> out;
    std::map<std::string, std::string> renumbered;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("LFO", 0) == 0) continue;
      std::string ilfo = line.substr(0, line.find(' '));
      if (renumbered.count(ilfo) == 0) renumbered[ilfo] = std::to_string(renumbered.size() + 1);
      out.push_back(renumbered[ilfo] + line.substr(ilfo.size()));
    }
    return out;
  };
  std::vector<std::string> theirs = overrides(source);
  EXPECT_EQ(theirs, (std::vector<std::string>{"1 0 Apples", "1 0 Pears", "1 0 Plums", "1 0 Figs"}));
  EXPECT_EQ(overrides(target), theirs);
  fs::create_directories(dir / "out");
  fs::copy_file(target, dir / "out" / "lists.doc");
  std::vector<std::string> office = officeText(dir, source, "a");
  EXPECT_EQ(office, (std::vector<std::string>{"    1. Apples", "    2. Pears", "    3. Plums", "    4. Figs", "After"}));
  EXPECT_EQ(officeText(dir, dir / "out" / "lists.doc", "b"), office);
}

// A run that names the style sheet's default font directly (Century), in a
// paragraph whose style names another, keeps the default font through a
// save; so do the style sheet's three default fonts (ASCII, far-east,
// other). The fixture is LibreOffice's, its defaults set apart by the tool.
TEST_F(WordSave, FontsOfRunsAndStyleSheetDefaultsAreKept) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  fs::path source = officeFixture("word_font_fixture.py", "fonts"), target = dir / "saved.doc";
  ASSERT_TRUE(fs::exists(source));
  std::string patched = commandOutput("/usr/bin/python3 '" + tools + "word_fonts.py' '" + source.string() +
                                      "' --defaults Century 'MS Mincho' 'Times New Roman' 2>&1");
  ASSERT_EQ(patched.rfind("DEFAULTS Century|MS Mincho|Times New Roman\n", 0), 0u) << patched;
  // The lines of word_fonts.py with the first font of each run alone.
  auto fonts = [&](const fs::path &file) {
    std::istringstream in(commandOutput("/usr/bin/python3 '" + tools + "word_fonts.py' '" + file.string() + "' 2>&1"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find('/'));
      size_t bar = line.find("| ");
      if (line.rfind("RUN ", 0) == 0 && bar != std::string::npos) line.erase(bar, 1); // a paragraph's mark
      out.push_back(line);
    }
    return out;
  };
  ASSERT_EQ(fonts(source), (std::vector<std::string>{"DEFAULTS Century|MS Mincho|Times New Roman",
                                                     "RUN Roman text  Times New Roman", "RUN Century text  Century",
                                                     "RUN Mincho text -"}));
  ASSERT_EQ(saveAndReload(source, target, [](Edr *) {}, [](Edr *) {}), 0);
  EXPECT_EQ(fonts(target), fonts(source));
}

// Paragraph, cell and row marks in a font of their own (LibreOffice's .doc
// with its marks given Liberation Serif), and a field whose code and marks
// are in its result's font, keep their fonts through a save: each
// character's fonts as python3-olefile reads them, the saved file's as the
// source's.
TEST_F(WordSave, MarksKeepTheirFonts) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  fs::path source = officeFixture("word_mark_fixture.py", "marks"), target = dir / "saved.doc";
  ASSERT_TRUE(fs::exists(source));
  std::string ranges = commandOutput("/usr/bin/python3 '" + tools + "word_mark_fixture.py' --ranges '" +
                                     source.string() + "' 'Liberation Serif' 2>&1");
  ASSERT_EQ(commandOutput("/usr/bin/python3 '" + tools + "word_mark_runs.py' '" + source.string() + "' " + ranges),
            "5\n");
  auto fonts = [&](const fs::path &file) {
    std::string lines = commandOutput("/usr/bin/python3 '" + tools + "word_char_fonts.py' '" + file.string() + "' 2>&1");
    std::string out; // the ASCII font of each stretch
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
      out += line.substr(0, line.find('/')) + line.substr(line.find('\t')) + "\n";
    return out;
  };
  ASSERT_EQ(fonts(source), "Courier New\tCourier text\nLiberation Serif\t|\nArial\talpha\nLiberation Serif\t|\n"
                           "Arial\tbeta\nLiberation Serif\t||\nCourier New\tPage \x13 PAGE \x14" "1\x15\n"
                           "Liberation Serif\t|\nCalibri\tAfter|\n");
  ASSERT_EQ(saveAndReload(source, target, [](Edr *) {}, [](Edr *) {}), 0);
  EXPECT_EQ(fonts(target), fonts(source));
  EXPECT_EQ(commandOutput("/usr/bin/python3 '" + tools + "word_char_fonts.py' '" + source.string() + "' --against '" +
                          target.string() + "' 2>&1"),
            "");
}

// Runs in a character style of the document's own (one with its bold
// turned off by the run itself) are saved in that style, run by run as
// olefile reads their character styles, and look as they did: weight,
// slant, size and colour read back the same.
TEST_F(WordSave, RunsKeepTheirCharacterStyles) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  fs::path source = officeFixture("word_charstyle_fixture.py", "charstyles"), target = dir / "saved.doc";
  ASSERT_TRUE(fs::exists(source));
  auto styles = [&](const fs::path &file) {
    return commandOutput("/usr/bin/python3 '" + tools + "word_char_fonts.py' --style '" + file.string() + "' 2>&1");
  };
  const std::string read = styles(source);
  ASSERT_NE(read.find("\tstrong\n"), std::string::npos) << read;
  ASSERT_EQ(read.find("style -\tstrong"), std::string::npos) << read;
  Styled before, after;
  ASSERT_EQ(saveAndReload(source, target, [&](Edr *doc) { styledText(doc, doc->root, "", before); },
                          [&](Edr *doc) { styledText(doc, doc->root, "", after); }),
            0);
  EXPECT_EQ(styles(target), read);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.looks, before.looks);
}

// A header's drawings below its top distance (a box in the middle of the
// page, as a watermark stands, and a rule line under the header), in a
// .doc that LibreOffice writes, are not drawn but saved: the header story
// keeps their anchors and the header anchor table their shapes.
TEST_F(WordSave, HeaderDrawingsAreKept) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  fs::path source = officeFixture("word_header_fixture.py", "header"), target = dir / "saved.doc";
  ASSERT_TRUE(fs::exists(source));
  auto shapes = [&](const fs::path &file) {
    return commandOutput("/usr/bin/python3 '" + tools + "word_shapes.py' '" + file.string() + "' 2>&1");
  };
  std::string before = shapes(source);
  ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 2) << before;
  ASSERT_EQ(saveAndReload(source, target, [](Edr *) {}, [](Edr *) {}), 0);
  EXPECT_EQ(shapes(target), before);
  // A second save keeps them as the first did.
  fs::path again = dir / "again.doc";
  ASSERT_EQ(saveAndReload(target, again, [](Edr *) {}, [](Edr *) {}), 0);
  EXPECT_EQ(shapes(again), before);
}

// Links (HYPERLINK fields) whose results have several runs: formatting
// changes, a bookmark inside, a line break, a picture, and a result that is
// a picture alone; in a .doc that LibreOffice writes. A save keeps each one
// field, its code (but for the final data mark, whose data is not kept) and
// its result, the picture inside it.
TEST_F(WordSave, ALinkOfSeveralRunsStaysOneField) {
  if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  fs::path source = officeFixture("word_link_fixture.py", "links"), target = dir / "saved.doc";
  ASSERT_TRUE(fs::exists(source));
  Styled before, after;
  int result = saveAndReload(
      source, target, [&](Edr *doc) { styledText(doc, doc->root, "", before); },
      [&](Edr *doc) { styledText(doc, doc->root, "", after); });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.looks, before.looks);
  std::string fields = "/usr/bin/python3 '" + tools + "word_field_list.py' ";
  std::string theirs = commandOutput(fields + "'" + source.string() + "'"), ours = commandOutput(fields + "'" + target.string() + "'");
  EXPECT_EQ(theirs, "88\t HYPERLINK \"http://example.com/a\"#\t|plain bold italic\n"
                    "88\t HYPERLINK \"http://example.com/b\"#\t|go mark there\n"
                    "88\t HYPERLINK \"http://example.com/c\"#\t|first second\n"
                    "88\t HYPERLINK \"http://example.com/d\"#\t|line\\nbreak\n"
                    "88\t HYPERLINK \"http://example.com/e\"#\t|see # this\n"
                    "88\t HYPERLINK \"http://example.com/f\"#\t|#\n");
  // Each code keeps its data mark (U+0001, "#") with the link's data.
  EXPECT_EQ(ours, theirs);
}

// A field the source's table gives no type takes its code's keyword's:
// found after blanks, in any case, up to a blank, a switch or a quote.
TEST(WordSaveFields, ATypelessFieldTakesItsKeywordsType) {
  const struct {
    std::u16string code;
    int type;
  } cases[] = {{u" XE \"Fruit:Apple\" ", 4}, {u"xe", 4},          {u"XE\"a\"", 4},   {u"\t=2+2", 34},
               {u"PAGEREF _Ref1 \\h", 37}, {u"PAGE", 33},         {u"HYPERLINK \"x\"", 88},
               {u"SHAPE  \\* MERGEFORMAT", 95}, {u"XEX", 0},       {u"", 0},          {u"  ", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(Export_fieldTypeOfCode((const uint16_t *)c.code.data(), (int32_t)c.code.size()), c.type)
        << std::string(c.code.begin(), c.code.end());
}

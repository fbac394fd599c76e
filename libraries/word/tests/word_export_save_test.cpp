// Saving a .doc document: corpus documents loaded by the reader, saved with
// Export_save next to a copy of their source and loaded again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr_groupattrs.h"
#include "libraries/edr/edr_object.h"
#include "libraries/edr/edr_privdata.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_sections.h"
#include "libraries/edr/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/word/export/word_export_save.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_reader.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The main story's characters, without list numbers, text boxes, pictures
// and the lone marks of page breaks.
void mainText(Edr *doc, Edr_Obj obj, std::u16string &out) {
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(o);
      if (t->length == 1 && (t->chars[0] == 0x0C || t->chars[0] == 0x2029)) continue;
      out.append((const char16_t *)t->chars, (size_t)t->length);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      int32_t type = Edr_getGroupData(o)->type;
      if (type == 9 || type == 13 || type == 17 || type == 18 || type == 24) continue;
      if ((type == 25 || type == 14) && EdrParser_TextGroup_isNumberText(doc, o)) continue;
      mainText(doc, o, out);
    }
  }
}

// The Url of a file of the test's folder.
Url *fileUrl(const fs::path &p) {
  Url *url = nullptr;
  EXPECT_EQ(Url_fromFilename(("/" + p.filename().string()).c_str(), &url, 1), 0);
  return url;
}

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
};

TEST_F(WordSave, CorpusDocumentsSaveAndReadBackWithTheirText) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "doc";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus absent";
  int saved = 0;
  for (const auto &entry : fs::directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    fs::path source = dir / "source.doc", target = dir / "saved.doc";
    fs::copy_file(entry.path(), source, fs::copy_options::overwrite_existing);
    fs::remove(target);
    std::u16string before, after;
    int result = -1;
    run([&] {
      load(source, [&](Edr *doc) {
        if (MSWord_Edr_Document_getPrivData(doc) == nullptr) return; // not savable
        mainText(doc, doc->root, before);
        Url *url = fileUrl(target);
        result = Export_save(ctx, doc, url);
        Url_destroy(url);
      });
      if (result != 0) return;
      EXPECT_EQ(load(target, [&](Edr *doc) { mainText(doc, doc->root, after); }), 0);
    });
    if (result == -1) continue;
    EXPECT_EQ(result, 0);
    if (result != 0) continue;
    EXPECT_EQ(readBytes(source), readBytes(entry.path())); // the source is untouched
    std::string out = readBytes(target);
    ASSERT_GT(out.size(), 1536u);
    EXPECT_TRUE(after == before) << "text differs: " << before.size() << " then " << after.size() << " units";
    // No temporary is left behind.
    int files = 0;
    for (const auto &f : fs::directory_iterator(dir)) files += f.is_regular_file();
    EXPECT_EQ(files, 2);
    saved++;
  }
  EXPECT_GT(saved, 5);
}

} // namespace

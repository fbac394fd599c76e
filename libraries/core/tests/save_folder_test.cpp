// Saving a document of each writer's format into a folder other than its
// source's (on a private address outside the engine's folder) and into its
// source's folder; each saved file loads again. Corpus documents; skipped
// when the corpus is absent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/start/file_registrars.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/word_reader.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a temporary directory of its own with two folders: source, which localhost
// addresses reach, and other, which the test reaches by its full host path. The engine services
// that load and saveAs depend on are set up around every test.
class SaveFolder : public EdrTest {
protected:
  std::string dir;
  void SetUp() override {
    EdrTest::SetUp();
    // mkdtemp replaces the six X characters in place, so the template has to be a writable array;
    // dir takes the name only after that.
    char tmpl[] = "/tmp/kelda-save-folder-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directory(dir + "/source");
    fs::create_directory(dir + "/other");
    setenv("KELDA_DIRECTORY", (dir + "/source").c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    // A failed ASSERT leaves only this lambda, so the rest of SetUp still runs, but gtest then
    // skips the test body.
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"savefolder");
      ASSERT_NE(ctx->properties, nullptr);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
      ASSERT_EQ(SSheet_setupExcelLocaleDateStrings(ctx), 0);
    });
  }
  void TearDown() override {
    // This has to come before EdrTest::TearDown, while ctx is still usable. The file system was
    // set up first and goes last.
    run([this] {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
      Uconv_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    EdrTest::TearDown();
    fs::remove_all(dir);
  }

  // The caller owns the returned Url and destroys it; the wide copy of the text is freed here.
  static Url *urlOf(const std::string &text, bool isPrivate) {
    uint16_t *wide = ustrdupchar(text.c_str());
    Url *url = isPrivate ? Url_createPrivate(wide) : Url_create(wide);
    Pal_Mem_free(wide);
    return url;
  }

  // Loads url through the agent into doc, with url as its source.
  int load(AgentList_FillFn fill, const Url *url, Edr *doc, Edr_Obj root) {
    // Starting zeroed lets the null checks on evaluateContent and finalise hold even when fill
    // fails early. The first error skips the later steps and is the one returned.
    DocumentAgent agent = {};
    File *file = nullptr;
    int err = fill(ctx, &agent);
    if (err == 0) err = Edr_setSourceUrl(doc, url);
    if (err == 0) err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
    if (err == 0 && agent.evaluateContent != nullptr) {
      int score = 0;
      uint32_t type = 0;
      (void)agent.evaluateContent(ctx, &agent, file, &score, &type);
      // A type of 0 means none was recognised, and the document keeps the fileType it had.
      if (type != 0) doc->fileType = (int32_t)type;
    }
    if (err == 0) err = agent.translate(ctx, &agent, nullptr, file, doc, root); // closes the file
    if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
    return err;
  }

  // The names in a folder.
  static std::vector<std::string> names(const std::string &folder) {
    // Directory iteration has no defined order, so the names are sorted to compare with a fixed
    // list.
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SaveFolder, EveryWriterSavesIntoAnotherFolderAndIntoTheSourcesOwn) {
  if (!fs::exists(KELDA_CORPUS_DIR)) GTEST_SKIP() << "corpus absent";
  const struct {
    const char *file, *extension;
    AgentList_FillFn fill;
  } cases[] = {
      {"doc/simple-table.doc", "doc", MSWord_initialise}, {"xls/Formate.xls", "xls", DA_Excel_initialise},
      {"ppt/with_textbox.ppt", "ppt", DA_Ppt_initialise}, {"docx/sample.docx", "docx", DA_Ooxml_initialise},
      {"xlsx/sample.xlsx", "xlsx", DA_Ooxml_initialise},  {"pptx/SampleShow.pptx", "pptx", DA_Ooxml_initialise},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    fs::path original = fs::path(KELDA_CORPUS_DIR) / c.file;
    // A missing document drops only its own format; the others are still tested.
    if (!fs::exists(original)) continue;
    std::string ext = c.extension;
    // Working on a copy keeps the corpus untouched when saving into the source's folder.
    fs::copy_file(original, dir + "/source/source." + ext, fs::copy_options::overwrite_existing);
    // Another folder, reached by a private address, and the source's folder.
    const struct {
      std::string text;
      bool isPrivate;
      std::string host;
    } targets[] = {
        {"file://root" + dir + "/other/saved." + ext, true, dir + "/other/saved." + ext},
        {"file://localhost/saved." + ext, false, dir + "/source/saved." + ext},
    };
    for (const auto &t : targets) {
      SCOPED_TRACE(t.text);
      // Saving and reloading use separate documents, so the second load depends on what reached
      // the disk.
      withDoc([&](Edr *&doc, Edr_Obj root) {
        Url *source = urlOf("file://localhost/source." + ext, false);
        ASSERT_EQ(load(c.fill, source, doc, root), 0);
        Url_destroy(source);
        Url *target = urlOf(t.text, t.isPrivate);
        EXPECT_EQ(Edr_saveAs(ctx, doc, target), 0);
        Url_destroy(target);
      });
      // The ASSERT inside the lambda above cannot end the test; this one does when no file was
      // written.
      ASSERT_TRUE(fs::exists(t.host));
      EXPECT_GT(fs::file_size(t.host), 0u);
      withDoc([&](Edr *&doc, Edr_Obj root) {
        Url *saved = urlOf(t.text, t.isPrivate);
        EXPECT_EQ(load(c.fill, saved, doc, root), 0);
        Url_destroy(saved);
      });
    }
    // Nothing but the saved files stays behind.
    EXPECT_EQ(names(dir + "/other"), std::vector<std::string>{"saved." + ext});
    // The source must survive a save beside it. "saved" sorts before "source".
    EXPECT_EQ(names(dir + "/source"), (std::vector<std::string>{"saved." + ext, "source." + ext}));
    // Leftovers would show up in the next format's listings, such as saved.doc during the xls
    // case.
    fs::remove(dir + "/other/saved." + ext);
    fs::remove(dir + "/source/saved." + ext);
    fs::remove(dir + "/source/source." + ext);
  }
}

} // namespace

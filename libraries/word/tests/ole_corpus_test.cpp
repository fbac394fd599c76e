// Every compound file of the corpus read by our reader and by olefile: the
// same storages and streams with the same sizes, class ids and bytes, or,
// on a damaged file, an error code from ours.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/word/tests/ole_test_util.h"

namespace {

std::vector<std::string> corpusFiles() {
  std::vector<std::string> out;
  for (const char *folder : {"doc", "xls", "ppt"}) {
    std::string dir = std::string(KELDA_CORPUS_DIR) + "/" + folder;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".doc" || ext == ".xls" || ext == ".ppt") out.push_back(dir + "/" + name);
      }
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

class OleCorpus : public MemFsTest {
};

TEST_F(OleCorpus, ListingsAndBytesMatchOlefile) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  // Damaged files on which the two disagree, with the code ours ends with:
  // every entry ours lists before that is one of olefile's, with the same
  // bytes.
  const std::map<std::string, int> damaged = {
      // An entry with name length 0 hides the storage reached only through it.
      {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc", 0},
      // The mini stream's chain runs into the file's cut-short last sector:
      // olefile hands out short streams.
      {"clusterfuzz-testcase-minimized-POIHSLFFuzzer-6614960949821440.ppt", Ole_Err_ShortPage},
  };
  int compared = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    std::string name = baseName(path);
    MemFs_files()[name].data = ReadFileBytes(path);
    Url *url = MemFs_url(name);
    Ole_docFile *doc = nullptr;
    int err = Ole_docFile_open(url, &doc, ctx);
    Url_destroy(url);
    std::vector<std::string> ours;
    if (err == 0) {
      ours = OurListing(doc, &err);
      EXPECT_EQ(Ole_docFile_close(&doc), 0);
    }
    std::vector<std::string> theirs = OlefileListing(path);
    bool theyFailed = !theirs.empty() && theirs[0].rfind("ERROR", 0) == 0;
    if (name == "word2.doc" || name == "testEXCEL_4.xls") {
      EXPECT_EQ(err, Ole_Err_BadSignature);
      continue;
    }
    auto known = damaged.find(name);
    if (known != damaged.end()) {
      EXPECT_EQ(err, known->second) << name;
      EXPECT_FALSE(theyFailed) << name;
      for (const std::string &line : ours) {
        if (line.rfind("ERROR", 0) == 0) continue;
        EXPECT_TRUE(std::find(theirs.begin(), theirs.end(), line) != theirs.end()) << name << ": " << line;
      }
      continue;
    }
    if (err != 0) {
      EXPECT_TRUE(theyFailed) << name << " refused with " << err << "; olefile read it";
      continue;
    }
    EXPECT_FALSE(theyFailed) << name << ": olefile says " << theirs[0];
    if (!theyFailed) {
      EXPECT_EQ(ours, theirs) << name;
    }
    compared++;
    MemFs_files().erase(name);
  }
  EXPECT_GT(compared, 40);
}

} // namespace

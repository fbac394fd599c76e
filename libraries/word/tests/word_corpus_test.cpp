// Every .doc of the corpus: FIB fields, DOP flags and pieces equal the
// decode that word_tables.py makes with olefile; every other table reader
// runs over the file too (the sanitizer build watches them).
#include <dirent.h>

#include <algorithm>
#include <sstream>

#include "libraries/word/tests/word_test_util.h"

namespace {

// Lists the files whose name ends in ".doc" in any letter case, as full paths. A missing folder
// gives an empty list, which makes the test skip.
std::vector<std::string> corpusDocs() {
  std::vector<std::string> out;
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/doc";
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".doc") out.push_back(dir + "/" + name);
  }
  closedir(d);
  // readdir promises no order; sorting makes each run visit the files in the same one.
  std::sort(out.begin(), out.end());
  return out;
}

// Our lines in the script's form.
std::vector<std::string> ourLines(wordDocInfo *info) {
  // The result is compared line by line with the script's output, so the order of lines and fields
  // and the decimal form must match it exactly.
  std::vector<std::string> lines;
  const WordFIB &f = info->fib;
  std::ostringstream fib;
  fib << "FIB " << f.wIdent << " " << f.nFib << " " << f.flags << " " << f.lid << " " << f.fcMin << " " << f.fcMac;
  for (uint32_t c : {f.ccpText, f.ccpFtn, f.ccpHdd, f.ccpMcr, f.ccpAtn, f.ccpEdn, f.ccpTxbx, f.ccpHdrTxbx})
    fib << " " << c;
  for (int i = 0; i < WordFib_Pairs; i++) fib << " " << f.pair[i].fc << " " << f.pair[i].lcb;
  lines.push_back(fib.str());
  if (buildDOP(info) != 0) {
    // A failed table becomes a line of its own, so that a file passes when both decoders refuse
    // the same table.
    lines.push_back("DOP ERROR");
  } else {
    const WordDOP &d = info->dop;
    std::ostringstream dop;
    dop << "DOP " << d.flags0 << " " << d.ftn << " " << d.flags4 << " " << d.flags6 << " " << d.copts << " "
        << d.dxaTab << " " << d.lKeyProtDoc << " " << d.coptsExt;
    lines.push_back(dop.str());
  }
  if (buildPieceTable(info) != 0) {
    lines.push_back("PIECES ERROR");
  } else {
    for (uint32_t i = 0; i < info->pieces.pieceCount; i++) {
      // A piece runs from its own start to the start of the next, so the index goes up to
      // pieceCount and there is one more boundary than there are pieces.
      int32_t a = MSWord_pieceCp(info, i), b = MSWord_pieceCp(info, i + 1);
      uint32_t fc = 0;
      int wide = 0;
      EXPECT_EQ(cpToFc(a, &fc, &wide, info), 0);
      lines.push_back("PIECE " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(fc) + " " +
                      std::to_string(wide));
    }
  }
  return lines;
}

// The other readers, as the driver calls them, and the queries over what
// they read.
void readTheRest(wordDocInfo *info) {
  // Results are mostly ignored here, since a damaged file may rightly be refused. A reader's
  // tables are queried only after its build returned 0.
  readPlcfhdd(info);
  if (buildSectionProperties(info) == 0) {
    for (int32_t i = 0; i < info->sectionCount; i++) {
      WordSEP sep;
      initSEP(&sep);
      getSectionProperties(info->sections[i].start, &sep, info);
      // The bounds call below receives no section properties, only info, so this section's value
      // has to be stored there first.
      info->grpfIhdt = sep.grpfIhdt;
      for (int kind = 0; kind < 6; kind++) {
        int32_t start = 0, end = 0;
        getHeaderOrFooterBoundsCp(i, kind, &start, &end, info);
        EXPECT_LE(start, end);
      }
    }
  }
  buildFontTable(info);
  if (buildBookmarksTable(info) == 0 && info->bookmarks != nullptr) {
    bookmarkNewSection(info, 0, info->storyStart[WordStory_Footnotes]);
    int object = 0;
    // Steps through the main text in windows of 50 characters, stopping at 100000 to bound the
    // time: at most 2000 windows.
    for (int32_t cp = 0; cp < info->storyStart[WordStory_Footnotes] && cp < 100000; cp += 50) {
      int32_t index = bookmarkStartsInRange(info, cp, cp + 50);
      // Starts are handled before ends, so a bookmark that begins and ends within one window is
      // opened before it is closed.
      if (index != Word_NoBookmark) bookmarkOpened(info, &object, index);
      while ((index = bookmarkEndsInRange(info, &object, cp, cp + 50)) != Word_NoBookmark) bookmarkClosed(info);
    }
  }
  if (buildFieldPlcfs(info) == 0) {
    for (int story : {0, 2, 6}) {
      WordFieldCode code;
      getFieldCodeInformation(info->storyStart[story], story, info, &code);
    }
  }
  if (buildStyles(info) == 0) {
    for (int32_t i = 0; i < info->styleCount; i++) {
      WordCHP chp;
      // Each style starts from fresh defaults, so nothing carries over from the one before.
      initCHP(&chp);
      rebuildStyle(i, &chp, info);
    }
  }
}

class WordCorpus : public MemFsTest {};

TEST_F(WordCorpus, TablesMatchOlefile) {
  std::vector<std::string> files = corpusDocs();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int compared = 0, encrypted = 0;
  for (const std::string &path : files) {
    std::string name = path.substr(path.rfind('/') + 1);
    SCOPED_TRACE(name);
    // Our reader gets the bytes from memory, while the script opens the same file on disk.
    MemFs_files()[name].data = ReadFileBytes(path);
    std::vector<std::string> theirs = PythonLines("word_tables.py", path);
    ASSERT_FALSE(theirs.empty());
    bool theyFailed = theirs[0].rfind("ERROR", 0) == 0;
    Url *url = MemFs_url(name);
    Ole_docFile *doc = nullptr;
    int err = Ole_docFile_open(url, &doc, ctx);
    Url_destroy(url);
    wordDocInfo *info = nullptr;
    if (err == 0) {
      info = wordDocInfo_create(ctx);
      info->docFile = doc;
      err = openDocumentStreamsAndFIB(info);
    }
    if (name == "clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc") {
      // The compound-file layer does not list a stream reached only through
      // an entry whose name length is 0; olefile does.
      EXPECT_EQ(err, Ole_Err_NoChild);
    } else if (err != 0) {
      // A refusal is accepted only if the script failed on the file too.
      EXPECT_TRUE(theyFailed) << "refused with " << err << "; the script read it";
    } else {
      EXPECT_FALSE(theyFailed) << theirs[0];
      EXPECT_EQ(ourLines(info), theirs);
      // Encrypted files are still compared and counted, but their other tables are not read.
      if (info->fib.flags & WordFib_fEncrypted) encrypted++;
      else readTheRest(info);
      compared++;
    }
    // The order matters: info refers to the document, and the document's open file points into the
    // map entry, so each is released before what it depends on.
    wordDocInfo_destroy(info);
    if (doc != nullptr) Ole_docFile_close(&doc);
    MemFs_files().erase(name);
  }
  // A lower bound, so that the test cannot pass by having nearly every file refused.
  EXPECT_GE(compared, 18);
  EXPECT_EQ(encrypted, 2); // the two files the corpus lists as encrypted
}

} // namespace

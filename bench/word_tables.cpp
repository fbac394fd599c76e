// Reading the tables of every corpus .doc into the reader's record (FIB,
// DOP, header stories, sections, pieces, fonts, bookmarks, fields, styles),
// beside reading the same byte ranges through the compound-file reader
// alone: the ratio is what decoding and checking the tables costs.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/word_doc_info.h"

namespace {

// The block is registered over the memory of bytes, so that memory must neither move nor be freed
// while url is in use. Moving a Doc is fine: a moved vector hands over its heap buffer and the
// address stays the same.
struct Doc {
  std::vector<unsigned char> bytes;
  uint32_t block = 0;
  Url *url = nullptr;
};

Kelda_Context *context() {
  Kelda_Context *ctx = KeldaTest_context();
  // A static initialiser, so the file system is registered on the first call and not again.
  static bool fs = Fs_initialise(ctx, Fs_Systems_registerFileFss) == 0;
  (void)fs;
  return ctx;
}

// Gives an empty vector for a file that cannot be opened, just as for an empty one.
std::vector<unsigned char> readHostFile(const std::string &path) {
  std::vector<unsigned char> out;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  unsigned char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

// The corpus .docs whose tables read without error, each in a memory block.
std::vector<Doc> &docs() {
  static std::vector<Doc> all;
  static bool loaded = false;
  if (loaded) return all;
  // Set before the work, so a missing corpus folder leaves an empty list that later calls return
  // at once.
  loaded = true;
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/doc";
  std::vector<std::string> paths;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      // Lower case is for the comparison alone; the path keeps the name as it is on disk. "A.DOC"
      // is taken, "a.docx" is not, and a file named just ".doc" fails the length test.
      std::transform(n.begin(), n.end(), n.begin(), ::tolower);
      if (n.size() > 4 && n.substr(n.size() - 4) == ".doc") paths.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting makes each run visit the documents alike.
  std::sort(paths.begin(), paths.end());
  all.reserve(paths.size());
  for (const std::string &p : paths) {
    Doc doc;
    doc.bytes = readHostFile(p);
    // A file stays in the list when its block registers. Whether it opens as a document is found
    // out later, on each read.
    if (FileVeneer_registerBlock(context(), doc.bytes.data(), (uint32_t)doc.bytes.size(),
                                 (uint32_t)doc.bytes.size(), nullptr, &doc.block) != 0)
      continue;
    char text[64];
    snprintf(text, sizeof text, "file://root/RAM:%x/.doc", doc.block);
    uint16_t *wide = ustrdupchar(text);
    doc.url = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    all.push_back(std::move(doc));
  }
  return all;
}

// The pairs the readers read.
const int TablePairs[] = {WordFib_Dop,        WordFib_PlcfHdd,    WordFib_PlcfSed,     WordFib_Clx,
                          WordFib_SttbfFfn,   WordFib_SttbfBkmk,  WordFib_PlcfBkf,     WordFib_PlcfBkl,
                          WordFib_PlcfFldMom, WordFib_PlcfFldHdr, WordFib_PlcfFldFtn,  WordFib_PlcfFldAtn,
                          WordFib_PlcfFldEdn, WordFib_PlcfFldTxbx, WordFib_PlcfFldHdrTxbx, WordFib_Stshf};

// Reads every table; the bytes the tables span, or -1 when the file is
// refused before its tables.
int64_t readTables(const Doc &doc) {
  Ole_docFile *file = nullptr;
  if (Ole_docFile_open(doc.url, &file, context()) != 0) return -1;
  wordDocInfo *info = wordDocInfo_create(context());
  // info works on this file, so below it is destroyed before the file is closed.
  info->docFile = file;
  int64_t bytes = -1;
  if (openDocumentStreamsAndFIB(info) == 0 && !(info->fib.flags & WordFib_fEncrypted)) {
    buildDOP(info);
    readPlcfhdd(info);
    buildSectionProperties(info);
    buildPieceTable(info);
    buildFontTable(info);
    buildBookmarksTable(info);
    buildFieldPlcfs(info);
    buildStyles(info);
    // From here the document counts as read, even if all its tables are empty and the sum stays 0;
    // -1 is kept for files that do not open or are encrypted.
    bytes = 0;
    // The lengths come from the FIB, not from what the builders consumed, so the figure matches
    // the ranges readRanges asks for.
    for (int pair : TablePairs) bytes += info->fib.pair[pair].lcb;
  }
  wordDocInfo_destroy(info);
  Ole_docFile_close(&file);
  return bytes;
}

// Spelt out as 16-bit units with a closing zero, because wchar_t is 32 bits wide on Linux and an
// L"" literal would not fit.
const uint16_t NameWord[] = {'W', 'o', 'r', 'd', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 0};
const uint16_t NameTable[] = {'1', 'T', 'a', 'b', 'l', 'e', 0};
const uint16_t NameTable0[] = {'0', 'T', 'a', 'b', 'l', 'e', 0};

// The same ranges read as bytes: the FIB, then each table's fc/lcb.
void readRanges(const Doc &doc, std::vector<unsigned char> &buffer) {
  Ole_docFile *file = nullptr;
  if (Ole_docFile_open(doc.url, &file, context()) != 0) return;
  Ole_stream *word = nullptr, *table = nullptr;
  uint32_t count = 0;
  if (Ole_stream_openByName(file, &word, 0, NameWord) == 0 &&
      Ole_stream_readBlockFrom(word, 0, 898, &count, buffer.data()) == 0) {
    const unsigned char *f = buffer.data();
    // The first two bytes as a little-endian number: EC A5 gives 0xA5EC. The brackets are needed,
    // since == binds tighter than |.
    bool word8 = (f[0] | f[1] << 8) == Word_Ident8;
    // For a Word_Ident8 file, bit 1 of byte 11 says which table stream is in use: 1Table when set,
    // 0Table when clear.
    if (!word8) {
      table = word;
    } else if (Ole_stream_openByName(file, &table, 0, (f[11] & 2) ? NameTable : NameTable0) != 0) {
      table = nullptr;
    }
    if (table != nullptr && word8) {
      // Collected before any table is read, because f points into buffer and the first table read
      // would overwrite the pairs still to come.
      std::vector<std::pair<uint32_t, uint32_t>> ranges;
      for (int pair : TablePairs) {
        uint32_t fc, lcb;
        // Pair n has its fc at 154 + 8n and its lcb 4 bytes later, so pair 1 lies at 162 and 166.
        // The 898 bytes read hold pairs 0 to 92, as 154 + 8 * 93 = 898. memcpy is used because
        // these offsets need not be aligned for the pointer they start from.
        memcpy(&fc, f + 154 + 8 * pair, 4);
        memcpy(&lcb, f + 158 + 8 * pair, 4);
        ranges.push_back({fc, lcb});
      }
      for (auto [fc, lcb] : ranges) {
        // Empty tables need no read, and a length above the buffer's size would be written past
        // its end.
        if (lcb == 0 || lcb > buffer.size()) continue;
        Ole_stream_readBlockFrom(table, fc, lcb, &count, buffer.data());
      }
    }
  }
  Ole_docFile_close(&file);
}

void BM_TablesIntoTheRecord(benchmark::State &state) {
  // This first call also loads the corpus, which keeps the reading of the host files out of the
  // timed loop.
  if (docs().empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  // bytes grows over all iterations, as SetBytesProcessed expects a total, while read starts again
  // on each pass and so ends as the number of documents in one pass.
  int64_t bytes = 0, read = 0;
  for (auto _ : state) {
    read = 0;
    for (const Doc &d : docs()) {
      int64_t n = readTables(d);
      if (n >= 0) {
        bytes += n;
        read++;
      }
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["documents"] = (double)read;
}
BENCHMARK(BM_TablesIntoTheRecord)->Unit(benchmark::kMillisecond);

void BM_SameRangesThroughTheCompoundFileAlone(benchmark::State &state) {
  if (docs().empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  // 4 MiB, allocated once outside the loop. It must hold at least the 898 bytes of the first read,
  // and it sets the largest table that is read.
  std::vector<unsigned char> buffer(1 << 22);
  for (auto _ : state) {
    for (const Doc &d : docs()) readRanges(d, buffer);
  }
}
BENCHMARK(BM_SameRangesThroughTheCompoundFileAlone)->Unit(benchmark::kMillisecond);

} // namespace

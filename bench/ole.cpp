// Reading every stream of a compound file through the compound-file reader,
// beside plain positioned reads of the same sectors through the file API:
// the corpus's largest .ppt and a generated 50 MB file, both held in memory
// blocks that the local file service serves.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/streams/ole/ole_internal.h"

namespace {

// Compares two ways of reading a compound file held in memory: walking its entries and reading
// each stream, and fetching 512-byte sectors directly by position. The bytes come from ppt or
// generated, which keep them in static vectors; Block registers them with the file service and
// gives them a URL for as long as it lives. readAll serves both sides: it reads the streams for
// the first, and for the second it also notes, before timing starts, which sectors to fetch.
typedef std::vector<unsigned char> Bytes;

Kelda_Context *context() {
  Kelda_Context *ctx = KeldaTest_context();
  static bool fs = Fs_initialise(ctx, Fs_Systems_registerFileFss) == 0;
  (void)fs;
  return ctx;
}

Url *privateUrl(const char *text) {
  uint16_t *wide = ustrdupchar(text);
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

Bytes readHostFile(const std::string &path) {
  Bytes out;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  unsigned char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

std::string largestPpt() {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/ppt", best;
  off_t size = 0;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return best;
  while (dirent *e = readdir(d)) {
    std::string path = dir + "/" + e->d_name;
    struct stat st;
    // A name must be longer than the suffix itself. Starting from size 0 with a strict comparison
    // leaves empty files out, and the first of two equally large files wins.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ppt") == 0 && stat(path.c_str(), &st) == 0 &&
        st.st_size > size) {
      size = st.st_size;
      best = path;
    }
  }
  closedir(d);
  return best;
}

// 50 MB: 16 streams of 3 MB and 400 small ones under a few storages.
const Bytes &generated() {
  static Bytes bytes;
  if (!bytes.empty()) return bytes;
  const char *path = "/tmp/kelda_bench_ole_50mb.cfb";
  // The same file under two names: it is written through this URL and read back through the host
  // path.
  Url *url = privateUrl("file://root/tmp/kelda_bench_ole_50mb.cfb");
  Ole_docFile *doc = nullptr;
  if (Ole_docFile_create(url, &doc, context()) == 0) {
    Bytes chunk(4096);
    for (size_t i = 0; i < chunk.size(); i++) chunk[i] = (unsigned char)(i * 31 + 7);
    uint32_t storage = 0;
    uint16_t name[16] = {'s', 't', 'o', 'r', 'e', 0};
    Ole_entry_createDirectory(doc, 0, name, nullptr, &storage);
    for (int i = 0; i < 416; i++) {
      // S plus two letters counted in base 26, low letter first: i = 27 gives Sbb. With 416
      // streams no name repeats.
      name[0] = 'S';
      name[1] = (uint16_t)('a' + i % 26);
      name[2] = (uint16_t)('a' + i / 26);
      name[3] = 0;
      Ole_stream *s = nullptr;
      if (Ole_stream_createByName(doc, &s, i % 2 ? storage : 0, name) != 0) break;
      // Streams 0 to 15 get 3 MB, the others 244 (i = 16) to 3835 bytes (i = 415), which is below
      // the 4096 bytes from which the format normally keeps a stream outside the mini stream.
      size_t total = i < 16 ? 3u << 20 : 100 + i * 9;
      for (size_t at = 0; at < total; at += chunk.size())
        Ole_stream_writeGeneric(s, chunk.data(), (uint32_t)std::min(chunk.size(), total - at));
    }
    Ole_docFile_sync(doc);
    Ole_docFile_close(&doc);
  }
  Url_destroy(url);
  bytes = readHostFile(path);
  remove(path);
  return bytes;
}

// Passes on the vector's own memory, so bytes must outlive the Block; the static vectors used here
// do. The id goes into the URL in hexadecimal, so 26 appears as 1a.
struct Block {
  uint32_t id = 0;
  Url *url = nullptr;
  explicit Block(const Bytes &bytes) {
    FileVeneer_registerBlock(context(), (void *)bytes.data(), (uint32_t)bytes.size(), (uint32_t)bytes.size(),
                             nullptr, &id);
    char text[64];
    snprintf(text, sizeof text, "file://root/RAM:%x/.doc", id);
    url = privateUrl(text);
  }
  ~Block() {
    Url_destroy(url);
    FileVeneer_withdrawBlock(context(), id);
  }
};

// Reads every stream; fills sectors with the file sectors they came from.
size_t readAll(Ole_docFile *doc, uint32_t storage, std::vector<uint32_t> *sectors, std::vector<unsigned char> &buffer) {
  size_t total = 0;
  uint32_t id = 0;
  int err = Ole_entry_first(doc, storage, &id);
  // Depth first: a nested storage is read to its end, through the same buffer, before its next
  // sibling.
  while (err == 0) {
    uint32_t type = 0;
    Ole_entry_readType(doc, id, &type);
    if (type == Ole_Type_Storage) {
      total += readAll(doc, id, sectors, buffer);
    } else if (type == Ole_Type_Stream) {
      Ole_stream *s = nullptr;
      if (Ole_stream_open(doc, &s, id) == 0) {
        uint32_t count = 0;
        while (Ole_stream_readBlock(s, (uint32_t)buffer.size(), &count, buffer.data()) == 0 && count > 0) total += count;
        // The loop leaves out the count of the call that ended it. That is 0 at a normal end, but
        // a call that returned an error may have delivered some bytes.
        total += count;
        // Only a big stream's pages are taken as sectors of the file itself; small streams are
        // covered by the mini stream's sectors, which readPositioned adds.
        if (sectors != nullptr && s->entry->big)
          sectors->insert(sectors->end(), s->entry->pages, s->entry->pages + s->entry->pageCount);
        Ole_stream_close(&s);
      }
    }
    err = Ole_entry_next(doc, storage, &id);
  }
  return total;
}

void readThroughOle(benchmark::State &state, const Bytes &bytes) {
  if (bytes.empty()) {
    state.SkipWithError("no file");
    return;
  }
  Block block(bytes);
  std::vector<unsigned char> buffer(64 * 1024);
  size_t total = 0;
  for (auto _ : state) {
    // Opening and closing are inside the loop, so their cost is part of the measured time.
    Ole_docFile *doc = nullptr;
    if (Ole_docFile_open(block.url, &doc, context()) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    total = readAll(doc, 0, nullptr, buffer);
    Ole_docFile_close(&doc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)total);
}

// The same sectors read with File_setPos and File_read, in the same order.
void readPositioned(benchmark::State &state, const Bytes &bytes) {
  if (bytes.empty()) {
    state.SkipWithError("no file");
    return;
  }
  Block block(bytes);
  std::vector<uint32_t> sectors;
  std::vector<unsigned char> buffer(64 * 1024);
  Ole_docFile *doc = nullptr;
  if (Ole_docFile_open(block.url, &doc, context()) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  readAll(doc, 0, &sectors, buffer);
  // Checked after readAll has gone through the streams, and appended once for all small streams
  // together.
  if (doc->depot->miniStream.resolved)
    sectors.insert(sectors.end(), doc->depot->miniStream.sectors,
                   doc->depot->miniStream.sectors + doc->depot->miniStream.count);
  Ole_docFile_close(&doc);
  File *file = nullptr;
  if (File_open(block.url, 0x31, &file, nullptr, context()) != 0) {
    state.SkipWithError("file open failed");
    return;
  }
  unsigned char page[512];
  for (auto _ : state) {
    for (uint32_t s : sectors) {
      // The 512-byte header comes before sector 0, so sector 3 starts at 512 + 3 * 512 = 2048.
      // Widening first keeps large sector numbers from overflowing 32 bits.
      File_setPos(file, 512 + (uint64_t)s * 512);
      const unsigned char *data = nullptr;
      size_t got = 0;
      if (File_read(file, 512, &data, &got) == 0) {
        memcpy(page, data, got < 512 ? got : 512);
        File_readDone(file, got < 512 ? got : 512);
      }
      benchmark::DoNotOptimize(page);
    }
  }
  File_close(file);
  // Counts whole sectors, while readThroughOle counts stream bytes, so the two rates are not over
  // the same total; compare the times.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sectors.size() * 512);
}

const Bytes &ppt() {
  static Bytes bytes = readHostFile(largestPpt());
  return bytes;
}

void BM_OleLargestPpt(benchmark::State &state) { readThroughOle(state, ppt()); }
void BM_PositionedLargestPpt(benchmark::State &state) { readPositioned(state, ppt()); }
void BM_OleGenerated50MB(benchmark::State &state) { readThroughOle(state, generated()); }
void BM_PositionedGenerated50MB(benchmark::State &state) { readPositioned(state, generated()); }

BENCHMARK(BM_OleLargestPpt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionedLargestPpt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OleGenerated50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionedGenerated50MB)->Unit(benchmark::kMillisecond);

} // namespace

// Inflating 8 MiB of text three ways on the same deflate data: through the
// ZIP reader (one deflated entry of an archive held in a memory block that
// the local file service serves), through the inflating stream (the same
// data in zlib format) and with zlib's own inflate into a 64 KiB buffer.
// Then finding entries by name in an archive of 10,000 entries, and the whole
// read of the corpus's largest packages (every entry, opened by name) beside
// a reader built on zlib alone: from memory, and from the files on disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/tests/zlib_compress.h"
#include "libraries/streams/zip.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/strings/text/pack.h"
#include "libraries/strings/text/ustring.h"

namespace {

typedef std::vector<unsigned char> Bytes;

constexpr size_t kDataSize = 8u << 20;

const Bytes &plain() {
  static Bytes data;
  if (data.empty()) {
    static const char *words[] = {"document", "engine", "stream", "archive", "the", "of",
                                  "inflate", "window", "paragraph", "table", "cell", "run",
                                  "<w:t>", "</w:t>", "xml:space=\"preserve\"", "42", "1970"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, sizeof words / sizeof *words - 1);
    while (data.size() < kDataSize) {
      const char *w = words[pick(rng)];
      data.insert(data.end(), w, w + strlen(w));
      data.push_back(' ');
    }
    data.resize(kDataSize);
  }
  return data;
}

Bytes compress(int windowBits) { return ZlibTest_deflate(plain(), windowBits); }

const Bytes &rawData() {
  static Bytes b = compress(-15);
  return b;
}

const Bytes &zlibData() {
  static Bytes b = compress(15);
  return b;
}

void put(Bytes *z, const unsigned char *p, int n) { z->insert(z->end(), p, p + n); }

// An archive of (name, stored bytes, method, size, crc) entries.
struct Entry {
  std::string name;
  const Bytes *body;
  int method;
  uint32_t size;
  uint32_t crc;
};

Bytes makeZip(const std::vector<Entry> &entries) {
  Bytes z;
  std::vector<uint32_t> offsets;
  unsigned char h[46];
  for (const Entry &e : entries) {
    offsets.push_back((uint32_t)z.size());
    pack(h, "lssssslllss", 0x04034b50, 20, 0, e.method, 0, 0x4A21, (int)e.crc, (int)e.body->size(),
         (int)e.size, (int)e.name.size(), 0);
    put(&z, h, 30);
    z.insert(z.end(), e.name.begin(), e.name.end());
    z.insert(z.end(), e.body->begin(), e.body->end());
  }
  uint32_t start = (uint32_t)z.size();
  for (size_t i = 0; i < entries.size(); i++) {
    const Entry &e = entries[i];
    pack(h, "lsssssslllsssssll", 0x02014b50, 0x0314, 20, 0, e.method, 0, 0x4A21, (int)e.crc,
         (int)e.body->size(), (int)e.size, (int)e.name.size(), 0, 0, 0, 0, 0, (int)offsets[i]);
    put(&z, h, 46);
    z.insert(z.end(), e.name.begin(), e.name.end());
  }
  pack(h, "lsssslls", 0x06054b50, 0, 0, (int)entries.size(), (int)entries.size(),
       (int)(z.size() - start), (int)start, 0);
  put(&z, h, 22);
  return z;
}

// An archive opened from a memory block through the file API.
struct OpenArchive {
  uint32_t id = 0;
  File *file = nullptr;
  Zip_File *zip = nullptr;

  explicit OpenArchive(Bytes &bytes) {
    Kelda_Context *ctx = KeldaTest_context();
    static bool fs = Fs_initialise(ctx, Fs_Systems_registerFileFss) == 0;
    (void)fs;
    FileVeneer_registerBlock(ctx, bytes.data(), (uint32_t)bytes.size(), (uint32_t)bytes.size(),
                             nullptr, &id);
    char text[64];
    snprintf(text, sizeof text, "file://root/RAM:%x/.zip", id);
    uint16_t *wide = ustrdupchar(text);
    Url *url = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    if (File_open(url, File_Mode_Read, &file, nullptr, ctx) == 0) Zip_File_open(ctx, file, &zip);
    Url_destroy(url);
  }
  ~OpenArchive() {
    Zip_File_close(zip);
    File_close(file);
    FileVeneer_withdrawBlock(KeldaTest_context(), id);
  }
};

void setBytes(benchmark::State &state) {
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kDataSize);
}

void BM_ZipReaderInflate(benchmark::State &state) {
  Entry e = {"word/document.xml", &rawData(), 8, (uint32_t)kDataSize,
             (uint32_t)crc32(0, plain().data(), (uInt)kDataSize)};
  Bytes archive = makeZip({e});
  OpenArchive a(archive);
  if (a.zip == nullptr) {
    state.SkipWithError("archive did not open");
    return;
  }
  std::u16string name = u"word/document.xml";
  static unsigned char buffer[65536];
  for (auto _ : state) {
    Zip_Zipped_File *zf;
    if (Zip_Zipped_File_open(a.zip, (const uint16_t *)name.c_str(), &zf) != 0) {
      state.SkipWithError("entry did not open");
      return;
    }
    size_t total = 0, got;
    while (Zip_Zipped_File_read(zf, buffer, sizeof buffer, &got) == 0 && got > 0) total += got;
    Zip_Zipped_File_close(zf);
    if (total != kDataSize) state.SkipWithError("short entry");
    benchmark::DoNotOptimize(total);
  }
  setBytes(state);
}
BENCHMARK(BM_ZipReaderInflate)->Unit(benchmark::kMillisecond);

void BM_InflateStream(benchmark::State &state) {
  const Bytes &z = zlibData();
  for (auto _ : state) {
    EStream *src = EStream_fromMemory(z.data(), z.size());
    EStream *inf;
    if (EStream_createInflate(src, &inf) != 0) {
      state.SkipWithError("no stream");
      return;
    }
    size_t total = 0;
    for (;;) {
      size_t n = (size_t)(inf->end - inf->cursor);
      if (n == 0) {
        int got = EStream_fillBuffer(inf, 0);
        if (got <= 0) break;
        n = (size_t)got;
      }
      total += n;
      inf->cursor += n;
    }
    EStream_destroy(inf);
    EStream_destroy(src);
    if (total != kDataSize) state.SkipWithError("short stream");
  }
  setBytes(state);
}
BENCHMARK(BM_InflateStream)->Unit(benchmark::kMillisecond);

// zlib's inflate of data (windowBits as for inflateInit2) into a 64 KiB
// buffer, with the CRC-32 of the output when withCrc is set.
void zlibInflate(benchmark::State &state, const Bytes &data, int windowBits, bool withCrc) {
  static unsigned char buffer[65536];
  for (auto _ : state) {
    z_stream z = {};
    inflateInit2(&z, windowBits);
    z.next_in = (Bytef *)data.data();
    z.avail_in = (uInt)data.size();
    size_t total = 0;
    uLong crc = 0;
    int r;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      r = inflate(&z, Z_NO_FLUSH);
      if (withCrc) crc = crc32(crc, buffer, (uInt)(sizeof buffer - z.avail_out));
      total += sizeof buffer - z.avail_out;
    } while (r == Z_OK);
    inflateEnd(&z);
    if (total != kDataSize) state.SkipWithError("short data");
    benchmark::DoNotOptimize(crc);
  }
  setBytes(state);
}

void BM_ZlibInflateRaw(benchmark::State &state) { zlibInflate(state, rawData(), -15, false); }
BENCHMARK(BM_ZlibInflateRaw)->Unit(benchmark::kMillisecond);

// The same with the CRC-32 of the output, which a ZIP reader must check.
void BM_ZlibInflateRawCrc(benchmark::State &state) { zlibInflate(state, rawData(), -15, true); }
BENCHMARK(BM_ZlibInflateRawCrc)->Unit(benchmark::kMillisecond);

// zlib's inflate of the zlib-format data (Adler-32 checked), the peer of the
// inflating stream.
void BM_ZlibInflate(benchmark::State &state) { zlibInflate(state, zlibData(), 15, false); }
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// 10,000 small stored entries.
Bytes &manyEntries() {
  static Bytes archive;
  static Bytes body = {'x', 'y', 'z'};
  if (archive.empty()) {
    std::vector<Entry> entries;
    uint32_t crc = (uint32_t)crc32(0, body.data(), 3);
    char name[64];
    for (int i = 0; i < 10000; i++) {
      snprintf(name, sizeof name, "ppt/slides/slide%d.xml", i);
      entries.push_back({name, &body, 0, 3, crc});
    }
    archive = makeZip(entries);
  }
  return archive;
}

void BM_ZipOpen10000(benchmark::State &state) {
  for (auto _ : state) {
    OpenArchive a(manyEntries());
    if (a.zip == nullptr) state.SkipWithError("archive did not open");
  }
}
BENCHMARK(BM_ZipOpen10000)->Unit(benchmark::kMillisecond);

void BM_ZipLookup10000(benchmark::State &state) {
  OpenArchive a(manyEntries());
  if (a.zip == nullptr) {
    state.SkipWithError("archive did not open");
    return;
  }
  std::vector<std::u16string> names;
  for (int i = 0; i < 10000; i += 7) {
    std::string n = "ppt/slides/slide" + std::to_string(i) + ".xml";
    names.push_back(std::u16string(n.begin(), n.end()));
  }
  Zip_Entry entry = {};
  size_t k = 0;
  for (auto _ : state) {
    const std::u16string &n = names[k++ % names.size()];
    if (Zip_Archive_getEntryByName(Zip_File_getArchive(a.zip), &entry,
                                   (const uint16_t *)n.c_str()) != 0)
      state.SkipWithError("not found");
  }
  Pal_Mem_free(entry.name);
}
BENCHMARK(BM_ZipLookup10000);

/* ---- whole packages of the corpus ---------------------------------------------- */

// The paths of the corpus's largest ZIP packages, largest first.
const std::vector<std::filesystem::path> &packagePaths() {
  static std::vector<std::filesystem::path> paths;
  static bool found_ = false;
  if (found_) return paths;
  found_ = true;
  std::vector<std::pair<uintmax_t, std::filesystem::path>> found;
  std::error_code ec;
  const char *kinds[] = {"docx", "pptx", "xlsx", "odt", "ods", "odp", "epub"};
  for (const char *kind : kinds) {
    std::filesystem::path dir = std::filesystem::path(KELDA_CORPUS_DIR) / kind;
    if (!std::filesystem::is_directory(dir, ec)) continue;
    for (const auto &f : std::filesystem::directory_iterator(dir, ec))
      if (f.is_regular_file()) found.push_back({f.file_size(), f.path()});
  }
  std::sort(found.rbegin(), found.rend());
  for (size_t i = 0; i < found.size() && i < 12; i++) paths.push_back(found[i].second);
  return paths;
}

// The same packages, read into memory once.
const std::vector<Bytes> &packages() {
  static std::vector<Bytes> list;
  static bool loaded = false;
  if (loaded) return list;
  loaded = true;
  for (const std::filesystem::path &p : packagePaths()) {
    std::ifstream in(p, std::ios::binary);
    list.push_back(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return list;
}

size_t packageBytes() {
  size_t n = 0;
  for (const Bytes &b : packages()) n += b.size();
  return n;
}

// Lists the names of an open archive, opens each entry by name and reads it
// to its end; the bytes read.
size_t readEveryEntry(Zip_File *zip) {
  static unsigned char buffer[65536];
  std::vector<std::u16string> names;
  Zip_Entry *e;
  while (Zip_File_readDir(zip, &e) == 0 && e != nullptr)
    names.push_back((const char16_t *)Zip_File_getEntryName(e));
  size_t total = 0;
  for (const std::u16string &n : names) {
    Zip_Zipped_File *zf;
    if (Zip_Zipped_File_open(zip, (const uint16_t *)n.c_str(), &zf) != 0) continue;
    size_t got;
    while (Zip_Zipped_File_read(zf, buffer, sizeof buffer, &got) == 0 && got > 0) total += got;
    Zip_Zipped_File_close(zf);
  }
  return total;
}

// Every entry of every package through the engine: open the archive, list
// the names, open each entry by name and read it to its end.
void BM_ZipPackagesEngine(benchmark::State &state) {
  std::vector<Bytes> copies = packages();
  if (copies.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    size_t total = 0;
    for (Bytes &bytes : copies) {
      OpenArchive a(bytes);
      if (a.zip == nullptr) {
        state.SkipWithError("archive did not open");
        return;
      }
      total += readEveryEntry(a.zip);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)packageBytes());
}
BENCHMARK(BM_ZipPackagesEngine)->Unit(benchmark::kMillisecond);

// A file:// URL of a host path, every byte but letters, digits and "/._-"
// escaped.
std::string fileUrl(const std::filesystem::path &path) {
  std::string url = "file://root";
  for (unsigned char c : path.string()) {
    if (isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
      url += (char)c;
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// The same read with each package opened from its file on disk through the
// local file service, as a document is.
void BM_ZipPackagesEngineDisk(benchmark::State &state) {
  const std::vector<std::filesystem::path> &paths = packagePaths();
  if (paths.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  Kelda_Context *ctx = KeldaTest_context();
  static bool fs = Fs_initialise(ctx, Fs_Systems_registerFileFss) == 0;
  (void)fs;
  std::vector<Url *> urls;
  for (const std::filesystem::path &p : paths) {
    uint16_t *wide = ustrdupchar(fileUrl(p).c_str());
    urls.push_back(Url_createPrivate(wide));
    Pal_Mem_free(wide);
  }
  for (auto _ : state) {
    size_t total = 0;
    for (Url *url : urls) {
      File *file = nullptr;
      Zip_File *zip = nullptr;
      if (File_open(url, File_Mode_Read, &file, nullptr, ctx) != 0 ||
          Zip_File_open(ctx, file, &zip) != 0) {
        File_close(file);
        state.SkipWithError("archive did not open");
        break;
      }
      total += readEveryEntry(zip);
      Zip_File_close(zip);
      File_close(file);
    }
    benchmark::DoNotOptimize(total);
  }
  for (Url *url : urls) Url_destroy(url);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)packageBytes());
}
BENCHMARK(BM_ZipPackagesEngineDisk)->Unit(benchmark::kMillisecond);

uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) { return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16; }

// A reader built on zlib alone: the directory parsed from the bytes into a
// map of names, each entry found there, inflated and checked against its
// CRC-32. The bytes read, or -1 on a bad CRC.
long long zlibOnlyRead(const Bytes &z) {
  static unsigned char buffer[65536];
  struct Record {
    uint32_t method, crc, compressed, size, local;
  };
  long long total = 0;
  size_t end = z.size() - 22;
  while (end > 0 && le32(&z[end]) != 0x06054b50) end--;
  uint16_t count = le16(&z[end + 10]);
  size_t p = le32(&z[end + 16]);
  std::unordered_map<std::string, Record> directory;
  std::vector<std::string> names;
  for (uint16_t i = 0; i < count && p + 46 <= z.size(); i++) {
    const unsigned char *h = &z[p];
    std::string name((const char *)h + 46, le16(h + 28));
    directory[name] = {le16(h + 10), le32(h + 16), le32(h + 20), le32(h + 24), le32(h + 42)};
    names.push_back(name);
    p += 46 + le16(h + 28) + le16(h + 30) + le16(h + 32);
  }
  for (const std::string &n : names) {
    const Record &r = directory[n];
    const unsigned char *local = &z[r.local];
    const unsigned char *data = local + 30 + le16(local + 26) + le16(local + 28);
    uLong crc = 0;
    if (r.method == 0) {
      crc = crc32(0, data, r.size);
      total += r.size;
    } else {
      z_stream s = {};
      inflateInit2(&s, -15);
      s.next_in = (Bytef *)data;
      s.avail_in = r.compressed;
      int result;
      do {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        result = inflate(&s, Z_NO_FLUSH);
        crc = crc32(crc, buffer, (uInt)(sizeof buffer - s.avail_out));
        total += sizeof buffer - s.avail_out;
      } while (result == Z_OK);
      inflateEnd(&s);
    }
    if (crc != r.crc) return -1;
  }
  return total;
}

// The same read with the zlib-only reader, from memory.
void BM_ZipPackagesZlibOnly(benchmark::State &state) {
  const std::vector<Bytes> &list = packages();
  if (list.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    long long total = 0;
    for (const Bytes &z : list) {
      long long n = zlibOnlyRead(z);
      if (n < 0) state.SkipWithError("bad CRC");
      total += n;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)packageBytes());
}
BENCHMARK(BM_ZipPackagesZlibOnly)->Unit(benchmark::kMillisecond);

// The zlib-only reader with each file read from disk whole, in one read,
// the least any reader of the file must do.
void BM_ZipPackagesZlibOnlyDisk(benchmark::State &state) {
  const std::vector<std::filesystem::path> &paths = packagePaths();
  if (paths.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  Bytes bytes;
  for (auto _ : state) {
    long long total = 0;
    for (const std::filesystem::path &path : paths) {
      int fd = open(path.c_str(), O_RDONLY);
      struct stat st;
      if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        state.SkipWithError("file did not open");
        return;
      }
      bytes.resize((size_t)st.st_size);
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) break;
        done += (size_t)got;
      }
      close(fd);
      long long n = done == bytes.size() ? zlibOnlyRead(bytes) : -1;
      if (n < 0) state.SkipWithError("short file or bad CRC");
      total += n;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)packageBytes());
}
BENCHMARK(BM_ZipPackagesZlibOnlyDisk)->Unit(benchmark::kMillisecond);

} // namespace

// Reading one large member of an archive through the file API's ZIP
// service (File_read loans over the archive-as-folder path) beside the ZIP
// reader's own Zip_Zipped_File_read on the same member.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/zip.h"
#include "libraries/strings/text/ustring.h"

namespace {

// An archive of 16 MiB of varied text, deflated, made once with Python.
const std::string &folder() {
  // The path lives in a function static, so the archive is built and the file service started on
  // the first call only. Both benchmarks call this before their timed loops, which keeps that work
  // out of the figures.
  static std::string dir;
  if (dir.empty()) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelda-bench-zip-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    dir = tmpl;
    // The fixed seed repeats the same word sequence from run to run. The nine words average five
    // letters, six with the space, so 3000000 of them give about 18 million bytes, enough for the
    // cut at 16 << 20 (16777216) to take effect.
    std::string cmd = "/usr/bin/python3 -c \"import zipfile, random\n"
                      "r = random.Random(7)\n"
                      "w = ['document', 'engine', 'stream', 'archive', 'the', 'of', '<w:t>', '</w:t>', '42']\n"
                      "t = ' '.join(r.choice(w) for _ in range(3000000)).encode()[:16 << 20]\n"
                      "z = zipfile.ZipFile('" + dir + "/big.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                      "z.writestr('word/big.xml', t)\n"
                      "z.close()\"";
    if (system(cmd.c_str()) != 0) abort();
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    if (Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy) != 0) abort();
  }
  return dir;
}

// The widened copy is freed here once the Url is made; the Url itself belongs to the caller, who
// ends it with Url_destroy.
Url *urlOf(const char *text) {
  uint16_t *wide = ustrdupchar(text);
  Url *url = Url_create(wide);
  Pal_Mem_free(wide);
  return url;
}

void BM_FileReadOverZipService(benchmark::State &state) {
  folder();
  Kelda_Context *ctx = KeldaTest_context();
  // The member is named as a path below the archive, so File_open alone reaches it, with no call
  // to the ZIP reader here.
  Url *url = urlOf("file://localhost/big.zip/word/big.xml");
  size_t total = 0;
  for (auto _ : state) {
    File *file = nullptr;
    if (File_open(url, File_Mode_Read, &file, nullptr, ctx) != 0) abort();
    for (;;) {
      const unsigned char *data;
      size_t length;
      if (File_read(file, 4096, &data, &length) != 0) abort();
      benchmark::DoNotOptimize(data);
      // Each loan is given back before the next read, including the empty one that marks the end,
      // which is why the length is tested only after this call.
      File_readDone(file, length);
      total += length;
      if (length == 0) break;
    }
    File_close(file);
  }
  state.SetBytesProcessed((int64_t)total);
  Url_destroy(url);
}
BENCHMARK(BM_FileReadOverZipService)->Unit(benchmark::kMillisecond);

void BM_ZipZippedFileRead(benchmark::State &state) {
  folder();
  Kelda_Context *ctx = KeldaTest_context();
  Url *url = urlOf("file://localhost/big.zip");
  // Same size as the request in the other benchmark, so both ask for the member in 4096-byte
  // steps.
  static unsigned char buffer[4096];
  size_t total = 0;
  for (auto _ : state) {
    // Opening and closing are part of each timed iteration here as in the other benchmark, so the
    // cost of finding the member counts in both.
    File *file = nullptr;
    if (File_open(url, File_Mode_Read, &file, nullptr, ctx) != 0) abort();
    Zip_File *zip = nullptr;
    Zip_Zipped_File *member = nullptr;
    if (Zip_File_open(ctx, file, &zip) != 0 || Zip_Zipped_File_open(zip, (const uint16_t *)u"word/big.xml", &member) != 0)
      abort();
    for (;;) {
      size_t got = 0;
      if (Zip_Zipped_File_read(member, buffer, sizeof buffer, &got) != 0) abort();
      benchmark::DoNotOptimize(buffer);
      total += got;
      if (got == 0) break;
    }
    // Closed in the reverse of the opening order, since the member was opened from the ZIP reader
    // and the reader from the file.
    Zip_Zipped_File_close(member);
    Zip_File_close(zip);
    File_close(file);
  }
  // Counts the member's unpacked bytes over all iterations, not the size of the archive on disk.
  state.SetBytesProcessed((int64_t)total);
  Url_destroy(url);
}
BENCHMARK(BM_ZipZippedFileRead)->Unit(benchmark::kMillisecond);

} // namespace

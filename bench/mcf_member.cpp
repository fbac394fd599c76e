// Reading a 10 MB member of a theme-package archive through the archive
// service, beside reading the archive file's own bytes with File_read.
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
#include "libraries/strings/text/ustring.h"

namespace {

// Builds an archive on disk holding one 10 MB member, then times two ways of reading it: the
// member by its own URL, and the archive file as plain bytes. Both benchmarks call setUp first,
// which does its work once per process, and both drain their file through readAll in requests of
// 4096 bytes. The member's reader runs on a soft thread and hands its byte count back through got.
const size_t kSize = 10 << 20;

void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += (char)(v >> (8 * i));
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  if (KeldaTest_startSoftThreads() != 0) abort();
  char tmpl[] = "/tmp/kelda-bench-mcf-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  // Set before Fs_initialise, so that the file systems start with the fresh folder, which t.mcf is
  // written into, already in the environment.
  setenv("KELDA_DIRECTORY", tmpl, 1);
  std::string name = std::string("b\0i\0g\0", 6), head;
  put32(head, (uint32_t)name.size());
  head += name;
  put32(head, 0);
  put32(head, 0);
  put32(head, (uint32_t)kSize);
  std::string file = std::string("\x2B\x7C\x21\x2BMCF.\x01\x00\x00\x00", 12);
  put32(file, 0);
  put32(file, 1);
  // Covers the member's 22-byte entry (4 + 6 for the name, then three 4-byte fields) and its data:
  // 22 + 10485760 = 10485782.
  put32(file, (uint32_t)(head.size() + kSize));
  put32(file, 0);
  put32(file, 0);
  file += head;
  std::string body(kSize, 0);
  for (size_t i = 0; i < kSize; i++) body[i] = (char)(i * 131 >> 3);
  file += body;
  FILE *f = fopen((std::string(tmpl) + "/t.mcf").c_str(), "wb");
  if (f == nullptr) abort();
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  if (Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy) != 0) abort();
}

Url *urlOf(const char *text) {
  uint16_t *wide = ustrdupchar(text);
  Url *url = Url_create(wide);
  Pal_Mem_free(wide);
  return url;
}

size_t readAll(File *file) {
  size_t total = 0;
  for (;;) {
    const unsigned char *data;
    size_t length;
    if (File_read(file, 4096, &data, &length) != 0) abort();
    benchmark::DoNotOptimize(data);
    // Each File_read is answered by a File_readDone for the same length, the empty read at the end
    // included.
    if (File_readDone(file, length) != 0) abort();
    total += length;
    if (length == 0) return total;
  }
}

size_t got;

void readMember(void *) {
  Url *url = urlOf("file://localhost/t.mcf/big");
  File *file = nullptr;
  if (File_open(url, File_Mode_Read, &file, nullptr, KeldaTest_context()) != 0) abort();
  got = readAll(file);
  File_close(file);
  Url_destroy(url);
}

void BM_MemberThroughArchiveService(benchmark::State &state) {
  setUp();
  for (auto _ : state) {
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 1, readMember, nullptr, "reader", 0) != 0) abort();
    Pal_Thread_detach(t);
    // Nothing joins the detached thread; running the scheduler to idle is what lets got be checked
    // on the next line.
    KeldaTest_runSchedulerToIdle();
    if (got != kSize) abort();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
}
// The member is read on a soft thread: wall time is the measure.
BENCHMARK(BM_MemberThroughArchiveService)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveFileThroughFileRead(benchmark::State &state) {
  setUp();
  Url *url = urlOf("file://localhost/t.mcf");
  for (auto _ : state) {
    File *file = nullptr;
    if (File_open(url, File_Mode_Read, &file, nullptr, KeldaTest_context()) != 0) abort();
    // The file also holds 32 + 22 bytes of headers, so the count exceeds kSize and only a shorter
    // one is an error.
    if (readAll(file) < kSize) abort();
    File_close(file);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
  Url_destroy(url);
}
BENCHMARK(BM_ArchiveFileThroughFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

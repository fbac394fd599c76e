// Fuzzes the theme-package archive service: random bytes (mostly behind a
// valid file header) are opened as an archive, parsed to the end by the
// parser soft thread, and every named member is opened and read whole.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_tempdir.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/mcf_archive.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

std::string dir;
Kelda_Context *engine;

Url *urlOf(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = wide != nullptr ? Url_create(wide) : nullptr;
  Pal_Mem_free(wide);
  return url;
}

// Each successful File_read is paired with a File_readDone for the same count before the count is
// tested, so the zero-length read that marks the end is given back too. A failed read returns at
// once, with nothing to give back.
void readAll(File *f) {
  for (;;) {
    const unsigned char *data;
    size_t n;
    if (File_read(f, 4096, &data, &n) != 0) return;
    File_readDone(f, n);
    if (n == 0) return;
  }
}

// Runs on the thread that LLVMFuzzerTestOneInput creates, after that function has written f.mcf.
// The store comes from the archive, so the archive must stay open until the last member has been
// read.
void session(void *) {
  Url *probe = urlOf("file://localhost/f.mcf/x");
  McfFss_Archive *a = McfFss_vfsOpen(engine, probe, File_Mode_Read);
  Url_destroy(probe);
  if (a == nullptr) return;
  Mcf_Store *store = McfFss_Archive_store(a);
  uint32_t id = 0;
  // The enumerator moves id on by itself. The bound of 64 members ends the walk even when the
  // input makes the list very long.
  for (int guard = 0; guard < 64; guard++) {
    const uint16_t *name = Mcf_Component_enumerateById(&id, store);
    if (name == nullptr) break;
    std::string text = "file://localhost/f.mcf/";
    // Units from 33 to 127 are kept and the others become an underscore, so "a b" is asked for as
    // "a_b". Such a member may not be found, and is then skipped.
    for (const uint16_t *p = name; *p != 0; p++) text += (char)(*p < 128 && *p > 32 ? *p : '_');
    Url *url = urlOf(text);
    File *f = nullptr;
    if (url != nullptr && File_open(url, File_Mode_Read, &f, nullptr, engine) == 0) {
      readAll(f);
      File_close(f);
    }
    Url_destroy(url);
  }
  (void)McfFss_Archive_parseSync(a);
  // The open is given back before the sweep, so that this archive can count as unused by then. The
  // next input reuses the same file name.
  McfFss_vfsOpenDone(a);
  McfFss_vfsCloseUnusedArchives(engine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err != 0) return err;
  dir = FuzzTempDir_make("kelda_fuzz_mcf_");
  if (dir.empty()) return 1;
  // Must be set before Fs_initialise, and names the folder where each f.mcf is written.
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  engine = KeldaTest_context();
  return Fs_initialise(engine, Fs_Systems_registerLegacy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string bytes;
  // The first byte chooses the form. Below 224 it is dropped and the rest follows a fixed 12-byte
  // header, whose length is given because it holds zero bytes; from 224 up the input is used
  // whole, that byte included. Empty input gives the header alone, and the size test keeps data[0]
  // from being read.
  if (size == 0 || data[0] < 224) {
    bytes = std::string("\x2B\x7C\x21\x2BMCF.\x01\x00\x00\x00", 12);
    if (size > 0) bytes.append((const char *)data + 1, size - 1);
  } else {
    bytes.assign((const char *)data, size);
  }
  FILE *f = fopen((dir + "/f.mcf").c_str(), "wb");
  if (f == nullptr) __builtin_trap();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(engine, &t, 1, session, nullptr, "session", 0) != 0) return 0;
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
  return 0;
}

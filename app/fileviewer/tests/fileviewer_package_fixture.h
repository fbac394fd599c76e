// Shared by the tests of the file viewer's packed resources: the resource
// service over the build's packages (KELDA_DIRECTORY_RO), and a whole file
// read through the file API on a soft thread of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libraries/files/file_service.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/start/file_registrars.h"

namespace fvtest {

// A whole file of the host's file system.
inline std::string slurp(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Kelda_Context *packageEngine;

// One file read through the file API: its URL in, the result and bytes out.
struct PackageRead {
  std::string url;
  int err = -1;
  std::string bytes;
};

// Reads r->url whole; the body of a soft thread (its argument a PackageRead).
inline void packageReadThread(void *p) {
  PackageRead *r = (PackageRead *)p;
  Url *url = UrlOf(r->url.c_str());
  File *f = nullptr;
  r->err = File_open(url, File_Mode_Read, &f, nullptr, packageEngine);
  Url_destroy(url);
  if (r->err != 0) return;
  for (;;) {
    const unsigned char *data;
    size_t n;
    r->err = File_read(f, 4096, &data, &n);
    if (r->err != 0) break;
    r->bytes.append((const char *)data, n);
    File_readDone(f, n);
    if (n == 0) break;
  }
  File_close(f);
}

// Soft threads with the file services up over the build's packages.
class PackagedResourcesTest : public SoftThreads {
protected:
  void SetUp() override {
    SoftThreads::SetUp();
    packageEngine = ctx;
    setenv("KELDA_DIRECTORY_RO", KELDA_RESOURCE_DIR, 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    installed = true;
  }
  void TearDown() override {
    if (installed) Fs_finalise(ctx, Fs_Systems_registerLegacy);
    Pal_Thread_detach(spawn(1, [](void *) {}, nullptr, "reap"));
    EXPECT_FALSE(enter());
    unsetenv("KELDA_DIRECTORY_RO");
    SoftThreads::TearDown();
  }
  bool installed = false;
};

} // namespace fvtest

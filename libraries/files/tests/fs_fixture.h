// A fixture for the tests of the file-system services: the engine's folder
// set to a given directory and one registrar set installed for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/files_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/kelda_context.h"

// Percent-encodes a path for a Url's text, keeping "/".
inline std::string EncodePath(const std::string &path) {
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      out += (char)c;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class FsTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  Fs_Registrar registrar = Fs_Systems_registerLegacy;

  void install(const char *directory) {
    setenv("KELDA_DIRECTORY", directory, 1);
    unsetenv("KELDA_DIRECTORY_RO");
    ASSERT_EQ(Fs_initialise(ctx, registrar), 0);
  }
  void TearDown() override {
    if (Files_slot(ctx)->fileSystem != nullptr) Fs_finalise(ctx, registrar);
    EXPECT_EQ(Files_slot(ctx)->fileSystem, nullptr);
  }

  int openUrl(const std::string &text, uint32_t mode, File **file, uint32_t *granted = nullptr) {
    Url *url = UrlOf(text.c_str());
    if (url == nullptr) return -1;
    int err = File_open(url, mode, file, granted, ctx);
    Url_destroy(url);
    return err;
  }

  // The whole content of an open file, read through loans of up to piece
  // bytes; the error of the first failing call in *err.
  static std::string readRest(File *file, size_t piece, int *err) {
    std::string out;
    *err = 0;
    for (;;) {
      const unsigned char *data;
      size_t length;
      *err = File_read(file, piece, &data, &length);
      if (*err != 0) return out;
      size_t used = length < piece ? length : piece;
      out.append((const char *)data, used);
      *err = File_readDone(file, used);
      if (*err != 0 || length == 0) return out;
    }
  }
};

inline std::string CorpusDir() { return KELDA_CORPUS_DIR; }
inline bool HaveCorpus() {
  FILE *f = fopen((CorpusDir() + "/MANIFEST.tsv").c_str(), "r");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

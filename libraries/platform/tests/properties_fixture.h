// A fixture for the property store's tests: a fresh home folder whose
// settings directory holds the store's file, the local file service, and
// helpers that write and read property files as UTF-16 bytes.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

namespace props_test {

inline void removeTree(const std::string &path) {
  DIR *d = opendir(path.c_str());
  if (d == nullptr) {
    unlink(path.c_str());
    return;
  }
  while (struct dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    removeTree(path + "/" + e->d_name);
  }
  closedir(d);
  rmdir(path.c_str());
}

inline std::string slurp(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "(missing)";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

inline void spit(const std::string &path, const std::string &data) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

// Text as UTF-16LE bytes after the mark FF FE.
inline std::string le(const std::u16string &text) {
  std::string s = "\xFF\xFE";
  for (char16_t c : text) {
    s.push_back((char)(c & 0xFF));
    s.push_back((char)(c >> 8));
  }
  return s;
}

inline std::string be(const std::u16string &text, bool mark = true) {
  std::string s = mark ? "\xFE\xFF" : "";
  for (char16_t c : text) {
    s.push_back((char)(c >> 8));
    s.push_back((char)(c & 0xFF));
  }
  return s;
}

// A value from the store as a std::u16string ("(null)" for none); frees it.
inline std::u16string take(uint16_t *value) {
  if (value == nullptr) return u"(null)";
  std::u16string s((const char16_t *)value);
  Pal_Mem_free(value);
  return s;
}

class PropertiesTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::string top;
  std::string dir; // the settings directory the host names

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-props-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    top = tmpl;
    dir = top + "/config/kelda";
    setenv("HOME", top.c_str(), 1);
    // The host keeps the settings folder inside the file folder: the
    // folder /config/kelda of the file folder top.
    setenv("XDG_CONFIG_HOME", "/config", 1);
    setenv("KELDA_DIRECTORY", top.c_str(), 1);
    ASSERT_EQ(mkdir((top + "/config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  }

  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    removeTree(top);
  }

  std::string file() const { return dir + "/Test.dat"; }

  Pal_Properties *open() { return Pal_Properties_initialise(ctx, (const uint16_t *)u"Test"); }

  std::u16string get(Pal_Properties *store, const char *key) {
    return take(Pal_Properties_getString(ctx, store, key, nullptr));
  }

  void set(Pal_Properties *store, const char *key, const std::u16string &value, int persist = 1) {
    Pal_Properties_setString(ctx, store, key, (const uint16_t *)value.c_str(), persist);
  }
};

} // namespace props_test

// A fixture for the stores kept in local files (chunk files, cookies): a
// private temporary folder as the engine's local file root, the local file
// services installed and a property store of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libraries/core/tests/support/test_folder.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/file_registrars.h"
#include "libraries/strings/text/ustring.h"

// Gives each test an empty folder and puts the shared context back afterwards. SetUp sets the
// folder variable before it starts the file services, then swaps in a fresh property store;
// TearDown takes these down in the opposite order. url names a file for the engine, while path,
// read, write and exists reach the same file through the standard library, so a test can check one
// side against the other.
class LocalStore : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelda-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"StoreTest");
    ASSERT_NE(ctx->properties, nullptr);
  }
  void TearDown() override {
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
    // Skipped when the slot holds no file system.
    if (Files_slot(ctx)->fileSystem != nullptr) Fs_finalise(ctx, Fs_Systems_registerLegacy);
    unsetenv("KELDA_DIRECTORY");
    KeldaTest_dropFolder(dir);
  }
  // A Url for a name inside the folder.
  Url *url(const std::string &name) {
    std::string text = "file://localhost/" + name;
    return Url_createFromUtf8(text.c_str());
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  // A missing file reads as an empty string; exists tells the two apart.
  std::string read(const std::string &name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Creates parent folders as needed and replaces old content. The temporary stream closes at the
  // end of its statement, so the bytes are written out before the return.
  void write(const std::string &name, const std::string &bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }
  void setString(const char *key, const char *value) {
    uint16_t *v = ustrdupchar(value);
    Pal_Properties_setString(ctx, ctx->properties, key, v, 0);
    Pal_Mem_free(v);
  }

  Kelda_Context *ctx = KeldaTest_context();
  Pal_Properties *saved = nullptr;
  std::string dir;
};

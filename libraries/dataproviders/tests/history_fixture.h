// A fixture for the history's lists and files: a private temporary folder
// as the engine's local file root, the local file services, a property
// store and property callbacks of the test's own, and engine time frozen.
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

// Each test gets its own disk root, property store and clock, while the context and the clock
// override live outside the object. SetUp therefore saves the context's old pointers and the old
// time before replacing them, and TearDown puts them back in reverse order. The file helpers use
// the standard library, so tests look at the bytes on disk independently of the engine's own file
// code.
class HistoryFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kelda-history-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"HistoryTest");
    ASSERT_NE(ctx->properties, nullptr);
    savedCallbacks = ctx->propertyCallbacks;
    ctx->propertyCallbacks = nullptr;
    ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
    savedTime = KeldaTest_core()->fixedTime;
    KeldaTest_core()->fixedTime = Now;
  }
  void TearDown() override {
    KeldaTest_core()->fixedTime = savedTime;
    // Handlers and store are finalised while the context still points at the test's own; restoring
    // the saved pointers first would tear down the wrong ones.
    Pal_Properties_finaliseCbHandlers(ctx);
    ctx->propertyCallbacks = savedCallbacks;
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
    if (Files_slot(ctx)->fileSystem != nullptr) Fs_finalise(ctx, Fs_Systems_registerLegacy);
    unsetenv("KELDA_DIRECTORY");
    KeldaTest_dropFolder(dir);
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  std::string read(const std::string &name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string &name, const std::string &bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }
  void setInt(const char *key, uint32_t v) { Pal_Properties_setInt(ctx, ctx->properties, key, v, 0); }
  void setString(const char *key, const char *value) {
    uint16_t *v = ustrdupchar(value);
    Pal_Properties_setString(ctx, ctx->properties, key, v, 0);
    Pal_Mem_free(v);
  }
  // Widens byte by byte without decoding UTF-8; unsigned char keeps bytes above 127 from turning
  // negative.
  static std::u16string w(const std::string &s) {
    std::u16string out;
    for (unsigned char c : s) out += (char16_t)c;
    return out;
  }
  static std::string narrow(const uint16_t *s) {
    std::string out;
    for (; s != nullptr && *s != 0; s++) out += (char)*s;
    return out;
  }
  // Takes ownership: copies the string, then releases it. Null becomes the text (null).
  static std::string take(char *s) {
    std::string out = s != nullptr ? s : "(null)";
    Pal_Mem_free(s);
    return out;
  }

  // In UTC this gives the stamp 20231114221320 seen in thumbnail names.
  static constexpr uint32_t Now = 1700000000;
  Kelda_Context *ctx = KeldaTest_context();
  Pal_Properties *saved = nullptr;
  struct Pal_Properties_CbRegistry *savedCallbacks = nullptr;
  uint32_t savedTime = 0;
  std::string dir;
};

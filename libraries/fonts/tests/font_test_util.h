// Shared by the font tests: the engine context with the local file service
// and a font context holding the character-map drivers, font files read
// from disk and served as memory blocks, and the installed Debian fonts.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font_cmap.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

std::vector<unsigned char> FontTest_readFile(const std::string &path);
// The .ttf files of liberation2, dejavu and droid that are installed, sorted.
std::vector<std::string> FontTest_installedFonts();
std::string FontTest_baseName(const std::string &path);

class FontTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  Font_Context fonts = {};
  Font_Context *savedFonts = nullptr;
  std::vector<std::vector<unsigned char> *> blocks;
  std::vector<uint32_t> ids;

  void SetUp() override;

public:
  // serve() for helpers outside the fixture: a ".ttf" URL.
  Url *serveForTest(const std::vector<unsigned char> &bytes) { return serve(bytes, ".ttf"); }

protected:
  void TearDown() override;
  // A URL (caller destroys) over a copy of bytes, named with leaf.
  Url *serve(const std::vector<unsigned char> &bytes, const char *leaf);
  // Loads the first face of bytes served under leaf; 0 or the error.
  int load(const std::vector<unsigned char> &bytes, const char *leaf, Font_Object **font);
};

/*
 * Reads font files from disk and offers byte buffers to the font loader as numbered memory blocks
 * behind file URLs. SetUp starts the file service, fills the fixture's own font context with
 * character-map drivers and swaps it into the engine's slot; TearDown undoes this and releases
 * what serve gathered. A test passes bytes to load, which goes through serve, loads the faces and
 * hands back the first. Served bytes stay alive until TearDown, so a font may be used for the
 * whole of a test.
 */
#include "libraries/fonts/tests/font_test_util.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include "libraries/core/tests/support/test_fonts.h"
#include "libraries/fonts/fonts_slot.h"

std::vector<unsigned char> FontTest_readFile(const std::string &path) {
  // Read whole through the stream buffer, not a character at a time.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream bytes;
  if (f) bytes << f.rdbuf();
  const std::string s = bytes.str();
  return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<std::string> FontTest_installedFonts() {
  std::vector<std::string> out;
  for (const char *set : {"liberation2", "dejavu", "droid"}) {
    const std::string folder = KeldaTest_fontFolder(set);
    const std::string dir = folder.substr(0, folder.size() - 1);
    DIR *d = opendir(dir.c_str());
    // A set that is not installed is passed over, so the result can be empty.
    if (d == nullptr) continue;
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".ttf") out.push_back(std::string(dir) + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting keeps runs comparable.
  std::sort(out.begin(), out.end());
  return out;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string FontTest_baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

void FontTest::SetUp() {
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  ASSERT_EQ(Font_Cmap_register(&fonts.cmap), 1);
  Font_Cmap_Format0_register(fonts.cmap);
  Font_Cmap_Format2_register(fonts.cmap);
  Font_Cmap_Format4_register(fonts.cmap);
  Font_Cmap_Format6_register(fonts.cmap);
  Font_Cmap_Format12_register(fonts.cmap);
  Font_Cmap_Format9998_register(fonts.cmap);
  Font_Cmap_Format9999_register(fonts.cmap);
  savedFonts = Fonts_slot(ctx)->fonts;
  Fonts_slot(ctx)->fonts = &fonts;
}

void FontTest::TearDown() {
  Fonts_slot(ctx)->fonts = savedFonts;
  Font_Cmap_deregister(&fonts.cmap);
  // Blocks are withdrawn while the bytes they were registered over still exist.
  for (uint32_t id : ids) FileVeneer_withdrawBlock(ctx, id);
  for (auto *b : blocks) delete b;
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
}

Url *FontTest::serve(const std::vector<unsigned char> &bytes, const char *leaf) {
  auto *copy = new std::vector<unsigned char>(bytes);
  // An empty vector may have no address to give; the extra byte provides one, while the registered
  // size stays 0.
  if (copy->empty()) copy->push_back(0);
  // Recorded before registering, so TearDown frees the copy even when registration fails.
  blocks.push_back(copy);
  uint32_t id = 0;
  if (FileVeneer_registerBlock(ctx, copy->data(), (uint32_t)bytes.size(), (uint32_t)bytes.size(), nullptr, &id) != 0)
    return nullptr;
  ids.push_back(id);
  char text[96];
  snprintf(text, sizeof text, "file://root/RAM:%x/%s", id, leaf);
  uint16_t *wide = ustrdupchar(text);
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

int FontTest::load(const std::vector<unsigned char> &bytes, const char *leaf, Font_Object **font) {
  *font = nullptr;
  Url *url = serve(bytes, leaf);
  if (url == nullptr) return Error_OutOfMemory;
  Font_Object *faces[Font_Object_MaxFaces] = {};
  int count = 0;
  int error = Font_Object_loadFont(ctx, url, faces, &count);
  Url_destroy(url);
  if (error) return error;
  // Starts at 1 because the first face goes to the caller, who destroys it.
  for (int i = 1; i < count; i++) Font_Object_destroy(faces[i]);
  *font = faces[0];
  return 0;
}

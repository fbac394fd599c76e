// Liberation Mono through the font engine, for tests that measure text: at
// 12 points it advances 0.6 em, a tenth of an inch, per character.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/core/tests/support/test_fonts.h"

static inline Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// The font engine over the Liberation fonts, with Liberation Mono open, for
// the length of one test; font stays null when the fonts are not installed.
struct MonoFont {
  Kelda_Context *ctx;
  Font_Handle *font = nullptr;
  bool started = false;
  std::string dir;
  explicit MonoFont(Kelda_Context *c) : ctx(c) {
    const std::string folder = KeldaTest_fontFolder("liberation2");
    const char *fonts = folder.c_str();
    if (access(fonts, R_OK) != 0 || Fs_initialise(ctx, Fs_Systems_registerFileFss) != 0) return;
    char tmpl[] = "/tmp/kelda_visual_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir = tmpl;
    Url *engine = privateUrl("file://root" + dir + "/");
    started = Font_initialise(ctx, engine) == 0;
    Url_destroy(engine);
    if (!started) return;
    Url *u = privateUrl(std::string("file://root") + fonts);
    int err = Font_installFonts(ctx, u);
    Url_destroy(u);
    const char *name = "Liberation Mono";
    if (err == 0 && Font_open(ctx, &name, 1, 3, nullptr, &font) != 0) font = nullptr;
  }
  ~MonoFont() {
    Font_close(font);
    if (started) Font_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    if (!dir.empty()) rmdir(dir.c_str());
  }
};


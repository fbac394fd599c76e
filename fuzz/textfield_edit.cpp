// Text field editing: each input is split into a text and a series of
// edits on a wrapped, multiline field in DejaVu Sans: inserts, key presses
// (printable codes, deletions, cursor keys, surrogate codes), composing and
// committed text, cursor positions and hit points. Nothing may read outside
// the text and the cursor must stay within it. (The font engine's caches
// grow with the glyphs met, so engine memory is checked by the unit tests'
// fixture, not here.)
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/textfield.h"

namespace {

// Start-up builds one 200 by 120 display over a pixel array, with a root client attached, and
// these last for the whole process. Each input then gets its own control context and text field,
// created and torn down under the component lock. Its bytes set the field's size, font size and
// modes, then the starting text, then up to 64 steps in which an op byte modulo 8 picks the edit.
// After every step the text is read back and the cursor checked against its character count.
Kelda_Context *ctx = nullptr;
// One 16-bit unit per pixel; the size must match the width and height given to
// UnidispDisplay_create. It is not resized, so the pointer hostLock hands out stays good.
std::vector<uint16_t> pixels(200 * 120);
UnidispDisplay *display = nullptr;
UnidispClient *constructor = nullptr, *root = nullptr;

void *hostLock(void *) { return pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *none(void *) { return nullptr; }
int dispEng(Kelda_Context *c, DispEng **out) { return DispEng_initialise(c, out); }

// The caller owns the result and releases it with Url_destroy; the wide copy of the text is freed
// here.
Url *url(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *u = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return u;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0)
    return err;
  ctx = KeldaTest_context();
  std::string dir = FuzzTempDir_make("fuzz_textfield_edit_");
  if (dir.empty() || Fs_initialise(ctx, Fs_Systems_registerFileFss) != 0)
    return 1;
  Url *engine = url("file://root" + dir + "/");
  err = Font_initialise(ctx, engine);
  // Released before err is looked at, so a failed Font_initialise does not leave it behind. From
  // here on each step runs only if those before it succeeded, and the first error is what gets
  // returned.
  Url_destroy(engine);
  Url *fonts = url("file://root/usr/share/fonts/truetype/dejavu/");
  if (err == 0)
    err = Font_installFonts(ctx, fonts);
  Url_destroy(fonts);
  if (err == 0)
    err = VTableManager_initialise(ctx);
  if (err == 0)
    err = Comp_initialise(ctx);
  if (err == 0)
    err = UnidispDisplay_create(ctx, 200, 120, 96, hostLock, hostUnlock, hostUpdate, none, none,
                                nullptr, 0, &display);
  if (err == 0)
    err = UnidispManagerDefaultConstructor_create(0, 0, &constructor);
  if (err == 0)
    err = UnidispClientDisplay_create(ctx, constructor, &root);
  // Attaching reports success as 1, where the other steps use 0, so any other result is turned
  // into an error.
  if (err == 0 && UnidispManager_displayAttach(root, display) != 1)
    err = 1;
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096)
    return 0;
  FuzzBytes in{data, size};
  UIControlContext_Features features = {};
  features.dispEngInitialise = dispEng;
  features.fontInitialise = UIControlContext_fontInitialise;
  features.fontFinalise = UIControlContext_fontFinalise;
  UIControlContext *uc = nullptr;
  // Held until the context is finalised; every return after this point has to unlock, as the
  // failure path just below does.
  Comp_lock(ctx);
  if (UIControlContext_initialise(ctx, root, &features, 0, &uc) != 0) {
    Comp_unlock(ctx);
    return 0;
  }
  UIControl_TextField *f = nullptr;
  if (UIControl_TextField_create(uc, &f) == 0) {
    UIControl_Control *c = (UIControl_Control *)f;
    UIControl_Control_init(c, uc);
    UIControl_Control_setDimensions(c, 120 + in.byte() % 64, 40 + in.byte() % 64);
    UIControl_Font *font = nullptr;
    if (UIControl_Font_create(uc, &font) == 0) {
      UIControl_Font_setName(font, "DejaVu Sans", 11);
      UIControl_Font_setSize(font, (uint16_t)(8 + in.byte() % 24));
      UIControl_TextField_setFont(c, font);
      UIControl_Object_destroy(&font->object);
    }
    UIControl_TextField_setWrapping(c, 1);
    UIControl_TextField_setTruncation(c, 1 + in.byte() % 3);
    UIControl_TextField_setAutoScrollMode(c, in.byte() & 1);
    f->inlineTextEntry = 1;
    UIControl_TextField_setEditMode(c, 1);
    // The text: a length byte and that many bytes, in a block of exactly
    // that size so that any read past it is caught.
    size_t n = in.byte();
    // The length byte may ask for more than is left: 200 with 50 bytes remaining takes all 50, and
    // no edit steps follow.
    if (n > in.n)
      n = in.n;
    std::vector<char> text(in.p, in.p + n);
    // The bytes are taken straight from the cursor, so p and n must be moved by the same amount;
    // the same holds for the edits below.
    in.p += n;
    in.n -= n;
    UIControl_TextField_setText(c, text.data(), text.size());
    for (int step = 0; step < 64 && in.n > 0; step++) {
      uint8_t op = in.byte();
      switch (op % 8) {
      case 0: { // insert a few bytes
        size_t k = in.byte() % 8;
        if (k > in.n)
          k = in.n;
        std::vector<char> bytes(in.p, in.p + k);
        in.p += k;
        in.n -= k;
        UIControl_TextField_insertText(c, bytes.data(), bytes.size());
        break;
      }
      case 1:
      case 2: { // a key
        static const int32_t keys[] = {0x08, 0xFFFF0E, 0x0A, 0xFFFF01, 0xFFFF02, 0xFFFF03, 0xFFFF04,
                                       0xFFFF05, 0xFFFF07, 0xFFFF11, 0xD800, 0xDFFF, 0x20AC, 'x'};
        // Op 1 picks from the table, whose 14 entries the modulo must match. Op 2 makes any code
        // from 0 to 0xFFFFFF; the mask keeps it from being negative.
        int32_t key = op % 8 == 1 ? keys[in.byte() % 14] : (int32_t)((uint32_t)in.word() & 0xFFFFFF);
        UIControl_UIEvent e = {UIControl_UIEvent_Key, 0, {key, 0, 0, 0}};
        UIControl_Control_processUIEvent(c, &e, 2);
        break;
      }
      case 3: { // composing or committed text (NUL-terminated copy)
        size_t k = in.byte() % 8;
        if (k > in.n)
          k = in.n;
        std::string s((const char *)in.p, k);
        in.p += k;
        in.n -= k;
        // The event carries a bare pointer, so s must live until the event has been processed. A
        // zero byte among the k bytes ends the text early.
        UIControl_UIEvent e = {UIControl_UIEvent_Text, in.byte() & 1, {(intptr_t)s.c_str(), 0, 0, 0}};
        UIControl_Control_processUIEvent(c, &e, 2);
        break;
      }
      case 4:
        // Any value is passed, far past the end of the text included; the check after the switch
        // shows whether the cursor stayed within it.
        UIControl_TextField_setCursorPosition(c, (uint32_t)in.word());
        break;
      case 5: {
        uint32_t index = 0;
        UIControl_TextField_getIndexFromHitPoint(c, (int16_t)in.word(), (int16_t)in.word(), &index);
        break;
      }
      case 6:
        // The mode stays for later steps, so the same edits also meet a single-line field.
        UIControl_TextField_setMultiline(c, in.byte() & 1);
        break;
      default: {
        UIControl_UIEvent click = {UIControl_UIEvent_Pointer, 2, {1, in.byte(), in.byte(), 0}};
        UIControl_TextField_setTapCaretMode(c, 1);
        UIControl_Control_processUIEvent(c, &click, 2);
        break;
      }
      }
      // Fetched again after every step, as an edit may change the text.
      const char *now = nullptr;
      UIControl_TextField_getText(c, &now);
      uint32_t count = UIControl_TextField_Internal_characterCount(now, strlen(now));
      // Compared in characters, not bytes. A position equal to count is allowed: it is the place
      // after the last character, and the only one in an empty text.
      if (UIControl_TextField_getCursorPosition(c) > count)
        abort();
    }
    // The field goes before the context it was created from, and both before the lock is given up.
    UIControl_Object_destroy(&c->object);
  }
  UIControlContext_finalise(uc);
  Comp_unlock(ctx);
  return 0;
}

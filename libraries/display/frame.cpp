// Window frames loaded from a folder of pictures.
#include "libraries/display/frame.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Entry i is loaded into parts[i], so this order must match the UnidispFrame_ indices. Each name
// starts with a slash because it is appended straight to the folder: "skin" gives
// "skin/corn-tl.png".
const char *const partNames[UnidispFrame_PartCount] = {
    "/corn-tl.png", "/corn-tr.png", "/corn-bl.png", "/corn-br.png",
    "/bar-t.png",   "/bar-b.png",   "/bar-l.png",   "/bar-r.png",
};

} // namespace

int UnidispFrame_loadFromFolder(Kelda_Context *engine, const uint16_t *folder, Semblance_Loader loader,
                                UnidispFrame **frame) {
  // Only a null frame leaves no place to report to; past this check *frame is null on every
  // failing return.
  if (frame == nullptr)
    return Error_MissingArgument;
  *frame = nullptr;
  if (folder == nullptr || loader == nullptr)
    return Error_MissingArgument;
  // The zeroed record matters on failure: if part 2 fails to load, parts 3 to 7 are still null
  // when UnidispFrame_destroy walks all eight.
  UnidispFrame *f = (UnidispFrame *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr)
    return Error_OutOfMemory;
  for (int i = 0; i < UnidispFrame_PartCount; i++) {
    uint16_t *name = nullptr;
    int err = Uconv_toUnicode(partNames[i], &name, Uconv_Encoding_Latin1, engine);
    uint16_t *path = nullptr;
    if (err == 0) {
      path = ustrconcat(folder, name, (const uint16_t *)nullptr);
      if (path == nullptr)
        err = Error_OutOfMemory;
    }
    if (err == 0)
      err = Semblance_createFromFile(engine, path, loader, &f->parts[i]);
    // Both strings belong to this pass and are freed before err is looked at, so the early return
    // leaks neither.
    Pal_Mem_free(path);
    Pal_Mem_free(name);
    if (err != 0) {
      UnidispFrame_destroy(f);
      return err;
    }
  }
  *frame = f;
  return 0;
}

// The frame keeps ownership: the picture dies with it in UnidispFrame_destroy.
Semblance *UnidispFrame_getPart(const UnidispFrame *frame, int index) {
  if (frame == nullptr || index < 0 || index >= UnidispFrame_PartCount)
    return nullptr;
  return frame->parts[index];
}

void UnidispFrame_destroy(UnidispFrame *frame) {
  if (frame == nullptr)
    return;
  for (int i = 0; i < UnidispFrame_PartCount; i++)
    Semblance_destroy(frame->parts[i]);
  Pal_Mem_free(frame);
}

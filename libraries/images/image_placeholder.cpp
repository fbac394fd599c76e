/*
 * Loads one picture per placeholder kind at start-up, from a property's URL or a default path
 * under the root, and hands them out as plain bitmaps, rotated bitmaps or image handles. The
 * pictures hang in one set on the context's image slot, so initialise must run before the retrieve
 * calls yield anything, and finalise ends the life of all they returned. The set also keeps a list
 * that maps MIME patterns to names, searched from the newest registration. The set stays the owner
 * of everything returned; callers only borrow.
 */
#include "libraries/images/image_placeholder.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_rom.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/images_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/strings/text/ustring.h"

struct ImagePlaceholder_MimeNode {
  ImagePlaceholder_MimeNode *next;
  size_t patternLength; // with its NUL
  char text[1];         // the pattern, NUL, then the name and its NUL
};

namespace {

const char *nameOf(const ImagePlaceholder_MimeNode *n) { return n->text + n->patternLength; }

// Indexed by placeholder kind, in the same order as kDefaultPaths; the two tables must change
// together.
const char *const kProperties[ImagePlaceholder_Count] = {
    "Quarel_unloadedImagePlaceholder", "Quarel_corruptImagePlaceholder", "Quarel_missingImagePlaceholder",
    "Quarel_unsupportedImagePlaceholder", "Quarel_backgroundImagePlaceholder"};

const char *const kDefaultPaths[ImagePlaceholder_Count] = {"/image/placeholder.png", "/image/broken.png",
                                                            "/image/unreachable.png", "/image/unknown.png",
                                                            "/image/background.png"};

} // namespace

// A kind holds its picture either in bitmaps or, once retrieveImage has converted it, in images.
// rotated caches one turned copy and may be the same pointer as bitmaps, so every destroy of it
// compares the two first.
struct ImagePlaceholder_Set {
  Wasp_Bitmap *bitmaps[ImagePlaceholder_Count];
  Image_Handle *images[ImagePlaceholder_Count];
  Wasp_Bitmap *rotated[ImagePlaceholder_Count];
  ImagePlaceholder_MimeNode *mimes;
};

void ImagePlaceholder_RomFiles_register(Kelda_Context *ctx) {
  for (const ImagePlaceholder_Picture &p : ImagePlaceholder_pictures)
    RomFiles_registerFile(ctx, p.romName, p.data, p.size);
}

namespace {

// Also used on a half-filled set: the set is allocated zeroed, so kinds not yet loaded are null.
void freeSet(ImagePlaceholder_Set *set) {
  if (set == nullptr) return;
  for (int i = 0; i < ImagePlaceholder_Count; i++) {
    // Without this test a rotated entry that is the bitmap itself would be destroyed twice.
    if (set->rotated[i] != set->bitmaps[i]) Wasp_Bitmap_destroy(set->rotated[i]);
    Wasp_Bitmap_destroy(set->bitmaps[i]);
    Image_destroy(set->images[i]);
  }
  while (set->mimes != nullptr) {
    ImagePlaceholder_MimeNode *n = set->mimes;
    set->mimes = n->next;
    Pal_Mem_free(n);
  }
  Pal_Mem_free(set);
}

// The URL of placeholder index: the property's, else the default path
// behind the root. *url null when there is none; 1 when out of memory.
int sourceOf(Kelda_Context *ctx, int index, const uint16_t *root, Url **url, int *fromProperty) {
  *url = nullptr;
  *fromProperty = 0;
  uint16_t *value =
      ctx->properties != nullptr ? Pal_Properties_getString(ctx, ctx->properties, kProperties[index], nullptr) : nullptr;
  if (value != nullptr && value[0] != 0) {
    *fromProperty = 1;
    // A memory file is honoured only when the engine registered its block.
    int err = Fs_allowRamFile(ctx, value, url);
    // With this result the value is used as an ordinary URL. Any other error but out of memory
    // drops the URL and falls through to the default path.
    if (err == File_Err_RamBadName) {
      *url = Url_create(value);
      err = 0;
    }
    Pal_Mem_free(value);
    if (err == Error_OutOfMemory) return err;
    if (err != 0) *url = nullptr;
    if (*url != nullptr) return 0;
    *fromProperty = 0;
  } else {
    Pal_Mem_free(value);
  }
  uint16_t *path = ustrdupchar(kDefaultPaths[index]);
  if (path == nullptr) return Error_OutOfMemory;
  uint16_t empty[1] = {0};
  // A null root counts as empty, which leaves the default path alone, such as "/image/broken.png".
  uint16_t *text = ustrconcat(root != nullptr ? root : empty, path, (const uint16_t *)nullptr);
  Pal_Mem_free(path);
  if (text == nullptr) return Error_OutOfMemory;
  *url = Url_create(text);
  Pal_Mem_free(text);
  return 0;
}

ImagePlaceholder_Set *setOf(Kelda_Context *ctx) { return ctx == nullptr ? nullptr : Images_slot(ctx)->imagePlaceholders; }

} // namespace

int ImagePlaceholder_initialise(Kelda_Context *ctx, const uint16_t *root) {
  if (ctx == nullptr) return Error_MissingArgument;
  ImagePlaceholder_RomFiles_register(ctx);
  // The slot stays null until the whole set is built, so lookups during loading, or after a failed
  // start, find no placeholders.
  Images_slot(ctx)->imagePlaceholders = nullptr;
  ImagePlaceholder_Set *set = (ImagePlaceholder_Set *)Pal_Mem_calloc(1, sizeof *set);
  if (set == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < ImagePlaceholder_Count; i++) {
    Url *url = nullptr;
    int fromProperty = 0;
    int err = sourceOf(ctx, i, root, &url, &fromProperty);
    if (err == 0 && url != nullptr) err = Image_loadBitmapUrl(ctx, url, &set->bitmaps[i], nullptr);
    Url_destroy(url);
    // Only running out of memory abandons the set, along with the bitmaps loaded so far.
    if (err == Error_OutOfMemory) {
      freeSet(set);
      return Error_OutOfMemory;
    }
    // Any other failure leaves this placeholder out; a source named by a
    // property is not replaced by the default.
  }
  Images_slot(ctx)->imagePlaceholders = set;
  return 0;
}

void ImagePlaceholder_finalise(Kelda_Context *ctx) {
  ImagePlaceholder_Set *set = setOf(ctx);
  if (set == nullptr) return;
  freeSet(set);
  Images_slot(ctx)->imagePlaceholders = nullptr;
}

// Null for an index out of range, a picture that did not load, or one already turned into an image
// by retrieveImage.
Wasp_Bitmap *ImagePlaceholder_retrieve(Kelda_Context *ctx, int index) {
  ImagePlaceholder_Set *set = setOf(ctx);
  if (set == nullptr || index < 0 || index >= ImagePlaceholder_Count) return nullptr;
  return set->bitmaps[index];
}

// Creates the image on the first call and returns that same handle afterwards, so a later call's
// resolution and option have no effect. From then on retrieve and retrieveRot give null for this
// index.
Image_Handle *ImagePlaceholder_retrieveImage(Kelda_Context *ctx, int index, int32_t resolution,
                                             int (*option)(void *data, int key, void *value, int *type),
                                             void *optionData) {
  ImagePlaceholder_Set *set = setOf(ctx);
  if (set == nullptr || index < 0 || index >= ImagePlaceholder_Count) return nullptr;
  if (set->images[index] == nullptr && set->bitmaps[index] != nullptr) {
    Wasp_Bitmap *b = set->bitmaps[index];
    if (resolution != 0) b->resolution = resolution;
    Image_Handle *h = nullptr;
    int err = Image_createFromWaspBitmap(ctx, b, nullptr, option, optionData, &h);
    if (err != 0 || h == nullptr) {
      // The bitmap is still in the set here, so a later call can try again.
      Error_signalOomIfOom(err);
      return nullptr;
    }
    set->bitmaps[index] = nullptr; // the image owns it now
    // The turned copy goes too, which ends any pointer retrieveRot gave out for this index.
    if (set->rotated[index] != b) Wasp_Bitmap_destroy(set->rotated[index]);
    set->rotated[index] = nullptr;
    set->images[index] = h;
  }
  return set->images[index];
}

// The result lasts only until a call with a screen of another non-zero rotation replaces the
// cached copy, or until the picture becomes an image.
Wasp_Bitmap *ImagePlaceholder_retrieveRot(Kelda_Context *ctx, int index, const Wasp_Screen *screen) {
  ImagePlaceholder_Set *set = setOf(ctx);
  if (set == nullptr || index < 0 || index >= ImagePlaceholder_Count || screen == nullptr) return nullptr;
  Wasp_Bitmap *b = set->bitmaps[index];
  if (b == nullptr) return nullptr;
  int32_t rotation = Wasp_Screen_getRotation(screen);
  if (rotation == 0) return b;
  // A reference into the set, so the assignments below update the cache itself.
  Wasp_Bitmap *&r = set->rotated[index];
  if (r != nullptr && Wasp_Bitmap_getRotation(r) != rotation) {
    if (r != b) Wasp_Bitmap_destroy(r);
    r = nullptr;
  }
  if (r == nullptr) {
    int32_t dx = 0, dy = 0;
    r = Wasp_Rotate_getRotBmFromScreen(screen, b, &dx, &dy);
  }
  return r;
}

// Copies both strings and puts the node at the head: a newer pattern is tried before older ones,
// and the positions used by getNextMimePlaceholder shift by one.
int ImagePlaceholder_registerPlaceholderForMime(Kelda_Context *ctx, const char *pattern, const char *name) {
  ImagePlaceholder_Set *set = setOf(ctx);
  if (set == nullptr || pattern == nullptr || name == nullptr) return Error_MissingArgument;
  size_t p = Pal_strlen(pattern) + 1, n = Pal_strlen(name) + 1;
  ImagePlaceholder_MimeNode *node =
      (ImagePlaceholder_MimeNode *)Pal_Mem_malloc(sizeof(ImagePlaceholder_MimeNode) + p + n);
  if (node == nullptr) return Error_OutOfMemory;
  node->patternLength = p;
  memcpy(node->text, pattern, p);
  memcpy(node->text + p, name, n);
  node->next = set->mimes;
  set->mimes = node;
  return 0;
}

const char *ImagePlaceholder_getPlaceholderForMime(Kelda_Context *ctx, const uint16_t *mimeType) {
  ImagePlaceholder_Set *set = setOf(ctx);
  if (set == nullptr || mimeType == nullptr) return nullptr;
  size_t typeLength = 0;
  while (mimeType[typeLength] != 0) typeLength++;
  for (const ImagePlaceholder_MimeNode *node = set->mimes; node != nullptr; node = node->next) {
    size_t n = node->patternLength - 1;
    bool star = Pal_strchr(node->text, '*') != nullptr;
    if (star) {
      // The characters before the star.
      n = (size_t)(Pal_strchr(node->text, '*') - node->text);
    }
    if (typeLength < n) continue;
    if (ustrncmpchar(mimeType, node->text, n) != 0) continue;
    // Without a star the lengths must agree too, else "image/png" would also match "image/pngx".
    if (star || typeLength == n) return nameOf(node);
  }
  return nullptr;
}

// Walks the distinct names: start with a negative index, then pass back *outIndex until null comes
// back. For names A, B, A the calls give A at 0, B at 1, then null with *outIndex -1, which would
// start the walk over if passed in again.
const char *ImagePlaceholder_getNextMimePlaceholder(Kelda_Context *ctx, int index, int *outIndex) {
  ImagePlaceholder_Set *set = setOf(ctx);
  if (outIndex != nullptr) *outIndex = -1;
  if (set == nullptr || set->mimes == nullptr) return nullptr;
  if (index < 0) {
    if (outIndex != nullptr) *outIndex = 0;
    return nameOf(set->mimes);
  }
  const ImagePlaceholder_MimeNode *node = set->mimes;
  int at = 0;
  while (node != nullptr && at < index) node = node->next, at++;
  if (node == nullptr) return nullptr;
  for (node = node->next, at++; node != nullptr; node = node->next, at++) {
    bool seen = false;
    // A name counts as seen when any node nearer the head has it, so each is reported at its first
    // position only.
    for (const ImagePlaceholder_MimeNode *before = set->mimes; before != node && !seen; before = before->next)
      seen = Pal_strcmp(nameOf(before), nameOf(node)) == 0;
    if (!seen) {
      if (outIndex != nullptr) *outIndex = at;
      return nameOf(node);
    }
  }
  return nullptr;
}

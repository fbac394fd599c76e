// Start-up and shut-down of the font engine, installing directories, the
// open-font set and font handles.
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_rom.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_cache.h"
#include "libraries/fonts/font_cmap.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_render.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_metrics.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Gives null for a null ctx, and also before Font_initialise_pre has stored a context or after
// Font_finalise_pre has cleared the slot. The public functions below use that null to tell that
// the engine is not running.
Font_Context *contextOf(Kelda_Context *ctx) { return ctx ? Fonts_slot(ctx)->fonts : nullptr; }

// Does nothing until Font_initialise_pre has set mutexReady. The context must not be null.
void lock(Font_Context *fc) {
  if (fc->mutexReady) Pal_Thread_doMutexLock(&fc->mutex);
}
void unlock(Font_Context *fc) {
  if (fc->mutexReady) Pal_Thread_doMutexUnlock(&fc->mutex);
}

// The symbol encoding a name says, of 8- or 16-bit characters.
template <typename C> uint32_t familyOf(const C *name) {
  if (name == nullptr) return 0;
  // A name shorter than the text fails at its own terminator, since zero differs from the text's
  // character there, so nothing past the end of the name is read.
  auto is = [&](const char *text) {
    size_t i = 0;
    for (; text[i] != 0; i++)
      if ((uint32_t)name[i] != (unsigned char)text[i]) return false;
    return name[i] == 0;
  };
  if (is("Zapf Dingbats") || is("ZapfDingbats")) return 1;
  if (is("Wingdings")) return 4;
  // The word Symbol, whole, anywhere in the name.
  for (size_t at = 0; name[at] != 0; at++) {
    // A word can start at the beginning of the name or after a space. "Standard Symbol L" passes
    // at the S of Symbol, while "MySymbol" is turned away here.
    if (at > 0 && name[at - 1] != ' ') continue;
    const char word[] = "Symbol";
    size_t i = 0;
    for (; word[i] != 0; i++)
      if ((uint32_t)name[at + i] != (unsigned char)word[i]) break;
    // The word must also end at a space or at the end of the name, so "Symbol MT" gives 2 but
    // "Symbols" does not.
    if (word[i] == 0 && (name[at + i] == 0 || name[at + i] == ' ')) return 2;
  }
  return 0;
}

// Whether a matched face is symbol-encoded: its cmap is (or, for the
// engine's own Symbol face, its names say it is the Symbol face).
bool symbolEncoded(const Font_Object *o) {
  if (o == nullptr) return false;
  if (o->encodingKind == 61) return true;
  // The seventh character compared is the colon, so a names string such as "SymbolMT" does not
  // pass, while "Symbol" alone or "Symbol:" with more after it does.
  return o->names != nullptr && (Pal_strcmp(o->names, "Symbol") == 0 || Pal_strncmp(o->names, "Symbol:", 7) == 0);
}

// The name decides first, and the matched face is looked at just when the name says nothing. So
// "Wingdings" gives 4 whatever was matched, and an unknown name whose first primary font is
// symbol-encoded gives 2. The handle's fonts and primaryCount must be filled in before the call.
uint32_t symbolFlags(const char *name, const Font_Handle *h) {
  uint32_t flags = familyOf(name);
  if (flags == 0 && h != nullptr && h->primaryCount > 0 && h->fonts[0] != nullptr &&
      symbolEncoded(h->fonts[0]->object))
    flags = 2;
  return flags;
}

const char PathCacheKey[] = "cache.path.size";
const char ClipMaskCacheKey[] = "cache.clipmask.size";

// Re-creates the caches whose property changed; lock held.
int reInitCaches(Kelda_Context *ctx, Font_Context *fc) {
  // Both sizes are read and compared whichever property changed, so one function serves the two
  // callbacks and start-up.
  size_t pathSize =
      Font_Cache_sizeFromProperty((int32_t)Pal_Properties_getInt(ctx, ctx->properties, PathCacheKey, 64));
  size_t maskSize = Font_Cache_sizeFromProperty(
      (int32_t)Pal_Properties_getInt(ctx, ctx->properties, ClipMaskCacheKey, 128));
  // A cache is made when its size differs from the recorded one, or when a non-zero size is wanted
  // and no cache exists yet.
  if (pathSize != fc->pathCacheSize || (pathSize && fc->pathCache == nullptr)) {
    int error = Font_PathCache_create(pathSize, &fc->pathCache);
    if (error) return error;
    // The size is recorded after the creation has succeeded. After a failure the old size stands,
    // so the next call sees the difference and tries again.
    fc->pathCacheSize = pathSize;
  }
  if (maskSize != fc->clipMaskCacheSize || (maskSize && fc->clipMaskCache == nullptr)) {
    int error = Font_ClipMaskCache_create(maskSize, &fc->clipMaskCache);
    if (error) return error;
    fc->clipMaskCacheSize = maskSize;
  }
  return 0;
}

// Registered for both cache properties. It ignores which one fired and has Font_cacheReInit
// compare both. A failure goes to Error_signalOomIfOom and the property change itself still
// succeeds.
int cacheChanged(Kelda_Context *ctx, void *, const char *, int) {
  Error_signalOomIfOom(Font_cacheReInit(ctx));
  return 0;
}

} // namespace

/* ---- the open-font set ------------------------------------------------------------------------ */

int Font_OpenFonts_create(Font_Context *fc) {
  fc->openFonts = nullptr;
  fc->openCount = fc->openCapacity = 0;
  return 0;
}

namespace {

// Frees a record's drawing state and the record.
void freeRecord(Font_OpenFont *r) {
  Font_Figure_destroy(r->figure);
  Font_Lines_destroy(r->lines);
  Pal_Mem_free(r);
}

} // namespace

// Must run while the caches and the font library still exist, since it purges from the caches and
// hands objects to Font_Match_destroy. Font_finalise_post therefore calls it before destroying the
// caches.
void Font_OpenFonts_destroy(Font_Context *fc) {
  // Records of handles never closed: what matching made for them goes too.
  for (int i = fc->openCount - 1; i >= 0; i--) {
    Font_OpenFont *r = fc->openFonts[i];
    if (r->object) Font_Match_destroy(fc, &r->object, 1, nullptr);
    Font_PathCache_purgeGroup(fc->pathCache, r);
    Font_ClipMaskCache_purgeGroup(fc->clipMaskCache, r);
    freeRecord(r);
  }
  Pal_Mem_free(fc->openFonts);
  fc->openFonts = nullptr;
  fc->openCount = fc->openCapacity = 0;
}

// Keeps one record per object, shared by the handles that use it. Each successful call adds one to
// the record's count and takes one reference on the object, and Font_OpenFont_destroyCounted gives
// both back. The callers in this code hold the lock.
int Font_OpenFont_createCounted(Font_Context *fc, Font_Object *object, Font_OpenFont **out) {
  *out = nullptr;
  for (int i = 0; i < fc->openCount; i++)
    if (fc->openFonts[i]->object == object) {
      fc->openFonts[i]->refs++;
      Font_Object_ref(object);
      *out = fc->openFonts[i];
      return 0;
    }
  if (fc->openCount == fc->openCapacity) {
    // Capacity goes 8, 16, 32 and so on. If the growth fails, the old array and its capacity are
    // still in place and the set is unchanged.
    int cap = fc->openCapacity ? fc->openCapacity * 2 : 8;
    Font_OpenFont **a = (Font_OpenFont **)Pal_Mem_realloc(fc->openFonts, (size_t)cap * sizeof *a);
    if (a == nullptr) return Error_OutOfMemory;
    fc->openFonts = a;
    fc->openCapacity = cap;
  }
  Font_OpenFont *r = (Font_OpenFont *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  // The drawing records are made now, so that drawing allocates nothing.
  if (Font_Figure_create(object, &r->figure) || Font_Lines_create(object, &r->lines)) {
    freeRecord(r);
    return Error_OutOfMemory;
  }
  // The object's reference and the place in the set are taken after the last step that can fail,
  // so a failure has just the record itself to undo.
  r->refs = 1;
  r->object = object;
  Font_Object_ref(object);
  fc->openFonts[fc->openCount++] = r;
  *out = r;
  return 0;
}

// Gives back one object reference per call, even while other handles keep the record. The record
// is dismantled when its own count reaches zero. An object removed by Font_OpenFonts_exciseObject
// is null here and is passed over.
void Font_OpenFont_destroyCounted(Font_Context *fc, Font_OpenFont *r) {
  if (r->object) Error_signalOomIfOom(Font_Object_deref(r->object));
  if (--r->refs > 0) return;
  // What matching made for this object (a synthesised font) goes with it.
  if (r->object) Font_Match_destroy(fc, &r->object, 1, nullptr);
  // Cached paths and masks are grouped by the record's address. They have to go before the record
  // is freed, since a later record could be given the same address and would find them.
  Font_PathCache_purgeGroup(fc->pathCache, r);
  Font_ClipMaskCache_purgeGroup(fc->clipMaskCache, r);
  for (int i = 0; i < fc->openCount; i++)
    if (fc->openFonts[i] == r) {
      // Closes the gap and keeps the order of the rest. With five records and i equal to 1, the
      // three after it move down by one.
      memmove(&fc->openFonts[i], &fc->openFonts[i + 1], (size_t)(fc->openCount - i - 1) * sizeof r);
      fc->openCount--;
      break;
    }
  freeRecord(r);
}

// Cuts the object out of the records without closing them, because handles still point to those
// records. This is why readers of a handle test a record's object for null. The reference count is
// not changed here and no lock is taken.
void Font_OpenFonts_exciseObject(Font_Context *fc, const Font_Object *object, int *found) {
  *found = 0;
  for (int i = 0; i < fc->openCount; i++)
    if (fc->openFonts[i]->object == object) {
      fc->openFonts[i]->object = nullptr;
      *found = 1;
    }
}

int Font_cacheReInit(Kelda_Context *ctx) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return 0;
  lock(fc);
  int error = reInitCaches(ctx, fc);
  unlock(fc);
  return error;
}

/* ---- start-up and shut-down --------------------------------------------------------------- */

int Font_initialise_pre(Kelda_Context *ctx) {
  // A second call succeeds and leaves the running engine as it is.
  if (Fonts_slot(ctx)->fonts != nullptr) return 0; // already started
  Font_Context *fc = (Font_Context *)Pal_Mem_calloc(1, sizeof *fc);
  if (fc == nullptr) return Error_OutOfMemory;
  int error = Pal_Thread_mutexInit(ctx, &fc->mutex);
  if (error) {
    Pal_Mem_free(fc);
    return error;
  }
  fc->mutexReady = 1;
  // The context is stored before the remaining steps because the Font_Spaces functions are given
  // just ctx, and because Font_finalise finds what it must undo through this slot.
  Fonts_slot(ctx)->fonts = fc;
  error = Font_Local_create(&fc->library);
  if (error == 0) error = Font_Spaces_initialise(ctx);
  if (error == 0) {
    // The order matters: the first call fills fc->cmap, which the format registrations then
    // receive. The && chain stops at the first failure, which is reported as out of memory.
    int ok = Font_Cmap_register(&fc->cmap) && Font_Cmap_Format0_register(fc->cmap) &&
             Font_Cmap_Format2_register(fc->cmap) && Font_Cmap_Format4_register(fc->cmap) &&
             Font_Cmap_Format6_register(fc->cmap) && Font_Cmap_Format12_register(fc->cmap) &&
             Font_Cmap_Format9998_register(fc->cmap) && Shaper_register(&fc->shapers);
    if (!ok) error = Error_OutOfMemory;
  }
  // After this the context is freed and the slot is empty, so fc must not be used again.
  if (error) Font_finalise(ctx);
  return error;
}

// The map is a C string and is measured without its final zero, while the metrics come with an
// explicit size.
void Font_RomFiles_generic(Kelda_Context *ctx) {
  RomFiles_registerFile(ctx, "/kelda_dir/Fonts/map", (const unsigned char *)Font_builtInMap,
                        (uint32_t)Pal_strlen(Font_builtInMap));
  RomFiles_registerFile(ctx, "/kelda_dir/Fonts/psbase14.bfm", Font_builtInBase14, Font_builtInBase14Size);
}

// Called at start-up and again when the locale changes. Without ctx->core the shaper registration
// gets a null locale name. An engine that is not running counts as success.
int Font_localeChanged(Kelda_Context *ctx) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return 0;
  const char *locale = ctx->core ? Pal_Locale_getNameFromIndex(ctx->core->localeIndex) : nullptr;
  return Shaper_JaJp_register(fc->shapers, locale) ? 0 : Error_OutOfMemory;
}

// Needs Font_initialise_pre to have succeeded. A failure in any step tears down the whole engine,
// including what Font_initialise_pre made, so a caller has nothing left to undo.
int Font_initialise_post(Kelda_Context *ctx, const Url *fontsDirectory) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return Error_BadArgument;
  // The ROM files are registered before fonts and metrics are read, so that those steps can find
  // them when the fonts directory is the one the files are registered under.
  Font_RomFiles_generic(ctx);
  int error = Font_localeChanged(ctx);
  if (error == 0) {
    fc->fontsDirectory = Url_copy(fontsDirectory);
    if (fc->fontsDirectory == nullptr || Url_ensureTrailingSlash(fc->fontsDirectory) != 0) error = Error_OutOfMemory;
  }
  if (error == 0) error = reInitCaches(ctx, fc);
  if (error == 0 && !fc->cacheCallbacks) {
    error = Pal_Properties_registerCallback(ctx, PathCacheKey, cacheChanged, nullptr, 0);
    if (error == 0) {
      error = Pal_Properties_registerCallback(ctx, ClipMaskCacheKey, cacheChanged, nullptr, 0);
      // The two callbacks are registered together or not at all. That lets the single flag
      // cacheCallbacks tell Font_finalise_post whether to remove both, and keeps a repeated start
      // from adding them twice.
      if (error) Pal_Properties_unregisterCallback(ctx, PathCacheKey, cacheChanged, nullptr);
    }
    fc->cacheCallbacks = error == 0;
  }
  if (error == 0) {
    error = Font_Local_installFonts(ctx, fc->library, fc->fontsDirectory, 0);
    // The engine's own fonts directory need not exist: the host's fonts
    // come with HostFonts_load.
    if (error == File_Err_Open || error == File_Err_NotADirectory || error == File_Err_BadUrl ||
        error == File_Err_NoService || error == File_Err_NotSupported || error == File_Err_Refused)
      error = 0;
  }
  if (error == 0 && fc->metrics == nullptr) error = Font_Metrics_create(ctx, &fc->metrics, fc->fontsDirectory);
  if (error == 0 && fc->openFonts == nullptr) error = Font_OpenFonts_create(fc);
  if (error) Font_finalise(ctx);
  return error;
}

int Font_initialise(Kelda_Context *ctx, const Url *fontsDirectory) {
  int error = Font_initialise_pre(ctx);
  if (error == 0) error = Font_initialise_post(ctx, fontsDirectory);
  return error;
}

// Undoes Font_initialise_post and leaves the context, its mutex and its library for
// Font_finalise_pre. Pointers and sizes are reset, so a second call finds nothing left to release.
void Font_finalise_post(Kelda_Context *ctx) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return;
  Url_destroy(fc->fontsDirectory);
  fc->fontsDirectory = nullptr;
  // The callbacks go before the caches: a property change arriving later would otherwise run
  // cacheChanged and create them afresh.
  if (fc->cacheCallbacks) {
    Pal_Properties_unregisterCallback(ctx, PathCacheKey, cacheChanged, nullptr);
    Pal_Properties_unregisterCallback(ctx, ClipMaskCacheKey, cacheChanged, nullptr);
    fc->cacheCallbacks = 0;
  }
  Font_OpenFonts_destroy(fc);
  Font_PathCache_destroy(fc->pathCache);
  Font_ClipMaskCache_destroy(fc->clipMaskCache);
  fc->pathCache = nullptr;
  fc->clipMaskCache = nullptr;
  fc->pathCacheSize = fc->clipMaskCacheSize = 0;
  Font_Metrics_destroy(fc->metrics);
  fc->metrics = nullptr;
}

// The second half of shut-down. It frees the context without touching the open-font set, caches,
// metrics or directory URL, so Font_finalise_post has to run first or those are lost.
void Font_finalise_pre(Kelda_Context *ctx) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return;
  if (fc->mutexReady) Pal_Thread_doMutexDestroy(&fc->mutex);
  Pal_Mem_free(fc->hostFoldersPending);
  Pal_Mem_free(fc->hostFoldersRead);
  Pal_Mem_free(fc->widthBuffer);
  Font_Embedded_Fonts_destroy(fc->embedded);
  fc->embedded = nullptr;
  Font_Local_destroy(fc->library);
  Font_Spaces_finalise(ctx);
  Pal_Mem_free(fc->stroke);
  Font_Cmap_deregister(&fc->cmap);
  Shaper_deregister(&fc->shapers);
  Pal_Mem_free(fc);
  // With the slot empty, contextOf gives null again and Font_initialise_pre can start a new
  // engine.
  Fonts_slot(ctx)->fonts = nullptr;
}

void Font_finalise(Kelda_Context *ctx) {
  Font_finalise_post(ctx);
  Font_finalise_pre(ctx);
}

// The selector is 0 for the path cache and 1 for the clip-mask cache; other values give 0. The
// result is the converted size that reInitCaches recorded, not the property's value.
size_t Font_Cache_getSize(Kelda_Context *ctx, int which) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return 0;
  return which == 0 ? fc->pathCacheSize : which == 1 ? fc->clipMaskCacheSize : 0;
}

// Drops the width memo together with its buffer, and zeroes the size so that the null buffer is
// not taken for one with room. It takes no lock itself.
void Font_CalculateWidths_minimise(Font_Context *fc) {
  if (fc == nullptr) return;
  fc->widthMemo.valid = 0;
  Pal_Mem_free(fc->widthBuffer);
  fc->widthBuffer = nullptr;
  fc->widthBufferSize = 0;
}

// The URL stays owned by the context and ends with Font_finalise_post, so a caller must not
// destroy it or keep it longer.
const Url *Font_getLibrary(Kelda_Context *ctx) {
  Font_Context *fc = contextOf(ctx);
  return fc ? fc->fontsDirectory : nullptr;
}

namespace {

// Adds a folder's fonts (its map rows, then its other font files); the
// match lists are primed after it when prime is set. The lock is held.
int installFolderLocked(Kelda_Context *ctx, Font_Context *fc, const Url *directory, bool prime) {
  // The map's file names resolve against the directory: without its
  // trailing slash they would name files of the parent folder.
  Url *folder = Url_copy(directory);
  if (folder == nullptr || Url_ensureTrailingSlash(folder) != 0) {
    Url_destroy(folder);
    return Error_OutOfMemory;
  }
  // Passing prime as false lets readHostFolders add several folders and rebuild the match lists
  // once instead of after each one.
  int error = Font_Local_installFolder(ctx, fc->library, folder, 1, prime ? 1 : 0);
  Url_destroy(folder);
  return error;
}

// Reads the folders of a "Quarel_fontsDirectory" list (host paths separated
// by commas), dropping failures; the match lists are primed once, after
// the last folder. The lock is held.
void readHostFolders(Kelda_Context *ctx, Font_Context *fc, const uint16_t *value) {
  const uint16_t *p = value;
  bool added = false;
  while (*p) {
    const uint16_t *end = p;
    while (*end && *end != ',') end++;
    size_t n = (size_t)(end - p);
    // A host path becomes a private file URL of the host's whole file system.
    uint16_t *path = (uint16_t *)Pal_Mem_malloc((n + 13) * sizeof(uint16_t));
    if (path == nullptr) {
      // Running out of memory ends the walk, but folders added before this point are still primed
      // below.
      Error_setIgnoreErrOom();
      break;
    }
    static const char kRoot[] = "file://root";
    size_t o = 0;
    for (const char *r = kRoot; *r; r++) path[o++] = (uint16_t)*r;
    if (n == 0 || p[0] != '/') path[o++] = '/';
    for (size_t i = 0; i < n; i++) path[o++] = p[i];
    path[o] = 0; // installFolderLocked makes it a folder

    Url *url = Url_createPrivate(path);
    Pal_Mem_free(path);
    // Counts attempts, failed ones included. HostFonts_foldersRead reports this number.
    fc->hostFolderReads++;
    if (url == nullptr) Error_setIgnoreErrOom();
    else if (int error = installFolderLocked(ctx, fc, url, false); error == 0) added = true;
    else Error_signalOomIfOom(error);
    Url_destroy(url);
    p = *end ? end + 1 : end;
  }
  // The match lists follow the whole library.
  if (added) Font_Match_prime(ctx, fc);
}

// Reads the list HostFonts_arm left, if any. The lock is held.
void readPendingHostFolders(Kelda_Context *ctx, Font_Context *fc) {
  uint16_t *list = fc->hostFoldersPending;
  if (list == nullptr) return;
  // The list is detached before it is read, so it is read once. Afterwards it is kept as
  // hostFoldersRead, which HostFonts_arm compares new lists with.
  fc->hostFoldersPending = nullptr;
  readHostFolders(ctx, fc, list);
  Pal_Mem_free(fc->hostFoldersRead);
  fc->hostFoldersRead = list;
}

// The caller owns the returned string and must free it or hand it to the context.
uint16_t *hostFolderList(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->properties == nullptr) return nullptr;
  return Pal_Properties_getString(ctx, ctx->properties, "Quarel_fontsDirectory", nullptr);
}

} // namespace

// Opens no handle: fonts added here can be found by later calls of Font_open.
int Font_installFonts(Kelda_Context *ctx, const Url *directory) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr || directory == nullptr) return Error_BadArgument;
  lock(fc);
  // Armed host folders come first, as they would have had they been read
  // when armed.
  readPendingHostFolders(ctx, fc);
  int error = installFolderLocked(ctx, fc, directory, true);
  unlock(fc);
  return error;
}

// Reads the list at once, even when the same list was read before. A missing property or engine is
// not an error, and failures of single folders are not returned either.
int HostFonts_load(Kelda_Context *ctx) {
  uint16_t *value = hostFolderList(ctx);
  Font_Context *fc = contextOf(ctx);
  if (value == nullptr || fc == nullptr) {
    Pal_Mem_free(value);
    return 0;
  }
  lock(fc);
  // The list read now supersedes one armed before.
  Pal_Mem_free(fc->hostFoldersPending);
  fc->hostFoldersPending = nullptr;
  readHostFolders(ctx, fc, value);
  Pal_Mem_free(fc->hostFoldersRead);
  fc->hostFoldersRead = value;
  unlock(fc);
  return 0;
}

// Stores the list without touching the file system. The next Font_open or Font_installFonts reads
// it, so the cost of scanning is put off until fonts are needed.
int HostFonts_arm(Kelda_Context *ctx) {
  uint16_t *value = hostFolderList(ctx);
  Font_Context *fc = contextOf(ctx);
  if (value == nullptr || fc == nullptr) {
    Pal_Mem_free(value);
    return 0;
  }
  lock(fc);
  // The new list is dropped just when nothing is waiting and it equals the one last read. If
  // another list is waiting, the new one replaces it, since the waiting one would otherwise be
  // read last and win.
  if (fc->hostFoldersPending == nullptr && fc->hostFoldersRead != nullptr && ustrcmp(fc->hostFoldersRead, value) == 0) {
    Pal_Mem_free(value); // read already
  } else {
    Pal_Mem_free(fc->hostFoldersPending);
    fc->hostFoldersPending = value;
  }
  unlock(fc);
  return 0;
}

int HostFonts_foldersRead(Kelda_Context *ctx) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return 0;
  lock(fc);
  int n = fc->hostFolderReads;
  unlock(fc);
  return n;
}

void Font_closeStreams(Kelda_Context *ctx) {
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return;
  lock(fc);
  Font_Local_closeStreams(fc->library);
  unlock(fc);
}

/* ---- handles ---------------------------------------------------------------------------------- */

int Font_open(Kelda_Context *ctx, const char *const *names, int n, uint32_t request,
              const Wasp_Transform *transform, Font_Handle **out) {
  *out = nullptr;
  Font_Context *fc = contextOf(ctx);
  if (fc == nullptr) return Error_Font_NoFonts;
  if (names == nullptr || n < 1) return Error_BadArgument;
  lock(fc);
  readPendingHostFolders(ctx, fc);
  Wasp_Transform t;
  // Matching gets the address of a local copy, so the caller's transform stays untouched and the
  // handle stores the values as matching left them.
  if (transform) t = *transform;
  else Wasp_Transform_setId(&t);
  Font_Object *list[Font_MaxHandleFonts];
  Font_Object *altered = nullptr;
  int count = 0, primary = 0;
  int error = Font_Match_create(ctx, fc, names, n, request, list, &count, &primary, &t, &altered);
  Font_Handle *h = nullptr;
  if (error == 0) {
    h = (Font_Handle *)Pal_Mem_calloc(1, sizeof *h);
    if (h == nullptr) error = Error_OutOfMemory;
  }
  int opened = 0;
  for (int i = 0; error == 0 && i < count; i++) {
    error = Font_OpenFont_createCounted(fc, list[i], &h->fonts[i]);
    // The count grows with each record taken, so the error path closes exactly those. If the third
    // of five fails, records 0 and 1 are closed and the objects from list + 2 on, three of them,
    // go to Font_Match_destroy.
    if (error == 0) opened = h->count = i + 1;
  }
  if (error == 0 && altered) error = Font_OpenFont_createCounted(fc, altered, &h->altered);
  if (error) {
    if (h)
      for (int i = h->count - 1; i >= 0; i--) Font_OpenFont_destroyCounted(fc, h->fonts[i]);
    // What matching made that no record took yet. An altered font found by
    // matching belongs to its document and stays.
    Font_Match_destroy(fc, list + opened, count - opened, nullptr);
    Pal_Mem_free(h);
    unlock(fc);
    return error;
  }
  h->context = fc;
  h->transform = t;
  h->primaryCount = primary;
  h->refs = 1;
  // Has to follow the setting of primaryCount, which symbolFlags reads. Just the first of the
  // requested names is considered.
  h->symbolFlags = symbolFlags(names[0], h);
  unlock(fc);
  *out = h;
  return 0;
}

// The cast keeps bytes from 0x80 up from being sign-extended when familyOf widens them for
// comparison.
uint32_t Font_symbolFamilyOf(const char *name) { return familyOf((const unsigned char *)name); }
uint32_t Font_symbolFamilyOfWide(const uint16_t *name) { return familyOf(name); }

uint32_t Font_handleSymbolFlags(const Font_Handle *h) { return h != nullptr ? h->symbolFlags : 0; }

// Answers from the name when it can. Otherwise it opens a temporary handle to see what face the
// name is matched to, which can also cause an armed folder list to be read. A failed match gives
// 0.
uint32_t Font_symbolFaceOf(Kelda_Context *ctx, const char *name) {
  uint32_t flags = familyOf((const unsigned char *)name);
  if (flags != 0 || name == nullptr || contextOf(ctx) == nullptr) return flags;
  Font_Handle *h = nullptr;
  const char *names[1] = {name};
  if (Font_open(ctx, names, 1, 0, nullptr, &h) != 0) return 0;
  flags = h->symbolFlags;
  Font_close(h);
  return flags;
}

// A clone is the same handle with one more reference, so a change such as Font_setLanguage shows
// through both. Original and clone each need their own Font_close.
int Font_clone(Kelda_Context *, Font_Handle **out, Font_Handle *h) {
  *out = h;
  if (h == nullptr) return 0;
  lock(h->context);
  h->refs++;
  unlock(h->context);
  return 0;
}

void Font_close(Font_Handle *h) {
  if (h == nullptr) return;
  // The context is kept in a local because the handle may be freed before the unlock.
  Font_Context *fc = h->context;
  lock(fc);
  if (--h->refs == 0) {
    // The memo is tied to the handle's address. Left valid, it could be taken for the widths of a
    // later handle allocated at the same place.
    if (fc->widthMemo.handle == h) fc->widthMemo.valid = 0;
    if (h->altered) Font_OpenFont_destroyCounted(fc, h->altered);
    for (int i = h->count - 1; i >= 0; i--) Font_OpenFont_destroyCounted(fc, h->fonts[i]);
    Pal_Mem_free(h);
  }
  unlock(fc);
}

// Reorders just the fonts after the primary ones, so that those that suit the language best are
// tried first. The primary fonts keep their places, and fewer than two others leave nothing to
// sort.
int Font_setLanguage(Font_Handle *h, const Font_Lang *language) {
  if (h == nullptr || language == nullptr || Font_Lang_empty(language)) return 0;
  lock(h->context);
  int n = h->count - h->primaryCount;
  if (n > 1) {
    const Font_Lang *sets[Font_MaxHandleFonts];
    int ranks[Font_MaxHandleFonts];
    for (int i = 0; i < n; i++) {
      const Font_Object *o = h->fonts[h->primaryCount + i]->object;
      sets[i] = o ? o->lang : nullptr;
    }
    Font_Lang_rank(language, sets, n, ranks);
    // Stable insertion sort by decreasing rank.
    for (int i = 1; i < n; i++) {
      Font_OpenFont *f = h->fonts[h->primaryCount + i];
      int r = ranks[i], j = i;
      // The strict comparison keeps equal ranks in order. Fonts A, B, C, D with ranks 1, 3, 3, 2
      // end as B, C, D, A.
      while (j > 0 && ranks[j - 1] < r) {
        ranks[j] = ranks[j - 1];
        h->fonts[h->primaryCount + j] = h->fonts[h->primaryCount + j - 1];
        j--;
      }
      ranks[j] = r;
      h->fonts[h->primaryCount + j] = f;
    }
  }
  unlock(h->context);
  return 0;
}

int Font_handleContainsObject(Font_Handle *h, const Font_Object *object) {
  if (h == nullptr) return 0;
  lock(h->context);
  int found = 0;
  // Looks through the numbered fonts; the altered font is not part of this search.
  for (int i = 0; i < h->count && !found; i++) found = h->fonts[i]->object == object;
  unlock(h->context);
  return found;
}

void Font_getTransform(const Font_Handle *h, Wasp_Transform *t) {
  if (h && t) *t = h->transform;
}

// Uses the handle's first font. Either output may be null when it is not wanted, and the outputs
// are left unset on failure.
int Font_getVerticalExtent(Font_Handle *h, int32_t size, int32_t *ascent, int32_t *descent) {
  if (h == nullptr || h->count == 0) return Error_BadArgument;
  lock(h->context);
  const Font_Object *f = h->fonts[0]->object;
  if (f == nullptr) {
    unlock(h->context);
    return Error_Font_NoFonts;
  }
  // The 64-bit product avoids overflow before the division. An ascent of 16384 at size 720 gives
  // 16384 * 720 / 0x120000 = 10.
  if (ascent) *ascent = (int32_t)((int64_t)f->ascent * size / 0x120000);
  if (descent) *descent = (int32_t)((int64_t)f->descent * size / 0x120000);
  unlock(h->context);
  return 0;
}

int32_t kelda_QEV_Font_getSize(void *, int index, int32_t size) {
  // The factors are 16.16 fixed point: 0x999A is about 0.6, so size 1000 with index 0 or 2 gives
  // 600. An index outside 0 to 3 has factor 0x10000 and returns the size unchanged.
  int32_t factor = index == 0 || index == 2 ? 0x999A : index == 1 ? 0x00B6 : index == 3 ? 0x01F5 : 0x10000;
  return (int32_t)(((int64_t)size * factor) >> 16);
}

const char *Font_getDefaultName(Font_Handle *h) {
  if (h == nullptr || h->count == 0) return nullptr;
  return h->fonts[0]->object ? Font_Object_getDefaultName(h->fonts[0]->object) : nullptr;
}

const char *Font_getSynthesisedName(Font_Handle *h) {
  if (h == nullptr || h->count == 0 || h->fonts[0]->object == nullptr) return nullptr;
  return Font_Object_getSynthesisedName(h->fonts[0]->object);
}

int Font_getFontCount(const Font_Handle *h) { return h ? h->count : 0; }

// Gives null for an index out of range and also for a record whose object was excised, so callers
// have to expect null even below Font_getFontCount.
Font_Object *Font_getFontObject(const Font_Handle *h, int i) {
  return h && i >= 0 && i < h->count ? h->fonts[i]->object : nullptr;
}

// Asks the fonts in handle order and takes the first that maps the character to a glyph other than
// 0 or 0xFFFF. If none does, the result is success with zero metrics. out must not be null.
int Font_getMetrics(Font_Handle *h, uint16_t character, int32_t size, int32_t out[2]) {
  out[0] = out[1] = 0;
  for (int i = 0; h && i < h->count; i++) {
    Font_Object *o = h->fonts[i]->object;
    if (o == nullptr || o->mapCharsToGlyphs == nullptr) continue;
    uint16_t glyph = 0;
    uint8_t index = 0;
    int remaining = 1;
    int error = o->mapCharsToGlyphs(o, &character, 1, i, &glyph, &index, &remaining);
    if (error) return error;
    if (glyph != 0 && glyph != 0xFFFF) return Font_Object_getScaledGlyphMetrics(o, glyph, size, out);
  }
  return 0;
}

// The mutex belongs to the context, so this holds off the locking calls on its other handles too.
// The handle must not be null, and Font_unlock must follow.
void Font_lock(Font_Handle *h) { lock(h->context); }
void Font_unlock(Font_Handle *h) { unlock(h->context); }

// The font engine's per-engine state, reached from the engine context
// (Fonts_Slot::fonts), and the font library behind matching. Inside the
// fonts library only; the rest of the system uses font.h.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

struct Font_Cmap_Registry;
struct Font_Stroke_Driver;
struct Shaper_Registry;
struct Font_Embedded_Fonts;
struct Font_Object;
struct Font_OpenFont;
struct Url;

struct Font_LibraryEntry {
  struct Url *url;
  struct Font_Object *font;
  // A digest of the url's path (0: none), so that looking for a url passes
  // over entries of other paths without comparing the urls.
  uint32_t pathKey;
};

struct Font_Alias {
  char *key;
  char *value;
};

// The font library: every installed face in installation order (which
// breaks ties in matching), and the aliases of the map's [Defaults].
struct Font_Local {
  Font_LibraryEntry *entries;
  int count, capacity;
  Font_Alias *aliases;
  int aliasCount, aliasCapacity;
  const char *localeName; // "lang-ja_jp" and the like, or null
};

enum { Font_MaxHandleFonts = 8 };

// What the width buffer holds after a measurement: the handle, flags and
// text it was calculated for, so that measuring a leading part of the same
// text again can reuse it. Any other calculation, and freeing the buffer,
// clears it.
struct Font_WidthMemo {
  int valid;
  struct Font_Handle *handle;
  struct Font_OpenFont *fonts[Font_MaxHandleFonts]; // the handle's fonts then
  struct Font_OpenFont *altered;
  int fontCount;
  uint32_t symbolFlags;
  uint32_t flags;
  int stride;    // characters the buffer was laid out for
  int count;     // leading characters the values stand for
  uint32_t used; // fonts used by them
};

struct Font_Context {
  Pal_Thread_Mutex mutex;
  int mutexReady;
  struct Url *fontsDirectory; // ends in "/"
  Font_Local *library;
  struct Font_Object *spaces;  // the spaces font
  struct Font_Embedded_Fonts *embedded; // the embedded-font set, made on first use
  uint32_t forgeCounter;       // numbers the forged fonts
  struct Font_Object *primed[Font_MaxHandleFonts];
  int primedCount;
  struct Font_Metrics *metrics; // the standard-14 metrics
  struct Font_OpenFont **openFonts;
  int openCount, openCapacity;
  struct Font_Cmap_Registry *cmap;
  struct Font_Stroke_Driver *stroke; // null until the CJK fonts are registered
  struct Shaper_Registry *shapers;
  uint8_t *widthBuffer;
  size_t widthBufferSize;
  struct Font_WidthMemo widthMemo;
  struct Font_PathCache *pathCache;         // null when disabled
  struct Font_ClipMaskCache *clipMaskCache; // null when disabled
  size_t pathCacheSize, clipMaskCacheSize;  // the sizes in force
  int cacheCallbacks;                       // the property callbacks are registered
  // The host's font folders ("Quarel_fontsDirectory" as it was when they
  // were asked for) still to be read: read at the first use of the library
  // (opening a font, installing a folder), so that a run that draws no
  // text never scans them. Null when none wait.
  uint16_t *hostFoldersPending;
  uint16_t *hostFoldersRead; // the list last read, or null
  int hostFolderReads;       // host folders read so far
};

// The built-in font map (font_map_data.cpp, made by scripts/gen_font_map.py),
// read when the fonts directory has none.
extern const char Font_builtInMap[];

// Library operations; the font mutex is held by the caller.
int Font_Local_create(Font_Local **library);
void Font_Local_destroy(Font_Local *library);
int Font_Local_addLibraryFont(Font_Local *library, const struct Url *url, struct Font_Object *font);
int Font_Local_checkFonts(const Font_Local *library);
int Font_Local_readLibrary(Kelda_Context *ctx, Font_Local *library, const struct Url *directory);
int Font_Local_installFonts(Kelda_Context *ctx, Font_Local *library, const struct Url *directory,
                            int includeEf1);
// The same without priming the match lists: for a caller adding several
// folders, which primes once after the last (Font_Match_prime).
int Font_Local_addFolder(Kelda_Context *ctx, Font_Local *library, const struct Url *directory, int includeEf1);
// Font_Local_readLibrary then Font_Local_addFolder (Font_Local_installFonts
// when prime is set) over one listing of the folder.
int Font_Local_installFolder(Kelda_Context *ctx, Font_Local *library, const struct Url *directory, int includeEf1,
                             int prime);
void Font_Local_closeStreams(Font_Local *library);
// The URLs (new, in listing order; the array and each URL are the caller's)
// of the font files directly in a directory: .ttf, .ttc, .ef1 files when
// includeEf1 is set, and .ffs files once a stroke-font driver is registered.
// 0 or the listing's error; nothing is kept on failure.
int Font_Internal_getFontList(Kelda_Context *ctx, const struct Url *directory, struct Url ***urls, int *count,
                              int includeEf1);
void Font_Local_minimise(Font_Local *library);
// A file name (8-bit) resolved against a directory as a private reference;
// a complete URL stands as written. Null when out of memory.
struct Url *Font_Local_resolveName(const struct Url *directory, const char *name);

// Frees the measuring work buffer (lock held).
void Font_CalculateWidths_minimise(Font_Context *fc);

// Matching (lock held).
// altered (may be null) receives an altered font found among the names;
// the list then holds the font it alters.
int Font_Match_create(Kelda_Context *ctx, Font_Context *fc, const char *const *names, int count,
                      uint32_t request, struct Font_Object **list, int *listCount,
                      int *primaryCount, struct Wasp_Transform *transform,
                      struct Font_Object **altered);
// Releases what matching made for the objects (synthesised fonts) and for
// extra, and clears the array.
void Font_Match_destroy(Font_Context *fc, struct Font_Object **objects, int count,
                        struct Font_Object *extra);
void Font_Match_prime(Kelda_Context *ctx, Font_Context *fc);
// The cost of a font for a name and request word: 0 best; above 0xEFFF no name matched.
uint32_t Font_Match_cost(const struct Font_Object *font, const char *name, uint32_t request);

// The property store: the engine's named settings.
//
// A store (Pal_Properties) holds 16-bit string values under 8-bit key names,
// grouped in sections; every public read and write uses section "default".
// Integers are kept as decimal text, byte strings as lower-case hexadecimal
// text. When the host names a properties directory, the store is backed by
// "<directory>/<name>.dat" (UTF-16LE with a byte-order mark), read when the
// store is created and rewritten whole, through a temporary file that then
// replaces it, whenever a persistent value changes (or, while saves are
// held, once when they are released). Values set with persist 0
// (defaults recorded by readers, values of a choices file) live for the run
// only. The engine context keeps its store in its property-store slot.
//
// Values are escaped in the file so that any value reads back as written:
// "\\" for a backslash, "\n" and "\r" for line ends, "\-" for a "-" that
// would otherwise continue the line, "\s" and "\t" for blanks at either end.
// Files without escapes read as they always did.
//
// Every set calls the key's change callbacks (registered per engine context,
// independent of the store) after the store's mutex is released, so a
// callback may read the store. Integer maps bind int variables to keys.
//
// The choices file is 8-bit text of key=value lines that overrides settings
// for one run: numbers (decimal, octal "0…", hexadecimal "0x…", with an
// optional K or M suffix) become integers, anything else strings, all set
// memory-only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

typedef struct Pal_Properties Pal_Properties;
struct Url;

/* ---- store ------------------------------------------------------------------------------ */

// A new store named name (16-bit), backed by its file when the host gives a
// properties directory; null when the record, its mutex or its sections map
// cannot be made.
Pal_Properties *Pal_Properties_initialise(Kelda_Context *ctx, const uint16_t *name);
// Saves when dirty, then frees everything. Null accepted.
void Pal_Properties_finalise(Kelda_Context *ctx, Pal_Properties *store);
// 1 when the file is up to date afterwards (written now, or nothing to
// write); 0 for a null store, no file, or a failed write (the store stays
// dirty and the old file stays as it was).
int Pal_Properties_save(Pal_Properties *store);
// Holds the saves that persistent sets make: until as many releases as holds
// have been made, a set only marks the store dirty (a start-up that sets
// many values then writes the file once). The last release saves when
// dirty and returns as Pal_Properties_save does (1 while still held); an
// explicit save and finalise write whether held or not. Null accepted (0).
void Pal_Properties_holdSaves(Pal_Properties *store);
int Pal_Properties_releaseSaves(Pal_Properties *store);

// A new 16-bit copy of the value (the caller frees it), or null when the key
// has no value. An absent key records def as a memory-only value and gives a
// copy of def (null for null).
uint16_t *Pal_Properties_getString(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                                   const uint16_t *def);
// The value as unsigned decimal; def when the text is not all digits (then
// nothing is recorded). An absent key, or one without value, records def.
uint32_t Pal_Properties_getInt(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                               uint32_t def);
// The value's hexadecimal pairs as a new byte buffer (the caller frees it)
// with *length bytes; null (and *length untouched) without a value.
unsigned char *Pal_Properties_getData(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                                      int *length);

// Setters: persist 0 keeps the value in memory only; nonzero makes it
// persistent; exactly 1 also marks the store dirty, which saves at once.
// Out of memory is recorded with Error_setIgnoreErrOom.
void Pal_Properties_setString(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                              const uint16_t *value, int persist);
void Pal_Properties_setInt(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                           uint32_t value, int persist);
void Pal_Properties_setData(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                            const unsigned char *bytes, int length, int persist);
// 1 when the store holds the key, also with an empty value (which the
// getters report as none); nothing is recorded.
int Pal_Properties_hasKey(Kelda_Context *ctx, Pal_Properties *store, const char *name);

/* ---- change callbacks ----------------------------------------------------------------- */

// Change types passed to callbacks.
enum {
  Pal_Properties_Change_Registered = 0, // the call made at registration
  Pal_Properties_Change_Int = 1,
  Pal_Properties_Change_String = 2,
  Pal_Properties_Change_Data = 3
};

// Keys of callbacks are limited to this many bytes with their NUL.
#define PAL_PROPERTIES_MAX_KEY 100

// (engine context, data, key, change type) → nonzero asks to be removed
// after this call. A callback must not register or unregister callbacks of
// its own key.
typedef int (*Pal_Properties_CallbackFn)(Kelda_Context *ctx, void *data, const char *key, int type);

// One row of an integer map; a row with a null key ends the map.
typedef struct Pal_Properties_IntMapEntry {
  const char *key;
  int def;
  int *variable;
} Pal_Properties_IntMapEntry;

// 0 or the registry tree's error; out of memory for the holder gives 0 and
// leaves the context without a registry (registrations then do nothing).
int Pal_Properties_initialiseCbHandlers(Kelda_Context *ctx);
void Pal_Properties_finaliseCbHandlers(Kelda_Context *ctx);
// 0, 1 (memory), 8 (key of 100 bytes or more without its NUL) or the tree's
// error; 0 without a registry or key. callNow calls fn once at once with type
// 0 (its result ignored).
int Pal_Properties_registerCallback(Kelda_Context *ctx, const char *key,
                                    Pal_Properties_CallbackFn fn, void *data, int callNow);
// Removes the first pair equal to (fn, data): 0, 8 (key too long), 19 (no
// callback for the key) or the tree's error.
int Pal_Properties_unregisterCallback(Kelda_Context *ctx, const char *key,
                                      Pal_Properties_CallbackFn fn, void *data);
// Calls the key's callbacks with type.
void Pal_Properties_callback(Kelda_Context *ctx, const char *key, int type);
// Sets each variable to its default, then binds it to its key (taking the
// stored value at once). 0 or the first error (rows registered are undone).
int Pal_Properties_registerIntMap(Kelda_Context *ctx, const Pal_Properties_IntMapEntry *map);
int Pal_Properties_unregisterIntMap(Kelda_Context *ctx, const Pal_Properties_IntMapEntry *map);
// The integer maps' callback: *variable = the stored value of key (or its
// current value when absent). 0.
int intMapCallback(Kelda_Context *ctx, void *variable, const char *key, int type);

/* ---- choices file ------------------------------------------------------------------- */

// Reads "choices.txt" in the directory Url text dir (16-bit): 0, 1 (memory)
// or the file layer's error; no file there gives 0.
int Pal_Properties_parseChoicesPath(Kelda_Context *ctx, Pal_Properties *store, const uint16_t *dir);
// Reads the choices file at urlText: 0 when it is absent or read cleanly,
// else 1 (memory) or the file layer's error.
int Pal_Properties_parseChoicesFile(Kelda_Context *ctx, Pal_Properties *store,
                                    const uint16_t *urlText);
// The File_open error, or the result of reading that file.
int Pal_Properties_parseChoicesUrl(Kelda_Context *ctx, Pal_Properties *store, const struct Url *url);

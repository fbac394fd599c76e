/*
 * Gives locked access to a document's string dictionary, turning strings into ids and ids back
 * into strings. The eight public add and find functions only choose the character width and
 * whether a length counts, and pass on to one shared add, under the write lock, or one shared
 * find, under the read lock. The way back has an inner pair for callers that already hold the lock
 * and an outer pair that takes the read lock around it.
 */
#include "libraries/edr/tree/edr_dict.h"

#include "libraries/edr/tree/edr_document.h"
#include "libraries/platform/error.h"
#include "libraries/strings/text/ustrdict.h"

int Edr_setStringDictionary(Edr *doc, Ustrdict *dictionary) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  // Installing the dictionary that is already there must not destroy it.
  if (doc->dictionary != dictionary) Ustrdict_destroy(doc->dictionary);
  doc->dictionary = dictionary;
  Edr_writeUnlockDocument(doc);
  return 0;
}

int Edr_hasStringDictionary(Edr *doc) { return doc != nullptr && doc->dictionary != nullptr ? 1 : 0; }

namespace {
// Tells the shared functions how to read their untyped text pointer: 16-bit units or chars.
enum Width { Wide, Narrow };
}

// length counts only when withLength is set; otherwise the dictionary finds the end of the text
// itself. r stays 0 without a dictionary or with a null text, so both end in the same error as a
// failed add.
static int add(Edr *doc, const void *text, size_t length, int withLength, Width width, int32_t *id) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  int r = 0;
  if (doc->dictionary != nullptr && text != nullptr) {
    if (width == Wide)
      r = withLength ? Ustrdict_addStringLen(doc->dictionary, (const uint16_t *)text, length)
                     : Ustrdict_addString(doc->dictionary, (const uint16_t *)text);
    else
      r = withLength ? Ustrdict_addCharStringLen(doc->dictionary, (const char *)text, length)
                     : Ustrdict_addCharString(doc->dictionary, (const char *)text);
  }
  Edr_writeUnlockDocument(doc);
  if (r == 0) return Error_OutOfMemory;
  *id = r;
  return 0;
}

// Unlike add, this always returns 0 and always writes *id: an unknown string, a null text and a
// missing dictionary all give id 0.
static int find(Edr *doc, const void *text, size_t length, int withLength, Width width, int32_t *id) {
  int r = 0;
  Edr_readLockDocument(doc);
  if (doc->dictionary != nullptr && text != nullptr) {
    if (width == Wide)
      r = withLength ? Ustrdict_findStringLen(doc->dictionary, (const uint16_t *)text, length)
                     : Ustrdict_findString(doc->dictionary, (const uint16_t *)text);
    else
      r = withLength ? Ustrdict_findCharStringLen(doc->dictionary, (const char *)text, length)
                     : Ustrdict_findCharString(doc->dictionary, (const char *)text);
  }
  Edr_readUnlockDocument(doc);
  *id = r;
  return 0;
}

int Edr_Dict_addString(Edr *doc, const uint16_t *text, int32_t *id) { return add(doc, text, 0, 0, Wide, id); }
int Edr_Dict_addStringLen(Edr *doc, const uint16_t *text, size_t length, int32_t *id) {
  return add(doc, text, length, 1, Wide, id);
}
int Edr_Dict_addCharString(Edr *doc, const char *text, int32_t *id) { return add(doc, text, 0, 0, Narrow, id); }
int Edr_Dict_addCharStringLen(Edr *doc, const char *text, size_t length, int32_t *id) {
  return add(doc, text, length, 1, Narrow, id);
}
int Edr_Dict_findString(Edr *doc, const uint16_t *text, int32_t *id) { return find(doc, text, 0, 0, Wide, id); }
int Edr_Dict_findStringLen(Edr *doc, const uint16_t *text, size_t length, int32_t *id) {
  return find(doc, text, length, 1, Wide, id);
}
int Edr_Dict_findCharString(Edr *doc, const char *text, int32_t *id) {
  return find(doc, text, 0, 0, Narrow, id);
}
int Edr_Dict_findCharStringLen(Edr *doc, const char *text, size_t length, int32_t *id) {
  return find(doc, text, length, 1, Narrow, id);
}

// Takes no lock itself; the caller's lock keeps the dictionary from being replaced during the
// lookup.
int Edr_Internal_Dict_getString(Edr *doc, int32_t id, uint16_t **text) {
  *text = nullptr;
  if (id == 0 || doc->dictionary == nullptr) return 0;
  return Ustrdict_getStringE(doc->dictionary, id, text);
}

int Edr_Internal_Dict_getCharString(Edr *doc, int32_t id, char **text) {
  *text = nullptr;
  if (id == 0 || doc->dictionary == nullptr) return 0;
  return Ustrdict_getStringCharE(doc->dictionary, id, text);
}

// Id 0 is answered before the lock is taken. Otherwise the lock is held until the copy is made, so
// the result stays valid after it is released.
int Edr_Dict_getString(Edr *doc, int32_t id, uint16_t **text) {
  *text = nullptr;
  if (id == 0) return 0;
  Edr_readLockDocument(doc);
  int err = Edr_Internal_Dict_getString(doc, id, text);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Dict_getCharString(Edr *doc, int32_t id, char **text) {
  *text = nullptr;
  if (id == 0) return 0;
  Edr_readLockDocument(doc);
  int err = Edr_Internal_Dict_getCharString(doc, id, text);
  Edr_readUnlockDocument(doc);
  return err;
}

// OOXML packages over ZIP archives; see opc.h.
#include "libraries/ooxml/opc.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc_internal.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/streams/markup.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/streams/zip.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Reads and writes OOXML packages stored as ZIP archives. Opc_createFromFile builds a package
// whose embedded Opc_Impl holds a table of operations, filled for either reading or writing.
// Public functions check their arguments, the Opc_Impl layer answers Opc_Error_WrongMode where the
// table has no operation, and the Opc_Zip functions do the work. When reading, the content types
// are parsed and sorted at opening. When writing, a part collects its bytes in a temporary file,
// enters the archive when it is closed, and the content types follow in Opc_destroy, so parts must
// be closed first.
const char kContentTypesNs[] = "http://schemas.openxmlformats.org/package/2006/content-types";
// An archive entry name, so it has no leading "/" as part names do. The same name is opened for
// reading, created for writing and left out of the list of parts.
const uint16_t kContentTypesName[] = {'[', 'C', 'o', 'n', 't', 'e', 'n', 't', '_', 'T', 'y',
                                      'p', 'e', 's', ']', '.', 'x', 'm', 'l', 0};
// Serves both the feeding of the XML parser and the copying of temporary files into the archive.
const size_t kChunk = 512;

} // namespace

// The entry owns both strings. Its key is stored in the form it is matched in: a Default by the
// end of a part name, an Override by the whole name.
struct Opc_ContentTypeEntry {
  int kind;          // Opc_ContentType_Default or _Override
  uint16_t *type;
  uint16_t *key;     // "." + extension, or the part name
  uint32_t sequence; // order of arrival, so that equal keys keep it
};

// Lookup relies on the items being sorted, so each filling of the list has to end with
// ContentTypeList_sort. nextSequence only grows while the list lives.
struct Opc_ContentTypeList {
  Opc_ContentTypeEntry *items;
  uint32_t count;
  uint32_t capacity;
  uint32_t nextSequence;
};

// The names of the parts created or copied into a package being written,
// lower-cased, kept sorted for binary search.
struct Opc_NameSet {
  uint16_t **names;
  uint32_t count;
  uint32_t capacity;
};

// The state behind one package, shared by its operations. Finalising sets zip and partNames to
// null after releasing them.
struct Opc_Zip_Data {
  Kelda_Context *context;
  File *file;
  Zip_File *zip;
  Opc_ContentTypeList contentTypes;
  Opc_NameSet *partNames; // write mode only
};

// Reading uses only package and entry. Writing uses package, temp, tempUrl and name, and leaves
// entry null, because the archive entry is made when the part is closed.
struct Opc_Zip_PartData {
  Opc_Zip_Data *package;
  Zip_Zipped_File *entry;
  File *temp;       // a part being written collects its bytes here
  Url *tempUrl;
  uint16_t *name;
};

// A table of operations together with the data they work on. A null operation means that the
// package's mode does not offer it; the Opc_Impl functions test for that before they call.
struct Opc_Impl {
  Kelda_Context *context;
  void *reserved;
  int (*reservedOperation)(void);
  int (*finalise)(Opc_Zip_Data *data);
  int (*copyPart)(Opc_Zip_Data *source, Opc_Zip_Data *target, const uint16_t *partName);
  int (*openPart)(Opc_Zip_Data *data, const uint16_t *partName, Opc_Zip_PartData *part);
  int (*createPart)(Opc_Zip_Data *data, const uint16_t *partName, Opc_Zip_PartData *part);
  int (*closePart)(Opc_Zip_PartData *part);
  int (*readPart)(Opc_Zip_PartData *part, unsigned char *buffer, size_t size, size_t *count);
  int (*writePart)(Opc_Zip_PartData *part, const void *bytes, size_t length);
  int (*rewindPart)(Opc_Zip_PartData *part);
  int (*getContentType)(Opc_Zip_Data *data, const uint16_t *partName, uint16_t **type, int *kind,
                        uint16_t **key);
  int (*addContentType)(Opc_Zip_Data *data, int kind, const uint16_t *type, const uint16_t *name);
  int (*getAllPartNames)(Opc_Zip_Data *data, uint16_t **list);
  uint32_t (*getSize)(Opc_Zip_PartData *part);
  Opc_Zip_Data data;
};

struct Opc {
  Kelda_Context *context;
  File *file;
  Opc_Impl impl;
};

// impl points into the package itself, so the package must outlive its parts. The part owns name,
// its own copy of the name it was opened with.
struct Opc_Part {
  Opc *package;
  Opc_Impl *impl;
  Opc_Zip_PartData data;
  uint16_t *name;
};

/* ---- UTF-8 and UTF-16 ---------------------------------------------------- */

// A new 16-bit copy of UTF-8 text (as expat delivers it); bytes that are no
// valid UTF-8 become U+FFFD.
bool Opc_isValidPartName(const uint16_t *name) { return name != nullptr && name[0] == '/' && name[1] != 0; }

// The earlier error explains the failure, so it wins over one from cleaning up. A cleanup error
// that is dropped this way is still handed to Error_signalOomIfOom, so running out of memory is
// not lost.
int Opc_keepFirstError(int first, int cleanup) {
  if (first != 0) {
    Error_signalOomIfOom(cleanup);
    return first;
  }
  return cleanup;
}

uint16_t *Opc_utf8ToUtf16(const char *text) {
  size_t length = strlen(text);
  // One unit per input byte is enough: a sequence of two or three bytes becomes one unit, one of
  // four bytes becomes two, and an invalid byte becomes one.
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((length + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  const unsigned char *s = (const unsigned char *)text;
  size_t n = 0;
  for (size_t i = 0; i < length;) {
    uint32_t c = s[i];
    if (c < 0x80) {
      out[n++] = (uint16_t)c;
      i++;
      continue;
    }
    // The number of continuation bytes, taken from the lead byte. 0 marks a byte that cannot start
    // a sequence: a stray continuation byte, 0xC0 and 0xC1, or anything from 0xF5 up.
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // Keeps the payload bits of the lead byte: 5 for one continuation byte, 4 for two and 3 for
    // three.
    uint32_t v = c & (0x3F >> extra);
    // The whole sequence has to lie within the text, otherwise the loop below would read past its
    // end.
    bool ok = extra > 0 && i + (size_t)extra < length;
    for (int k = 1; ok && k <= extra; k++) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      v = (v << 6) | (s[i + k] & 0x3F);
    }
    if (!ok || v > 0x10FFFF) {
      out[n++] = 0xFFFD;
      // Skips a single byte, so that a valid character directly after a bad byte is still decoded.
      i++;
      continue;
    }
    // Characters beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D
    // and 0xDE00.
    if (v >= 0x10000) {
      v -= 0x10000;
      out[n++] = (uint16_t)(0xD800 + (v >> 10));
      out[n++] = (uint16_t)(0xDC00 + (v & 0x3FF));
    } else {
      out[n++] = (uint16_t)v;
    }
    i += (size_t)extra + 1;
  }
  out[n] = 0;
  return out;
}

// A new UTF-8 copy of 16-bit text; unpaired surrogates become "?".
char *Opc_utf16ToUtf8(const uint16_t *text) {
  size_t length = (size_t)ustrlen(text);
  // Three bytes per unit is the worst case; a surrogate pair takes four bytes for its two units.
  char *out = (char *)Pal_Mem_malloc(length * 3 + 1);
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    uint32_t c = text[i];
    // Looking one unit ahead stays within the string even at the last character, where it meets
    // the terminator, and 0 is not a low surrogate.
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = '?';
    }
    if (c < 0x80) {
      out[n++] = (char)c;
    } else if (c < 0x800) {
      out[n++] = (char)(0xC0 | (c >> 6));
      out[n++] = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = (char)(0xE0 | (c >> 12));
      out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[n++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[n++] = (char)(0xF0 | (c >> 18));
      out[n++] = (char)(0x80 | ((c >> 12) & 0x3F));
      out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[n++] = (char)(0x80 | (c & 0x3F));
    }
  }
  out[n] = 0;
  return out;
}

namespace {

bool validPartName(const uint16_t *name) { return Opc_isValidPartName(name); }

int keepFirst(int first, int cleanup) { return Opc_keepFirstError(first, cleanup); }

/* ---- content-type list ---------------------------------------------------- */

void destroyContentTypeEntry(Opc_ContentTypeEntry *entry) {
  Pal_Mem_free(entry->type);
  Pal_Mem_free(entry->key);
  entry->type = nullptr;
  entry->key = nullptr;
}

// Resetting the list to empty makes a second call harmless and lets the list be filled anew.
void ContentTypeList_finalise(Opc_ContentTypeList *list) {
  for (uint32_t i = 0; i < list->count; i++) destroyContentTypeEntry(&list->items[i]);
  Pal_Mem_free(list->items);
  *list = Opc_ContentTypeList{};
}

// Defaults before Overrides; within one kind by the keys' code units; equal
// keys in order of arrival.
int sortContentType(const void *a, const void *b) {
  const Opc_ContentTypeEntry *x = (const Opc_ContentTypeEntry *)a;
  const Opc_ContentTypeEntry *y = (const Opc_ContentTypeEntry *)b;
  // The order of the two kinds rests on their numeric values, and Opc_Zip_getContentType depends
  // on Defaults coming first.
  if (x->kind != y->kind) return x->kind - y->kind;
  int c = ustrcmp(x->key, y->key);
  if (c != 0) return c;
  // A quicksort need not keep equal elements in order, so the sequence number decides. The values
  // are compared and not subtracted because an unsigned difference would wrap.
  return x->sequence < y->sequence ? -1 : x->sequence > y->sequence ? 1 : 0;
}

// Appends an entry, taking type and key (freed on failure).
int ContentTypeList_append(Opc_ContentTypeList *list, int kind, uint16_t *type, uint16_t *key) {
  if (list->count == list->capacity) {
    uint32_t capacity = list->capacity + 10;
    // The result goes into a separate variable, so after a failure the list still holds its old,
    // valid block and can be released as usual.
    Opc_ContentTypeEntry *items = (Opc_ContentTypeEntry *)Pal_Mem_realloc(list->items, capacity * sizeof *items);
    if (items == nullptr) {
      Pal_Mem_free(type);
      Pal_Mem_free(key);
      return Error_OutOfMemory;
    }
    list->items = items;
    list->capacity = capacity;
  }
  list->items[list->count++] = Opc_ContentTypeEntry{kind, type, key, list->nextSequence++};
  return 0;
}

void ContentTypeList_sort(Opc_ContentTypeList *list) {
  if (list->count > 1) Pal_qsort(list->items, list->count, sizeof(Opc_ContentTypeEntry), sortContentType);
}

// "." + extension, or a copy of the part name.
uint16_t *makeKey(int kind, const uint16_t *name) {
  if (kind != Opc_ContentType_Default) return ustrdup(name);
  size_t length = (size_t)ustrlen(name);
  uint16_t *key = (uint16_t *)Pal_Mem_malloc((length + 2) * sizeof(uint16_t));
  if (key == nullptr) return nullptr;
  // With the dot in the key, a plain comparison of endings matches a whole extension: ".xml" fits
  // "/a/b.xml" but not "/a/bxml".
  key[0] = '.';
  memcpy(key + 1, name, (length + 1) * sizeof(uint16_t));
  return key;
}

// The length is tested first, since a tail longer than the text would put the start of the
// comparison before the string. Case matters here, unlike in the part-name set.
bool endsWith(const uint16_t *text, const uint16_t *tail) {
  size_t a = (size_t)ustrlen(text), b = (size_t)ustrlen(tail);
  return b <= a && memcmp(text + a - b, tail, b * sizeof(uint16_t)) == 0;
}

/* ---- part-name set (case-insensitive) ---------------------------------------- */

// Index of the first name not below folded; *found when it equals.
uint32_t NameSet_find(const Opc_NameSet *set, const uint16_t *folded, bool *found) {
  uint32_t lo = 0, hi = set->count;
  // Names before lo sort below folded, and names from hi on do not. The loop closes that gap, so
  // lo ends as the place where folded is or belongs; for an empty set that is 0.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (ustrcmp(set->names[mid], folded) < 0) lo = mid + 1;
    else hi = mid;
  }
  *found = lo < set->count && ustrcmp(set->names[lo], folded) == 0;
  return lo;
}

uint16_t *foldName(const uint16_t *name) {
  uint16_t *folded = ustrdup(name);
  if (folded != nullptr) ustrtolower(folded);
  return folded;
}

// Returns an error code and gives the answer through found, which is not written when memory runs
// out. The name is folded first because the set holds lower-case names only.
int NameSet_contains(const Opc_NameSet *set, const uint16_t *name, bool *found) {
  uint16_t *folded = foldName(name);
  if (folded == nullptr) return Error_OutOfMemory;
  NameSet_find(set, folded, found);
  Pal_Mem_free(folded);
  return 0;
}

// Adding a name that is already there succeeds and changes nothing, so callers that must refuse
// duplicates ask NameSet_contains first. The set keeps the folded copy and frees it in
// NameSet_destroy.
int NameSet_add(Opc_NameSet *set, const uint16_t *name) {
  uint16_t *folded = foldName(name);
  if (folded == nullptr) return Error_OutOfMemory;
  bool found;
  uint32_t at = NameSet_find(set, folded, &found);
  if (found) {
    Pal_Mem_free(folded);
    return 0;
  }
  if (set->count == set->capacity) {
    uint32_t capacity = set->capacity == 0 ? 16 : set->capacity * 2;
    uint16_t **names = (uint16_t **)Pal_Mem_realloc(set->names, capacity * sizeof *names);
    if (names == nullptr) {
      Pal_Mem_free(folded);
      return Error_OutOfMemory;
    }
    set->names = names;
    set->capacity = capacity;
  }
  // Moves the names from the insertion point up by one, which keeps the set sorted for the next
  // search. Inserting at the end moves nothing.
  memmove(set->names + at + 1, set->names + at, (set->count - at) * sizeof *set->names);
  set->names[at] = folded;
  set->count++;
  return 0;
}

// Accepts null because a package opened for reading has no such set.
void NameSet_destroy(Opc_NameSet *set) {
  if (set == nullptr) return;
  for (uint32_t i = 0; i < set->count; i++) Pal_Mem_free(set->names[i]);
  Pal_Mem_free(set->names);
  Pal_Mem_free(set);
}

// The entry name of a part: its name without the leading "/".
const uint16_t *entryName(const uint16_t *partName) { return partName + 1; }

/* ---- reading "[Content_Types].xml" ------------------------------------------- */

struct ContentTypesParse {
  Opc_ContentTypeList *list;
  int error;
};

// Called for each start tag. The parser was created with ":" as separator, so element names arrive
// as namespace, ":" and local name, whatever prefix the document uses.
void handleDefaultOrOverride(void *userData, const char *name, const char **attributes) {
  ContentTypesParse *p = (ContentTypesParse *)userData;
  // The rest of a chunk can still deliver elements after a failure; they are ignored until
  // readContentTypes sees the error.
  if (p->error != 0) return;
  static const size_t nsLength = sizeof kContentTypesNs - 1;
  // The comparison comes first: only when it matches is the name known to be long enough for the
  // character at nsLength to be read.
  if (strncmp(name, kContentTypesNs, nsLength) != 0 || name[nsLength] != ':') return;
  const char *local = name + nsLength + 1;
  if (strcmp(local, "Default") != 0 && strcmp(local, "Override") != 0) return;
  const char *type = nullptr, *partName = nullptr, *extension = nullptr;
  // expat passes attributes as alternating names and values, ended by a null name.
  for (const char **a = attributes; a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "ContentType") == 0) type = a[1];
    else if (strcmp(a[0], "PartName") == 0) partName = a[1];
    else if (strcmp(a[0], "Extension") == 0) extension = a[1];
  }
  if (type == nullptr || (extension == nullptr && partName == nullptr)) {
    p->error = Error_OutOfMemory; // an unusable entry fails the open
    return;
  }
  // The attributes decide the kind, not the element's name; Extension takes precedence if both are
  // present.
  int kind = extension != nullptr ? Opc_ContentType_Default : Opc_ContentType_Override;
  uint16_t *wideType = Opc_utf8ToUtf16(type);
  uint16_t *wideName = Opc_utf8ToUtf16(extension != nullptr ? extension : partName);
  uint16_t *key = wideName != nullptr ? makeKey(kind, wideName) : nullptr;
  Pal_Mem_free(wideName);
  if (wideType == nullptr || key == nullptr) {
    Pal_Mem_free(wideType);
    Pal_Mem_free(key);
    p->error = Error_OutOfMemory;
    return;
  }
  // The list takes both strings here, and frees them itself if it cannot grow.
  p->error = ContentTypeList_append(p->list, kind, wideType, key);
}

// Fails when the archive has no such entry, so a ZIP file without content types cannot be opened
// as a package. After an error the list may already hold some entries; Opc_Zip_initialise releases
// them.
int readContentTypes(Zip_File *zip, Opc_ContentTypeList *list) {
  Zip_Zipped_File *entry = nullptr;
  int err = Zip_Zipped_File_open(zip, kContentTypesName, &entry);
  if (err != 0) return err;
  ContentTypesParse p = {list, 0};
  XML_Parser parser = nullptr;
  err = Ooxml_Parser_create(&p, ":", &parser);
  if (err == 0) {
    XML_SetStartElementHandler(parser, handleDefaultOrOverride);
    Xml_Feed feed;
    Xml_Feed_init(&feed, parser);
    unsigned char buffer[kChunk];
    for (;;) {
      size_t got = 0;
      err = Zip_Zipped_File_read(entry, buffer, kChunk, &got);
      if (err != 0) break;
      // A read that does not fill the buffer marks the end. If the entry's length is a multiple of
      // 512, the last call passes 0 bytes with last set, which still tells the parser that the
      // document is complete.
      int last = got < kChunk;
      err = Ooxml_Parser_push(&feed, (const char *)buffer, got, last);
      // The parser knows nothing of errors raised in the handler, so they are picked up after each
      // chunk.
      if (err == 0) err = p.error;
      if (err != 0 || last) break;
    }
    Xml_Feed_finish(&feed);
  }
  Ooxml_Parser_destroy(parser);
  Zip_Zipped_File_close(entry);
  // Sorting once at the end is enough, because nobody looks anything up while parsing.
  if (err == 0) ContentTypeList_sort(list);
  return err;
}

/* ---- the ZIP implementation ------------------------------------------------------ */

int Opc_Zip_finalise(Opc_Zip_Data *data) {
  ContentTypeList_finalise(&data->contentTypes);
  int err = Zip_File_close(data->zip);
  data->zip = nullptr;
  NameSet_destroy(data->partNames);
  data->partNames = nullptr;
  return err;
}

struct EntryWriter {
  Zip_Zipped_File *entry;
};

int writeToEntry(Ml_Writer *, const char *bytes, size_t length, void *userData) {
  return Zip_Zipped_File_write(((EntryWriter *)userData)->entry, bytes, length);
}

// Writes one empty element. A Default's key is passed without its dot, since the Extension
// attribute holds the bare extension.
int finaliseWriteHelper(Ml_Writer *writer, const Opc_ContentTypeEntry *entry) {
  bool isDefault = entry->kind == Opc_ContentType_Default;
  char *key = Opc_utf16ToUtf8(isDefault ? entry->key + 1 : entry->key);
  char *type = Opc_utf16ToUtf8(entry->type);
  // Stays the result if either conversion returned null; otherwise the writer's result replaces
  // it.
  int err = Error_OutOfMemory;
  if (key != nullptr && type != nullptr) {
    const char *attributes[] = {isDefault ? "Extension" : "PartName", key, "ContentType", type,
                                nullptr};
    err = Ml_Writer_startElement(writer, isDefault ? "Default" : "Override", attributes);
    if (err == 0) err = Ml_Writer_endElement(writer);
  }
  Pal_Mem_free(key);
  Pal_Mem_free(type);
  return err;
}

// The content types go into the archive last, when no more can be added. The archive is closed and
// the data released even after an error, and the first error is the one returned.
int Opc_Zip_finaliseWrite(Opc_Zip_Data *data) {
  NameSet_destroy(data->partNames);
  data->partNames = nullptr;
  Zip_Zipped_File *entry = nullptr;
  int err = Zip_Zipped_File_create(data->zip, kContentTypesName, &entry);
  if (err == 0) {
    static const char declaration[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // The size of the array includes the terminator, which must not get into the entry.
    err = Zip_Zipped_File_write(entry, declaration, sizeof declaration - 1);
  }
  if (err == 0) {
    // The writer keeps using this local through writeToEntry, so it has to be destroyed within
    // this block, and before the entry is closed.
    EntryWriter target = {entry};
    Ml_Writer *writer = nullptr;
    err = Ml_Writer_create(&target, writeToEntry, &writer);
    if (err == 0) {
      const char *attributes[] = {"xmlns", kContentTypesNs, nullptr};
      err = Ml_Writer_startElement(writer, "Types", attributes);
    }
    for (uint32_t i = 0; err == 0 && i < data->contentTypes.count; i++) {
      err = finaliseWriteHelper(writer, &data->contentTypes.items[i]);
    }
    if (err == 0) err = Ml_Writer_endElement(writer);
    Ml_Writer_destroy(writer);
  }
  err = keepFirst(err, Zip_Zipped_File_close(entry));
  return keepFirst(err, Opc_Zip_finalise(data));
}

// The target's names are checked before anything is copied, so the archive does not get two
// entries whose names differ only in case. The name is recorded only after the copy succeeded, so
// a part missing from the source leaves no trace in the set.
int Opc_Zip_copy(Opc_Zip_Data *source, Opc_Zip_Data *target, const uint16_t *partName) {
  bool found;
  int err = NameSet_contains(target->partNames, partName, &found);
  if (err != 0) return err;
  if (found) return Opc_Error_Exists;
  err = Zip_Zipped_File_copyRaw(source->zip, target->zip, entryName(partName));
  if (err == Zip_Error_NotFound) return Opc_Error_NotFound;
  if (err != 0) return err;
  return NameSet_add(target->partNames, partName) != 0 ? Error_OutOfMemory : 0;
}

int Opc_Zip_open(Opc_Zip_Data *data, const uint16_t *partName, Opc_Zip_PartData *part) {
  part->package = data;
  int err = Zip_Zipped_File_open(data->zip, entryName(partName), &part->entry);
  // Callers see the package's own "not found" code and not the archive's. Other errors pass
  // through unchanged.
  return err == Zip_Error_NotFound ? Opc_Error_NotFound : err;
}

int Opc_Zip_close(Opc_Zip_PartData *part) {
  int err = Zip_Zipped_File_close(part->entry);
  part->entry = nullptr;
  return err;
}

// Also serves a half-finished Opc_Zip_create, hence the tests for null. The file is closed before
// it is deleted, because some platforms refuse to delete an open file. Failures do not reach the
// caller; each is only passed to Error_signalOomIfOom.
void discardTemp(Opc_Zip_PartData *part) {
  if (part->temp != nullptr) Error_signalOomIfOom(File_close(part->temp));
  part->temp = nullptr;
  if (part->tempUrl != nullptr) {
    Error_signalOomIfOom(File_delete(part->package->context, part->tempUrl));
    Url_destroy(part->tempUrl);
  }
  part->tempUrl = nullptr;
  Pal_Mem_free(part->name);
  part->name = nullptr;
}

// Prepares a temporary file and leaves the archive alone. Since each part has its own file,
// several can be written side by side; they enter the archive in the order in which they are
// closed.
int Opc_Zip_create(Opc_Zip_Data *data, const uint16_t *partName, Opc_Zip_PartData *part) {
  part->package = data;
  bool found;
  int err = NameSet_contains(data->partNames, partName, &found);
  if (err != 0) return err;
  if (found) return Opc_Error_Exists;
  const Url *url = nullptr;
  err = File_getUrl(data->file, &url);
  if (err != 0) return err;
  // The temporary file is placed beside the package's file, so a file without a URL offers no
  // place for it.
  if (url == nullptr) return Opc_Error_NoFolder;
  static const uint16_t prefix[] = {'o', 'p', 'c', 0};
  err = File_getTempUrlBeside(data->context, url, prefix, &part->tempUrl);
  if (err == 0) {
    err = File_open(part->tempUrl, File_Mode_Read | File_Mode_Write, &part->temp, nullptr,
                    data->context);
  }
  if (err == 0) {
    part->name = ustrdup(partName);
    if (part->name == nullptr) err = Error_OutOfMemory;
  }
  // The name is recorded as the last step, so a failed attempt does not block a later one with the
  // same name.
  if (err == 0) err = NameSet_add(data->partNames, partName);
  if (err != 0) discardTemp(part);
  return err;
}

int Opc_Zip_write(Opc_Zip_PartData *part, const void *bytes, size_t length) {
  const unsigned char *from = (const unsigned char *)bytes;
  // Goes through the data in steps of at most 4096 bytes. File_write lends a buffer and tells its
  // size, the bytes are copied into it, and File_writeDone reports how many were used.
  while (length > 0) {
    size_t wanted = length < 4096 ? length : 4096;
    unsigned char *buffer = nullptr;
    size_t available = 0;
    int err = File_write(part->temp, wanted, &buffer, &available);
    if (err != 0) return err;
    // The buffer may be smaller or larger than asked for; copying the lesser of the two stays
    // within both the buffer and the remaining data.
    size_t n = available < wanted ? available : wanted;
    memcpy(buffer, from, n);
    err = File_writeDone(part->temp, n);
    if (err != 0) return err;
    // Without progress the loop would never end, so an empty buffer is reported as a write error.
    if (n == 0) return File_Err_Write;
    from += n;
    length -= n;
  }
  return 0;
}

// Moves the collected bytes into a new archive entry. The temporary file is removed whether or not
// this works, so a failed close cannot be repeated.
int Opc_Zip_closeWrite(Opc_Zip_PartData *part) {
  Zip_Zipped_File *entry = nullptr;
  int err = Zip_Zipped_File_create(part->package->zip, entryName(part->name), &entry);
  // Writing left the position at the end of the temporary file, so it goes back to the start
  // before reading.
  if (err == 0) err = File_setPos(part->temp, 0);
  while (err == 0) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    err = File_read(part->temp, kChunk, &data, &length);
    if (err != 0) break;
    size_t used = length < kChunk ? length : kChunk;
    if (used > 0) err = Zip_Zipped_File_write(entry, data, used);
    // Each successful File_read is paired with a File_readDone, even if writing to the entry
    // failed; the write error then takes precedence.
    int done = File_readDone(part->temp, used);
    if (err == 0) err = done;
    if (used == 0) break;
  }
  err = keepFirst(err, Zip_Zipped_File_close(entry));
  discardTemp(part);
  return err;
}

// Repeats short reads until the buffer is full, so fewer bytes than asked for with result 0 mean
// the end of the part. After an error, count still tells how many bytes arrived before it.
int Opc_Zip_read(Opc_Zip_PartData *part, unsigned char *buffer, size_t size, size_t *count) {
  size_t total = 0;
  int err = 0;
  while (total < size) {
    size_t got = 0;
    err = Zip_Zipped_File_read(part->entry, buffer + total, size - total, &got);
    total += got;
    if (err != 0 || got == 0) break;
  }
  *count = total;
  return err;
}

int Opc_Zip_rewind(Opc_Zip_PartData *part) { return Zip_Zipped_File_rewind(part->entry); }

uint32_t Opc_Zip_getSize(Opc_Zip_PartData *part) { return Zip_Zipped_File_getSize(part->entry); }

int Opc_Zip_getContentType(Opc_Zip_Data *data, const uint16_t *partName, uint16_t **type, int *kind,
                           uint16_t **key) {
  const Opc_ContentTypeEntry *match = nullptr;
  // Runs to the end of the list, as the last match wins. Defaults are sorted first, so for
  // "/word/document.xml" an Override of that name replaces the match on ".xml". Among equal keys
  // the latest one read counts.
  for (uint32_t i = 0; i < data->contentTypes.count; i++) {
    const Opc_ContentTypeEntry *e = &data->contentTypes.items[i];
    bool hit = e->kind == Opc_ContentType_Default ? endsWith(partName, e->key)
                                                  : ustrcmp(e->key, partName) == 0;
    if (hit) match = e;
  }
  // No match is not an error: the result is 0 and type stays as the caller set it, which is why
  // Opc_Impl_getContentType clears it beforehand.
  if (match == nullptr) return 0;
  *type = ustrdup(match->type);
  if (*type == nullptr) return Error_OutOfMemory;
  if (kind != nullptr) *kind = match->kind;
  // A Default's key is returned without its dot, the form in which Opc_Zip_addContentType expects
  // it, since makeKey puts the dot back.
  if (key != nullptr) {
    *key = ustrdup(match->kind == Opc_ContentType_Default ? match->key + 1 : match->key);
    if (*key == nullptr) {
      // The type is taken back, so that after a failure the caller has nothing to free.
      Pal_Mem_free(*type);
      *type = nullptr;
      return Error_OutOfMemory;
    }
  }
  return 0;
}

int Opc_Zip_addContentType(Opc_Zip_Data *data, int kind, const uint16_t *type,
                           const uint16_t *name) {
  // Any kind other than Default is treated as Override.
  kind = kind == Opc_ContentType_Default ? Opc_ContentType_Default : Opc_ContentType_Override;
  uint16_t *key = makeKey(kind, name);
  if (key == nullptr) return Error_OutOfMemory;
  for (uint32_t i = 0; i < data->contentTypes.count; i++) {
    const Opc_ContentTypeEntry *e = &data->contentTypes.items[i];
    // The first registration stays. Adding the same kind and key again succeeds without effect,
    // even with another type.
    if (e->kind == kind && ustrcmp(e->key, key) == 0) {
      Pal_Mem_free(key);
      return 0;
    }
  }
  uint16_t *copy = ustrdup(type);
  if (copy == nullptr) {
    Pal_Mem_free(key);
    return Error_OutOfMemory;
  }
  int err = ContentTypeList_append(&data->contentTypes, kind, copy, key);
  if (err == 0) ContentTypeList_sort(&data->contentTypes);
  return err;
}

// Builds a single block of names, each with its "/" and its own terminator, closed by an empty
// name: "/a.xml\0/b.xml\0\0". The caller frees the block as a whole.
int Opc_Zip_getAllPartNames(Opc_Zip_Data *data, uint16_t **list) {
  int err = Zip_File_rewindDir(data->zip);
  if (err != 0) return err;
  uint16_t *buffer = nullptr;
  size_t used = 0, capacity = 0;
  for (;;) {
    Zip_Entry *entry = nullptr;
    err = Zip_File_readDir(data->zip, &entry);
    if (err != 0 || entry == nullptr) break;
    const uint16_t *name = Zip_File_getEntryName(entry);
    size_t length = name != nullptr ? (size_t)ustrlen(name) : 0;
    // Leaves out nameless entries, directories (which end in "/") and the content-type entry,
    // which is not a part.
    if (length == 0 || name[length - 1] == '/' || ustrcmp(name, kContentTypesName) == 0) continue;
    // The 3 extra units are the leading "/", the name's terminator and the one that ends the whole
    // list. Reserving the last one every time means the final write needs no check.
    if (used + length + 3 > capacity) {
      size_t grown = (used + length + 3) * 2;
      uint16_t *bigger = (uint16_t *)Pal_Mem_realloc(buffer, grown * sizeof *buffer);
      if (bigger == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      buffer = bigger;
      capacity = grown;
    }
    buffer[used++] = '/';
    memcpy(buffer + used, name, (length + 1) * sizeof *buffer);
    // Counts the terminator too, so the next name starts right behind it.
    used += length + 1;
  }
  if (err != 0 || buffer == nullptr) {
    Pal_Mem_free(buffer);
    return err;
  }
  buffer[used] = 0;
  *list = buffer;
  return 0;
}

} // namespace

/* ---- implementation record ----------------------------------------------------- */

int Opc_Zip_initialise(Opc_Impl *impl, File *file, int mode) {
  Opc_Zip_Data *data = &impl->data;
  data->context = impl->context;
  data->file = file;
  int err;
  if (mode & Opc_Mode_Read) {
    err = Zip_File_open(impl->context, file, &data->zip);
    if (err != 0) return err;
    err = readContentTypes(data->zip, &data->contentTypes);
    if (err != 0) {
      ContentTypeList_finalise(&data->contentTypes);
      Zip_File_close(data->zip);
      data->zip = nullptr;
      return err;
    }
    impl->finalise = Opc_Zip_finalise;
    impl->openPart = Opc_Zip_open;
    impl->closePart = Opc_Zip_close;
    impl->readPart = Opc_Zip_read;
    impl->rewindPart = Opc_Zip_rewind;
    impl->getContentType = Opc_Zip_getContentType;
    impl->getAllPartNames = Opc_Zip_getAllPartNames;
    impl->getSize = Opc_Zip_getSize;
    return 0;
  }
  // The set of names is needed only when writing, where it keeps a part from being created twice.
  data->partNames = (Opc_NameSet *)Pal_Mem_calloc(1, sizeof(Opc_NameSet));
  if (data->partNames == nullptr) return Error_OutOfMemory;
  err = Zip_File_create(impl->context, file, &data->zip);
  if (err != 0) {
    NameSet_destroy(data->partNames);
    data->partNames = nullptr;
    return err;
  }
  // finalise and closePart exist in both modes but do more here: they put the content types and
  // the part's bytes into the archive.
  impl->finalise = Opc_Zip_finaliseWrite;
  impl->copyPart = Opc_Zip_copy;
  impl->createPart = Opc_Zip_create;
  impl->closePart = Opc_Zip_closeWrite;
  impl->writePart = Opc_Zip_write;
  impl->addContentType = Opc_Zip_addContentType;
  return 0;
}

int Opc_Impl_initialise(void *kind, Kelda_Context *context, File *file, int mode, Opc_Impl *impl) {
  if (impl == nullptr) return Error_MissingArgument;
  if (kind != nullptr || file == nullptr) return Error_BadArgument;
  // Clearing the record is what makes missing operations recognisable as null, and it also gives
  // the lists their empty starting state.
  memset(impl, 0, sizeof *impl);
  impl->context = context;
  return Opc_Zip_initialise(impl, file, mode);
}

int Opc_Impl_finalise(Opc_Impl *impl) {
  if (impl == nullptr) return Error_MissingArgument;
  if (impl->finalise == nullptr) return Opc_Error_WrongMode;
  return impl->finalise(&impl->data);
}

int Opc_Impl_copyPart(Opc_Impl *source, Opc_Impl *target, const uint16_t *partName) {
  if (source == nullptr || target == nullptr || partName == nullptr) return Error_MissingArgument;
  // Neither package needs a mode field: a copy operation shows that the target is being written,
  // and a read operation that the source was opened for reading.
  if (target->copyPart == nullptr || source->readPart == nullptr) return Opc_Error_WrongMode;
  return target->copyPart(&source->data, &target->data, partName);
}

int Opc_Impl_openPart(Opc_Impl *impl, const uint16_t *partName, Opc_Part *part) {
  if (impl == nullptr || partName == nullptr || part == nullptr) return Error_MissingArgument;
  if (impl->openPart == nullptr) return Opc_Error_WrongMode;
  return impl->openPart(&impl->data, partName, &part->data);
}

int Opc_Impl_createPart(Opc_Impl *impl, const uint16_t *partName, Opc_Part *part) {
  if (impl == nullptr || partName == nullptr || part == nullptr) return Error_MissingArgument;
  if (impl->createPart == nullptr) return Opc_Error_WrongMode;
  return impl->createPart(&impl->data, partName, &part->data);
}

int Opc_Impl_closePart(Opc_Part *part) {
  if (part == nullptr || part->impl == nullptr) return Error_MissingArgument;
  if (part->impl->closePart == nullptr) return Opc_Error_WrongMode;
  return part->impl->closePart(&part->data);
}

int Opc_Impl_readPart(Opc_Part *part, unsigned char *buffer, size_t size, size_t *count) {
  if (part == nullptr || part->impl == nullptr || buffer == nullptr || count == nullptr) {
    return Error_MissingArgument;
  }
  *count = 0;
  if (part->impl->readPart == nullptr) return Opc_Error_WrongMode;
  return part->impl->readPart(&part->data, buffer, size, count);
}

int Opc_Impl_writePart(Opc_Part *part, const void *bytes, size_t length) {
  if (part == nullptr || part->impl == nullptr || (bytes == nullptr && length > 0)) {
    return Error_MissingArgument;
  }
  if (part->impl->writePart == nullptr) return Opc_Error_WrongMode;
  return part->impl->writePart(&part->data, bytes, length);
}

int Opc_Impl_rewindPart(Opc_Part *part) {
  if (part == nullptr || part->impl == nullptr) return Error_MissingArgument;
  if (part->impl->rewindPart == nullptr) return Opc_Error_WrongMode;
  return part->impl->rewindPart(&part->data);
}

int Opc_Impl_getContentType(Opc_Impl *impl, const uint16_t *partName, uint16_t **contentType,
                            int *kind, uint16_t **key) {
  // The out values are cleared before the mode is checked, so they are null after a wrong-mode
  // error too. Result 0 with a null content type means that the package declares none for this
  // part.
  if (impl == nullptr || partName == nullptr || contentType == nullptr) return Error_MissingArgument;
  *contentType = nullptr;
  if (key != nullptr) *key = nullptr;
  if (impl->getContentType == nullptr) return Opc_Error_WrongMode;
  return impl->getContentType(&impl->data, partName, contentType, kind, key);
}

int Opc_Impl_addContentType(Opc_Impl *impl, int kind, const uint16_t *contentType,
                            const uint16_t *name) {
  if (impl == nullptr || contentType == nullptr || name == nullptr) return Error_MissingArgument;
  if (impl->addContentType == nullptr) return Opc_Error_WrongMode;
  return impl->addContentType(&impl->data, kind, contentType, name);
}

int Opc_Impl_getAllPartNames(Opc_Impl *impl, uint16_t **list) {
  if (impl == nullptr || list == nullptr) return Error_MissingArgument;
  if (impl->getAllPartNames == nullptr) return Opc_Error_WrongMode;
  return impl->getAllPartNames(&impl->data, list);
}

uint32_t Opc_Impl_getSize(Opc_Part *part) {
  // There is no error channel: 0 stands for a missing part and for one being written as well as
  // for an empty one.
  if (part == nullptr || part->impl == nullptr || part->impl->getSize == nullptr) return 0;
  return part->impl->getSize(&part->data);
}

/* ---- front functions ----------------------------------------------------------- */

int Opc_initialise(void) { return 0; }

void Opc_finalise(void) {}

// Whether a file that is no package is an encrypted one: a compound file
// holding the package encrypted (its "EncryptedPackage" stream).
static bool encryptedPackage(File *file) {
  // The attempt to open the file as an archive has moved the position, so the check starts again
  // from the beginning.
  if (File_setPos(file, 0) != 0) return false;
  Ole_docFile *doc = nullptr;
  if (Ole_docFile_openByFileHandle(file, &doc) != 0) return false;
  static const uint16_t kName[] = {'E', 'n', 'c', 'r', 'y', 'p', 't', 'e', 'd', 'P', 'a', 'c', 'k', 'a', 'g', 'e', 0};
  uint32_t id = 0;
  bool found = Ole_entry_find(doc, 0, &id, kName) == 0;
  Error_signalOomIfOom(Ole_docFile_close(&doc));
  return found;
}

// On success the caller owns the package and ends it with Opc_destroy; on failure out is null. The
// file must stay open as long as the package is in use.
int Opc_createFromFile(Kelda_Context *context, File *file, int mode, Opc **out) {
  if (context == nullptr || out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (file == nullptr) return Error_BadArgument;
  Opc *package = (Opc *)Pal_Mem_calloc(1, sizeof *package);
  if (package == nullptr) return Error_OutOfMemory;
  package->context = context;
  package->file = file;
  int err = Opc_Impl_initialise(nullptr, context, file, mode, &package->impl);
  // Opc_Impl_initialise has already released what it acquired, so only the record is freed. The
  // check for encryption is skipped for memory and shutdown errors, which say nothing about the
  // file's contents, and for a package being written.
  if (err != 0) {
    Pal_Mem_free(package);
    // An encrypted package is told from a damaged one.
    if (err != Error_OutOfMemory && err != Error_Shutdown && mode != Opc_Mode_Write && encryptedPackage(file))
      err = Ooxml_Error_Encrypted;
    return err;
  }
  // A new package starts with the types for "rels" and "xml". Parts with these extensions then
  // need an Override only if their type differs.
  if (mode == Opc_Mode_Write) {
    err = Opc_addContentTypeAsUtf8(package, Opc_ContentType_Default,
                                   "application/vnd.openxmlformats-package.relationships+xml",
                                   "rels");
    if (err == 0) {
      err = Opc_addContentTypeAsUtf8(package, Opc_ContentType_Default, "application/xml", "xml");
    }
    if (err != 0) {
      Error_signalOomIfOom(Opc_destroy(package));
      return err;
    }
  }
  *out = package;
  return 0;
}

// When writing, this is where the content types are stored and the archive is closed, so the
// result decides whether the file is complete. The package is freed even on error and must not be
// used again; its parts must have been closed before.
int Opc_destroy(Opc *package) {
  if (package == nullptr) return 0;
  int err = Opc_Impl_finalise(&package->impl);
  Pal_Mem_free(package);
  return err;
}

namespace {

// The common path of Opc_Part_open and Opc_Part_create. The part is handed out only when complete;
// after any error out, if given, is null and nothing is left to free.
int startPart(Opc *package, const uint16_t *partName, Opc_Part **out, bool create) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (package == nullptr || partName == nullptr) return Error_MissingArgument;
  if (!validPartName(partName)) return Opc_Error_BadPartName;
  Opc_Part *part = (Opc_Part *)Pal_Mem_calloc(1, sizeof *part);
  if (part == nullptr) return Error_OutOfMemory;
  part->package = package;
  part->impl = &package->impl;
  part->name = ustrdup(partName);
  if (part->name == nullptr) {
    Pal_Mem_free(part);
    return Error_OutOfMemory;
  }
  int err = create ? Opc_Impl_createPart(part->impl, partName, part)
                   : Opc_Impl_openPart(part->impl, partName, part);
  if (err != 0) {
    Pal_Mem_free(part->name);
    Pal_Mem_free(part);
    return err;
  }
  *out = part;
  return 0;
}

} // namespace

int Opc_Part_open(Opc *package, const uint16_t *partName, Opc_Part **out) {
  return startPart(package, partName, out, false);
}

int Opc_Part_create(Opc *package, const uint16_t *partName, Opc_Part **out) {
  return startPart(package, partName, out, true);
}

int Opc_Part_read(Opc_Part *part, unsigned char *buffer, size_t size, size_t *count) {
  if (count != nullptr) *count = 0;
  if (part == nullptr || buffer == nullptr || count == nullptr) return Error_MissingArgument;
  return Opc_Impl_readPart(part, buffer, size, count);
}

int Opc_Part_write(Opc_Part *part, const void *bytes, size_t length) {
  if (part == nullptr || bytes == nullptr) return Error_MissingArgument;
  return Opc_Impl_writePart(part, bytes, length);
}

int Opc_Part_rewind(Opc_Part *part) {
  if (part == nullptr) return Error_MissingArgument;
  return Opc_Impl_rewindPart(part);
}

uint32_t Opc_Part_getSize(Opc_Part *part) { return Opc_Impl_getSize(part); }

// The name belongs to the part, so the pointer is valid only until Opc_Part_close.
const uint16_t *Opc_Part_getPartName(Opc_Part *part) { return part != nullptr ? part->name : nullptr; }

// For a part being written, its bytes reach the archive only now, so errors from that appear here
// and not in Opc_Part_write. The part is freed in either case.
int Opc_Part_close(Opc_Part *part) {
  if (part == nullptr) return 0;
  int err = Opc_Impl_closePart(part);
  Pal_Mem_free(part->name);
  Pal_Mem_free(part);
  return err;
}

int Opc_getContentType(Opc *package, const uint16_t *partName, uint16_t **contentType) {
  if (contentType != nullptr) *contentType = nullptr;
  if (package == nullptr || partName == nullptr || contentType == nullptr) {
    return Error_MissingArgument;
  }
  if (!validPartName(partName)) return Opc_Error_BadPartName;
  return Opc_Impl_getContentType(&package->impl, partName, contentType, nullptr, nullptr);
}

int Opc_addContentType(Opc *package, int kind, const uint16_t *contentType, const uint16_t *name) {
  if (package == nullptr || contentType == nullptr || name == nullptr) return Error_MissingArgument;
  // Only an Override is named by a part and has to start with "/". For a Default the name is an
  // extension without its dot, such as "xml".
  if (kind == Opc_ContentType_Override && !validPartName(name)) return Opc_Error_BadPartName;
  return Opc_Impl_addContentType(&package->impl, kind, contentType, name);
}

int Opc_addContentTypeAsUtf8(Opc *package, int kind, const char *contentType, const char *name) {
  if (package == nullptr || contentType == nullptr || name == nullptr) return Error_MissingArgument;
  uint16_t *wideType = ustrdupchar(contentType);
  uint16_t *wideName = ustrdupchar(name);
  // Remains the result when one of the two copies could not be made.
  int err = Error_OutOfMemory;
  if (wideType != nullptr && wideName != nullptr) {
    err = Opc_addContentType(package, kind, wideType, wideName);
  }
  Pal_Mem_free(wideType);
  Pal_Mem_free(wideName);
  return err;
}

int Opc_getAllPartNames(Opc *package, uint16_t **list) {
  if (package == nullptr || list == nullptr) return Error_MissingArgument;
  return Opc_Impl_getAllPartNames(&package->impl, list);
}

// Copies the part first and then the declaration its type came from. For a Default that is the
// rule for the whole extension, so it holds for the target's other parts too. If the target
// already has that key, its own type stays. An error from this second step leaves the copied part
// in the target.
int Opc_copyPart(Opc *source, Opc *target, const uint16_t *partName) {
  if (source == nullptr || target == nullptr || partName == nullptr) return Error_MissingArgument;
  if (!validPartName(partName)) return Opc_Error_BadPartName;
  int err = Opc_Impl_copyPart(&source->impl, &target->impl, partName);
  if (err != 0) return err;
  uint16_t *type = nullptr, *key = nullptr;
  int kind = 0;
  err = Opc_Impl_getContentType(&source->impl, partName, &type, &kind, &key);
  if (err == 0 && type != nullptr) err = Opc_Impl_addContentType(&target->impl, kind, type, key);
  Pal_Mem_free(type);
  Pal_Mem_free(key);
  return err;
}

namespace {

// Fits Opc_Part_write to the callback form XmlWriter expects, with the part passed as an untyped
// pointer.
int writeToPart(void *part, const char *bytes, size_t length) {
  return Opc_Part_write((Opc_Part *)part, bytes, length);
}

} // namespace

// The writer sends its output to the part through writeToPart, so the part must stay open until
// the writer is finished. It has to be a part made with Opc_Part_create; one opened for reading
// answers each write with Opc_Error_WrongMode.
int XmlWriter_createFromOpcPart(Kelda_Context *context, Opc_Part *part, XmlWriter **out) {
  if (out != nullptr) *out = nullptr;
  if (context == nullptr || part == nullptr || out == nullptr) return Error_MissingArgument;
  return XmlWriter_createWithTarget(context, writeToPart, part, out);
}

File *Opc_getFile(Opc *package) { return package != nullptr ? package->file : nullptr; }

Kelda_Context *Opc_getContext(Opc *package) { return package != nullptr ? package->context : nullptr; }

// Relationship parts and pack Urls; see opc_rels.h.
#include "libraries/ooxml/opc_rels.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/streams/markup.h"
#include "libraries/strings/text/ustring.h"

// The record owns its strings and its Url, and freeRel releases them. Records lie by value in the
// list's array, so a pointer to one holds until the next addition, which may move the array and
// sorts it again, or until the list is freed.
struct Opc_Rel {
  // Leads back to packUri, which Opc_Rel_getTargetUri needs to resolve the target.
  Opc_Rels *list;
  int mode;
  uint16_t *target;
  uint16_t *type;
  uint16_t *id;
  Url *url; // only for relationships added with one
};

// Between calls rels is sorted by Id, because findId is a binary search. Code that appends must
// sort before anything is looked up again.
struct Opc_Rels {
  Url *packUri; // of the source part, or of the package with path "/"
  int count;
  Opc_Rel *rels;
  int capacity;
  // An index into the sorted array, not tied to a record. An addition that sorts in before it
  // shifts the records, so the next read repeats one already seen and misses the new one.
  int position;
  Opc *package;
  uint16_t *relsPartName;
  int mode; // 0 read-only, 1 editable, 2 new
  // First number to try for a generated Id. It moves forward only, so a gap below it is not filled
  // later.
  int nextId;
};

namespace {

const char kRelationshipsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kDocumentRelsNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const int kLastId = 99999; // "rId" and five digits

enum { ModeReadOnly = 0, ModeEditable = 1, ModeNew = 2 };

bool validPartName(const uint16_t *name) { return Opc_isValidPartName(name); }

int keepFirst(int first, int cleanup) { return Opc_keepFirstError(first, cleanup); }

void freeRel(Opc_Rel *rel) {
  Pal_Mem_free(rel->target);
  Pal_Mem_free(rel->type);
  Pal_Mem_free(rel->id);
  Url_destroy(rel->url);
  *rel = Opc_Rel{};
}

void freeList(Opc_Rels *list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->count; i++) freeRel(&list->rels[i]);
  Pal_Mem_free(list->rels);
  Url_destroy(list->packUri);
  Pal_Mem_free(list->relsPartName);
  Pal_Mem_free(list);
}

// Ids compare as text, not by number, so "rId10" comes before "rId2".
int Opc_Rels_cmpId(const void *a, const void *b) {
  return ustrcmp(((const Opc_Rel *)a)->id, ((const Opc_Rel *)b)->id);
}

void sortList(Opc_Rels *list) {
  if (list->count > 1) Pal_qsort(list->rels, (size_t)list->count, sizeof(Opc_Rel), Opc_Rels_cmpId);
  for (int i = 0; i < list->count; i++) list->rels[i].list = list;
}

// Halves the range [lo, hi) until the Id is hit or the range is empty, which gives null. An empty
// list gives null at once.
Opc_Rel *findId(Opc_Rels *list, const uint16_t *id) {
  int lo = 0, hi = list->count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int c = ustrcmp(list->rels[mid].id, id);
    if (c == 0) return &list->rels[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Appends a relationship, taking the strings and the Url (freed on failure).
int append(Opc_Rels *list, int mode, uint16_t *target, uint16_t *type, uint16_t *id, Url *url) {
  // Count and capacity both start at 0, so the first append allocates ten records. The array may
  // move here, which is why callers look a record up again instead of keeping its address.
  if (list->count == list->capacity) {
    int capacity = list->capacity + 10;
    Opc_Rel *rels = (Opc_Rel *)Pal_Mem_realloc(list->rels, (size_t)capacity * sizeof *rels);
    if (rels == nullptr) {
      // The list is still intact after a failed growth. Wrapping the new values in a record lets
      // freeRel release them, so a caller has nothing left to free on either outcome.
      Opc_Rel lost = {list, mode, target, type, id, url};
      freeRel(&lost);
      return Error_OutOfMemory;
    }
    list->rels = rels;
    list->capacity = capacity;
  }
  list->rels[list->count++] = Opc_Rel{list, mode, target, type, id, url};
  return 0;
}

/* ---- reading --------------------------------------------------------------- */

struct RelsParse {
  Opc_Rels *list;
  int error;
};

void Opc_Rels_Xml_relationshipElement(void *userData, const char *name, const char **attributes) {
  RelsParse *p = (RelsParse *)userData;
  // The parse stops between chunks, so further elements of the same chunk can still arrive after
  // an error; they must not replace it.
  if (p->error != 0) return;
  static const size_t nsLength = sizeof kRelationshipsNs - 1;
  // The parser was created with ":" as separator, so an element name arrives as namespace, ":" and
  // local name. A match of the first nsLength bytes proves that the name is long enough for the
  // byte after them to be read.
  if (strncmp(name, kRelationshipsNs, nsLength) != 0 || name[nsLength] != ':' ||
      strcmp(name + nsLength + 1, "Relationship") != 0) {
    return;
  }
  const char *id = nullptr, *type = nullptr, *target = nullptr, *targetMode = nullptr;
  // Names and values alternate, and a null name ends the array.
  for (const char **a = attributes; a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "Id") == 0) id = a[1];
    else if (strcmp(a[0], "Type") == 0) type = a[1];
    else if (strcmp(a[0], "Target") == 0) target = a[1];
    else if (strcmp(a[0], "TargetMode") == 0) targetMode = a[1];
  }
  // A relationship without Id, Type or Target cannot be sorted, found or
  // followed: it is left out.
  if (id == nullptr || type == nullptr || target == nullptr) return;
  // A missing TargetMode means internal. A value other than "Internal" counts as external, so an
  // unknown mode is not taken for a part of this package.
  int mode = targetMode != nullptr && strcmp(targetMode, "Internal") != 0 ? Opc_Rel_External
                                                                         : Opc_Rel_Internal;
  uint16_t *wideId = Opc_utf8ToUtf16(id);
  uint16_t *wideType = Opc_utf8ToUtf16(type);
  uint16_t *wideTarget = Opc_utf8ToUtf16(target);
  if (wideId == nullptr || wideType == nullptr || wideTarget == nullptr) {
    Pal_Mem_free(wideId);
    Pal_Mem_free(wideType);
    Pal_Mem_free(wideTarget);
    p->error = Error_OutOfMemory;
    return;
  }
  // The three strings now belong to the list, or are already freed if append failed. No Url is
  // stored, so Opc_Rels_getRelByUrl does not find relationships that were read from a part.
  p->error = append(p->list, mode, wideTarget, wideType, wideId, nullptr);
}

// Stops the parse at the first error a relationship element met.
int relsChunkDone(void *user) { return ((RelsParse *)user)->error; }

// The handler appends in document order, and sorting waits for the complete list. Reading with
// Opc_Rels_readRel therefore follows Id order, not the order in the part. After an error the list
// stays unsorted and relsOpen frees it.
int readList(Opc_Rels *list) {
  RelsParse p = {list, 0};
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(&p, ":", &parser);
  if (err == 0) {
    XML_SetStartElementHandler(parser, Opc_Rels_Xml_relationshipElement);
    err = Ooxml_Parser_parse(list->package, parser, list->relsPartName, relsChunkDone);
  }
  Ooxml_Parser_destroy(parser);
  if (err == 0) sortList(list);
  return err;
}

// Builds an empty list without touching the relationship part. The list is zeroed first, so
// freeList can clean up after a failure at any step.
int Opc_createRels(Opc *package, const uint16_t *partName, int mode, Opc_Rels **out) {
  Opc_Rels *list = (Opc_Rels *)Pal_Mem_calloc(1, sizeof *list);
  if (list == nullptr) return Error_OutOfMemory;
  list->package = package;
  list->mode = mode;
  list->nextId = 1;
  static const uint16_t root[] = {'/', 0};
  int err = Opc_getPackUri(package, &list->packUri);
  // The path of packUri becomes the source part's name, or "/" for the package itself. Relative
  // internal targets are later resolved against this path.
  if (err == 0 && !Url_alterSegment(list->packUri, Url_Path, partName != nullptr ? partName : root)) {
    err = Error_OutOfMemory;
  }
  if (err == 0) err = Opc_resolveRelsPartName(partName, &list->relsPartName);
  if (err != 0) {
    freeList(list);
    return err;
  }
  *out = list;
  return 0;
}

int relsOpen(Opc *package, const uint16_t *partName, int mode, Opc_Rels **out) {
  if (out != nullptr) *out = nullptr;
  if (package == nullptr || out == nullptr) return Error_MissingArgument;
  if (partName != nullptr && !validPartName(partName)) return Opc_Error_BadPartName;
  Opc_Rels *list = nullptr;
  int err = Opc_createRels(package, partName, mode, &list);
  if (err != 0) return err;
  // A new list starts empty and must not look for a part to read. In the other two modes a failed
  // read fails the whole open, so the caller gets no half-filled list.
  if (mode != ModeNew) err = readList(list);
  if (err != 0) {
    freeList(list);
    return err;
  }
  *out = list;
  return 0;
}

/* ---- writing --------------------------------------------------------------- */

int Opc_Rels_Ml_write(Ml_Writer *, const char *bytes, size_t length, void *part) {
  return Opc_Part_write((Opc_Part *)part, bytes, length);
}

int writeRel(Ml_Writer *writer, const Opc_Rel *rel) {
  char *id = Opc_utf16ToUtf8(rel->id);
  char *type = Opc_utf16ToUtf8(rel->type);
  char *target = Opc_utf16ToUtf8(rel->target);
  int err = Error_OutOfMemory;
  if (id != nullptr && type != nullptr && target != nullptr) {
    // TargetMode stands last so that it can be cut off: a null in slot 6 ends the array after
    // Target. Internal is the default on reading, so leaving the attribute out loses nothing.
    const char *attributes[] = {"Id",         id,        "Type",   type, "Target", target,
                                "TargetMode", "External", nullptr};
    if (rel->mode != Opc_Rel_External) attributes[6] = nullptr;
    err = Ml_Writer_startElement(writer, "Relationship", attributes);
    if (err == 0) err = Ml_Writer_endElement(writer);
  }
  Pal_Mem_free(id);
  Pal_Mem_free(type);
  Pal_Mem_free(target);
  return err;
}

// Creates the relationship part, streams the whole list into it and closes it. The records go out
// in Id order, as the array is sorted.
int writeList(Opc_Rels *list) {
  Opc_Part *part = nullptr;
  int err = Opc_Part_create(list->package, list->relsPartName, &part);
  if (err != 0) return err;
  static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  // The declaration goes straight to the part, before the markup writer exists, so it is the first
  // thing in the output. The length leaves out the terminating NUL.
  err = Opc_Part_write(part, declaration, sizeof declaration - 1);
  Ml_Writer *writer = nullptr;
  if (err == 0) err = Ml_Writer_create(part, Opc_Rels_Ml_write, &writer);
  if (err == 0) {
    const char *attributes[] = {"xmlns", kRelationshipsNs, nullptr};
    err = Ml_Writer_startElement(writer, "Relationships", attributes);
  }
  for (int i = 0; err == 0 && i < list->count; i++) err = writeRel(writer, &list->rels[i]);
  if (err == 0) err = Ml_Writer_endElement(writer);
  // The writer sends its output to the part, so it must be gone before the part is closed. The
  // close happens after a failure too, since it frees the handle, and its own error counts only if
  // nothing failed earlier.
  Ml_Writer_destroy(writer);
  return keepFirst(err, Opc_Part_close(part));
}

/* ---- targets --------------------------------------------------------------- */

// stem followed by n, as a new string.
uint16_t *numbered(const char *stem, int n) {
  char text[64];
  Pal_sprintf(text, "%s%d", stem, n); // stems are short, n at most 19
  return ustrdupchar(text);
}

// The target part name for a new relationship of type, or an error.
int chooseTarget(Opc_Rels *list, const uint16_t *type, const Url *url, uint16_t **out) {
  static const struct {
    const char *suffix;
    const char *stem;
  } stems[] = {{"chart", "charts/chart"}, {"image", "media/image"}, {"theme", "theme/theme"}};
  const char *stem = nullptr;
  size_t nsLength = sizeof kDocumentRelsNs - 1;
  // The prefix match guarantees nsLength units, so the unit after them can be read. What follows
  // the "/" must equal a suffix exactly: a type ending in "/image" selects "media/image", and a
  // type outside the table is refused.
  if (ustrncmpchar(type, kDocumentRelsNs, nsLength) == 0 && type[nsLength] == '/') {
    for (const auto &s : stems) {
      if (ustrcmpchar(type + nsLength + 1, s.suffix) == 0) stem = s.stem;
    }
  }
  if (stem == nullptr) return Error_BadArgument;
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path)) return Error_OutOfMemory;
  uint16_t *dot = path != nullptr ? ustrrchr(path, '.') : nullptr;
  uint16_t *slash = path != nullptr ? ustrrchr(path, '/') : nullptr;
  // The extension must belong to the last path segment. In "/a.b/picture" the last dot comes
  // before the last slash, so the path has no extension and is refused.
  if (dot == nullptr || (slash != nullptr && dot < slash)) {
    Pal_Mem_free(path);
    return Error_BadArgument;
  }
  // This value also means "still searching": the loops below go on while it is unchanged, and it
  // is the result when all 19 numbers are taken.
  int err = Opc_Error_NoNewName;
  for (int n = 1; n <= 19; n++) {
    uint16_t *candidate = numbered(stem, n);
    if (candidate == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    size_t length = (size_t)ustrlen(candidate);
    bool used = false;
    // A number is taken if a relationship of the same type has it, whatever its extension. With
    // "media/image1.png" in the list, the first dot is at 12, the length of candidate
    // "media/image1", so that is used; "media/image2" is free and a ".jpeg" source gives
    // "media/image2.jpeg".
    for (int i = 0; i < list->count && err == Opc_Error_NoNewName; i++) {
      const Opc_Rel *rel = &list->rels[i];
      if (ustrcmp(rel->type, type) != 0) continue;
      const uint16_t *firstDot = ustrchr(rel->target, '.');
      if (firstDot == nullptr) err = Error_BadArgument;
      else if ((size_t)(firstDot - rel->target) == length &&
               memcmp(rel->target, candidate, length * sizeof(uint16_t)) == 0) {
        used = true;
      }
    }
    if (err != Opc_Error_NoNewName || used) {
      Pal_Mem_free(candidate);
      if (err != Opc_Error_NoNewName) break;
      continue;
    }
    *out = Ustring_append(candidate, dot);
    err = *out != nullptr ? 0 : Error_OutOfMemory;
    // On success the candidate has passed to Ustring_append, so it is freed here only when that
    // call fails.
    if (*out == nullptr) Pal_Mem_free(candidate);
    break;
  }
  Pal_Mem_free(path);
  return err;
}

// "pack://" + authority of packUri + path, as a new Url.
int packUrlWithPath(const Url *packUri, const uint16_t *path, Url **out) {
  uint16_t *authority = nullptr;
  if (!Url_extractSegment(packUri, Url_Authority, &authority)) return Error_OutOfMemory;
  static const uint16_t scheme[] = {'p', 'a', 'c', 'k', ':', '/', '/', 0};
  static const uint16_t empty[] = {0};
  // The typed null ends the variable argument list. An absent authority or path is replaced by an
  // empty string, as a null in its place would end the list early.
  uint16_t *text = ustrconcat(scheme, authority != nullptr ? authority : empty,
                              path != nullptr ? path : empty, (const uint16_t *)nullptr);
  Pal_Mem_free(authority);
  if (text == nullptr) return Error_OutOfMemory;
  *out = Url_create(text);
  Pal_Mem_free(text);
  return *out != nullptr ? 0 : Error_OutOfMemory;
}

} // namespace

/* ---- lists ------------------------------------------------------------------------ */

int Opc_Rels_open(Opc *package, const uint16_t *partName, Opc_Rels **out) {
  return relsOpen(package, partName, ModeReadOnly, out);
}

int Opc_Rels_openWritable(Opc *package, const uint16_t *partName, Opc_Rels **out) {
  return relsOpen(package, partName, ModeEditable, out);
}

int Opc_Rels_create(Opc *package, const uint16_t *partName, Opc_Rels **out) {
  return relsOpen(package, partName, ModeNew, out);
}

// Only a list made with Opc_Rels_create is written, and this is the moment it happens, so the
// result must be checked. The list is freed even when writing fails, and the records handed out
// from it go with it.
int Opc_Rels_close(Opc_Rels *list) {
  if (list == nullptr) return 0;
  int err = list->mode == ModeNew ? writeList(list) : 0;
  freeList(list);
  return err;
}

// Frees a list without writing it, whatever its mode. For a new list this is the way to give up
// after an error without creating its part.
void Opc_Rels_discard(Opc_Rels *list) {
  if (list != nullptr) freeList(list);
}

// The end of the list is no error: the result is 0 and *out is null, so a loop has to test both.
// The record still belongs to the list.
int Opc_Rels_readRel(Opc_Rels *list, Opc_Rel **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || out == nullptr) return Error_MissingArgument;
  if (list->position >= 0 && list->position < list->count) *out = &list->rels[list->position++];
  return 0;
}

int Opc_Rels_rewind(Opc_Rels *list) {
  if (list == nullptr) return Error_MissingArgument;
  list->position = 0;
  return 0;
}

int Opc_Rels_tell(Opc_Rels *list) { return list != nullptr ? list->position : 0; }

int Opc_Rels_tellSize(Opc_Rels *list) { return list != nullptr ? list->count : 0; }

int Opc_Rels_seek(Opc_Rels *list, int position) {
  if (list == nullptr) return Error_MissingArgument;
  // A negative position means the end. With 5 records, -1 stores 5 and the next read gives null. A
  // position beyond the end is stored as it is and reads as the end too.
  list->position = position < 0 ? list->count : position;
  return 0;
}

const uint16_t *Opc_Rel_getId(const Opc_Rel *rel) { return rel != nullptr ? rel->id : nullptr; }
const uint16_t *Opc_Rel_getType(const Opc_Rel *rel) { return rel != nullptr ? rel->type : nullptr; }
const uint16_t *Opc_Rel_getTarget(const Opc_Rel *rel) { return rel != nullptr ? rel->target : nullptr; }
int Opc_Rel_getMode(const Opc_Rel *rel) { return rel != nullptr ? rel->mode : 0; }

// An unknown Id gives 0 with *out null, so callers must test the pointer as well as the result.
int Opc_Rels_getRelById(Opc_Rels *list, const uint16_t *id, Opc_Rel **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || id == nullptr || out == nullptr) return Error_MissingArgument;
  *out = findId(list, id);
  return 0;
}

int Opc_Rels_getRelByUrl(Opc_Rels *list, const Url *url, Opc_Rel **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || url == nullptr || out == nullptr) return Error_MissingArgument;
  // The array is sorted by Id, so a Url needs a linear search. The first match in Id order wins,
  // and records without a Url are passed over.
  for (int i = 0; i < list->count; i++) {
    if (list->rels[i].url != nullptr && Url_cmp(list->rels[i].url, url, Url_All) == 0) {
      *out = &list->rels[i];
      break;
    }
  }
  return 0;
}

// Adds a relationship under an Id chosen by the caller. The arguments are copied, so the caller
// keeps its own. A refused or failed addition leaves the list's records as they were, and out may
// be null.
int Opc_Rels_addRelWithId(Opc_Rels *list, const uint16_t *id, const uint16_t *target,
                          const uint16_t *type, int mode, const Url *url, Opc_Rel **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || id == nullptr || target == nullptr || type == nullptr) {
    return Error_MissingArgument;
  }
  if (list->mode == ModeReadOnly) return Opc_Error_ReadOnly;
  if (findId(list, id) != nullptr) return Opc_Error_IdExists;
  uint16_t *idCopy = ustrdup(id), *targetCopy = ustrdup(target), *typeCopy = ustrdup(type);
  Url *urlCopy = nullptr;
  if (url != nullptr) urlCopy = Url_copy(url);
  // A null Url copy is a failure only when a Url was given.
  if (idCopy == nullptr || targetCopy == nullptr || typeCopy == nullptr ||
      (url != nullptr && urlCopy == nullptr)) {
    Pal_Mem_free(idCopy);
    Pal_Mem_free(targetCopy);
    Pal_Mem_free(typeCopy);
    Url_destroy(urlCopy);
    return Error_OutOfMemory;
  }
  // Any mode other than internal is stored as external. From here append owns the copies, so the
  // error return below has nothing to free.
  int err = append(list, mode != Opc_Rel_Internal ? Opc_Rel_External : Opc_Rel_Internal, targetCopy,
                   typeCopy, idCopy, urlCopy);
  if (err != 0) return err;
  sortList(list);
  // Sorting has probably moved the new record away from the end, so it is searched by Id rather
  // than taken from the last slot.
  if (out != nullptr) *out = findId(list, id);
  return 0;
}

int Opc_Rels_addRel(Opc_Rels *list, const uint16_t *target, const uint16_t *type, int mode,
                    const Url *url, Opc_Rel **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || type == nullptr || (target == nullptr && url == nullptr)) {
    return Error_MissingArgument;
  }
  if (list->mode == ModeReadOnly) return Opc_Error_ReadOnly;
  uint16_t *chosen = nullptr;
  // A given target is used unchanged, even when there is also a Url. Without one, the name is
  // formed from the type and the Url's extension, and chosen holds it until the list has its own
  // copy.
  if (target == nullptr) {
    int err = chooseTarget(list, type, url, &chosen);
    if (err != 0) return err;
    target = chosen;
  }
  uint16_t id[16];
  // Tries numbers from nextId until one is free. If a list read from a part holds rId1, rId2 and
  // rId5, three additions get rId3, rId4 and rId6.
  for (;;) {
    if (list->nextId > kLastId) {
      Pal_Mem_free(chosen);
      return Opc_Error_NoNewName;
    }
    char text[9];
    Pal_sprintf(text, "rId%d", list->nextId); // at most "rId99999"
    size_t i = 0;
    for (; text[i] != 0; i++) id[i] = (uint16_t)text[i];
    id[i] = 0;
    if (findId(list, id) == nullptr) break;
    list->nextId++;
  }
  int err = Opc_Rels_addRelWithId(list, id, target, type, mode, url, out);
  if (err == 0) list->nextId++;
  Pal_Mem_free(chosen);
  return err;
}

// The copies get new Ids, numbered in the source's sorted order: rId1, rId10 and rId2 copied into
// an empty list become rId1, rId2 and rId3. References to the old Ids do not carry over. After an
// error, the relationships copied so far stay in the target.
int Opc_Rels_copy(Opc_Rels *source, Opc_Rels *target) {
  if (source == nullptr || target == nullptr) return Error_MissingArgument;
  if (target->mode == ModeReadOnly) return Opc_Error_ReadOnly;
  // Copying a list into itself would raise the loop's bound with each addition and move the record
  // being read.
  if (source == target) return Error_BadArgument;
  for (int i = 0; i < source->count; i++) {
    const Opc_Rel *rel = &source->rels[i];
    int err = Opc_Rels_addRel(target, rel->target, rel->type, rel->mode, rel->url, nullptr);
    if (err != 0) return err;
  }
  return 0;
}

int Opc_Rel_getTargetUri(const Opc_Rel *rel, Url **out) {
  if (out != nullptr) *out = nullptr;
  if (rel == nullptr || out == nullptr) return Error_MissingArgument;
  Url *ref = Url_create(rel->target);
  if (ref == nullptr) return Error_OutOfMemory;
  int err = 0;
  if (rel->mode == Opc_Rel_External) {
    int present = Url_getSegmentsPresent(ref);
    // A target with its own scheme and authority is already absolute. It is returned as it is, and
    // ref passes to the caller, so it is not destroyed on this path.
    if ((present & Url_Scheme) && (present & Url_Authority)) {
      *out = ref;
      return 0;
    }
    Url *package = nullptr;
    // A relative external target is resolved against the Url this call derives from packUri, so it
    // lies relative to the package file and not to a part inside it.
    err = PackUri_getAuthorityAsUrl(rel->list->packUri, &package);
    if (err == 0) {
      *out = Url_resolve(package, ref);
      if (*out == nullptr) err = Error_OutOfMemory;
    }
    Url_destroy(package);
    Url_destroy(ref);
    return err;
  }
  // Internal: resolved against the source part's name alone, then placed in
  // the package, so that no target leaves it.
  uint16_t *sourcePath = nullptr;
  if (!Url_extractSegment(rel->list->packUri, Url_Path, &sourcePath)) err = Error_OutOfMemory;
  Url *base = err == 0 && sourcePath != nullptr ? Url_create(sourcePath) : nullptr;
  // From source "/word/document.xml", the target "media/image1.png" gives
  // "/word/media/image1.png". For the package itself the source path is "/", so
  // "word/document.xml" gives "/word/document.xml".
  Url *resolved = base != nullptr ? Url_resolve(base, ref) : nullptr;
  uint16_t *path = nullptr;
  if (resolved == nullptr || !Url_extractSegment(resolved, Url_Path, &path)) err = Error_OutOfMemory;
  // Only the path of the resolved Url is kept; a query or fragment of the target is dropped here.
  if (err == 0) err = packUrlWithPath(rel->list->packUri, path, out);
  Pal_Mem_free(path);
  Url_destroy(resolved);
  Url_destroy(base);
  Pal_Mem_free(sourcePath);
  Url_destroy(ref);
  return err;
}

int Opc_Rel_resolveInternalPartName(const Opc_Rel *rel, uint16_t **name) {
  if (name != nullptr) *name = nullptr;
  if (rel == nullptr || name == nullptr) return Error_MissingArgument;
  // An external target has a path too, but it names nothing in the package, so it is refused
  // before it could pass for a part name.
  if (rel->mode == Opc_Rel_External) return Error_BadArgument;
  Url *url = nullptr;
  int err = Opc_Rel_getTargetUri(rel, &url);
  if (err == 0 && !Url_extractSegment(url, Url_Path, name)) err = Error_OutOfMemory;
  Url_destroy(url);
  return err;
}

int Opc_resolveRelsPartName(const uint16_t *partName, uint16_t **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  static const uint16_t root[] = {'/', 0};
  if (partName == nullptr) partName = root;
  const uint16_t *slash = ustrrchr(partName, '/');
  // The name is split after its last slash, and "_rels/" goes between folder and file. For
  // "/word/document.xml" the folder has 6 units and the file 12, so the result
  // "/word/_rels/document.xml.rels" has 6 + 6 + 12 + 5 = 29. For the package, folder is 1 and file
  // is empty, which gives "/_rels/.rels".
  size_t folder = slash != nullptr ? (size_t)(slash - partName) + 1 : 0;
  const uint16_t *file = partName + folder;
  size_t fileLength = (size_t)ustrlen(file);
  static const char rels[] = "_rels/";
  static const char ext[] = ".rels";
  size_t length = folder + 6 + fileLength + 5;
  uint16_t *name = (uint16_t *)Pal_Mem_malloc((length + 1) * sizeof(uint16_t));
  if (name == nullptr) return Error_OutOfMemory;
  memcpy(name, partName, folder * sizeof(uint16_t));
  for (size_t i = 0; i < 6; i++) name[folder + i] = (uint16_t)rels[i];
  memcpy(name + folder + 6, file, fileLength * sizeof(uint16_t));
  for (size_t i = 0; i < 5; i++) name[folder + 6 + fileLength + i] = (uint16_t)ext[i];
  name[length] = 0;
  *out = name;
  return 0;
}

int PackUri_create(const Url *packageUrl, const uint16_t *partName, Url **out) {
  if (out != nullptr) *out = nullptr;
  if (packageUrl == nullptr || out == nullptr) return Error_MissingArgument;
  if (partName != nullptr && partName[0] != '/') return PackUri_Error_BadPartName;
  uint16_t *text = Url_toString(packageUrl, Url_Scheme | Url_Authority | Url_Path | Url_Query);
  if (text == nullptr) return Error_OutOfMemory;
  size_t length = (size_t)ustrlen(text);
  size_t partLength = partName != nullptr ? (size_t)ustrlen(partName) : 0;
  uint16_t *uri = (uint16_t *)Pal_Mem_malloc((7 + length * 3 + partLength + 1) * sizeof(uint16_t));
  if (uri == nullptr) {
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  static const char hex[] = "0123456789abcdef";
  size_t n = 0;
  for (const char *s = "pack://"; *s != 0; s++) uri[n++] = (uint16_t)*s;
  for (size_t i = 0; i < length; i++) {
    uint16_t c = text[i];
    // The package Url becomes the authority, where slashes are written as commas. Literal commas
    // and percent signs must be escaped to stay distinguishable: "x:/a,b" becomes "x%3a,a%2cb".
    // The escaped characters are all ASCII, so two hex digits are enough.
    if (c == '%' || c == ',' || c == ':' || c == '?' || c == '@') {
      uri[n++] = '%';
      uri[n++] = (uint16_t)hex[c >> 4];
      uri[n++] = (uint16_t)hex[c & 15];
    } else {
      uri[n++] = c == '/' ? ',' : c;
    }
  }
  // The part name follows unescaped and starts with "/", which ends the authority. Without a part
  // name the Url stops after the authority.
  if (partName != nullptr) memcpy(uri + n, partName, partLength * sizeof(uint16_t));
  uri[n + partLength] = 0;
  Pal_Mem_free(text);
  *out = Url_create(uri);
  Pal_Mem_free(uri);
  return *out != nullptr ? 0 : Error_OutOfMemory;
}

int Opc_getPackUri(Opc *package, Url **out) {
  if (out != nullptr) *out = nullptr;
  if (package == nullptr || out == nullptr) return Error_MissingArgument;
  const Url *url = nullptr;
  int err = File_getUrl(Opc_getFile(package), &url);
  if (err != 0) return err;
  if (url == nullptr) {
    // A package held in a file without a Url: an empty authority.
    static const uint16_t bare[] = {'p', 'a', 'c', 'k', ':', '/', '/', 0};
    *out = Url_create(bare);
    return *out != nullptr ? 0 : Error_OutOfMemory;
  }
  return PackUri_create(url, nullptr, out);
}

/* ---- copying parts with their relationships -------------------------------------- */

namespace {

// A stack of part names (owned) still to copy.
struct WorkList {
  uint16_t **names;
  size_t count;
  size_t capacity;
};

// Takes over name even when it fails, so a caller never frees a name after pushing it.
int WorkList_push(WorkList *w, uint16_t *name) {
  if (w->count == w->capacity) {
    size_t capacity = w->capacity == 0 ? 16 : w->capacity * 2;
    uint16_t **names = (uint16_t **)Pal_Mem_realloc(w->names, capacity * sizeof *names);
    if (names == nullptr) {
      Pal_Mem_free(name);
      return Error_OutOfMemory;
    }
    w->names = names;
    w->capacity = capacity;
  }
  w->names[w->count++] = name;
  return 0;
}

void WorkList_finalise(WorkList *w) {
  for (size_t i = 0; i < w->count; i++) Pal_Mem_free(w->names[i]);
  Pal_Mem_free(w->names);
}

// Pushes the internal targets of name's relationships, last first, so that
// they are copied in Id order.
int pushTargets(Opc *source, const uint16_t *name, WorkList *work) {
  Opc_Rels *list = nullptr;
  int err = Opc_Rels_open(source, name, &list);
  if (err != 0) return err;
  // Names below this index were pushed for other parts and must keep their places.
  size_t first = work->count;
  for (int i = 0; err == 0 && i < list->count; i++) {
    // External targets are not parts of the package, so there is nothing to copy.
    if (list->rels[i].mode != Opc_Rel_Internal) continue;
    uint16_t *target = nullptr;
    err = Opc_Rel_resolveInternalPartName(&list->rels[i], &target);
    if (err == 0) err = WorkList_push(work, target);
  }
  // Reverses just the names added here. Pushed as A, B, C they become C, B, A, and since the stack
  // is popped from its end, A is copied first.
  for (size_t a = first, b = work->count; err == 0 && a + 1 < b; a++, b--) {
    uint16_t *t = work->names[a];
    work->names[a] = work->names[b - 1];
    work->names[b - 1] = t;
  }
  Opc_Rels_discard(list);
  return err;
}

// Copies name (unless null) and its relationship part; *done when the part
// was in the target already.
int copyWithRels(Opc *source, Opc *target, const uint16_t *name, bool *hasRels) {
  *hasRels = false;
  if (name != nullptr) {
    int err = Opc_copyPart(source, target, name);
    if (err != 0) return err;
  }
  uint16_t *relsName = nullptr;
  int err = Opc_resolveRelsPartName(name, &relsName);
  if (err != 0) return err;
  // The relationship part is copied as a whole, so its Ids and targets stay valid for the copied
  // part that refers to them.
  err = Opc_copyPart(source, target, relsName);
  Pal_Mem_free(relsName);
  // A part without relationships is normal, so a missing relationship part counts as success with
  // *hasRels false. For the package itself, where name is null, the error is passed on.
  if (err == Opc_Error_NotFound && name != nullptr) return 0;
  if (err == 0) *hasRels = true;
  return err;
}

} // namespace

int Opc_copyPartRels(Opc *source, Opc *target, const uint16_t *partName, int follow) {
  if (source == nullptr || target == nullptr) return Error_MissingArgument;
  if (partName != nullptr && !validPartName(partName)) return Opc_Error_BadPartName;
  bool hasRels = false;
  // At this first step a part already in the target is reported as Opc_Error_Exists; the loop
  // below tolerates it for the parts it reaches by following.
  int err = copyWithRels(source, target, partName, &hasRels);
  if (err != 0 || !follow || !hasRels) return err;
  WorkList work = {};
  err = pushTargets(source, partName, &work);
  while (err == 0 && work.count > 0) {
    // The popped name is no longer covered by WorkList_finalise, so the loop has to free it itself
    // on every outcome.
    uint16_t *name = work.names[--work.count];
    err = copyWithRels(source, target, name, &hasRels);
    // Targets are pushed only when the part and its relationships were newly copied. If A and B
    // refer to each other, the second visit to A gets Opc_Error_Exists and pushes nothing, so the
    // work runs out.
    if (err == 0 && hasRels) err = pushTargets(source, name, &work);
    if (err == Opc_Error_Exists) err = 0; // reached before: cycles end here
    Pal_Mem_free(name);
  }
  WorkList_finalise(&work);
  return err;
}

/* ---- the main document ----------------------------------------------------------- */

int Ooxml_Opc_getAbsoluteRelTarget(const Opc_Rel *rel, uint16_t **name) {
  if (name != nullptr) *name = nullptr;
  if (rel == nullptr || name == nullptr) return Error_MissingArgument;
  Url *url = nullptr;
  int err = Opc_Rel_getTargetUri(rel, &url);
  if (err == 0 && !Url_extractSegment(url, Url_Path, name)) err = Error_OutOfMemory;
  // Unlike Opc_Rel_resolveInternalPartName, this accepts external relationships and insists on a
  // path: an empty one is an error, and *name goes back to null.
  if (err == 0 && (*name == nullptr || (*name)[0] == 0)) {
    Pal_Mem_free(*name);
    *name = nullptr;
    err = Ooxml_Error_NoPath;
  }
  Url_destroy(url);
  return err;
}

// Finds the next relationship whose type is the document namespace, "/" and typeSuffix. Reading
// goes on from the list's position, so calls with rewind 0 deliver one match after another. When
// none is left, the result is 0 with *name null.
int Ooxml_Opc_getTargetName(Opc_Rels *list, const char *typeSuffix, int rewind, uint16_t **name) {
  if (name != nullptr) *name = nullptr;
  if (list == nullptr || typeSuffix == nullptr || name == nullptr) return Error_MissingArgument;
  if (rewind) Opc_Rels_rewind(list);
  const size_t nsLength = sizeof kDocumentRelsNs - 1;
  for (;;) {
    Opc_Rel *rel = nullptr;
    int err = Opc_Rels_readRel(list, &rel);
    if (err != 0) return err;
    if (rel == nullptr) return 0;
    const uint16_t *type = rel->type;
    if ((size_t)ustrlen(type) > nsLength + 1 && ustrncmpchar(type, kDocumentRelsNs, nsLength) == 0 &&
        type[nsLength] == '/' && ustrcmpchar(type + nsLength + 1, typeSuffix) == 0) {
      return Ooxml_Opc_getAbsoluteRelTarget(rel, name);
    }
  }
}

int Ooxml_Opc_getMainTargetName(Opc *package, uint16_t **name) {
  if (name != nullptr) *name = nullptr;
  if (package == nullptr || name == nullptr) return Error_MissingArgument;
  Opc_Rels *list = nullptr;
  int err = Opc_Rels_open(package, nullptr, &list);
  if (err != 0) return err;
  err = Ooxml_Opc_getTargetName(list, "officeDocument", 1, name);
  // Without one, a main part named in the Strict namespace tells a package
  // of a kind not read from a damaged one.
  bool strict = false;
  // The search above read to the end of the list, so it must be rewound before the types are
  // looked at again.
  if (err == 0 && *name == nullptr && Opc_Rels_rewind(list) == 0) {
    static const char kStrict[] = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
    Opc_Rel *rel = nullptr;
    while (!strict && Opc_Rels_readRel(list, &rel) == 0 && rel != nullptr)
      strict = rel->type != nullptr && ustrcmpchar(rel->type, kStrict) == 0;
  }
  Opc_Rels_discard(list);
  // Not finding a main part is no error for Ooxml_Opc_getTargetName, but it is one here, so
  // success always comes with a name.
  if (err == 0 && *name == nullptr) err = strict ? Ooxml_Error_Strict : Ooxml_Error_NoMainDocument;
  return err;
}

int Ooxml_Opc_getMainContentType(Opc *package, uint16_t **contentType) {
  if (contentType != nullptr) *contentType = nullptr;
  if (package == nullptr || contentType == nullptr) return Error_MissingArgument;
  uint16_t *name = nullptr;
  int err = Ooxml_Opc_getMainTargetName(package, &name);
  // A part without a content type still gives 0 here, with a null string; the check below turns
  // that into an error, so callers need to look only at the result.
  if (err == 0) err = Opc_getContentType(package, name, contentType);
  Pal_Mem_free(name);
  if (err == 0 && *contentType == nullptr) err = Ooxml_Error_NoMainContentType;
  return err;
}

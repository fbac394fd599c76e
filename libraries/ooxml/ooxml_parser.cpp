// Prefix resolution and the part-parsing driver; see ooxml_parser.h.
#include "libraries/ooxml/ooxml_parser.h"

#include <string.h>

#include "libraries/ooxml/opc.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The parser being fed on this thread, so that the document-type handler,
// which receives only the caller's user data, can stop it.
thread_local XML_Parser tFeeding = nullptr;

void refuseDoctype(void *, const XML_Char *, const XML_Char *, const XML_Char *, int) {
  if (tFeeding != nullptr) XML_StopParser(tFeeding, XML_FALSE);
}

// The slot of a namespace URI, or -1.
int slotOfUri(const char *uri) {
  int lo = 0, hi = Ooxml_Slot_Count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = Pal_strcmp(uri, Ooxml_namespaceUris[mid]);
    if (c == 0) return mid;
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return -1;
}

// A save area's entry for a slot that was unbound before the element:
// restoring it unbinds the slot again.
char unboundMark[1];
char *const Unbound = unboundMark;

// Frees what a save area holds (not its marks) and clears it.
void clearSaveArea(char **saveArea) {
  for (int k = 0; k < Ooxml_Slot_Count; k++) {
    if (saveArea[k] != Unbound) Pal_Mem_free(saveArea[k]);
    saveArea[k] = nullptr;
  }
}

// Takes slot k's prefix out of the table: into the save area when one is
// given and has no entry for k yet, else freed. An unbound slot is marked
// so in the save area, to be unbound again on restoring.
void displace(char **saveArea, char **prefixes, int k) {
  if (prefixes[k] == nullptr) {
    if (saveArea != nullptr && saveArea[k] == nullptr) saveArea[k] = Unbound;
    return;
  }
  if (saveArea != nullptr && saveArea[k] == nullptr) {
    saveArea[k] = prefixes[k];
  } else {
    Pal_Mem_free(prefixes[k]);
  }
  prefixes[k] = nullptr;
}

// Whether the nul-terminated p is the length bytes at prefix (which hold no
// nul).
inline bool samePrefix(const char *p, const char *prefix, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (p[i] != prefix[i]) return false;
  return p[length] == 0;
}

// The slot bound to prefix (length bytes), or -1.
int slotOfPrefix(char **prefixes, const char *prefix, size_t length) {
  for (int k = 0; k < Ooxml_Slot_Count; k++) {
    const char *p = prefixes[k];
    if (p != nullptr && samePrefix(p, prefix, length)) return k;
  }
  return -1;
}

// Whether name starts with the length bytes of prefix and a colon.
inline bool samePrefixBeforeColon(const char *name, const char *prefix, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (name[i] != prefix[i]) return false;
  return name[length] == ':';
}

// Byte-wise comparison, as strcmp.
inline int compareBytes(const char *a, const char *b) {
  while (*a != 0 && *a == *b) a++, b++;
  return (int)(unsigned char)*a - (int)(unsigned char)*b;
}

} // namespace

void Ooxml_clearXmlns(char **prefixes) {
  if (prefixes == nullptr) return;
  for (int k = 0; k < Ooxml_Slot_Count; k++) {
    Pal_Mem_free(prefixes[k]);
    prefixes[k] = nullptr;
  }
}

int Ooxml_processXmlns(char **saveArea, char **prefixes, const char **attributes, int clear) {
  if (prefixes == nullptr) return 0;
  if (clear) Ooxml_clearXmlns(prefixes);
  if (attributes == nullptr) return 1;
  for (const char **a = attributes; a[0] != nullptr; a += 2) {
    const char *prefix;
    if (strcmp(a[0], "xmlns") == 0) prefix = "";
    else if (strncmp(a[0], "xmlns:", 6) == 0) prefix = a[0] + 6;
    else continue;
    int k = a[1] != nullptr ? slotOfUri(a[1]) : -1;
    if (k < 0) {
      // A namespace this reader does not know (or none, for an empty
      // value): the prefix no longer names any of its slots.
      for (int other = 0; other < Ooxml_Slot_Count; other++)
        if (prefixes[other] != nullptr && strcmp(prefixes[other], prefix) == 0) displace(saveArea, prefixes, other);
      continue;
    }
    char *copy = Ustring_strdup(prefix);
    if (copy == nullptr) {
      if (saveArea != nullptr) clearSaveArea(saveArea);
      return 0;
    }
    displace(saveArea, prefixes, k);
    for (int other = 0; other < Ooxml_Slot_Count; other++) {
      if (other != k && prefixes[other] != nullptr && strcmp(prefixes[other], copy) == 0) {
        displace(saveArea, prefixes, other);
      }
    }
    prefixes[k] = copy;
  }
  return 1;
}

void Ooxml_keepNewXmlns(char **saveArea) {
  if (saveArea == nullptr) return;
  for (int k = 0; k < Ooxml_Slot_Count; k++)
    if (saveArea[k] == Unbound) saveArea[k] = nullptr;
}

void Ooxml_restoreXmlns(char **saveArea, char **prefixes) {
  if (saveArea == nullptr || prefixes == nullptr) return;
  for (int k = 0; k < Ooxml_Slot_Count; k++) {
    if (saveArea[k] == nullptr) continue;
    Pal_Mem_free(prefixes[k]);
    if (saveArea[k] == Unbound) {
      prefixes[k] = nullptr;
      saveArea[k] = nullptr;
      continue;
    }
    prefixes[k] = saveArea[k];
    saveArea[k] = nullptr;
    for (int other = 0; other < Ooxml_Slot_Count; other++) {
      if (other != k && prefixes[other] != nullptr && saveArea[other] == nullptr &&
          strcmp(prefixes[other], prefixes[k]) == 0) {
        Pal_Mem_free(prefixes[other]);
        prefixes[other] = nullptr;
      }
    }
  }
}

struct Ooxml_XmlnsScope {
  int depth;
  char *saved[Ooxml_Slot_Count];
};

int Ooxml_XmlnsScopes_declare(Ooxml_XmlnsScopes *scopes, int depth, char **prefixes, const char **attributes) {
  if (scopes == nullptr || prefixes == nullptr || attributes == nullptr) return 1;
  // The root's declarations hold for the whole part.
  if (depth <= 1) return Ooxml_processXmlns(nullptr, prefixes, attributes, 0);
  bool declares = false;
  for (const char **a = attributes; a[0] != nullptr && !declares; a += 2)
    declares = strncmp(a[0], "xmlns", 5) == 0 && (a[0][5] == 0 || a[0][5] == ':');
  if (!declares) return 1;
  if (scopes->count == scopes->capacity) {
    int capacity = scopes->capacity == 0 ? 8 : scopes->capacity * 2;
    auto *bigger = (Ooxml_XmlnsScope *)Pal_Mem_realloc(scopes->scopes, (size_t)capacity * sizeof(Ooxml_XmlnsScope));
    if (bigger == nullptr) return 0;
    scopes->scopes = bigger;
    scopes->capacity = capacity;
  }
  Ooxml_XmlnsScope *scope = &scopes->scopes[scopes->count++];
  scope->depth = depth;
  memset(scope->saved, 0, sizeof scope->saved);
  return Ooxml_processXmlns(scope->saved, prefixes, attributes, 0);
}

void Ooxml_XmlnsScopes_leave(Ooxml_XmlnsScopes *scopes, int depth, char **prefixes) {
  if (scopes == nullptr || prefixes == nullptr) return;
  while (scopes->count > 0 && scopes->scopes[scopes->count - 1].depth >= depth) {
    Ooxml_restoreXmlns(scopes->scopes[scopes->count - 1].saved, prefixes);
    scopes->count--;
  }
}

void Ooxml_XmlnsScopes_finalise(Ooxml_XmlnsScopes *scopes, char **prefixes) {
  if (scopes == nullptr) return;
  if (prefixes != nullptr) {
    Ooxml_XmlnsScopes_leave(scopes, INT32_MIN, prefixes);
  } else {
    for (int i = 0; i < scopes->count; i++) clearSaveArea(scopes->scopes[i].saved);
  }
  Pal_Mem_free(scopes->scopes);
  scopes->scopes = nullptr;
  scopes->count = scopes->capacity = 0;
}

int search_strcmp(const void *a, const void *b) {
  return Pal_strcmp(*(const char *const *)a, *(const char *const *)b);
}

OoxmlTagId Ooxml_getTagId(const char *name, char **prefixes, const Ooxml_NameTable *tables) {
  if (name == nullptr || prefixes == nullptr || tables == nullptr) return Ooxml_TagId_Unknown;
  const char *colon = strrchr(name, ':');
  const char *local = colon != nullptr ? colon + 1 : name;
  size_t prefixLength = colon != nullptr ? (size_t)(colon - name) : 0;
  int k = slotOfPrefix(prefixes, name, prefixLength);
  if (k < 0) return Ooxml_TagId_Unknown;
  const Ooxml_NameTable *table = &tables[k];
  uint32_t lo = 0, hi = table->count;
  if (table->firstByte != nullptr) {
    unsigned char first = (unsigned char)local[0];
    lo = table->firstByte[first];
    hi = table->firstByte[first + 1];
  }
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    int c = compareBytes(local, table->names[mid]);
    if (c == 0) return Ooxml_TagId_make(k, mid);
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return Ooxml_TagId_Unknown;
}

const char *Ooxml_findAttribute(const char **attributes, OoxmlTagId tag, char **prefixes,
                                const Ooxml_NameTable *tables) {
  if (attributes == nullptr || prefixes == nullptr || tables == nullptr) return nullptr;
  uint32_t k = Ooxml_TagId_slot(tag), index = tag & 0xFFFFFFu;
  if (tag == Ooxml_TagId_Unknown || k >= Ooxml_Slot_Count || index >= tables[k].count) {
    // No such name: the first attribute that resolves to nothing, as the
    // tag ids compare.
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
      if (Ooxml_getTagId(attributes[i], prefixes, tables) == tag) return attributes[i + 1];
    return nullptr;
  }
  // A name resolves to slot k when its prefix is k's and no slot before k
  // has that prefix too.
  const char *prefix = prefixes[k];
  if (prefix == nullptr) return nullptr;
  size_t prefixLength = strlen(prefix);
  // Local names hold no colon, so a name whose part after the prefix (and
  // its colon) equals the local name has its last colon there.
  const char *local = tables[k].names[index];
  for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    const char *name = attributes[i];
    const char *rest;
    if (prefixLength == 0)
      rest = name[0] == ':' ? name + 1 : name;
    else if (samePrefixBeforeColon(name, prefix, prefixLength))
      rest = name + prefixLength + 1;
    else
      continue;
    // The prefix's slot is checked once a name matches: without a match
    // there is nothing either way.
    if (compareBytes(rest, local) == 0)
      return slotOfPrefix(prefixes, prefix, prefixLength) == (int)k ? attributes[i + 1] : nullptr;
  }
  return nullptr;
}

int Ooxml_getPrefixSlot(const char *prefix, size_t length, char **prefixes) {
  if (prefix == nullptr || prefixes == nullptr) return -1;
  return slotOfPrefix(prefixes, prefix, length);
}

int Ooxml_getNsId(const char *name, char **prefixes) {
  if (name == nullptr || prefixes == nullptr) return Ooxml_Slot_Count;
  const char *colon = strrchr(name, ':');
  if (colon == nullptr) return Ooxml_Slot_Count;
  int k = slotOfPrefix(prefixes, name, (size_t)(colon - name));
  return k < 0 ? Ooxml_Slot_Count : k;
}

int Ooxml_Parser_create(void *userData, const char *separator, XML_Parser *out) {
  if (out == nullptr) return Error_MissingArgument;
  static const XML_Memory_Handling_Suite suite = {Pal_Mem_malloc, Pal_Mem_realloc, Pal_Mem_free};
  *out = XML_ParserCreate_MM(nullptr, &suite, separator);
  if (*out == nullptr) return Error_OutOfMemory;
  XML_SetUserData(*out, userData);
  XML_SetStartDoctypeDeclHandler(*out, refuseDoctype);
  return 0;
}

namespace {

int ooxmlResult(int err) {
  if (err == 0 || err == Error_OutOfMemory || err == Error_MissingArgument) return err;
  return Ooxml_Error_Parse;
}

} // namespace

int Ooxml_Parser_feed(XML_Parser parser, const char *bytes, size_t length, int isFinal) {
  if (parser == nullptr) return Error_MissingArgument;
  XML_Parser outer = tFeeding;
  tFeeding = parser;
  int err = Xml_Feed_parse(parser, bytes, length, isFinal);
  tFeeding = outer;
  return ooxmlResult(err);
}

int Ooxml_Parser_push(Xml_Feed *feed, const char *bytes, size_t length, int isFinal) {
  if (feed == nullptr || feed->parser == nullptr) return Error_MissingArgument;
  XML_Parser outer = tFeeding;
  tFeeding = feed->parser;
  int err = Xml_Feed_push(feed, bytes, length, isFinal);
  tFeeding = outer;
  return ooxmlResult(err);
}

int Ooxml_Parser_parse(Opc *package, XML_Parser parser, const uint16_t *partName,
                       Ooxml_Parser_ChunkFn callback) {
  if (package == nullptr || parser == nullptr || partName == nullptr) return Error_MissingArgument;
  const size_t chunk = Xml_Feed_BlockSize;
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(chunk);
  if (buffer == nullptr) return Error_OutOfMemory;
  Xml_Feed feed;
  Xml_Feed_init(&feed, parser);
  Opc_Part *part = nullptr;
  int err = Opc_Part_open(package, partName, &part);
  bool full = err == 0;
  while (full) {
    size_t got = 0;
    err = Opc_Part_read(part, buffer, chunk, &got);
    if (err != 0) break;
    full = got == chunk;
    err = Ooxml_Parser_push(&feed, (const char *)buffer, got, !full);
    if (err == 0 && callback != nullptr) err = callback(XML_GetUserData(parser));
    if (err != 0) break;
  }
  Error_signalOomIfOom(Opc_Part_close(part));
  Xml_Feed_finish(&feed);
  Pal_Mem_free(buffer);
  return err;
}

void Ooxml_Parser_destroy(XML_Parser parser) {
  if (parser != nullptr) XML_ParserFree(parser);
}

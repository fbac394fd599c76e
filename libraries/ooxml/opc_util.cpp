// The per-part relationship cache; see opc_util.h.
#include "libraries/ooxml/opc_util.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Latin-1 copy; units above 255 become "?".
char *latin1(const uint16_t *text) {
  size_t n = (size_t)ustrlen(text);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < n; i++) out[i] = text[i] > 255 ? '?' : (char)text[i];
  out[n] = 0;
  return out;
}

int addToSelection(OpcUtil_Cache *cache, Opc_Rel *rel) {
  OpcUtil_Relationship r = {};
  uint16_t *target = nullptr;
  if (Opc_Rel_getMode(rel) == Opc_Rel_Internal) {
    int err = Opc_Rel_resolveInternalPartName(rel, &target);
    if (err != 0) return err;
  }
  r.id = latin1(Opc_Rel_getId(rel));
  r.type = latin1(Opc_Rel_getType(rel));
  r.target = latin1(target != nullptr ? target : Opc_Rel_getTarget(rel));
  Pal_Mem_free(target);
  OpcUtil_Relationship *grown = r.id != nullptr && r.type != nullptr && r.target != nullptr
                                    ? (OpcUtil_Relationship *)Pal_Mem_realloc(
                                          cache->selection, (size_t)(cache->count + 1) * sizeof *grown)
                                    : nullptr;
  if (grown == nullptr) {
    Pal_Mem_free(r.id);
    Pal_Mem_free(r.type);
    Pal_Mem_free(r.target);
    return Error_OutOfMemory;
  }
  cache->selection = grown;
  cache->selection[cache->count++] = r;
  return 0;
}

// Replaces the selection by the relationships that match (all for null
// filters); stops after the first with once.
int selectRels(OpcUtil_Cache *cache, const char *type, const char *id, bool once) {
  if (cache == nullptr) return Error_MissingArgument;
  if (cache->list == nullptr) return 0;
  OpcUtil_releaseRelationships(cache);
  int size = Opc_Rels_tellSize(cache->list);
  int saved = Opc_Rels_tell(cache->list);
  Opc_Rels_rewind(cache->list);
  int err = 0;
  for (int i = 0; err == 0 && i < size; i++) {
    Opc_Rel *rel = nullptr;
    err = Opc_Rels_readRel(cache->list, &rel);
    if (err != 0 || rel == nullptr) break;
    if (type != nullptr && ustrcmpchar(Opc_Rel_getType(rel), type) != 0) continue;
    if (id != nullptr && ustrcmpchar(Opc_Rel_getId(rel), id) != 0) continue;
    err = addToSelection(cache, rel);
    if (once) break;
  }
  Opc_Rels_seek(cache->list, saved);
  return err;
}

} // namespace

int OpcUtil_initialiseContext(Ooxml_Context *context, const char *partName, OpcUtil_Cache *cache) {
  if (partName == nullptr) return OpcUtil_Error_NoName;
  if (context == nullptr || cache == nullptr) return Error_MissingArgument;
  memset(cache, 0, sizeof *cache);
  cache->context = context->context;
  if (partName[0] == 0) return Ooxml_Error_Empty;
  cache->partName = Ustring_strdup(partName);
  uint16_t *wide = cache->partName != nullptr ? ustrdupchar(partName) : nullptr;
  int err = wide != nullptr ? Opc_Rels_open(context->package, wide, &cache->list) : Error_OutOfMemory;
  Pal_Mem_free(wide);
  if (err != 0) {
    Pal_Mem_free(cache->partName);
    cache->partName = nullptr;
  }
  return err;
}

void OpcUtil_releaseRelationships(OpcUtil_Cache *cache) {
  if (cache == nullptr) return;
  for (int i = 0; i < cache->count; i++) {
    Pal_Mem_free(cache->selection[i].id);
    Pal_Mem_free(cache->selection[i].target);
    Pal_Mem_free(cache->selection[i].type);
  }
  Pal_Mem_free(cache->selection);
  cache->selection = nullptr;
  cache->count = 0;
}

void OpcUtil_releaseOpcContextData(OpcUtil_Cache *cache) {
  if (cache == nullptr) return;
  Pal_Mem_free(cache->partName);
  cache->partName = nullptr;
  Opc_Rels_discard(cache->list);
  cache->list = nullptr;
  OpcUtil_releaseRelationships(cache);
}

int OpcUtil_getAllRelationships(OpcUtil_Cache *cache) { return selectRels(cache, nullptr, nullptr, false); }

int OpcUtil_getRelsByType(const char *type, OpcUtil_Cache *cache) {
  if (type == nullptr) return Error_MissingArgument;
  return selectRels(cache, type, nullptr, false);
}

int OpcUtil_getRelByRid(const char *id, OpcUtil_Cache *cache) {
  if (id == nullptr) return Error_MissingArgument;
  return selectRels(cache, nullptr, id, true);
}

int OpcUtil_getPartName(Opc_Rel *rel, Opc_Rels *list, const char *type, uint16_t **holder) {
  if (holder == nullptr || type == nullptr) return Error_MissingArgument;
  if (rel == nullptr || *holder != nullptr) return 0;
  while (rel != nullptr) {
    if (ustrcmpchar(Opc_Rel_getType(rel), type) == 0) return Opc_Rel_resolveInternalPartName(rel, holder);
    if (list == nullptr) break;
    int err = Opc_Rels_readRel(list, &rel);
    if (err != 0) return err;
  }
  return 0;
}

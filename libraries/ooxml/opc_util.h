// A per-part relationship cache: the relationship list of one part and a
// selection of its relationships as 8-bit (Latin-1) records, for readers
// that look relationships up by Id or type.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/opc_rels.h"

enum {
  OpcUtil_Error_NoName = Error_OpcUtil + 3 // no part name
};

typedef struct OpcUtil_Relationship {
  char *id;
  char *target; // the target's part name (internal) or the target as written
  char *type;
} OpcUtil_Relationship;

typedef struct OpcUtil_Cache {
  struct Kelda_Context *context;
  char *partName;
  Opc_Rels *list;
  OpcUtil_Relationship *selection;
  int count;
} OpcUtil_Cache;

// Opens partName's relationships into a cleared cache. OpcUtil_Error_NoName
// for a null name, Ooxml_Error_Empty for an empty one, else the list's
// error (Opc_Error_NotFound: no relationships).
int OpcUtil_initialiseContext(Ooxml_Context *context, const char *partName, OpcUtil_Cache *cache);
void OpcUtil_releaseOpcContextData(OpcUtil_Cache *cache);
// Frees the selection's records and empties it.
void OpcUtil_releaseRelationships(OpcUtil_Cache *cache);
// Replace the selection: by all relationships, those of exactly type, or
// the first with exactly id. A cache without a list keeps its selection.
int OpcUtil_getAllRelationships(OpcUtil_Cache *cache);
int OpcUtil_getRelsByType(const char *type, OpcUtil_Cache *cache);
int OpcUtil_getRelByRid(const char *id, OpcUtil_Cache *cache);
// From rel on (then the list's iterator), the first relationship of exactly
// type: its target part name (a new string) goes into holder[0]. Nothing
// when rel is null or holder[0] is already set.
int OpcUtil_getPartName(Opc_Rel *rel, Opc_Rels *list, const char *type, uint16_t **holder);

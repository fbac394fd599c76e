// Node trails: the path of child indexes from a document's root down to an
// object, ended by -1 ({0, 2, -1} is the root's third child). A trail
// outlives handles and survives as text ("0,2"); it is turned back into a
// claimed handle when needed.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

enum { Edr_NodeTrail_MaxEntries = 63 };

// The trail of obj in doc (engine heap) and the document it starts from
// (no reference). 16, 0x60B when obj is not in the tree, 0x60F when deeper
// than 63 entries, 1 out of memory.
int Edr_NodeTrail_createFromHandle(Edr *doc, Edr_Obj obj, int32_t **trail, Edr **trailDoc, int crossDocuments);
// Follows the trail from doc's root: a claimed object and its document.
// 16, 0x60B when an index runs past the children.
int Edr_NodeTrail_getHandle(Edr *doc, const int32_t *trail, Edr_Obj *obj, Edr **objDoc);
// "0,2" for {0, 2, -1}; any non-null value as the first argument. 16 or 1.
int Edr_NodeTrail_toString(const void *any, const int32_t *trail, char **text);
// 16, 1, or 2 when text is not a comma-separated list of decimal numbers.
// The empty text gives {-1}.
int Edr_NodeTrail_createFromString(const void *any, const char *text, int32_t **trail);
int32_t *Edr_NodeTrail_copy(const int32_t *trail);
void Edr_NodeTrail_destroy(int32_t *trail);

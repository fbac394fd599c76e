// Static objects as layout makes them: the record and its kinds' parts
// (libraries/render/static_object.h, shared with the renderers), and the
// static-object lists that collect them while a page is laid out: chains
// grouped into z-order levels or, once a clip has been pushed, into clip
// levels. Destroying a list never destroys its objects; a finished page
// owns them through its containers (page_list.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"
#include "libraries/render/static_object.h"

struct Edr_Object;
struct Wasp_Transform;
struct Wasp_Path;
struct Layout_Container;
struct Layout_State;
struct Layout_TextAttrsCache;

/* ---- objects ---------------------------------------------------------------------- */

// Frees the object and what it owns; null allowed.
void Edr_Layout_StaticObject_destroy(Edr_Layout_StaticObject *object);
// Moves by (dx, dy), honouring the fixed flags; a box carries its container
// (its box, clips and, for a container of objects, all of its objects).
void Edr_Layout_StaticObject_moveByOffset(Edr_Layout_StaticObject *object, int32_t dx, int32_t dy);

/* ---- text runs --------------------------------------------------------------------- */

// A text run copied from its source text object (Layout_Flag3_SourceCopy)
// keeps its characters in a block that starts with their offset in the
// source. A new such block of length characters of text and a NUL, or null
// when memory fails; the run's text points at its characters.
uint16_t *Layout_TextPart_newSourceCopy(const uint16_t *text, int32_t length, int32_t offset);
// Frees a run's own characters, whichever kind of block holds them.
void Layout_TextPart_freeText(Edr_Layout_StaticObject *object);
// The offset in source (the run's source text object's characters) of the
// text run's first character: 1 and *offset when the run points into
// source's characters or is a copy of them, 0 when it shows other text.
struct Edr_Text;
int Layout_TextPart_sourceOffset(const Edr_Layout_StaticObject *object, const struct Edr_Text *source,
                                 int32_t *offset);
// Drops the first count characters of a run that owns its text.
void Layout_TextPart_dropOwnedStart(Edr_Layout_StaticObject *object, int32_t count);

/* ---- clip lists ------------------------------------------------------------------- */

typedef struct Edr_Layout_Clip {
  int32_t winding; // 0 non-zero, 1 even-odd
  struct Wasp_Transform *transform; // owned copy, or null
  int32_t x, y;                     // origin added to the path
  struct Edr_Layout_Clip *next;
  struct Wasp_Path *path;
  int32_t ownsPath;
} Edr_Layout_Clip;

// *out = a copy of list (one array) with a copy of clip appended (null clip:
// a plain copy); null for no clip and an empty list. 0 or an error, *out null.
int Edr_Layout_Clip_copyAndUpdateList(Edr_Layout_Clip **out, const Edr_Layout_Clip *list,
                                      const Edr_Layout_Clip *clip);
void Edr_Layout_Clip_destroyList(Edr_Layout_Clip *list);
int Edr_Layout_Clip_getListBBox(Kelda_Context *ctx, const Edr_Layout_Clip *list, BoundingBox *box);
// A clip object of the document: Pop pops the state's current list; a push
// code pushes a clip of the object's path (not owned) with transform and
// origin position[0], position[1], and *box gets that clip's bounding box.
// Push's or pop's result.
int Layout_processClip(struct Layout_State *state, struct Edr_Object *object,
                       const struct Wasp_Transform *transform, const int32_t position[2],
                       BoundingBox *box);

/* ---- lists ------------------------------------------------------------------------ */

typedef struct Edr_Layout_Level {
  Edr_Layout_StaticObject *first;
  Edr_Layout_StaticObject **lastLink;
  struct Edr_Layout_Level *next;
  struct Edr_Layout_Level *parent; // clip mode
  int32_t mobilitySet;
  int32_t zorder;          // z-order mode
  Edr_Layout_Clip *clips;  // clip mode, owned
} Edr_Layout_Level;

typedef struct Edr_Layout_List {
  Edr_Layout_Level *first;
  Edr_Layout_Level *last;
  Edr_Layout_Level *current;
  int32_t clipping;
} Edr_Layout_List;

enum { Layout_ZOrder_Base = (int32_t)0x80000000, Layout_ZOrder_Normal = 3 };

int32_t Edr_Layout_ZOrderFromCssZIndex(int32_t z);

Edr_Layout_List *Edr_Layout_List_create(void);
void Edr_Layout_List_destroy(Edr_Layout_List *list);
void Edr_Layout_List_clear(Edr_Layout_List *list);
void Edr_Layout_List_destroyContent(Edr_Layout_List *list);
void Edr_Layout_SubList_destroyContent(Edr_Layout_Level *level);
void Edr_Layout_List_addToEnd(Edr_Layout_List *list, Edr_Layout_StaticObject *object);
void Edr_Layout_List_addToBeginning(Edr_Layout_List *list, Edr_Layout_StaticObject *object);
// Null when a new level cannot be had; the list otherwise.
Edr_Layout_List *Edr_Layout_List_setZorder(Edr_Layout_List *list, int32_t z);
// As setZorder; null when out of memory.
Edr_Layout_List *Edr_Layout_List_useBase(Edr_Layout_List *list);
int Edr_Layout_List_push(Edr_Layout_List *list, const Edr_Layout_Clip *clip);
int Edr_Layout_List_pop(Edr_Layout_List *list);
int Edr_Layout_List_hasClipping(const Edr_Layout_List *list);
Edr_Layout_StaticObject *Edr_Layout_List_getStart(const Edr_Layout_List *list);
int Edr_Layout_List_hasContent(const Edr_Layout_List *list);
int Edr_Layout_List_hasRelevantContent(const Edr_Layout_List *list);
void Edr_Layout_List_setMobility(Edr_Layout_List *list, int mobility);
void Edr_Layout_List_moveByOffset(Edr_Layout_List *list, int32_t dx, int32_t dy);
void Edr_Layout_List_foldZordering(Edr_Layout_List *list, int32_t z, int selective);
void Edr_Layout_List_moveBehind(Edr_Layout_List *list, int32_t z);
// Folds every level and moves the chain into a kind-0 container.
void Edr_Layout_List_aggregateZordered(Edr_Layout_List *list, struct Layout_Container *container);
// Moves every object of source into list; the caller then destroys source
// (never its content). 0 or 1; on failure the objects not moved are destroyed.
int Edr_Layout_List_concatenate(Edr_Layout_List *list, Edr_Layout_List *source);
int Edr_Layout_List_associateWithContainers(Kelda_Context *ctx, Edr_Layout_List *list,
                                            struct Layout_Container *container);
void Edr_Layout_List_getBoundingBox(const Edr_Layout_List *list, BoundingBox *box);
// Line extents: *below through the third, *above through the fourth argument.
void Edr_Layout_List_getMinMaxExtent(Edr_Layout_List *list, void *pathContext, int32_t *below,
                                     int32_t *above, int *allText);
int Edr_Layout_List_cropToBox(Edr_Layout_List *list, const BoundingBox *box, int strict);
int Edr_Layout_List_transform(struct Layout_State *state, Edr_Layout_List *list, Point origin,
                              const struct Wasp_Transform *transform);
// 1 when the line was widened (a one-level list), 0 when left alone.
int Edr_Layout_List_widen(Edr_Layout_List *list, int32_t width, int alignment,
                          struct Layout_TextAttrsCache *cache);

/* ---- box helpers ------------------------------------------------------------------- */

enum { Layout_Unset = (int32_t)0x80000000 };

void Layout_Box_invalidate(BoundingBox *box);
int Layout_Box_valid(const BoundingBox *box);
// Joins the object's placed box into box (an invalid box takes it as it is).
void Layout_Box_joinObject(BoundingBox *box, const Edr_Layout_StaticObject *object);
// Joins b into a; the invalid box is neutral on either side.
void Layout_Box_join(BoundingBox *a, const BoundingBox *b);

// The drawing side of a document: which groups are drawings and slides, the
// shape ids handed out in clusters of 1,024 per drawing, the table of
// pictures and metafiles (blips) that shapes name by number, the search for
// the layout or master placeholder a slide placeholder inherits from, and
// the rewriting of the persisted drawing-group record (FDGG).
//
// One Edr_DrawingInfo hangs off a document, made by the reader that meets a
// drawing group and freed with the document. Mutators take the document
// write lock themselves; the Internal functions and the plain getters take
// none and rely on the caller's lock.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_EditObjData;
struct Edr_Object;
struct Image_Handle;
struct Wasp_Transform;

typedef struct Edr_DrawingInfo_Drawing {
  struct Edr_Object *group; // null for an empty slot
  uint32_t shapeCount;
  uint32_t lastShapeId;
} Edr_DrawingInfo_Drawing;

typedef struct Edr_DrawingInfo_Blip {
  unsigned char *metafile; // owned copy
  uint32_t metafileLength;
  struct Image_Handle *image; // owned reference
} Edr_DrawingInfo_Blip;

typedef struct Edr_DrawingInfo_Cluster {
  uint32_t drawing; // index in the drawings table
  uint32_t used;    // ids used, at most 1,024
} Edr_DrawingInfo_Cluster;

typedef struct Edr_DrawingInfo {
  int32_t drawingType; // dictionary id of "Drawing"
  int32_t slideType;   // dictionary id of "Slide"
  Edr_DrawingInfo_Drawing *drawings;
  uint32_t drawingCount; // entry 0 is reserved
  Edr_DrawingInfo_Blip *blips;
  uint32_t blipCount;
  Edr_DrawingInfo_Cluster *clusters;
  uint32_t clusterCount; // entry 0 is a dummy, never used
  uint32_t maxShapeId;
  uint32_t savedShapeCount;
  int32_t geometry[4]; // x0, y0, x1, y1 of the preset geometry space
  int32_t drawingml;
  void *shapeDefinitions;
  uint32_t shapeDefinitionCount;
} Edr_DrawingInfo;

enum { Edr_Drawing_ClusterSize = 1024 };

/* ---- creation and teardown ---- */

// Builds the record from a persisted drawing-group body (null: from
// nothing) and installs it: 8 for a null doc, null data with a length, or a
// body below 16 bytes; 6 when the document has one already.
int Edr_DrawingInfo_create(struct Edr *doc, const unsigned char *data, uint32_t length);
// Frees the document's record and everything it owns; nothing without one.
void Edr_DrawingInfo_destroy(struct Edr *doc);
// The document model's finaliser of drawing groups: nothing to do.
void Edr_Drawing_finaliseObj(struct Edr *doc, struct Edr_Object *object);
// A shape of a new group type was created: nothing to do.
int Edr_Drawing_shapeTypeAdded(struct Edr *doc);
// The drawing defaults of a new shape group: 0.
int Edr_Drawing_setShapeDefaults(struct Edr *doc, struct Edr_Object *group);
// Inserts a preset shape (name as the page control gives it; decoration
// such as "end-decoration:arrow" or null) at the document point (x, y) into
// the drawing that is the section's first child, with its defaults and a
// text body (none for a "Line"), and selects it; one change. 19 when the
// section holds no drawing; on any failure nothing remains of the shape.
int Edr_Drawing_insertDrawing(struct Edr *doc, struct Edr_Object *section, const char *shapeName,
                              const char *decoration, int32_t x, int32_t y);

/* ---- drawings ---- */

// Registers group (of the drawing group type) as drawing drawingId.
int Edr_Drawing_registerDrawing(struct Edr *doc, struct Edr_Object *group, uint32_t drawingId, uint32_t shapeCount,
                                uint32_t lastShapeId);
uint32_t Edr_Drawing_GetLastId(struct Edr *doc, struct Edr_Object *group);
void Edr_Drawing_updateLastId(struct Edr *doc, struct Edr_Object *group, uint32_t id);
uint32_t Edr_Drawing_GetNumShapes(struct Edr *doc, struct Edr_Object *group);
// The nearest group (object included) of the drawing or slide type; null.
struct Edr_Object *Edr_Drawing_groupGetDrawing(struct Edr *doc, struct Edr_Object *object);
struct Edr_Object *Edr_Drawing_groupGetSlide(struct Edr *doc, struct Edr_Object *object);
// Gives a copied slide's drawing its own drawings entry and id cluster.
int Edr_Drawing_duplicateDrawingInfo(struct Edr *doc, struct Edr_Object *source, struct Edr_Object *copy);

/* ---- shape ids ---- */

// The next free id of the shape's drawing (given, or its nearest drawing
// ancestor): 8 when shape is not a group; 19 without drawing information,
// drawing or drawings entry.
int Edr_Drawing_assignShapeId(struct Edr *doc, struct Edr_Object *drawing, struct Edr_Object *shape);
int Edr_Drawing_setShapeId(struct Edr *doc, struct Edr_Object *group, uint32_t id);
// 0 in *id when the group has no numeric id; 16 for a null id.
int Edr_Drawing_getShapeId(struct Edr *doc, struct Edr_Object *group, uint32_t *id);
// The shape of that id, claimed; 19 when there is none.
int Edr_Drawing_findShape(struct Edr *doc, uint32_t id, struct Edr_Object **object);
// As findShape without lock or claim; null when there is none.
struct Edr_Object *Edr_Drawing_findShapeInternal(struct Edr *doc, uint32_t id);
// kind: 0 not a shape, 1 a shape, 2 anchored on its page, 3 in a group.
int Edr_Object_isShape(struct Edr *doc, struct Edr_Object *object, int *kind);
// What the presentation readers' isObjEditable hooks note of a shape met on
// the way up from the object asked about, kind as Edr_Object_isShape gives
// it, in the caller's record (null: nothing is noted). A shape anchored on
// its slide (2) becomes the record's third handle, the one a tap selects,
// in place of any held; a shape inside a group shape (3) becomes its second
// when that is empty. Either sets the record's kind to 3; each handle
// stored is claimed for the caller, who releases it. A shape that cannot
// be claimed is not stored.
void Edr_Object_noteShapeForEdit(struct Edr *doc, struct Edr_EditObjData *data, struct Edr_Object *shape, int kind);

/* ---- blips (index = blip number - 1) ---- */

uint32_t Edr_Drawing_getBlipCount(struct Edr *doc);
// The entry's own pointers (not copies): take an image reference before
// leaving the caller's lock. All null out of range.
void Edr_Drawing_getBlip(struct Edr *doc, uint32_t index, struct Image_Handle **image, unsigned char **metafile,
                         uint32_t *metafileLength);
int Edr_Drawing_addBlipMetaFile(struct Edr *doc, uint32_t index, const unsigned char *data, uint32_t length);
int Edr_Drawing_addBlipImage(struct Edr *doc, uint32_t index, struct Image_Handle *image);

/* ---- placeholders ---- */

// The object's "PlaceholderType", "PlaceholderID" and "part" attributes
// (the stored text, not a copy), or null.
const uint16_t *Edr_Drawing_getPlaceholderType(struct Edr_Object *object);
const uint16_t *Edr_Drawing_getPlaceholderId(struct Edr_Object *object);
const uint16_t *Edr_Drawing_getPartName(struct Edr_Object *object);
// "MasterID-n": the first slide group of master page n's kind-2 group.
int Edr_Drawing_masterSlideFromName(struct Edr *doc, int32_t name, struct Edr_Object **slide);
int Edr_Drawing_masterSlideFromDrawing(struct Edr *doc, struct Edr_Object *drawing, struct Edr_Object **slide);
int Edr_Drawing_Internal_parentPlaceholder(struct Edr *doc, struct Edr_Object *placeholder,
                                           struct Edr_Object **parent);
// As above under the read lock; the parent is claimed.
int Edr_Drawing_parentPlaceholder(struct Edr *doc, struct Edr_Object *placeholder, struct Edr_Object **parent);

/* ---- persistence ---- */

// Rewrites a persisted drawing-group body from the record, growing it by 8
// bytes per new cluster.
int Edr_Drawing_updateDrawingGroup(struct Edr *doc, unsigned char **buffer, uint32_t *length);

// The transform mapping box onto the unit square (16.16).
void Edr_Drawing_geoTransform(struct Wasp_Transform *transform, const int32_t box[4]);

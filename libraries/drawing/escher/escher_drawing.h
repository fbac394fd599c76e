// Office drawing groups and drawings. An Escher is the drawing group of one
// binary document: the streams its records come from, the shape-id cluster
// table of its FDGG, the blip store and the host's callbacks. An
// Escher_Drawing is one drawing (a DgContainer): its shapes in file order,
// each with its anchors, group geometry, property set and raw host records,
// and an optional background shape.
//
// Every number of a drawing record is outside data: lengths are checked
// against the bytes left, differences are computed in 64 bits, and groups
// nest at most Escher_MaxGroupDepth levels.
#pragma once

#include <stdint.h>

#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/rasteriser/box.h"
#include "libraries/styles/edr_style.h"

struct Edr;
struct Edr_Object;
struct Kelda_Context;
struct Image_Handle;

enum { Escher_MaxGroupDepth = 64 };

// FSP flag bits.
enum {
  Escher_ShapeFlag_Group = 1 << 0,
  Escher_ShapeFlag_Child = 1 << 1,
  Escher_ShapeFlag_Patriarch = 1 << 2,
  Escher_ShapeFlag_Deleted = 1 << 3,
  Escher_ShapeFlag_OleShape = 1 << 4,
  Escher_ShapeFlag_HaveMaster = 1 << 5,
  Escher_ShapeFlag_FlipH = 1 << 6,
  Escher_ShapeFlag_FlipV = 1 << 7,
  Escher_ShapeFlag_Connector = 1 << 8,
  Escher_ShapeFlag_HaveAnchor = 1 << 9,
  Escher_ShapeFlag_Background = 1 << 10,
  Escher_ShapeFlag_HaveSpt = 1 << 11
};

// A host record kept raw: its body and length (both 0 when absent).
typedef struct Escher_ClientSlot {
  unsigned char *data;
  uint32_t length;
} Escher_ClientSlot;

typedef struct Escher_TertiaryPair {
  uint16_t id; // with the flag bits
  uint32_t value;
} Escher_TertiaryPair;

typedef struct Escher_Shape {
  uint32_t shapeType; // the FSP instance
  uint32_t spid;
  uint16_t flags;     // the FSP flags' low 12 bits
  int32_t x, y, width, height; // 16.16 fractions of the parent group
  int32_t childLeft, childTop, childRight, childBottom;
  int32_t groupLeft, groupTop, groupRight, groupBottom;
  Escher_Properties *properties;
  Escher_ClientSlot clientTextbox;
  Escher_ClientSlot clientData;
  Escher_ClientSlot clientAnchor;
  Escher_ClientSlot tertiary;
  Escher_RecordHeader tertiaryHeader;
  uint32_t tertiaryCount;
  Escher_TertiaryPair *tertiaryPairs;
  int32_t groupDepth;
} Escher_Shape;

typedef struct Escher_Solver {
  struct Escher_Solver *next;
  Escher_RecordHeader header;
  unsigned char *body;
} Escher_Solver;

typedef struct Escher_Drawing {
  uint32_t drawingId; // the FDG instance
  uint32_t lastShapeId;
  Escher_Solver *solvers;
  uint32_t shapeCapacity;
  uint32_t shapeCount;
  Escher_Shape background; // all zero when the drawing has none
  Escher_Shape *shapes;
} Escher_Drawing;

typedef struct Escher_Cluster {
  uint32_t drawingId;
  uint32_t used; // cspidCur
  Escher_Drawing *drawing;
} Escher_Cluster;

// Blip kinds.
enum { Escher_Blip_Jpeg = 1, Escher_Blip_Png = 2, Escher_Blip_Other = 4 };

typedef struct Escher_Blip {
  uint32_t type;   // the FBSE's first four bytes; the low byte is the blip type
  int kind;
  uint32_t size;
  unsigned char *data;
  uint32_t dataLength; // bytes of data (the record less its header and tag)
  Escher_stream stream;
  uint32_t offset;
  struct Image_Handle *image;
  int released;
} Escher_Blip;

typedef struct Escher Escher;

// After a shape (or a group and its children) is emitted into parent.
typedef int (*Escher_ShapeFn)(void *user, struct Edr_Object *parent, Escher_Shape *shape, const BoundingBox *anchor,
                              int32_t rotation);
// Called for a ClientTextbox, ClientData, ClientAnchor or TertiaryFOPT of
// length 0: the host may fill the slot from data kept elsewhere.
typedef int (*Escher_ClientDataFn)(void *user, Escher_ClientSlot *slot);

struct Escher {
  struct Kelda_Context *context;
  struct Edr *doc;
  Escher_stream main;
  Escher_stream delay; // kind none when blips are inline
  Escher_ShapeFn shapeCallback;
  Escher_ClientDataFn clientDataCallback;
  void *user;
  int drawingml;
  Edr_Style_Property scratch;
  unsigned char *fdgg;
  uint32_t fdggLength;
  uint32_t drawingsSaved; // cdgSaved
  uint32_t clusterCount;
  uint32_t shapesSaved;   // cspSaved
  uint32_t spidMax;
  Escher_Cluster *clusters;
  uint32_t blipCount;
  uint32_t blipCapacity;
  Escher_Blip *blips;
  Escher_Drawing *pictureDrawing;
};

typedef struct Escher_GroupContext {
  struct Escher_GroupContext *parent;
  Escher_Drawing *drawing;
  Escher *escher;
  int32_t depth; // -1 reads the background shape
  int32_t left, top, width, height;
} Escher_GroupContext;

// Reads the drawing group from ole (0x3A00 when null); a null delay stream
// means blips are inline. A null client-data callback does nothing.
int Escher_create(struct Kelda_Context *ctx, struct Edr *doc, struct Ole_stream *ole, struct Ole_stream *delay,
                  Escher **escher, Escher_ShapeFn shapeCallback, Escher_ClientDataFn clientDataCallback, void *user);
// The same over a memory block (0x3A00 for null data or size 0), which stays
// the caller's and must outlive the Escher.
int Escher_createFromMemory(struct Kelda_Context *ctx, struct Edr *doc, const void *data, uint32_t size,
                            Escher **escher, Escher_ShapeFn shapeCallback, Escher_ClientDataFn clientDataCallback,
                            void *user);
// One Word picture: its shape group becomes the picture drawing, and a
// following FBSE a one-entry blip store.
int Escher_createMSWordPicture(struct Kelda_Context *ctx, struct Edr *doc, struct Ole_stream *ole, Escher **escher,
                               Escher_ShapeFn shapeCallback, void *user);
// Reads the DgContainer at the main stream's position. *drawing is written
// only on success (null when the container had no FDG).
int Escher_readDrawing(Escher *escher, Escher_Drawing **drawing);
int Escher_readSpgrContainer(const Escher_RecordHeader *header, Escher_GroupContext *parent);
int Escher_readBackground(const Escher_RecordHeader *header, Escher_GroupContext *context);
// Appends a cleared shape; null when out of memory.
Escher_Shape *Escher_Drawing_addShape(Escher_Drawing *drawing);
// Hands the kept FDGG body to the document's drawing information.
int Escher_setEdrDrawingInfo(Escher *escher, struct Edr *doc);
// Null accepted.
void Escher_Drawing_destroy(Escher_Drawing *drawing);
// As Escher_Drawing_destroy, first releasing the blips the shapes show.
void Escher_OnDemandPage_Drawing_destroy(Escher *escher, Escher_Drawing *drawing);
// Frees the blip store, the cluster slots' drawings and the Escher; the
// picture drawing stays the caller's. Null accepted.
void Escher_destroy(Escher *escher);
// Copies length bytes of drawing records from source at offset to the end
// of target, moving referenced blips from sourceDelay to targetDelay.
int Escher_saveMSWordPicture(struct Ole_stream *sourceDelay, struct Ole_stream *source,
                             struct Ole_stream *targetDelay, struct Ole_stream *target, uint32_t offset,
                             uint32_t length);

/* ---- the blip store ---- */

// Reads a BStoreContainer or a lone FBSE whose header was just read.
int Escher_BStore_initialise(Escher *escher, const Escher_RecordHeader *header);
// Loads an entry's bytes and, with makeImage, decodes JPEG and PNG.
int Escher_readImageData(Escher *escher, Escher_Blip *entry, int makeImage);
// An image over a blip's bytes (decoded when first drawn), named by the file
// extension of its format. The bytes are taken over: they go with the image,
// or at once on failure.
int Escher_createBlipImage(struct Kelda_Context *ctx, unsigned char *data, uint32_t length, const char *extension,
                           struct Image_Handle **image);
// Loads every entry and registers it with the document's drawing information.
int Escher_registerBstore(Escher *escher);
void Escher_BStore_destroyBlip(Escher *escher, uint32_t index);
void Escher_BStore_finalise(Escher *escher);

// Drawing records read straight into the document model: each shape of a
// drawing (DgContainer) becomes one group, its drawing properties "Drawing_"
// style properties of its inline rule, its anchors, flips and group
// geometry further "Drawing_" properties of its attribute style rule, and
// its host records (anchor, data, textbox) go to the host's callbacks. The
// drawing group (DggContainer) goes into the document's drawing
// information: its FDGG and its pictures, registered undecoded.
//
// Records come through a borrowed-buffer stream: the host lends a buffer of
// the bytes asked for and takes it back when done, so small records cost no
// allocation. Every record is bounded by its container.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;

enum {
  Escher_Err_ZeroLength = 0x3A06, // a record of length 0 inside a group container
  Escher_Err_Overrun = 0x3A07     // a record overrunning its container, or a stranger in a group
};

// Lends *buffer holding the next count bytes (buffer null: skips them).
typedef int (*EscherDirect_ReadFn)(void *user, unsigned char **buffer, uint32_t count);
// Takes back a lent buffer.
typedef void (*EscherDirect_DoneFn)(void *user, unsigned char *buffer);
// Moves to an absolute offset (the picture stream only).
typedef int (*EscherDirect_SeekFn)(void *user, uint32_t offset);

typedef struct EscherDirect_Stream {
  EscherDirect_ReadFn read;
  EscherDirect_DoneFn done;
  EscherDirect_SeekFn seek;
  void *user;
  uint32_t position; // bytes consumed so far
} EscherDirect_Stream;

// Host callbacks; each consumes exactly length bytes of the record's body.
typedef int (*EscherDirect_AnchorFn)(void *user, uint32_t length, struct Edr_StyleRule *attrRule);
typedef int (*EscherDirect_ObjectFn)(void *user, uint32_t length, struct Edr_Object *shape);
// groupPosition: the SpgrContainer the shape heads, or -1; shapePosition:
// its SpContainer; both measured from the start of the drawing record.
typedef int (*EscherDirect_ShapeDoneFn)(void *user, struct Edr *doc, struct Edr_Object *shape, int32_t groupPosition,
                                        int32_t shapePosition);

// 0x3A07 when a non-zero limit is below position + count (the position then
// moves to the limit); otherwise the read callback, the position advancing
// by count on success.
int EscherDirect_Stream_read(EscherDirect_Stream *stream, unsigned char **buffer, uint32_t count, uint32_t limit);
void EscherDirect_Stream_done(EscherDirect_Stream *stream, unsigned char *buffer);

// Reads a DggContainer from the stream's current position: FDGG into the
// document's drawing information, each FBSE of the blip store a picture or
// metafile by its 0-based index. 0x3A00 when the first record is something
// else; 0x3A03 for a picture record of the wrong kind.
int Escher_readDrawingGroup(EscherDirect_ReadFn read, EscherDirect_DoneFn done, EscherDirect_ReadFn pictureRead,
                            EscherDirect_DoneFn pictureDone, EscherDirect_SeekFn pictureSeek, void *user,
                            struct Edr *doc);
// Reads one DgContainer into target. A callback left null makes its record
// be skipped. 0x3A00 when the first record is not a DgContainer.
int Escher_readDrawingToEdr(EscherDirect_ReadFn read, EscherDirect_DoneFn done, EscherDirect_AnchorFn anchor,
                            EscherDirect_ObjectFn data, EscherDirect_ObjectFn textbox, EscherDirect_ShapeDoneFn shapeDone,
                            void *user, struct Edr *doc, struct Edr_Object *target);

typedef struct EscherDirect_Container EscherDirect_Container;
// The container readers, the stream just past the container's header,
// which lay at position.
int EscherDirect_readSpgrContainer(EscherDirect_Container *container, struct Edr_Object *parent, uint32_t length,
                                   uint32_t position, int depth);
int EscherDirect_readSpContainer(EscherDirect_Container *container, struct Edr_Object *parent, uint32_t length,
                                 uint32_t position, int32_t groupPosition, struct Edr_Object **shape, int *isGroup);

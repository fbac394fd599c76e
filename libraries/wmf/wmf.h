// The metafile player: Windows metafiles (WMF: bare, placeable or behind a
// 16- or 32-bit picture-description prefix) and enhanced metafiles (EMF)
// held in memory are walked record by record and everything they draw is
// reported through a record of output callbacks (WmfOutputCallbacks) that
// the caller fills. The player draws nothing itself and keeps nothing
// between calls.
//
// Three receivers exist: the document-model output (WMF_parse, which puts
// the picture into a new group of a document), the display-tree output of
// the user interface (vector_graphic.h) and any caller's own callbacks
// (WMF_Core_Parse).
//
// Coordinates reach the callbacks in output units. The output box is
// fitted with y negated: callers whose y grows downwards pass their box
// with both y coordinates negated.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

struct Wasp_Path;
struct Wasp_Transform;
struct Edr;
struct Edr_Object;

// The player's error codes (block Error_Wmf of error.h).
enum {
  WMF_Err_Truncated = Error_Wmf + 0x00,    // shorter than the header or prefix it begins with
  WMF_Err_NotMetafile = Error_Wmf + 0x03,  // no form of metafile recognised
  WMF_Err_BadRecord = Error_Wmf + 0x04,    // a record's length does not fit its kind
  WMF_Err_TableFull = Error_Wmf + 0x05,    // no free object-table entry
  WMF_Err_BadIndex = Error_Wmf + 0x06,     // an object index outside the table, or an occupied entry
  WMF_Err_BadBrush = Error_Wmf + 0x09,     // a brush style other than 0, 1 or 2
  WMF_Err_NoSavedDC = Error_Wmf + 0x0A,    // a restore without a saved state
  WMF_Err_BadFillMode = Error_Wmf + 0x0B   // a fill mode other than 1 or 2
};

// Metafiles above this size are refused by the readers that load a whole
// file into memory (the metafile document agent and the display-tree
// loader), with Error_OutOfMemory.
enum { WMF_MaxFileSize = 16 * 1024 * 1024 };

// How the next output is to be drawn. Passed by address to the callbacks,
// which read it and never keep the pointer.
typedef struct WMF_OutputStyle {
  uint8_t lineColour[4]; // R, G, B, A
  uint8_t fillColour[4]; // R, G, B, A; the text colour while text is output
  int32_t paintMode;     // 0 fill and stroke, 1 stroke only, 2 fill only, 3 nothing
  int32_t lineWidth;     // output units
  int32_t fillRule;      // 1 even-odd, 0 non-zero
  int32_t italic;        // 1 upright, 2 italic, 0 before any text
  int32_t weight;
  int32_t underline;     // 1 none, 2 underlined
  uint16_t *faceName;    // the player's; null before any text
  int32_t height;        // output units
  int32_t hAlign;        // 0 left, 1 centre, 2 right
  int32_t vAlign;        // 0 top, 1 baseline, 2 bottom
  int32_t rtl;
} WMF_OutputStyle;

typedef struct WmfOutputCallbacks WmfOutputCallbacks;

// Every slot may be null (skipped, counting as success), except getContext
// when EMF data may be played. A non-zero result ends the play with it.
// caller is the word given to WMF_Core_Parse.
struct WmfOutputCallbacks {
  // The engine context (yields, properties, code-page conversion).
  int (*getContext)(void *caller, Kelda_Context **ctx);
  // The style changed: start a new path group with it (only without setCpStyle).
  int (*setStyle)(void *caller, const WMF_OutputStyle *style);
  // Compact-path mode: called at every style change; the receiver may take
  // *path (destroying it and clearing the pointer).
  int (*setCpStyle)(void *caller, struct Wasp_Path **path, int inBracket, const WMF_OutputStyle *style);
  // A finished path in output coordinates; the receiver takes *path and
  // clears it. In compact-path mode *path may be null: flush what was kept.
  int (*createPath)(void *caller, struct Wasp_Path **path, const WMF_OutputStyle *style);
  int (*setTextStyle)(void *caller, const WMF_OutputStyle *style, int rtl);
  // count 16-bit units at the output point (x, y); escapement in tenths of
  // a degree.
  int (*createText)(void *caller, const WMF_OutputStyle *style, int32_t escapement, int32_t x, int32_t y,
                    const uint16_t *text, int32_t count);
  // *buffer holds a BMP file (14-byte header, then dibLength bytes of DIB);
  // on success the receiver owns it and clears the pointer. width and
  // height are the destination extents in logical units; rect is (x0, y0,
  // x1, y1) in output units with x0 <= x1 and y0 >= y1.
  int (*createBitmap)(void *caller, const WMF_OutputStyle *style, int32_t width, int32_t height, uint8_t **buffer,
                      size_t dibLength, const int32_t rect[4], const struct Wasp_Transform *transform);
  int (*popClipPath)(void *caller);
  int (*intersectClipRect)(void *caller, const int32_t rect[4], const WmfOutputCallbacks *callbacks);
  // The bracket path stays the player's.
  int (*selectClipPath)(void *caller, const struct Wasp_Path *path, const WmfOutputCallbacks *callbacks);
  // Before the first output after a text or bitmap (and before the very first).
  int (*setOrigin)(void *caller);
};

// Global start-up and shut-down; nothing to do, 0.
int WMF_Core_initialise(void);
int WMF_Core_finalise(void);

// Plays the metafile in data[0, size) synchronously into callbacks.
// outputBox is (x0, y0, x1, y1) in output units; boundsBox (or null) is the
// part of the picture's space fitted into it, overriding the file's own.
// keepAspect keeps the picture's proportions (centred); viewportBounds
// (EMF only) lets viewport records define the bounds. 0, or an error code;
// what was drawn before an error stays with the receiver.
int WMF_Core_Parse(const uint8_t *data, size_t size, void *caller, const WmfOutputCallbacks *callbacks,
                   const int32_t outputBox[4], const int32_t *boundsBox, int keepAspect, int viewportBounds);

// 1 when the 18 bytes at header are a standard WMF header, else 0.
int WMF_headerOk(const uint8_t *header);

// 1 when data[0, size) is an EMF whose header record does not fit in
// it (shorter than its own head, or longer than the data), else 0. The
// player draws nothing from such data and succeeds; a reader of a
// stand-alone file reports it damaged.
int WMF_emfHeaderDamaged(const uint8_t *data, size_t size);

// The picture box of an EMF in data[0, size), for playing it into a
// frame: its header's frame (hundredths of a millimetre) in the device
// units its records map to, by the reference device's pixels per
// millimetre. 0 when data is no EMF; 1 with box set; 2 for an EMF whose
// frame or device size is empty (its header's bounds then serve).
int WMF_emfFrameBox(const uint8_t *data, size_t size, int32_t box[4]);

// Plays the metafile into a new group appended to parent (document model
// output): paths become compact paths, text text objects with style
// objects before them, bitmaps image objects, clips clip-path styles. The
// arguments after parent are those of WMF_Core_Parse. Objects made before
// an error stay in the document.
int WMF_parse(const uint8_t *data, size_t size, struct Edr *doc, struct Edr_Object *parent, const int32_t outputBox[4],
              const int32_t *boundsBox, int keepAspect, int viewportBounds);

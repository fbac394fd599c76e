// Snippets and the clipboard object.
//
// Copied content travels as a snippet: a small document of its own whose
// root holds one section group with the copied objects, and whose current
// selection is of the kind that made it. A clipboard object bundles a
// snippet with a picture of the copied content, the capture time, bounds
// and the holder's data.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Wasp_Bitmap;
typedef struct Edr_Sel_VTable Edr_Sel_VTable;

// A new snippet in source's engine context: its section (claimed) in
// *section; its selection made by constructor from tmpl (none when the
// constructor makes no block).
int createSnippet(struct Edr *source, Edr_Sel_VTable *tmpl, int (*constructor)(Edr_Sel_VTable *, Edr_Sel_VTable **),
                  struct Edr **snippet, struct Edr_Object **section);
// A snippet holding text as one paragraph.
int Edr_createSnippet(struct Edr *doc, struct Edr **snippet, const uint16_t *text);
// The section of a snippet, or null (the caller holds its read lock).
struct Edr_Object *Edr_Sel_getSnippetSection(struct Edr *snippet);
// The plain text of the snippet's paragraphs (a new string); 19 without a
// section.
int Edr_Sel_getSnippetText(struct Edr *snippet, uint16_t **text);
// Ends a drag whose drop went elsewhere: the dragged selection is made
// current and deleted.
int Edr_Sel_removeDraggedSelection(struct Edr *doc);
// A picture of the current selection at 96 dpi, or at the lower resolution
// (the bitmap's) that keeps it within 2048 pixels a side; 19 with nothing
// to show, 8 when even 1 dpi is too large.
int Edr_Sel_getVisualRepresentation(struct Edr *doc, struct Wasp_Bitmap **bitmap, Point *corner1, Point *corner2);

typedef struct Clipboard_Object {
  struct Edr *snippet;         // owned
  struct Wasp_Bitmap *picture; // owned
  intptr_t captureTime;        // seconds since 1970
  void *userData;              // owned (engine allocator)
  int32_t bounds[4];           // x1, y1, x2, y2
} Clipboard_Object;

Clipboard_Object *Clipboard_Object_create(void);
void Clipboard_Object_destroy(Clipboard_Object *object);
// Getters answer null or 0 for a null object; setters 8, and free what they
// replace.
struct Edr *Clipboard_Object_getDocSnippet(Clipboard_Object *object);
int Clipboard_Object_setDocSnippet(Clipboard_Object *object, struct Edr *snippet);
struct Wasp_Bitmap *Clipboard_Object_getVisualRepresentation(Clipboard_Object *object);
int Clipboard_Object_setVisualRepresentation(Clipboard_Object *object, struct Wasp_Bitmap *picture);
intptr_t Clipboard_Object_getCaptureTime(Clipboard_Object *object);
int Clipboard_Object_setCaptureTime(Clipboard_Object *object, intptr_t seconds);
void *Clipboard_Object_getUserData(Clipboard_Object *object);
int Clipboard_Object_setUserData(Clipboard_Object *object, void *data);
int Clipboard_Object_setBounds(Clipboard_Object *object, const Point *p1, const Point *p2);
int Clipboard_Object_getBounds(Clipboard_Object *object, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
// Renders the selection into the picture (when it shows), stores the time
// and copies the selection into the snippet with flags.
int Clipboard_Object_populateFromEdrSelection(Clipboard_Object *object, struct Edr *doc, int flags, Point *corner1,
                                              Point *corner2);
// The snippet made from UTF-8 text; 8 for a null object or document.
int Clipboard_Object_setText(Clipboard_Object *object, struct Edr *doc, const char *utf8);
// The snippet's text as UTF-8 (the caller frees it).
int Clipboard_Object_getText(Clipboard_Object *object, char **utf8);
int Clipboard_Object_dumpClipboard(Clipboard_Object *object);
int Clipboard_Object_insertIntoEdr(Clipboard_Object *object, struct Edr *doc);

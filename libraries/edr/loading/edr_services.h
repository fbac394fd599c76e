// Small services over a whole document: finding an object by its place in
// the focus order and describing the group under the user's finger, the
// list of fonts a document uses, its background image, stopping and
// restarting its animated images, and the document engine's flow (reflow)
// mode and its font size.
//
// The focus order is the post-order of the tree from the root (an object
// after its whole subtree) of the objects Edr_isFocusableObject accepts,
// numbered from 0. An object's link is the one of its group or of the
// nearest ancestor group that has one.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/alien_types.h"

struct Url;

// The n-th object of the focus order (no reference), null when there are
// fewer. The caller holds the read lock.
Edr_Obj Edr_Obj_findObjectById(Edr *doc, int32_t n);
// Describes obj's group (obj itself when a group, else its parent): *link a
// new copy of its link resolved against the document, or null; its manager
// type; the focus number of the last focusable object met up to and
// including the group (-1 when none). Every out may be null. 0, 0x60a while
// closing, 0x601 for a dead handle, 0x608 for an object without a group,
// 1 out of memory.
int Edr_Obj_getInfo(Edr *doc, Edr_Obj obj, struct Url **link, int32_t *managerType,
                    int32_t *focusIndex);
int Edr_Obj_getActiveLink(Edr *doc, Edr_Obj obj, struct Url **link);

// Adds a font name (name16, or UTF-8 name8 when name16 is null) once to the
// document's font list. 0, 16 (no document or name), 1 out of memory.
int Edr_declareFont(Edr *doc, const uint16_t *name16, const char *name8);
// Frees the list; the document's destruction calls it.
void Edr_freeFontList(Edr *doc);
// When the font list is still empty, fills it from the fonts the style
// sheets and shared rules name (theme references such as "+mn-lt" left
// out) and from the drawing theme's font scheme ("prefix:name,..."). 0, 16
// for a null doc, 1.
int Edr_discoverFonts(Edr *doc);
// A new copy of the font list ("name,name,"), discovered first when empty;
// null when there are no fonts. 0, 16 for a missing argument, 1.
int Edr_getFontList(Edr *doc, uint16_t **list);

// The background image: the first child, an image, of the fill whose
// number the body (the root's first child) has as its "KeldaFillId".
int Edr_hasBackgroundImage(Edr *doc);
// A copy of its URL in *url, or null without one. 0, 1, 0x601 when the
// root's first child is not a group, or the style computation's error.
int Edr_getBackgroundImageUrl(Edr *doc, struct Url **url);

// Stop (the picture stays on its frame, the clock rewound) or restart from
// the first frame every animated image of doc and of the documents its views show, each document
// under its own read lock. 0, 16 for a null doc, or the first error met
// (1 out of memory).
int Edr_stopImageAnimations(Edr *doc);
int Edr_restartImageAnimations(Edr *doc);

struct Edr_Display_FrameRef;
// Hands a new movie frame of doc to its displays' movie-frame functions.
int Edr_movieFrameUpdate(Edr *doc, struct Edr_Display_FrameRef *frame, void *extra);

// Flow mode 1 or 2 keeps its parameter and sends information event 25;
// any other mode keeps parameter 0 and sends event 26. The dispatch's
// result; 0 without a context or document engine.
int Cde_setFlowMode(Kelda_Context *ctx, Edr *doc, int32_t mode, int32_t parameter);
// *mode, and *parameter (optional) when the mode is not 0.
void Cde_getFlowMode(Kelda_Context *ctx, int32_t *mode, int32_t *parameter);
void Cde_setFontSize(Kelda_Context *ctx, int32_t size);
int32_t Cde_getFontSize(Kelda_Context *ctx);

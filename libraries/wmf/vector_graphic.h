// Metafiles (WMF and EMF) as display-tree content: a VectorGraphic names a
// metafile by URL and, once loaded, owns one group node under which the
// played picture hangs as shape, image and text nodes. The display tree's
// shape fills (DispTree_Shape_setImageFillVectorGraphic) and the user
// interface's controls hold them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/display/tree/disptree.h"
#include "libraries/wmf/wmf.h"

struct Url;

// The record (VectorGraphic) is the display tree's (disptree.h), which
// reaches these functions through VectorGraphic_displayHooks.

// A new handle on a copy of url, not loaded; null when out of memory.
VectorGraphic *VectorGraphic_create(void *owner, const struct Url *url);
// *copy = a new unloaded handle with the same owner and its own URL copy;
// 0 or 1.
int VectorGraphic_copy(const VectorGraphic *graphic, VectorGraphic **copy);
// Frees the URL, detaches and drops the node, frees the handle and clears
// *graphic. Null address or handle allowed.
void VectorGraphic_destroy(VectorGraphic **graphic);
// 1 when the URL's path, from its last dot, is exactly ".wmf" or ".emf".
int VectorGraphic_isVectorGraphicFile(const struct Url *url);
// Reads the metafile and plays it into a new group node appended to parent,
// fitted to parent's bounds. 0 without doing anything when an argument is
// null; on failure no node is left and the error is returned.
int VectorGraphic_load(VectorGraphic *graphic, struct DispTree *tree, struct DispTree_Object *parent);
// Plays data into display nodes under parent (WMF_Core_Parse's arguments,
// viewport-defined bounds on).
int VectorGraphic_parsefromWmf(const uint8_t *data, size_t size, struct DispTree *tree,
                               struct DispTree_Object *parent, const int32_t outputBox[4], const int32_t *boundsBox,
                               int keepAspect);
// The text receiver the full display-tree context installs as its
// metafile text hook (the arguments of WmfOutputCallbacks.createText).
int VectorGraphic_createDispTreeText(void *state, const WMF_OutputStyle *style, int32_t escapement, int32_t x,
                                     int32_t y, const uint16_t *text, int32_t count);

// The table the start list puts in the engine context
// (Display_Slot::vectorGraphicHooks) for the display tree's metafile fills.
extern const struct DispTree_VectorGraphicHooks VectorGraphic_displayHooks;

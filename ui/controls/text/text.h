// Text objects: one run of UTF-8 text drawn by one display-tree text node
// under an owner's display node. The owner (a label, a button, a text field
// line) gives the box; the text aligns itself in it on a grid of twelve
// positions, clips itself to it and may shorten itself with an ellipsis
// (U+2026). Fonts are shared entries of the context's font list.
//
// Coordinates: the owner's display tree has y pointing up from the bottom
// edge; pixels become tree units as p × 65536 / r (positions, truncated)
// and (p × 65536 + r − 1) / r (sizes), r the context's resolution.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

struct DispTree;
struct DispTree_Object;
struct Font_Handle;
struct UIControl_Font;
struct UIControl_FontEntry;
struct UIControl_Text;

// Change kinds reported to the owner.
enum {
  UIControl_TextChange_Text = 0,
  UIControl_TextChange_Font = 1,
  UIControl_TextChange_Alignment = 2,
  UIControl_TextChange_Truncation = 3
};

// Truncation kinds.
enum { UIControl_Truncate_None = 1, UIControl_Truncate_Middle = 2, UIControl_Truncate_End = 3 };

typedef void (*UIControl_Text_ChangeFn)(UIControl_Control *owner, UIControl_Text *text, int kind);

struct UIControl_Text {
  UIControl_Object object;
  UIControl_Control *owner;
  UIControl_Text_ChangeFn onChange;
  DispTree *tree;
  DispTree_Object *holder;
  DispTree_Object *node;
  UIControlContext *context;
  char *text;
  uint32_t capacity;
  UIControl_FontEntry *font;
  uint32_t colour;      // 0xRRGGBB
  uint8_t alpha;
  uint32_t alignment;   // 1-12
  uint32_t truncation;  // 1-3
};

// 0 or 1 (memory). The text starts with the context's default font.
int UIControl_Text_create(UIControlContext *context, UIControl_Text **out);
void UIControl_Text_Internal_create(UIControlContext *context, UIControl_Text *text);
void UIControl_Text_Internal_destroy(UIControl_Object *text);
// Attaches the text to holder in tree (replacing an earlier node).
int UIControl_Text_Internal_init(UIControl_Text *text, Font_Handle *font, DispTree *tree,
                                 DispTree_Object *holder);
void UIControl_Text_setOwner(UIControl_Text *text, UIControl_Control *owner,
                             UIControl_Text_ChangeFn onChange);

// Stores length bytes (a NUL ends them early). 1 when memory is exhausted
// (the old text is then gone).
int UIControl_Text_setText(UIControl_Text *text, const char *bytes, size_t length);
// The stored text, or "" when none.
void UIControl_Text_getText(UIControl_Text *text, const char **out);
int UIControl_Text_setFont(UIControl_Text *text, UIControl_Font *font);
void UIControl_Text_getFont(UIControl_Text *text, UIControl_FontEntry **out);
int UIControl_Text_setColour(UIControl_Text *text, uint32_t rgb);
uint32_t UIControl_Text_getColour(UIControl_Text *text);
int UIControl_Text_setAlpha(UIControl_Text *text, int alpha);
int UIControl_Text_getAlpha(UIControl_Text *text);
// 8 outside 1-12.
int UIControl_Text_setAlignment(UIControl_Text *text, uint32_t alignment);
uint32_t UIControl_Text_getAlignment(UIControl_Text *text);
// 8 outside 1-3.
int UIControl_Text_setTruncation(UIControl_Text *text, uint32_t truncation);
uint32_t UIControl_Text_getTruncation(UIControl_Text *text);
// Places the text in the box (pixels, y up from the holder's bottom edge).
int UIControl_Text_reposition(UIControl_Text *text, int32_t x, int32_t y, int32_t width,
                              int32_t height);
// Shortens the node's text (never the stored one) to width tree units.
int UIControl_Text_Internal_truncateText(UIControl_Text *text, int32_t width, uint32_t kind,
                                         int force, Kelda_Context *engine);
int UIControl_Text_getAscenderHeight(UIControl_Text *text, int32_t *out);
void UIControl_Text_Internal_getBounds(UIControl_Text *text, int32_t *width, int32_t *height);

// Conversions between pixels and tree units at the context's resolution.
int32_t UIControl_Text_Internal_toTreePos(UIControlContext *context, int32_t pixels);
int32_t UIControl_Text_Internal_toTreeSize(UIControlContext *context, int32_t pixels);
int32_t UIControl_Text_Internal_toPixels(UIControlContext *context, int32_t units);

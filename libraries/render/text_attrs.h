// The text attributes of a laid-out text object: its font, size and
// decoration settings, as layout sets them and the renderers draw them.
// Layout keeps them in a cache per document (libraries/layout/text_attrs.h).
#pragma once

#include <stdint.h>

struct Font_Handle;
struct Font_Decoration;

// Decoration flags.
enum {
  Layout_Text_Underline = 0x1,
  Layout_Text_Overline = 0x2,
  Layout_Text_LineThrough = 0x4,
  Layout_Text_Kern = 0x8,
  Layout_Text_Collapse = 0x10,
  Layout_Text_Rtl = 0x20,
  Layout_Text_HideMissing = 0x40,
  Layout_Text_HideSoftHyphens = 0x100, // a document's soft hyphens are not shown
  Layout_Text_DoubleLineThrough = 0x200,
  Layout_Text_Outset = 0x400,
  Layout_Text_Inset = 0x800,
  Layout_Text_Outline = 0x1000,
  Layout_Text_Shadow = 0x2000
};

typedef struct Layout_TextAttrs {
  uint32_t fontStyle;        // request word of Font_open
  uint32_t decoration;       // Layout_Text_* flags; the font's run flags (Font_Flag_*)
  int32_t fontSize;          // 16.16 points
  struct Font_Handle *font;  // owned by the document's font list
  int32_t letterSpacing;     // 16.16 inches
  int32_t wordSpacing;       // 16.16 inches, added per space
  int32_t underlineCount;    // 1, or 2 for double underlines
  int32_t underlineThickness; // 0: the font's own
  int32_t underlineSpaces;   // 1 normally, 0 when only words are underlined
  // Cache bookkeeping (not compared).
  int32_t refCount;
  struct Layout_TextAttrs *nextCached;
  // Read by the renderers.
  uint32_t level; // bits 0-3 a level 1-8, bits 8-11 a class 1 or 2
} Layout_TextAttrs;

// The font engine's decoration record for attrs.
void Layout_TextAttrs_decoration(const Layout_TextAttrs *attrs, struct Font_Decoration *out);

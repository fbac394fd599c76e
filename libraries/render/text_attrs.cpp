/*
 * Fills a font decoration record from text attributes, with an underline count of 0 unless the
 * underline flag is set.
 */
#include "libraries/render/text_attrs.h"

#include "libraries/fonts/font.h"

void Layout_TextAttrs_decoration(const Layout_TextAttrs *attrs, Font_Decoration *out) {
  out->underlineCount = (attrs->decoration & Layout_Text_Underline) ? attrs->underlineCount : 0;
  out->thickness = attrs->underlineThickness;
  out->underlineSpaces = attrs->underlineSpaces;
}

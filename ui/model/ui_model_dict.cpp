/*
 * Builds the two name dictionaries of the UI layer from fixed blocks of NUL-separated names. A
 * seeded name's number is its position in its block, counted from 1, so "author", eighth in the
 * property block, is UiProp_Author = 8. Putting a name in or taking one out shifts the number of
 * each name after it, and the enums in the header have to move with it. The explicit \0 after the
 * last name, followed by the literal's own terminator, forms the empty name that ends a block.
 */
#include "ui/model/ui_model_dict.h"

// Byte order: capitals sort before small letters.
const char UiModel_typeSeeds[] =
    "InputRequest\0background\0bitmap\0blur\0border\0button\0canvas\0checkbox\0colourise\0"
    "fade\0fileviewer\0flux\0font\0grid\0image\0label\0list\0mathpath\0morph\0move\0"
    "onCheckStateChanged\0onEditingFinish\0onEditingStart\0onFocusGain\0onFocusLost\0"
    "onHide\0onKeyDown\0onKeyUp\0onMouseDown\0onMouseDrag\0onMouseDragEnd\0"
    "onMouseDragStart\0onMouseUp\0onRollout\0onRollover\0onSelect\0onShow\0"
    "onValueChanged\0page\0propertyanim\0radiobutton\0reflection\0scrollbar\0shadow\0"
    "slider\0sliderbase\0text\0textfield\0transitionlist\0window\0zoom\0";

// Case-insensitive order.
const char UiModel_propertySeeds[] =
    "accelerator\0alignment\0alpha\0anchor-type\0angle\0animation\0animation-type\0author\0"
    "autoresize\0autosize\0background\0blur\0border\0cell-size\0cellsize-x\0cellsize-y\0"
    "checkimage\0checkstate\0color\0colour\0colouralpha\0column-count\0darkening\0"
    "description\0display-range\0distance\0duration\0editmode\0effect\0effect-style\0"
    "effect-type\0enabled\0fade\0focus\0focus-index\0focus-type\0font\0font-mode\0"
    "font-style\0font-weight\0framerate\0glow-radius\0glow-threshold\0height\0highlight\0"
    "highlight-style\0highlight2d-x\0highlight2d-y\0image\0image-style\0"
    "indeterminateimage\0inertia-config\0interaction-style\0mathpath-type\0move\0"
    "multiline\0name\0offset\0orientation\0patchmargin-bottom\0patchmargin-left\0"
    "patchmargin-right\0patchmargin-top\0position\0profile\0radius\0repeats\0rotation\0"
    "row-count\0scale-x\0scale-y\0scrollbar-max\0scrollbar-min\0scrollbar-pagestep\0"
    "scrollbar-point0\0scrollbar-point1\0scrollbar-step\0scrollbar-value\0"
    "selection-mode\0shadow\0size\0slider-max\0slider-min\0slider-point0\0slider-point1\0"
    "slider-snap\0slider-step\0slider-value\0text\0text-params\0thickness\0tilesize-x\0"
    "tilesize-y\0transition\0truncation\0type\0uncheckimage\0version\0visible\0width\0"
    "wrapping\0x\0y\0zoom\0zoom-type\0";

// The 1 asks for case-sensitive comparison, which is why "InputRequest" stands before "background"
// in the block.
Ustrdict *UiModel_createTypeDictionary(void) { return Ustrdict_createExt(UiModel_typeSeeds, 1); }

Ustrdict *UiModel_createPropertyDictionary(void) {
  // The 0 asks for comparison without case, so "Width" and "width" get the same number.
  return Ustrdict_createExt(UiModel_propertySeeds, 0);
}

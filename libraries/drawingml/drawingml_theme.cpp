// The DrawingML theme; see drawingml_theme.h.
#include "libraries/drawingml/drawingml_theme.h"

int Drawingml_Theme_initialise(Drawingml_Theme *theme, Ooxml_Context *ooxml, const uint16_t *partName) {
  if (theme == nullptr) return 0;
  theme->ooxml = ooxml;
  theme->partName = partName;
  return 1;
}

void Drawingml_Theme_finalise(Drawingml_Theme *theme) {
  if (theme != nullptr) theme->partName = nullptr;
}

int Drawingml_Theme_parse(Drawingml_Theme *theme) {
  (void)theme;
  return 0;
}

int Drawingml_Theme_setupPalette(Drawingml_Theme *theme, struct Edr_Style_Property *property) {
  (void)theme, (void)property;
  return 0;
}

int Drawingml_Theme_setWordmlColorPaletteMap(Drawingml_Theme *theme, OoxmlTagId tag, const char **attributes) {
  (void)theme, (void)tag, (void)attributes;
  return 0;
}

// The cell dimensions slider: the width of the selected table column or
// the height of the selected row in centimetres, on a logarithmic label
// slider from 0.1 cm to 30.0 cm laid over an input-box image labelled for
// width or height. The slider's values are tenths of a centimetre (1 to
// 300); the file viewer's table sizes are 16.16 fixed-point inches.
// Releasing or tapping the thumb writes the size; moving it only changes
// the label.
//
// Every operation returns null or a UE2Error the caller destroys; a null
// record (or out-parameter, or panel) gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Image;
struct UE2Control;
struct UE2Error;
struct LabelSlider;

enum { CellDimensionsSlider_Width = 0, CellDimensionsSlider_Height = 1 };

typedef struct CellDimensionsSlider {
  struct UE2Application *application;
  int32_t type;                     // 0 column width, 1 row height
  struct UE2Panel *panel;           // "panel.cellDimensions"
  struct UE2Image *inputBox;        // "blade-input-box-width" or "-height"
  struct UE2Panel *track;           // "blade-input-box-width-slider", the label slider's parent
  struct LabelSlider *labelSlider;
} CellDimensionsSlider;

struct UE2Error *CellDimensionsSlider_create(struct UE2Application *application, int32_t type,
                                             CellDimensionsSlider **out);
// Stores the type and gives the input box the background of its kind.
struct UE2Error *CellDimensionsSlider_setType(CellDimensionsSlider *control, int32_t type);
// Shows the selected column's width (type 0) or row's height (type 1).
struct UE2Error *CellDimensionsSlider_setSlider(CellDimensionsSlider *control);
struct UE2Error *CellDimensionsSlider_resize(CellDimensionsSlider *control);
// Sizes the panel, then lays it out.
struct UE2Error *CellDimensionsSlider_setDimensions(CellDimensionsSlider *control, int32_t width, int32_t height);
struct UE2Error *CellDimensionsSlider_addToPanel(CellDimensionsSlider *control, struct UE2Panel *panel);
struct UE2Error *CellDimensionsSlider_setPosition(CellDimensionsSlider *control, int32_t x, int32_t y);
struct UE2Error *CellDimensionsSlider_getDimensions(CellDimensionsSlider *control, int32_t *width, int32_t *height);
// The panel as a generic control handle (not a new reference).
struct UE2Error *CellDimensionsSlider_getControl(CellDimensionsSlider *control, struct UE2Control **out);
// Null is accepted.
void CellDimensionsSlider_destroy(CellDimensionsSlider *control);

// Tenths of a centimetre shown for a size in 16.16 inches: held to
// 0..30 cm, an exact half rounding down.
int32_t CellDimensionsSlider_tenthsFromSize(int32_t size);
// The size in 16.16 inches written for tenths of a centimetre.
int32_t CellDimensionsSlider_sizeFromTenths(int32_t tenths);

// Single-control format blades: nine small blades that each host one
// format control (or a fixed pair) and do nothing else. Each sizes and
// places its controls, refreshes them from the selection when it slides
// in, and destroys them with itself. They follow the derived-blade pattern
// of blade.h: the record is a Blade followed by the controls.
//
// Creation returns null or a UE2Error and hands the blade out through the
// last argument (cleared first). A missing application (and, where noted,
// a missing out pointer) gives "<create function> invalid params"; no
// memory "<create function> calloc failed". Every destroy accepts null and
// always takes the blade down, whether or not redraw could be held.
#pragma once

#include <stdint.h>

#include "app/blades/blades/blade.h"
#include "app/blades/controls/colour_picker.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Error;
struct LineCappingSelector;
struct LineTypeSelector;
struct LineThicknessSelector;
struct FontNameSize;
struct OpacitySlider;
struct ColourPicker;
struct AlignGroup;
struct CellMerge;
struct CellDimensionsSlider;
struct ListStyles;
struct ListIndent;

typedef struct LineCappingBlade {
  Blade base;
  struct LineCappingSelector *selector;
} LineCappingBlade;

typedef struct LineTypeBlade {
  Blade base;
  struct LineTypeSelector *selector;
} LineTypeBlade;

typedef struct LineThicknessBlade {
  Blade base;
  struct LineThicknessSelector *selector;
} LineThicknessBlade;

typedef struct FontNameSizeBlade {
  Blade base;
  struct FontNameSize *control;
  Blade_DismissCallback ownerDismissCallback;
} FontNameSizeBlade;

typedef struct OpacitySliderBlade {
  Blade base;
  struct OpacitySlider *slider;
} OpacitySliderBlade;

typedef struct ColourPickerBlade {
  Blade base;
  struct ColourPicker *picker;
  struct UE2Panel *opacityPanel; // kinds 2 and 3 only
  struct OpacitySlider *opacitySlider;
  int32_t rows;                  // the row count last laid out
} ColourPickerBlade;

typedef struct AlignBlade {
  Blade base;
  struct AlignGroup *horizontal;
  struct AlignGroup *vertical;
  struct CellMerge *cellMerge;
} AlignBlade;

typedef struct CellDimensionsBlade {
  Blade base;
  struct CellDimensionsSlider *width;
  struct CellDimensionsSlider *height;
} CellDimensionsBlade;

typedef struct ListStylesBlade {
  Blade base;
  struct ListStyles *listStyles;
  struct ListIndent *listIndent;
} ListStylesBlade;

struct UE2Error *LineCappingBlade_create(struct UE2Application *application, struct UE2Control *window,
                                         Blade_DismissCallback dismissCallback, void *ownerData,
                                         LineCappingBlade **out);
struct UE2Error *LineTypeBlade_create(struct UE2Application *application, struct UE2Control *window,
                                      Blade_DismissCallback dismissCallback, void *ownerData, LineTypeBlade **out);
struct UE2Error *LineThicknessBlade_create(struct UE2Application *application, struct UE2Control *window,
                                           Blade_DismissCallback dismissCallback, void *ownerData,
                                           LineThicknessBlade **out);
// The blade's own dismiss callback completes the control's edit
// transaction, then calls the owner's (blade, ownerData).
struct UE2Error *FontNameSizeBlade_create(struct UE2Application *application, struct UE2Control *window,
                                          Blade_DismissCallback dismissCallback, void *ownerData,
                                          FontNameSizeBlade **out);
// sliderKind: the opacity slider's target (0 fill, 1 line). A null out
// pointer is refused.
struct UE2Error *OpacitySliderBlade_create(struct UE2Application *application, struct UE2Control *window,
                                           Blade_DismissCallback dismissCallback, int32_t sliderKind,
                                           void *ownerData, OpacitySliderBlade **out);
// pickerKind: the colour picker's target; kinds 2 and 3 add an opacity
// slider above the picker (made with target 1 for kind 2, 0 for kind 3). A null out pointer is
// refused.
struct UE2Error *ColourPickerBlade_create(struct UE2Application *application, struct UE2Control *window,
                                          Blade_DismissCallback dismissCallback, int32_t pickerKind,
                                          ColourPicker_Handler changeCallback, void *ownerData,
                                          ColourPickerBlade **out);
struct UE2Error *AlignBlade_create(struct UE2Application *application, struct UE2Control *window,
                                   Blade_DismissCallback dismissCallback, void *ownerData, AlignBlade **out);
// A null out pointer is refused.
struct UE2Error *CellDimensionsBlade_create(struct UE2Application *application, struct UE2Control *window,
                                            Blade_DismissCallback dismissCallback, void *ownerData,
                                            CellDimensionsBlade **out);
struct UE2Error *ListStylesBlade_create(struct UE2Application *application, struct UE2Control *window,
                                        Blade_DismissCallback dismissCallback, void *ownerData,
                                        ListStylesBlade **out);

void LineCappingBlade_destroy(LineCappingBlade *blade);
void LineTypeBlade_destroy(LineTypeBlade *blade);
void LineThicknessBlade_destroy(LineThicknessBlade *blade);
void FontNameSizeBlade_destroy(FontNameSizeBlade *blade);
void OpacitySliderBlade_destroy(OpacitySliderBlade *blade);
void ColourPickerBlade_destroy(ColourPickerBlade *blade);
void AlignBlade_destroy(AlignBlade *blade);
void CellDimensionsBlade_destroy(CellDimensionsBlade *blade);
void ListStylesBlade_destroy(ListStylesBlade *blade);

// Refreshes after the selection changed (the spinners without force).
struct UE2Error *LineCappingBlade_setSpinners(LineCappingBlade *blade);
struct UE2Error *LineTypeBlade_setSpinner(LineTypeBlade *blade);
struct UE2Error *LineThicknessBlade_setSpinners(LineThicknessBlade *blade);
struct UE2Error *FontNameSizeBlade_setFontDetails(FontNameSizeBlade *blade);
// Gives the slider the focus.
struct UE2Error *OpacitySliderBlade_setFocus(OpacitySliderBlade *blade);
// Shows style (or, when null, the selection) in the picker and, when the
// blade has one, the opacity slider.
struct UE2Error *ColourPickerBlade_setControls(ColourPickerBlade *blade, const char *style);
struct UE2Error *CellDimensionsBlade_updateSelection(CellDimensionsBlade *blade);

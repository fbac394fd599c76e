// The opacity slider: the fill or line opacity of the selected shape as a
// percentage, on a label slider from 0 to 100 in steps of 5 with "%" on
// its right. It shows the selection's opacity and writes each new value
// back as a "fill-opacity" or "line-opacity" declaration.
//
// Every operation returns null or a UE2Error the caller destroys; a null
// record or out-parameter gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Error;
struct LabelSlider;

// Targets.
enum { OpacitySlider_Fill = 0, OpacitySlider_Line = 1 };

typedef struct OpacitySlider {
  struct UE2Application *application;
  struct UE2Panel *parent;
  struct LabelSlider *labelSlider;
  int32_t opacity; // percent
  int32_t snap;
  int32_t target;
} OpacitySlider;

// The label slider fills parent. *out is cleared first.
struct UE2Error *OpacitySlider_create(struct UE2Application *application, struct UE2Panel *parent, int32_t snap,
                                      int32_t target, OpacitySlider **out);
// Shows the opacity of style, or of the selection when style is null.
struct UE2Error *OpacitySlider_setFromSelection(OpacitySlider *slider, const char *style);
struct UE2Error *OpacitySlider_setOpacity(OpacitySlider *slider, int32_t percent);
struct UE2Error *OpacitySlider_getOpacity(OpacitySlider *slider, uint8_t *percent);
struct UE2Error *OpacitySlider_setFocus(OpacitySlider *slider);
struct UE2Error *OpacitySlider_resize(OpacitySlider *slider);
// Null is accepted.
void OpacitySlider_destroy(OpacitySlider *slider);

// The percentage shown for an opacity value of the selection ("none" or a
// 16.16 fraction as decimal text, read as far as it holds digits), held to
// 0..100 and snapped to a multiple of 5.
int32_t OpacitySlider_percentFromValue(const char *value);

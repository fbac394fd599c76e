// The label slider: a UE2 slider drawn from five track images and a thumb,
// with a label that shows the value (optional prefix and suffix, one
// decimal when a divisor is given). Values map to slider positions either
// linearly or along a power curve whose rounding step grows in two bands.
// The owner hears of value changes, drag ends and clicks.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Slider;
struct UE2Image;
struct UE2Button;
struct UE2Label;
struct UE2Error;

typedef struct LabelSlider LabelSlider;

// (slider, value, user data); the last handler's result is the slider
// event's result.
typedef struct UE2Error *(*LabelSlider_Handler)(LabelSlider *slider, int32_t value, void *userData);

typedef enum LabelSlider_TracePath {
  LabelSlider_LeftToRight = 0,
  LabelSlider_RightToLeft = 1,
  LabelSlider_TopToBottom = 2,
  LabelSlider_BottomToTop = 3
} LabelSlider_TracePath;

typedef enum LabelSlider_SizeType { LabelSlider_Centred = 0, LabelSlider_FillParent = 1 } LabelSlider_SizeType;

enum { LabelSlider_LabelLeft = 0, LabelSlider_LabelRight = 1, LabelSlider_LabelAbove = 2, LabelSlider_LabelBelow = 3 };
enum { LabelSlider_Linear = 0, LabelSlider_Logarithmic = 1 };

struct LabelSlider {
  struct UE2Application *application;
  struct UE2Panel *parent;
  struct UE2Panel *panel; // "labelSliderPanel"
  struct UE2Slider *slider;
  struct UE2Panel *track;
  struct UE2Image *trackLeft, *trackMiddle, *trackRight, *trackTop, *trackBottom;
  struct UE2Button *thumb;
  struct UE2Label *label;
  double exponent;
  int32_t firstThreshold, firstStep, secondThreshold, secondStep;
  int32_t min, max, step, value, divisor, snap;
  const char *prefix; // borrowed
  const char *suffix; // borrowed
  int32_t labelPosition;
  int32_t tracePath;
  int32_t sizeType;
  int32_t scaleMode;
  LabelSlider_Handler valueChanged;
  void *valueChangedData;
  LabelSlider_Handler dragEnd;
  void *dragEndData;
  LabelSlider_Handler clicked;
  void *clickedData;
};

// min < max and step >= 1 are required ("LabelSlider_create invalid
// params" otherwise).
struct UE2Error *LabelSlider_create(struct UE2Application *application, struct UE2Panel *parent, int32_t min,
                                    int32_t max, int32_t step, int32_t value, int32_t divisor, int32_t snap,
                                    const char *prefix, const char *suffix, int32_t labelPosition,
                                    int32_t tracePath, int32_t sizeType, int32_t scaleMode, LabelSlider **out);
// Null accepted.
void LabelSlider_destroy(LabelSlider *slider);
// exponent > 0 (and finite) and both band steps >= 1 are required.
struct UE2Error *LabelSlider_setLogarithmicProperty(LabelSlider *slider, double exponent, int32_t firstThreshold,
                                                    int32_t firstStep, int32_t secondThreshold,
                                                    int32_t secondStep);
struct UE2Error *LabelSlider_setOnValueChangedHandler(LabelSlider *slider, LabelSlider_Handler handler,
                                                      void *userData);
struct UE2Error *LabelSlider_setOnMouseDragEndHandler(LabelSlider *slider, LabelSlider_Handler handler,
                                                      void *userData);
struct UE2Error *LabelSlider_setOnMouseClickedHandler(LabelSlider *slider, LabelSlider_Handler handler,
                                                      void *userData);
struct UE2Error *LabelSlider_getValue(LabelSlider *slider, int32_t *out);
struct UE2Error *LabelSlider_getSlider(LabelSlider *slider, struct UE2Slider **out);
struct UE2Error *LabelSlider_setValue(LabelSlider *slider, int32_t value);
struct UE2Error *LabelSlider_setSlider(LabelSlider *slider);
struct UE2Error *LabelSlider_setLabelColour(LabelSlider *slider, uint32_t colour);
struct UE2Error *LabelSlider_setFocus(LabelSlider *slider);
struct UE2Error *LabelSlider_addToPanel(LabelSlider *slider, struct UE2Panel *panel);
struct UE2Error *LabelSlider_getDimensions(LabelSlider *slider, int32_t *width, int32_t *height);
struct UE2Error *LabelSlider_getPosition(LabelSlider *slider, int32_t *x, int32_t *y);
struct UE2Error *LabelSlider_setPosition(LabelSlider *slider, int32_t x, int32_t y);
struct UE2Error *LabelSlider_setDimensions(LabelSlider *slider, int32_t width, int32_t height);
struct UE2Error *LabelSlider_setTracePath(LabelSlider *slider, int32_t path);
struct UE2Error *LabelSlider_setLabelPosition(LabelSlider *slider, int32_t position);
struct UE2Error *LabelSlider_resize(LabelSlider *slider);

// The value the power curve gives a slider position, rounded to the band
// step (an exact half rounds down). Exposed for the owners' own checks.
int32_t LabelSlider_valueForPosition(const LabelSlider *slider, int32_t position);
int32_t LabelSlider_positionForValue(const LabelSlider *slider, int32_t value);
// A curve value rounded to the step of its band.
int32_t LabelSlider_roundToBand(const LabelSlider *slider, int32_t raw);

// The slider's value-changed handler (user data: the label slider): the
// slider position and the slider's event kind (8 drag end, 1 click).
void LabelSlider_onValueChanged(uintptr_t application, uintptr_t slider, uintptr_t position, uintptr_t kind,
                                void *labelSlider);

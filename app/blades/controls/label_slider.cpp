// Placeholders until the control lands.
#include "app/blades/controls/label_slider.h"

struct UE2Error *LabelSlider_create(struct UE2Application */*application*/, struct UE2Panel */*parent*/, int32_t /*min*/, int32_t /*max*/, int32_t /*step*/, int32_t /*value*/, int32_t /*divisor*/, int32_t /*snap*/, const char */*prefix*/, const char */*suffix*/, int32_t /*labelPosition*/, int32_t /*tracePath*/, int32_t /*sizeType*/, int32_t /*scaleMode*/, LabelSlider **/*out*/) { return nullptr; }

void LabelSlider_destroy(LabelSlider */*slider*/) {  }

struct UE2Error *LabelSlider_setLogarithmicProperty(LabelSlider */*slider*/, double /*exponent*/, int32_t /*firstThreshold*/, int32_t /*firstStep*/, int32_t /*secondThreshold*/, int32_t /*secondStep*/) { return nullptr; }

struct UE2Error *LabelSlider_setOnValueChangedHandler(LabelSlider */*slider*/, LabelSlider_Handler /*handler*/, void */*userData*/) { return nullptr; }

struct UE2Error *LabelSlider_setOnMouseDragEndHandler(LabelSlider */*slider*/, LabelSlider_Handler /*handler*/, void */*userData*/) { return nullptr; }

struct UE2Error *LabelSlider_setOnMouseClickedHandler(LabelSlider */*slider*/, LabelSlider_Handler /*handler*/, void */*userData*/) { return nullptr; }

struct UE2Error *LabelSlider_getValue(LabelSlider */*slider*/, int32_t */*out*/) { return nullptr; }

struct UE2Error *LabelSlider_getSlider(LabelSlider */*slider*/, struct UE2Slider **/*out*/) { return nullptr; }

struct UE2Error *LabelSlider_setValue(LabelSlider */*slider*/, int32_t /*value*/) { return nullptr; }

struct UE2Error *LabelSlider_setSlider(LabelSlider */*slider*/) { return nullptr; }

struct UE2Error *LabelSlider_setLabelColour(LabelSlider */*slider*/, uint32_t /*colour*/) { return nullptr; }

struct UE2Error *LabelSlider_setFocus(LabelSlider */*slider*/) { return nullptr; }

struct UE2Error *LabelSlider_addToPanel(LabelSlider */*slider*/, struct UE2Panel */*panel*/) { return nullptr; }

struct UE2Error *LabelSlider_getDimensions(LabelSlider */*slider*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

struct UE2Error *LabelSlider_getPosition(LabelSlider */*slider*/, int32_t */*x*/, int32_t */*y*/) { return nullptr; }

struct UE2Error *LabelSlider_setPosition(LabelSlider */*slider*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }

struct UE2Error *LabelSlider_setDimensions(LabelSlider */*slider*/, int32_t /*width*/, int32_t /*height*/) { return nullptr; }

struct UE2Error *LabelSlider_setTracePath(LabelSlider */*slider*/, int32_t /*path*/) { return nullptr; }

struct UE2Error *LabelSlider_setLabelPosition(LabelSlider */*slider*/, int32_t /*position*/) { return nullptr; }

struct UE2Error *LabelSlider_resize(LabelSlider */*slider*/) { return nullptr; }

int32_t LabelSlider_valueForPosition(const LabelSlider */*slider*/, int32_t /*position*/) { return 0; }

int32_t LabelSlider_positionForValue(const LabelSlider */*slider*/, int32_t /*value*/) { return 0; }

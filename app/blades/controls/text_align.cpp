// Placeholders until the control lands.
#include "app/blades/controls/text_align.h"

struct UE2Error *TextAlign_create(struct UE2Application */*application*/, int32_t /*look*/, TextAlign **/*out*/) { return nullptr; }

struct UE2Error *TextAlign_getControlsAlign(struct UE2Application */*application*/, const char */*style*/, int32_t */*out*/) { return nullptr; }

struct UE2Error *TextAlign_setControls(TextAlign */*control*/, const char */*style*/) { return nullptr; }

struct UE2Error *TextAlign_addToPanel(struct UE2Panel */*panel*/, TextAlign */*control*/) { return nullptr; }

struct UE2Error *TextAlign_removeFromPanel(struct UE2Panel */*panel*/, TextAlign */*control*/) { return nullptr; }

struct UE2Error *TextAlign_setPosition(TextAlign */*control*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }

struct UE2Error *TextAlign_getDimensions(TextAlign */*control*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

struct UE2Error *TextAlign_destroy(TextAlign */*control*/) { return nullptr; }

const char *TextAlign_declaration(int32_t /*optionId*/) { return nullptr; }

struct UE2Error *TextStyles_create(struct UE2Application */*application*/, int32_t /*compact*/, TextStyles **/*out*/) { return nullptr; }

struct UE2Error *TextStyles_setControls(TextStyles */*control*/, const char */*style*/) { return nullptr; }

struct UE2Error *TextStyles_getControl(TextStyles */*control*/, struct UE2Control **/*out*/) { return nullptr; }

struct UE2Error *TextStyles_addToPanel(struct UE2Panel */*panel*/, TextStyles */*control*/) { return nullptr; }

struct UE2Error *TextStyles_setPosition(TextStyles */*control*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }

struct UE2Error *TextStyles_getDimensions(TextStyles */*control*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

struct UE2Error *TextStyles_destroy(TextStyles */*control*/) { return nullptr; }

void TextStyles_toggle(TextStyles */*control*/, int32_t /*toggle*/) {  }

// Placeholders until the control lands.
#include "app/blades/controls/font_name_size.h"

struct UE2Error *FontNameSize_create(struct UE2Application */*application*/, int32_t /*compact*/, FontNameSize **/*out*/) { return nullptr; }

struct UE2Error *FontNameSize_destroy(FontNameSize */*control*/) { return nullptr; }

struct UE2Error *FontNameSize_setSpinners(FontNameSize */*control*/, int32_t /*showing*/) { return nullptr; }

struct UE2Error *FontNameSize_completeTransaction(FontNameSize */*control*/) { return nullptr; }

struct UE2Error *FontNameSize_getControl(FontNameSize */*control*/, struct UE2Control **/*out*/) { return nullptr; }

struct UE2Error *FontNameSize_addToPanel(struct UE2Panel */*panel*/, FontNameSize */*control*/) { return nullptr; }

struct UE2Error *FontNameSize_setPosition(FontNameSize */*control*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }

struct UE2Error *FontNameSize_setDimensions(FontNameSize */*control*/, int32_t /*width*/, int32_t /*height*/) { return nullptr; }

struct UE2Error *FontNameSize_getDimensions(FontNameSize */*control*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

int FontNameSize_familyDeclaration(char */*out*/, int /*size*/, const char */*name*/) { return 0; }

int FontNameSize_sizeDeclaration(char */*out*/, int /*size*/, int32_t /*tenths*/) { return 0; }

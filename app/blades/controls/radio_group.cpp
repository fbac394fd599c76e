// Placeholders until the control lands.
#include "app/blades/controls/radio_group.h"

struct UE2Error *RadioGroup_create(struct UE2Application */*application*/, int32_t /*separators*/, RadioGroup_Handler /*handler*/, void */*userData*/, RadioGroup **/*out*/) { return nullptr; }

struct UE2Error *RadioGroup_addOption(RadioGroup */*group*/, const char */*unselectedImage*/, const char */*selectedImage*/, int32_t /*optionId*/) { return nullptr; }

struct UE2Error *RadioGroup_selectOption(RadioGroup */*group*/, int32_t /*optionId*/) { return nullptr; }

struct UE2Error *RadioGroup_enable(RadioGroup */*group*/, int32_t /*enable*/) { return nullptr; }

struct UE2Error *RadioGroup_setColumnCount(RadioGroup */*group*/, int32_t /*count*/) { return nullptr; }

struct UE2Error *RadioGroup_getDimensions(RadioGroup */*group*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

struct UE2Error *RadioGroup_setPosition(RadioGroup */*group*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }

struct UE2Error *RadioGroup_addToPanel(struct UE2Panel */*panel*/, RadioGroup */*group*/) { return nullptr; }

struct UE2Error *RadioGroup_removeFromPanel(struct UE2Panel */*panel*/, RadioGroup */*group*/) { return nullptr; }

struct UE2Error *RadioGroup_destroy(RadioGroup */*group*/) { return nullptr; }

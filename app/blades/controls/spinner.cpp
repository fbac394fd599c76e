// Placeholders until the control lands.
#include "app/blades/controls/spinner.h"

struct UE2Error *Spinner_create(struct UE2Application */*application*/, Spinner_Callback /*callback*/, void */*userData*/, int32_t /*style*/, uint32_t /*flags*/, Spinner **/*out*/) { return nullptr; }

void Spinner_destroy(Spinner */*spinner*/) {  }

struct UE2Error *Spinner_addColourOption(Spinner */*spinner*/, const char */*caption*/, struct UE2Control */*control*/, int32_t /*optionId*/, uint32_t /*colour*/, int32_t /*alignment*/, int32_t /*controlAfterLabel*/, int32_t /*stretch*/) { return nullptr; }

struct UE2Error *Spinner_addEnhancedOption(Spinner */*spinner*/, const char */*caption*/, struct UE2Control */*control*/, int32_t /*controlAfterLabel*/, int32_t /*stretch*/, int32_t /*optionId*/) { return nullptr; }

struct UE2Error *Spinner_addOption(Spinner */*spinner*/, const char */*caption*/, int32_t /*optionId*/) { return nullptr; }

struct UE2Error *Spinner_addOptionFromResourceId(Spinner */*spinner*/, int32_t /*stringId*/, int32_t /*optionId*/) { return nullptr; }

struct UE2Error *Spinner_populateByStringId(Spinner */*spinner*/, int32_t /*firstStringId*/, int32_t /*lastStringId*/, const char */*suffix*/, int32_t /*colourMode*/) { return nullptr; }

struct UE2Error *Spinner_removeOption(Spinner */*spinner*/, int32_t /*optionId*/) { return nullptr; }

struct UE2Error *Spinner_removeAllOptions(Spinner */*spinner*/) { return nullptr; }

struct UE2Error *Spinner_setSelectionById(Spinner */*spinner*/, int32_t /*optionId*/, int32_t /*force*/) { return nullptr; }

struct UE2Error *Spinner_setSelectionByText(Spinner */*spinner*/, const char */*text*/, int32_t /*force*/) { return nullptr; }

struct UE2Error *Spinner_getCurrentOption(Spinner */*spinner*/, int32_t */*out*/) { return nullptr; }

struct UE2Error *Spinner_getCurrentOptionText(Spinner */*spinner*/, char **/*out*/) { return nullptr; }

struct UE2Error *Spinner_setCurrentOptionText(Spinner */*spinner*/, const char */*text*/) { return nullptr; }

struct UE2Error *Spinner_setCurrentOptionControl(Spinner */*spinner*/, struct UE2Control */*control*/) { return nullptr; }

struct UE2Error *Spinner_getNumberOfOptions(Spinner */*spinner*/, int32_t */*out*/) { return nullptr; }

int Spinner_isIdInSpinner(Spinner */*spinner*/, int32_t /*optionId*/) { return 0; }

struct UE2Error *Spinner_enableBounceBack(Spinner */*spinner*/, int32_t /*on*/) { return nullptr; }

struct UE2Error *Spinner_setDimensions(Spinner */*spinner*/, int32_t /*width*/, int32_t /*height*/) { return nullptr; }

struct UE2Error *Spinner_getDimensions(Spinner */*spinner*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

struct UE2Error *Spinner_getMinimumDimensions(Spinner */*spinner*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

struct UE2Error *Spinner_normaliseControlsAndLabels(Spinner */*spinner*/) { return nullptr; }

struct UE2Error *Spinner_setPosition(Spinner */*spinner*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }

struct UE2Error *Spinner_setVisible(Spinner */*spinner*/, int32_t /*visible*/) { return nullptr; }

struct UE2Error *Spinner_getVisible(Spinner */*spinner*/, int32_t */*out*/) { return nullptr; }

struct UE2Error *Spinner_addToPanel(struct UE2Panel */*panel*/, Spinner */*spinner*/) { return nullptr; }

struct UE2Error *Spinner_removeFromPanel(struct UE2Panel */*panel*/, Spinner */*spinner*/) { return nullptr; }

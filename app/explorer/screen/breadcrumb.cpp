#include "app/explorer/screen/breadcrumb.h"

// Placeholders until the bar is built: every operation succeeds and does nothing.

UE2Error *BreadCrumb_create(UE2Application */*application*/, int32_t /*type*/, int32_t /*hidden*/, uint32_t /*levels*/, const char *const */*texts*/, const char */*url*/, BreadCrumb **/*out*/) { return nullptr; }
void BreadCrumb_destroy(BreadCrumb */*crumb*/) {}
UE2Error *BreadCrumb_setPath(BreadCrumb */*crumb*/, int32_t /*unused*/, const char */*url*/, const char */*documentName*/) { return nullptr; }
UE2Error *BreadCrumb_setClickHandler(BreadCrumb */*crumb*/, BreadCrumb_ClickHandler /*handler*/, void */*userData*/) { return nullptr; }
UE2Error *BreadCrumb_setType(BreadCrumb */*crumb*/, int32_t /*type*/) { return nullptr; }
UE2Error *BreadCrumb_setFileType(BreadCrumb */*crumb*/, int32_t /*fileType*/) { return nullptr; }
UE2Error *BreadCrumb_enableHomeButton(BreadCrumb */*crumb*/, int32_t /*on*/) { return nullptr; }
UE2Error *BreadCrumb_animate(BreadCrumb */*crumb*/, int32_t /*direction*/) { return nullptr; }
UE2Error *BreadCrumb_setVisible(BreadCrumb */*crumb*/, int32_t /*visible*/) { return nullptr; }
UE2Error *BreadCrumb_addToPanel(BreadCrumb */*crumb*/, UE2Panel */*panel*/) { return nullptr; }
UE2Error *BreadCrumb_getControl(BreadCrumb */*crumb*/, UE2Control **/*out*/) { return nullptr; }
UE2Error *BreadCrumb_getPosition(BreadCrumb */*crumb*/, int32_t */*x*/, int32_t */*y*/) { return nullptr; }
UE2Error *BreadCrumb_setPosition(BreadCrumb */*crumb*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }
UE2Error *BreadCrumb_getDimensions(BreadCrumb */*crumb*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }
UE2Error *BreadCrumb_setDimensions(BreadCrumb */*crumb*/, int32_t /*width*/, int32_t /*height*/) { return nullptr; }
UE2Error *BreadCrumb_resize(BreadCrumb */*crumb*/, int32_t /*screenWidth*/, int32_t /*screenHeight*/) { return nullptr; }
UE2Error *BreadCrumb_showRoundingMask(BreadCrumb */*crumb*/, int32_t /*on*/) { return nullptr; }
const char *BreadCrumb_finalStyle(int32_t /*fileType*/) { return "panel.breadCrumbFinalUNKNOWN"; }
int BreadCrumb_sortOrder(int32_t /*value*/, int32_t */*order*/, int32_t */*transition*/) { return 0; }

#include "app/explorer/screen/sort_by.h"

// Placeholders until the bar is built: every operation succeeds and does nothing.

UE2Error *SortBy_create(UE2Application */*application*/, int32_t /*initialValue*/, int32_t /*state*/, SortBy_Callback /*callback*/, void */*userData*/, SortBy **/*out*/) { return nullptr; }
void SortBy_destroy(SortBy */*sortBy*/) {}
UE2Error *SortBy_getState(SortBy */*sortBy*/, int32_t */*state*/) { return nullptr; }
UE2Error *SortBy_setState(SortBy */*sortBy*/, int32_t /*state*/, int32_t /*animate*/) { return nullptr; }
UE2Error *SortBy_getDimensions(SortBy */*sortBy*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }
UE2Error *SortBy_getMinimumDimensions(SortBy */*sortBy*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }
UE2Error *SortBy_getShrunkDimensions(SortBy */*sortBy*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }
UE2Error *SortBy_setDimensions(SortBy */*sortBy*/, int32_t /*width*/, int32_t /*height*/) { return nullptr; }
UE2Error *SortBy_setPosition(SortBy */*sortBy*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }
UE2Error *SortBy_setVisible(SortBy */*sortBy*/, int32_t /*visible*/) { return nullptr; }
UE2Error *SortBy_addToPanel(UE2Panel */*panel*/, SortBy */*sortBy*/) { return nullptr; }
UE2Error *SortBy_removeFromPanel(UE2Panel */*panel*/, SortBy */*sortBy*/) { return nullptr; }

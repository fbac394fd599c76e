/*
 * Provides bodies for the document information view's functions that neither look at the view nor
 * keep any state between calls. DocumentInfoView_hideAndClose still runs its callback, at once and
 * before it returns, so a caller that continues its work there is not left waiting. Output
 * pointers are nulled when given, which spares callers an unset value.
 */
#include "app/explorer/screen/docinfo_stand_in.h"

#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

UE2Error *DocumentInfoView_create(UE2Application *application, int, DocumentInfoView **out) {
  if (out != nullptr) *out = nullptr;
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                         "DocumentInfoView_create disabled", nullptr);
}
void DocumentInfoView_destroy(DocumentInfoView *) {}
UE2Error *DocumentInfoView_loadFileInfo(DocumentInfoView *) { return nullptr; }
UE2Error *DocumentInfoView_openDocument(DocumentInfoView *, const char *) { return nullptr; }
UE2Error *DocumentInfoView_show(DocumentInfoView *) { return nullptr; }
UE2Error *DocumentInfoView_hideAndClose(DocumentInfoView *, DocumentInfoView_Callback callback, void *userData) {
  if (callback != nullptr) callback(userData);
  return nullptr;
}
UE2Error *DocumentInfoView_close(DocumentInfoView *) { return nullptr; }
int DocumentInfoView_isVisible(DocumentInfoView *) { return 0; }
UE2Error *DocumentInfoView_setVisible(DocumentInfoView *, int) { return nullptr; }
UE2Error *DocumentInfoView_getControl(DocumentInfoView *, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  return nullptr;
}

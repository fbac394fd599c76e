#include "app/blades/blades_util.h"

#include "app/fileviewer/fileviewer_app.h"

UE2Error *Blades_error(UE2Application *application, const char *text) {
  UE2ClientContext *client = application != nullptr ? UE2Application_getClientContext(application) : nullptr;
  return UE2Error_create(client, 0, UE2Error_BadArgument, text, nullptr);
}

UE2Error *Blades_noMemory(UE2Application *application) {
  UE2ClientContext *client = application != nullptr ? UE2Application_getClientContext(application) : nullptr;
  return UE2Error_createOutOfMemory(client);
}

UE2FileViewerApp *Blades_viewerOf(UE2Application *application) {
  if (application == nullptr) return nullptr;
  return (UE2FileViewerApp *)UE2Application_getUserData(application, nullptr);
}

// The document view's touch handler is not in place yet: taps on the
// document reach no callback.
UE2Error *Blades_addOnClick(UE2FileViewerApp *, Blades_ClickFn, int, void *) { return nullptr; }
void Blades_removeOnClick(UE2FileViewerApp *, Blades_ClickFn, void *) {}

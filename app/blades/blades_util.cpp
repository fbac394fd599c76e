#include "app/blades/blades_util.h"

#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/fileviewer_touchscreen.h"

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

// Without a document view there is no touch handler, and no tap on the
// document to hear of.
UE2Error *Blades_addOnClick(UE2FileViewerApp *viewer, Blades_ClickFn function, int always, void *data) {
  if (viewer == nullptr || viewer->touchscreen == nullptr) return nullptr;
  return UE2FileviewerTouchscreen_addOnClick(viewer->touchscreen, function, always, data);
}

void Blades_removeOnClick(UE2FileViewerApp *viewer, Blades_ClickFn function, void *data) {
  if (viewer != nullptr) UE2FileviewerTouchscreen_removeOnClick(viewer->touchscreen, function, data);
}

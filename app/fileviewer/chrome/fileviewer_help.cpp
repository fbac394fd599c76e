// Help and the application's own documents (see fileviewer_help.h).
#include "app/fileviewer/chrome/fileviewer_help.h"

#include <string.h>

#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ue2_error.h"

namespace fvhelp {

// 1 when the first occurrence of part in path ends path.
int endsWithFirst(const char *path, const char *part) {
  // The tests on part let callers pass document paths that were never set: a null or empty one
  // matches nothing.
  if (path == nullptr || part == nullptr || part[0] == 0) return 0;
  const char *at = UE2String_substring(path, part);
  // Equal lengths mean nothing follows the match. Only the first hit counts: "/a.x/a.x" with part
  // "/a.x" leaves eight characters against four, so the answer is 0.
  return at != nullptr && strlen(at) == strlen(part);
}

} // namespace fvhelp

int isHelpDoc(const UE2FileViewerApp *app, const char *path) {
  return app != nullptr && fvhelp::endsWithFirst(path, app->helpDocumentPath);
}

int isDashboardDoc(const UE2FileViewerApp *app, const char *path) {
  if (app == nullptr) return 0;
  // A guide without a path stays in the list as null, which endsWithFirst answers with 0.
  const char *guides[] = {app->gettingStartedPath, app->presenterGuidePath, app->printRoomGuidePath};
  for (const char *guide : guides)
    if (fvhelp::endsWithFirst(path, guide)) return 1;
  return 0;
}

int UE2FileViewerApp_isSystemDocument(const UE2FileViewerApp *app, const char *path) {
  if (app == nullptr || path == nullptr) return 0;
  if (isHelpDoc(app, path) || VisualExplorer_isTemplate(path)) return 1;
  return app->explorer.explorerDashboard ? isDashboardDoc(app, path) : 0;
}

UE2Error *UE2FileViewerApp_showHelp(UE2FileViewerApp *app) {
  // Null is also the answer for a null record, so it does not prove that help was opened.
  if (app == nullptr) return nullptr;
  // The guide packed with the application opens in the viewer itself.
  if (app->helpDocumentPath != nullptr) return UE2FileViewerApp_animateAndLoad(app, app->helpDocumentPath);
  char address[1024];
  UE2Error *e = UE2FileViewerApp_getHelpUrl(app, address, sizeof address);
  // The address is used only when it was built without an error; either call's error goes back to
  // the caller.
  if (e == nullptr) e = UE2System_execute(app->client, 0, address);
  return e;
}

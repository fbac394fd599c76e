// Theme numbers (see fileviewer_theme.h).
#include "app/fileviewer/theme/fileviewer_theme.h"

#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

// Looks up pairs of whole numbers by panel name in the application's UI model and returns them
// through two output pointers. Both functions clear the outputs, check the arguments, then query
// the model once per number.
UE2Error *UE2FileViewer_modelSize(UE2Application *application, const char *name, int32_t *width, int32_t *height) {
  // Cleared before the check, so a caller that drops the error still reads 0, as when only name is
  // null.
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (application == nullptr || name == nullptr || width == nullptr || height == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileViewer_modelSize invalid params", nullptr);
  *width = UE2Application_modelInt(application, name, "width");
  *height = UE2Application_modelInt(application, name, "height");
  return nullptr;
}

UE2Error *UE2FileViewer_modelPosition(UE2Application *application, const char *name, int32_t *x, int32_t *y) {
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  // The error takes its client from application, unless application is itself the missing
  // argument.
  if (application == nullptr || name == nullptr || x == nullptr || y == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileViewer_modelPosition invalid params", nullptr);
  *x = UE2Application_modelInt(application, name, "x");
  *y = UE2Application_modelInt(application, name, "y");
  return nullptr;
}

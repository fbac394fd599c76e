// Theme numbers (see fileviewer_theme.h).
#include "app/fileviewer/theme/fileviewer_theme.h"

#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

namespace {

// A number of the named panel; 0 when the model has none.
int32_t modelNumber(UE2Application *application, const char *name, const char *property) {
  int32_t value = 0;
  UE2Error *e = UE2Application_getModelInt(application, name, property, &value);
  if (e == nullptr) return value;
  UE2Error_destroy(e);
  return 0;
}

} // namespace

UE2Error *UE2FileViewer_modelSize(UE2Application *application, const char *name, int32_t *width, int32_t *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (application == nullptr || name == nullptr || width == nullptr || height == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileViewer_modelSize invalid params", nullptr);
  *width = modelNumber(application, name, "width");
  *height = modelNumber(application, name, "height");
  return nullptr;
}

UE2Error *UE2FileViewer_modelPosition(UE2Application *application, const char *name, int32_t *x, int32_t *y) {
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  if (application == nullptr || name == nullptr || x == nullptr || y == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileViewer_modelPosition invalid params", nullptr);
  *x = modelNumber(application, name, "x");
  *y = modelNumber(application, name, "y");
  return nullptr;
}

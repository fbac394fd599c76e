// The explorer's way to its host (see explorer_host.h).
#include "app/explorer/explorer_host.h"

#include "ui/component/ue2/ue2_application.h"

ExplorerHost *Explorer_hostOf(UE2Application *application) {
  return application != nullptr ? Explorer_hostOfRecord(UE2Application_getUserData(application, nullptr)) : nullptr;
}

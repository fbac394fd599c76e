/*
 * Builds client errors and forwards tap and grey-out calls to function pointers in the host record
 * kept as the application's user data. Blades_hostOf fetches that record anew for the desaturate
 * pair, while the tap pair takes it from the caller. A missing host or function pointer makes a
 * call do nothing, and the calls that return an error then give null, the same as success.
 */
#include "app/blades/blades_util.h"

UE2Error *Blades_error(UE2Application *application, const char *text) {
  // A null application still gets an error created, with a null client context.
  UE2ClientContext *client = application != nullptr ? UE2Application_getClientContext(application) : nullptr;
  return UE2Error_create(client, 0, UE2Error_BadArgument, text, nullptr);
}

UE2Error *Blades_noMemory(UE2Application *application) {
  UE2ClientContext *client = application != nullptr ? UE2Application_getClientContext(application) : nullptr;
  return UE2Error_createOutOfMemory(client);
}

BladesHost *Blades_hostOf(UE2Application *application) {
  if (application == nullptr) return nullptr;
  return (BladesHost *)UE2Application_getUserData(application, nullptr);
}

// Without a document view there is no touch handler, and no tap on the
// document to hear of.
UE2Error *Blades_addOnClick(BladesHost *host, Blades_ClickFn function, int always, void *data) {
  if (host == nullptr || host->touchscreen == nullptr || host->addOnClick == nullptr) return nullptr;
  return host->addOnClick(host->touchscreen, function, always, data);
}

void Blades_removeOnClick(BladesHost *host, Blades_ClickFn function, void *data) {
  if (host != nullptr && host->removeOnClick != nullptr) host->removeOnClick(host->touchscreen, function, data);
}

UE2Error *Blades_addDesaturate(UE2Application *application, UE2Control *control) {
  BladesHost *host = Blades_hostOf(application);
  return host != nullptr && host->addDesaturate != nullptr ? host->addDesaturate(application, control) : nullptr;
}

void Blades_removeDesaturate(UE2Application *application, UE2Control *control) {
  BladesHost *host = Blades_hostOf(application);
  if (host != nullptr && host->removeDesaturate != nullptr) host->removeDesaturate(application, control);
}

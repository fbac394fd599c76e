// Small helpers the blades and popups share: their error texts, the
// application record behind a UE2 application, and a scope guard that holds
// the application's redraws and resumes them on every path.
#pragma once

#include <stdint.h>

#include "app/blades/blades_host.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

// A client error carrying text (a bad argument).
UE2Error *Blades_error(UE2Application *application, const char *text);
// An out-of-memory error.
UE2Error *Blades_noMemory(UE2Application *application);
// What the blades read of the application (the application's user data
// starts with it), or null.
BladesHost *Blades_hostOf(UE2Application *application);
// Registers (or removes) a tap callback with the document view's touch
// handler of the host; nothing without a touch handler.
UE2Error *Blades_addOnClick(BladesHost *host, Blades_ClickFn function, int always, void *data);
void Blades_removeOnClick(BladesHost *host, Blades_ClickFn function, void *data);
// Greys a control out through the host (null or the UE2 error) and takes
// the grey off it; nothing without a host.
UE2Error *Blades_addDesaturate(UE2Application *application, struct UE2Control *control);
void Blades_removeDesaturate(UE2Application *application, struct UE2Control *control);

// Holds redraw while in scope. Suspending is best effort: held says whether
// it took, and only a hold that took is resumed.
struct Blades_RedrawHold {
  UE2Application *application;
  int held;
  // With error given, a failure to suspend is handed out there; else it is
  // dropped.
  explicit Blades_RedrawHold(UE2Application *app, UE2Error **error = nullptr) : application(app), held(0) {
    UE2Error *e = app != nullptr ? UE2Application_suspendRedraw(app) : nullptr;
    held = app != nullptr && e == nullptr;
    if (error != nullptr)
      *error = e;
    else
      UE2Error_destroy(e);
  }
  ~Blades_RedrawHold() {
    if (held) UE2Error_report(UE2Application_resumeRedraw(application));
  }
  Blades_RedrawHold(const Blades_RedrawHold &) = delete;
  Blades_RedrawHold &operator=(const Blades_RedrawHold &) = delete;
};

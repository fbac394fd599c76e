/*
 * Chains UE2 effect calls on one control, each step running only while no error has been met, and
 * undoes them by applying a null effect.
 */
#include "app/fileviewer/fileviewer_effects.h"

#include "ui/animation/ue2_effect.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/ue2_control.h"

UE2Error *UE2FileViewerApp_addDesaturateToControl(UE2Application *application, UE2Control *control) {
  UE2EffectGrey *grey = nullptr;
  UE2EffectBlend *blend = nullptr;
  UE2Error *e = UE2Control_applyEffect(control, nullptr);
  if (e == nullptr) e = UE2EffectGrey_create(application, nullptr, &grey);
  if (e == nullptr) e = UE2Control_applyEffect(control, grey);
  if (e == nullptr) e = UE2EffectBlend_create(application, nullptr, &blend);
  if (e == nullptr) e = UE2EffectBlend_setLevel(blend, 0x8000);
  if (e == nullptr) e = UE2Control_applyEffect(control, blend);
  // Both handles start null and come here after a failure too, so one whose creation was skipped
  // is passed as null.
  UE2EffectGrey_destroy(grey);
  UE2EffectBlend_destroy(blend);
  return e;
}

UE2Error *UE2FileViewerApp_removeDesaturateOfControl(UE2Application *, UE2Control *control) {
  UE2Error_destroy(UE2Control_applyEffect(control, nullptr));
  return nullptr;
}

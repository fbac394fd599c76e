// UI-model styles on controls: each input is loaded as a UI model and the
// styles it names are applied to a window, a button, a label and a check
// box made by the control manager (every trigger the controls know, and
// the plain type names). Nothing may read outside the model's values,
// hang, or fail to release what a style made.
// Seeds: ui/model/data/system/system.model and tests/data/gallery/.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_tempdir.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_manager.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "ui/model/ui_model_slot.h"

namespace {

const int W = 320, H = 240;
Kelda_Context *ctx = nullptr;
uint16_t pixels[W * H];
UnidispDisplay *display = nullptr;
UnidispClient *constructor = nullptr, *root = nullptr;
IControlMgrClass *manager = nullptr;
std::string gDir;
const uint16_t kUrl[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 's', 't', 'y', 'l', 'e', '.',
                         'm', 'o', 'd', 'e', 'l', 0};

// The display gets the static pixels array as its surface, so there is nothing to free or copy out
// when it unlocks or updates.
void *hostLock(void *) { return pixels; }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *none(void *) { return nullptr; }

// Creates a control, sizes it and, given a parent, adds it there through the panel method table,
// so a parent must be a window or panel. The caller owns the returned reference and must release
// it even after the parent has taken the control.
IControlBaseClass *make(InterfaceID id, IControlBaseClass *parent, int x, int y, int w, int h) {
  IControlBaseClass *c = (IControlBaseClass *)IControlMgrClass_createControl(
      &manager->base, (CtrlRunTimeContext *)nullptr, id, 0, nullptr, x, y);
  if (c == nullptr) return nullptr;
  IUnknown_release(IControlBase_methods(c)->setDimensions(c, w, h));
  if (parent != nullptr)
    IUnknown_release(((const IControlPanel_Methods *)parent->base.methodTable)->addControl(parent, &c->base));
  return c;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  ctx = KeldaTest_context();
  gDir = FuzzTempDir_make("fuzz_ui_model_style_");
  if (gDir.empty()) return 1;
  // The directory is set before the file system starts, so it is already in the environment when
  // the file systems are registered.
  setenv("KELDA_DIRECTORY", gDir.c_str(), 1);
  if (Fs_initialise(ctx, Fs_Systems_registerLegacy) != 0) return 1;
  // The guarded steps run only for services that engine start has not already set up.
  if (!Rasteriser_slot(ctx)->edgeTuning && Wasp_initialise(ctx) != 0) return 1;
  if (ctx->properties == nullptr) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"fuzzstyles");
  if (ctx->propertyCallbacks == nullptr && Pal_Properties_initialiseCbHandlers(ctx) != 0) return 1;
  if (UiModel_slot(ctx)->layoutManagers == nullptr && LayoutManager_initialise(ctx) != 0) return 1;
  if (UiModelMan_initialise(ctx) != 0) return 1;
  if (VTableManager_initialise(ctx) != 0 || Comp_initialise(ctx) != 0) return 1;
  // The chain stops at the first failure. Attaching the display reports success as 1, where the
  // calls before it report 0, hence the different comparison.
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, none, none, nullptr, 0, &display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &constructor) != 0 ||
      UnidispClientDisplay_create(ctx, constructor, &root) != 0 || UnidispManager_displayAttach(root, display) != 1)
    return 1;
  return ControlManager_create(ctx, root, 0, &manager);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  std::string path = gDir + "/style.model";
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  UiModel *model = nullptr;
  if (UiModel_create(UiModel_slot(ctx)->uiModelMan, &model) != 0) return 0;
  // The load result is ignored on purpose of coverage: a model that was rejected or only partly
  // read still goes through the styling below.
  UiModel_loadModel(ctx, model, kUrl);
  Comp_lock(ctx);
  IControlBaseClass *window = make(IControlWindowClass_ID, nullptr, 0, 0, W, H);
  IControlBaseClass *controls[4] = {window, nullptr, nullptr, nullptr};
  if (window != nullptr) {
    controls[1] = make(IControlButtonClass_ID, window, 10, 10, 120, 40);
    controls[2] = make(IControlLabelClass_ID, window, 10, 60, 120, 40);
    controls[3] = make(IControlCheckBoxClass_ID, window, 10, 110, 120, 40);
  }
  // Each control gets 7 styles times 6 triggers, 42 loads, so four controls make 168. A null style
  // and an empty one are separate cases, and -1 lies outside the run of triggers 0 to 4.
  static const char *const styles[] = {nullptr, "gallery", "title", "big", "pressed", "a", ""};
  for (IControlBaseClass *c : controls) {
    if (c == nullptr) continue;
    for (const char *style : styles)
      for (int32_t trigger : {0, 1, 2, 3, 4, -1})
        IUnknown_release(IControlBase_methods(c)->loadUiModel(c, model, style, trigger));
  }
  // Going backwards releases the three children before the window in slot 0. The model is
  // destroyed only afterwards, so it outlives the controls it was applied to.
  for (int i = 3; i >= 0; i--) IUnknown_release(controls[i]);
  Comp_unlock(ctx);
  UiModel_destroy(model);
  return 0;
}

// The cell format blade's plain form.
#include "app/blades/blades/composite_blades.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

UE2Error *plainResize(Blade *blade, int32_t, int32_t) { return Blade_baseResize(blade); }

void plainDestroy(Blade *blade) {
  {
    Blades_RedrawHold hold(blade->application);
    Blade_baseDestroy(blade);
  }
  Pal_Mem_free(blade);
}

// One plain blade of `size` bytes with the Blade at its head.
UE2Error *createPlain(UE2Application *application, const char *name, const char *invalidText,
                      const char *memoryText, UE2Control *window, Blade_DismissCallback dismissCallback,
                      void *ownerData, size_t size, Blade **out) {
  *out = nullptr;
  if (application == nullptr) return Blades_error(application, invalidText);
  Blade *b = (Blade *)Pal_Mem_calloc(1, size);
  if (b == nullptr) return Blades_error(application, memoryText);
  UE2Error *e = Blade_baseInitialise(application, name, "blade.one-line", window, dismissCallback, b, ownerData,
                                     nullptr, plainResize, plainDestroy, nullptr);
  if (e == nullptr) e = plainResize(b, b->screenWidth, b->screenHeight);
  if (e != nullptr) {
    Blade_destroy(b);
    return e;
  }
  *out = b;
  return nullptr;
}

} // namespace

UE2Error *CellFormatBlade_create(UE2Application *application, UE2Control *window,
                                 Blade_DismissCallback dismissCallback, void *ownerData, CellFormatBlade **out) {
  if (out == nullptr) return Blades_error(application, "CellFormatBlade_create invalid params");
  return createPlain(application, "Cell Format Blade", "CellFormatBlade_create invalid params",
                     "CellFormatBlade_create calloc failed", window, dismissCallback, ownerData,
                     sizeof(CellFormatBlade), (Blade **)out);
}

void CellFormatBlade_destroy(CellFormatBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base);
}

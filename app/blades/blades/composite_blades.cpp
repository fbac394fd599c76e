// The composite format blades' plain form.
#include "app/blades/blades/composite_blades.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// The size arguments are unused; with no controls to place, the base resize is the whole layout.
UE2Error *plainResize(Blade *blade, int32_t, int32_t) { return Blade_baseResize(blade); }

// Frees the record through the Blade pointer, which works because the Blade is the first member
// and so shares the record's address. The hold ends before the record goes.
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
  // size is that of the derived type, and the zeroed memory leaves any fields behind the Blade
  // null.
  Blade *b = (Blade *)Pal_Mem_calloc(1, size);
  if (b == nullptr) return Blades_error(application, memoryText);
  UE2Error *e = Blade_baseInitialise(application, name, "blade.one-line", window, dismissCallback, b, ownerData,
                                     nullptr, plainResize, plainDestroy, nullptr);
  // The blade gets its first layout before it is handed out, so a caller receives either a laid
  // out blade or null with an error.
  if (e == nullptr) e = plainResize(b, b->screenWidth, b->screenHeight);
  if (e != nullptr) {
    Blade_destroy(b);
    return e;
  }
  *out = b;
  return nullptr;
}

} // namespace

UE2Error *FormattingBlade_create(UE2Application *application, UE2Control *window,
                                 Blade_DismissCallback dismissCallback, void *ownerData, FormattingBlade **out) {
  // createPlain writes *out before it checks anything, so a null out has to be turned away here.
  if (out == nullptr) return Blades_error(application, "FormattingBlade_create invalid params");
  // The cast of out relies on base being the first member of FormattingBlade; a member placed
  // before it would break both this and plainDestroy.
  return createPlain(application, "Formatting Blade", "FormattingBlade_create invalid params",
                     "FormattingBlade_create calloc failed", window, dismissCallback, ownerData,
                     sizeof(FormattingBlade), (Blade **)out);
}

// Differs from FormattingBlade_create only in its names and record size; the same layout rule
// holds for the cast.
UE2Error *SpreadsheetTextFormatBlade_create(UE2Application *application, UE2Control *window,
                                            Blade_DismissCallback dismissCallback, void *ownerData,
                                            SpreadsheetTextFormatBlade **out) {
  if (out == nullptr) return Blades_error(application, "SpreadsheetTextFormatBlade_create invalid params");
  return createPlain(application, "Spreadsheet Text Format Blade", "SpreadsheetTextFormatBlade_create invalid params",
                     "SpreadsheetTextFormatBlade_create calloc failed", window, dismissCallback, ownerData,
                     sizeof(SpreadsheetTextFormatBlade), (Blade **)out);
}

void FormattingBlade_destroy(FormattingBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base);
}
void SpreadsheetTextFormatBlade_destroy(SpreadsheetTextFormatBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base);
}

// There are no controls to refresh, so only the argument is checked.
UE2Error *FormattingBlade_updateSelection(FormattingBlade *blade) {
  return blade != nullptr ? nullptr : Blades_error(nullptr, "FormattingBlade_updateSelection invalid params");
}
UE2Error *SpreadsheetTextFormatBlade_updateSelection(SpreadsheetTextFormatBlade *blade) {
  return blade != nullptr ? nullptr : Blades_error(nullptr, "SpreadsheetTextFormatBlade_updateSelection invalid params");
}

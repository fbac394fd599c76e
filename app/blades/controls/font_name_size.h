// The font family and size control: two spinners, the families (a built-in
// list joined with the document's own, sorted, without duplicates) and
// fifteen standard sizes plus, when the selection has another size, one
// extra entry for it. Changes go to the selection as declarations inside
// one edit transaction that stays open until the host completes it; while
// it is open, refreshes from the selection are skipped.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Control;
struct UE2Error;
struct Spinner;

typedef struct FontNameSize {
  struct UE2Application *application;
  struct UE2Panel *panel;
  struct Spinner *families;
  struct Spinner *sizes;
  int32_t extraSize;   // tenths of a point, -1: none
  char **familyNames;  // the family option id is the index
  int32_t familyCount;
  char *familyText;    // the document's list; names point into it
  int32_t compact;
  int32_t inTransaction;
  int32_t familyCapacity;
} FontNameSize;

// The standard sizes in tenths of a point, and the built-in families.
extern const int32_t FontNameSize_standardSizes[15];
extern const char *const FontNameSize_builtInFamilies[10];

struct UE2Error *FontNameSize_create(struct UE2Application *application, int32_t compact, FontNameSize **out);
// Completes an open transaction first. Null accepted.
struct UE2Error *FontNameSize_destroy(FontNameSize *control);
struct UE2Error *FontNameSize_setSpinners(FontNameSize *control, int32_t showing);
struct UE2Error *FontNameSize_completeTransaction(FontNameSize *control);
struct UE2Error *FontNameSize_getControl(FontNameSize *control, struct UE2Control **out);
struct UE2Error *FontNameSize_addToPanel(struct UE2Panel *panel, FontNameSize *control);
struct UE2Error *FontNameSize_setPosition(FontNameSize *control, int32_t x, int32_t y);
struct UE2Error *FontNameSize_setDimensions(FontNameSize *control, int32_t width, int32_t height);
struct UE2Error *FontNameSize_getDimensions(FontNameSize *control, int32_t *width, int32_t *height);

// The family declaration: font-family:"name" with inner quotes and
// backslashes escaped. -1 (out empty) for a name with a control character
// or one that does not fit.
int FontNameSize_familyDeclaration(char *out, int size, const char *name);
// The size declaration of tenths of a point: "font-size:10.5pt".
int FontNameSize_sizeDeclaration(char *out, int size, int32_t tenths);

/*
 * Expands the catalogue into arrays indexed by identifier or value code, and builds the default
 * property set from them. Edr_Style_initialise allocates one block, points the caller's table into
 * it and has Edr_Style_initDefaultProperties fill the records. Edr_Style_finalise undoes this, and
 * also cleans up when the filling fails halfway.
 */
#include "libraries/styles/edr_style_ids.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"

namespace {

// Entries are placed by position, not by id, so the catalogue has to list its properties in
// identifier order without gaps for propertyNames[id] to be right.
const char *const propertyNames[Edr_Style_PropertyLimit] = {
#define EDR_STYLE_PROPERTY(id, name, code, value) #name,
#define EDR_STYLE_DRAWING(id, name) #name,
#include "libraries/styles/style_catalogue.inc"
#undef EDR_STYLE_PROPERTY
#undef EDR_STYLE_DRAWING
};

const char *const valueNames[Edr_Style_ValueLimit] = {
#define EDR_STYLE_VALUE(code, ident, name) name,
#include "libraries/styles/style_catalogue.inc"
#undef EDR_STYLE_VALUE
};

struct Default {
  uint16_t code;
  int32_t value;
};

const Default defaults[Edr_Style_CascadedCount] = {
#define EDR_STYLE_PROPERTY(id, name, code, value) {code, (int32_t)(value)},
#include "libraries/styles/style_catalogue.inc"
#undef EDR_STYLE_PROPERTY
};

// A new 16-bit copy of 8-bit text, or null.
uint16_t *wide(const char *s, int32_t *length) {
  size_t n = strlen(s);
  uint16_t *w = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (w == nullptr) return nullptr;
  // The cast stops a byte above 127 from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9. The
  // loop runs to n inclusive to copy the terminator, which the length leaves out.
  for (size_t i = 0; i <= n; i++) w[i] = (uint8_t)s[i];
  *length = (int32_t)n;
  return w;
}

} // namespace

const char *Edr_Style_typeString(int32_t id) {
  return id < 0 || id >= Edr_Style_PropertyLimit ? "Unknown" : propertyNames[id];
}

const char *Edr_Style_valueString(int32_t code) {
  return code < 0 || code >= Edr_Style_ValueLimit ? "Unknown" : valueNames[code];
}

int Edr_Style_initDefaultProperties(Edr_Style_Property *table[Edr_Style_CascadedCount]) {
  for (int i = 0; i < Edr_Style_CascadedCount; i++) {
    Edr_Style_Property *p = table[i];
    // Clearing forgets an old value without freeing it, so the records must own nothing on entry.
    Edr_Style_clearProperty(p);
    p->type = i;
    p->valueCode = defaults[i].code;
    p->value.i = defaults[i].value;
  }
  // Defaults of more than a word.
  static const uint8_t black[4] = {0, 0, 0, 255};
  Edr_Style_setPropertyColor(table[Edr_StyleP_Color], Edr_StyleP_Color, black);
  int32_t length = 0;
  uint16_t *family = wide("sans-serif", &length);
  if (family == nullptr) return Error_OutOfMemory;
  // The property now owns the text, so a later failure leaves it to be freed with the table.
  Edr_Style_setPropertyString(table[Edr_StyleP_FontFamily], Edr_StyleP_FontFamily, family, length);
  uint16_t *quotes = wide("\"\"''", &length);
  if (quotes == nullptr) return Error_OutOfMemory;
  Edr_Style_setPropertyString(table[Edr_StyleP_Quotes], Edr_StyleP_Quotes, quotes, length);
  return 0;
}

int Edr_Style_initialise(Edr_Style_Property *table[Edr_Style_CascadedCount]) {
  Edr_Style_Property *block =
      (Edr_Style_Property *)Pal_Mem_calloc(Edr_Style_CascadedCount, sizeof(Edr_Style_Property));
  for (int i = 0; i < Edr_Style_CascadedCount; i++) table[i] = block == nullptr ? nullptr : &block[i];
  if (block == nullptr) return Error_OutOfMemory;
  if (Edr_Style_initDefaultProperties(table) != 0) {
    Edr_Style_finalise(table);
    return Error_OutOfMemory;
  }
  return 0;
}

void Edr_Style_finalise(Edr_Style_Property *table[Edr_Style_CascadedCount]) {
  if (table == nullptr || table[0] == nullptr) return;
  // Entry 0 is the start of the shared block, so it must still hold the pointer
  // Edr_Style_initialise put there. It is saved before the loop nulls the table.
  Edr_Style_Property *block = table[0];
  for (int i = 0; i < Edr_Style_CascadedCount; i++) {
    // Strings with no text default to a null pointer: nothing to free.
    Edr_Style_destroyProperty(table[i]);
    table[i] = nullptr;
  }
  Pal_Mem_free(block);
}

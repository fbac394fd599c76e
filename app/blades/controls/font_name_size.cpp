/*
 * Runs a font family spinner and a font size spinner, turning each choice into a CSS declaration
 * for the current selection. Both change handlers build their text in a local buffer and pass it
 * to fnSend, which opens an edit transaction when none is open. In the other direction,
 * FontNameSize_setSpinners queries the selection and moves the spinners to match, but does nothing
 * until FontNameSize_completeTransaction has closed the edit. Family option IDs are indexes into
 * familyNames, so that array must keep its order once the spinner is filled. Size option IDs are
 * the sizes themselves, in tenths of a point.
 */
#include "app/blades/controls/font_name_size.h"

#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_css.h"
#include "ui/ue2/panels/ue2_panel.h"

const int32_t FontNameSize_standardSizes[15] = {60, 80, 90, 100, 120, 140, 160, 180, 200, 240, 300, 360, 480, 600, 720};
const char *const FontNameSize_builtInFamilies[10] = {"Arial",   "Arial Black",    "Courier New", "Helvetica",
                                                      "Times New Roman", "Tahoma", "Verdana", "Calibri",
                                                      "Georgia", "Comic Sans MS"};

namespace {

UE2Error *fnInvalid(FontNameSize *c, const char *text) {
  return Blades_error(c != nullptr ? c->application : nullptr, text);
}

// Tells FontNameSize_setSpinners whether a size already has a permanent entry. Without this check
// a selection at 12 pt (120) would get a second entry with the same ID.
bool fnIsStandard(int32_t size) {
  for (int32_t s : FontNameSize_standardSizes)
    if (s == size) return true;
  return false;
}

// The clamped size serves as both label and option ID: 105 gives "10.5 pt" with ID 105, and 120
// gives "12 pt" with ID 120.
UE2Error *fnAddSize(Spinner *spinner, int32_t size) {
  if (size > 32767) size = 32767;
  if (size < 0) size = 0;
  char label[24];
  if (size % 10 != 0)
    UE2String_snprintf(label, sizeof label, "%d.%d pt", size / 10, size % 10);
  else
    UE2String_snprintf(label, sizeof label, "%d pt", size / 10);
  return Spinner_addOption(spinner, label, size);
}

// Stores the pointer without copying the text, so name must live as long as the control. The
// capacity doubles from 1, and familyNames is replaced only once the realloc has succeeded, which
// leaves the old array for FontNameSize_destroy to free after a failure.
UE2Error *fnAppendName(FontNameSize *c, char *name) {
  if (c->familyCount == c->familyCapacity) {
    int32_t capacity = c->familyCapacity > 0 ? c->familyCapacity * 2 : 1;
    char **grown = (char **)Pal_Mem_realloc(c->familyNames, (size_t)capacity * sizeof(char *));
    if (grown == nullptr) return Widget_memoryError(c->application, "findFamilies realloc");
    c->familyNames = grown;
    c->familyCapacity = capacity;
  }
  c->familyNames[c->familyCount++] = name;
  return nullptr;
}

// Opens the control's transaction on the first change and applies the
// declaration; errors are the handler's to drop.
void fnSend(FontNameSize *c, const char *declaration) {
  // When the transaction cannot start, the declaration is not applied and the flag stays 0, so the
  // next change tries to start it again.
  if (!c->inTransaction) {
    UE2Error *e = FormatStyle_startTransaction(c->application);
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
    c->inTransaction = 1;
  }
  UE2Error_report(FormatStyle_apply(c->application, declaration));
}

void fnFamilyChanged(UE2Application *, Spinner *, int32_t optionId, int32_t, void *data) {
  FontNameSize *c = (FontNameSize *)data;
  // The ID is used as an index, hence the check on both ends.
  if (c == nullptr || optionId < 0 || optionId >= c->familyCount) return;
  // Room for a name of 81 plain bytes: 13 for the opening text, one for the closing quote and one
  // for the terminator make 96. Escapes use up more, and a name that does not fit changes nothing.
  char declaration[96];
  if (FontNameSize_familyDeclaration(declaration, sizeof declaration, c->familyNames[optionId]) < 0) return;
  fnSend(c, declaration);
}

void fnSizeChanged(UE2Application *, Spinner *, int32_t optionId, int32_t, void *data) {
  FontNameSize *c = (FontNameSize *)data;
  if (c == nullptr) return;
  char declaration[32];
  // optionId is the size itself, so the ID 105 is sent as 10.5pt.
  if (FontNameSize_sizeDeclaration(declaration, sizeof declaration, optionId) < 0) return;
  fnSend(c, declaration);
}

// Pal_qsort passes pointers to the array's elements, which are themselves pointers, hence the
// extra level of indirection.
int fnCompare(const void *a, const void *b) {
  return UE2String_compare(*(char *const *)a, *(char *const *)b);
}

// The built-in families and the document's own, sorted, each once.
UE2Error *fnPopulateFamilies(FontNameSize *c) {
  c->familyNames = (char **)Pal_Mem_malloc(sizeof(char *));
  if (c->familyNames == nullptr) return Widget_memoryError(c->application, "populateNamesSpinner malloc");
  c->familyCapacity = 1;
  UE2Error *e = nullptr;
  // The cast only lets the literals share an array with the document's names. Nothing writes
  // through the entries or frees them one by one.
  for (const char *name : FontNameSize_builtInFamilies)
    if (e == nullptr) e = fnAppendName(c, (char *)name);
  if (e == nullptr) e = FormatStyle_query(c->application, "-kelda-font-families", &c->familyText);
  if (e == nullptr && c->familyText != nullptr) {
    // The reply may name the property first ("-kelda-font-families:…").
    char *list = c->familyText;
    const char *value = FormatStyle_find(list, "-kelda-font-families");
    if (value != nullptr) list = (char *)value;
    char *start = list;
    // Splits the list in place, so the stored names point into familyText, which must stay
    // allocated until the control is destroyed. "Foo,,Bar;x" gives Foo and Bar: empty names are
    // skipped and a semicolon ends the list.
    for (char *p = list;; p++) {
      if (*p == ',' || *p == 0 || *p == ';') {
        // Read before the separator is overwritten, since afterwards a comma could not be told
        // from the end of the text.
        bool end = *p != ',';
        *p = 0;
        if (*start != 0) e = fnAppendName(c, start);
        if (end || e != nullptr) break;
        start = p + 1;
      }
    }
  }
  if (e != nullptr) return e;
  Pal_qsort(c->familyNames, (size_t)c->familyCount, sizeof(char *), fnCompare);
  // Sorting has put equal names side by side, so comparing with the last kept one is enough.
  // Arial, Arial, Calibri becomes Arial, Calibri with a count of 2.
  int32_t kept = 0;
  for (int32_t i = 0; i < c->familyCount; i++)
    if (kept == 0 || UE2String_compare(c->familyNames[kept - 1], c->familyNames[i]) != 0)
      c->familyNames[kept++] = c->familyNames[i];
  c->familyCount = kept;
  // Options are added only now because i becomes the option ID, and sorting or removing duplicates
  // later would make the IDs point at other names.
  for (int32_t i = 0; e == nullptr && i < c->familyCount; i++) e = Spinner_addOption(c->families, c->familyNames[i], i);
  return e;
}

// A family value as the document writes it (CSS escapes, perhaps in
// quotes) turned into the bare name, in place.
void fnUnquote(char *value) {
  if (value == nullptr) return;
  size_t w = 0;
  for (size_t r = 0; value[r] != 0; r++) {
    if (value[r] == '\\' && value[r + 1] != 0) r++;
    value[w++] = value[r];
  }
  value[w] = 0;
  // Quotes are dropped only as a matching pair around the whole value; a single quote character is
  // too short to count.
  if (w >= 2 && (value[0] == '"' || value[0] == '\'') && value[w - 1] == value[0]) {
    UE2Mem_copy(value, value + 1, w - 2);
    value[w - 2] = 0;
  }
}

} // namespace

// Returns the length without the terminator: Arial gives font-family:"Arial" and 19. Each failure
// after the buffer check leaves out empty, so a cut-off declaration cannot be applied by mistake.
int FontNameSize_familyDeclaration(char *out, int size, const char *name) {
  if (out == nullptr || size <= 0) return -1;
  out[0] = 0;
  if (name == nullptr) return -1;
  // A quoted name: the document's text cannot end the declaration early.
  const char *head = "font-family:\"";
  int n = 0;
  for (const char *p = head; *p != 0; p++) {
    if (n + 1 >= size) return out[0] = 0, -1;
    out[n++] = *p;
  }
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and taken for
  // control characters.
  for (const unsigned char *p = (const unsigned char *)name; *p != 0; p++) {
    if (*p < 0x20 || *p == 0x7F) return out[0] = 0, -1;
    bool escape = *p == '"' || *p == '\\';
    // The 2 added at the end keeps room for the closing quote and the terminator.
    if (n + (escape ? 2 : 1) + 2 > size) return out[0] = 0, -1;
    if (escape) out[n++] = '\\';
    out[n++] = (char)*p;
  }
  if (n + 2 > size) return out[0] = 0, -1;
  out[n++] = '"';
  out[n] = 0;
  return n;
}

// Always writes one decimal, so 120 gives "font-size:12.0pt". Negative input counts as 0.
int FontNameSize_sizeDeclaration(char *out, int size, int32_t tenths) {
  if (out == nullptr || size <= 0) return -1;
  if (tenths < 0) tenths = 0;
  int n = UE2String_snprintf(out, (size_t)size, "%s%d.%d%s", "font-size:", tenths / 10, tenths % 10, "pt");
  // snprintf returns the length it wanted to write, so n >= size means the text was cut off.
  if (n < 0 || n >= size) return out[0] = 0, -1;
  return n;
}

UE2Error *FontNameSize_create(UE2Application *application, int32_t compact, FontNameSize **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "FontNameSize_create invalid params");
  FontNameSize *c = (FontNameSize *)Pal_Mem_calloc(1, sizeof(FontNameSize));
  if (c == nullptr) return Widget_memoryError(application, "FontNameSize_create calloc failure");
  c->application = application;
  c->compact = compact;
  // Zero from calloc would read as an extra entry of size 0, which FontNameSize_setSpinners would
  // then try to remove.
  c->extraSize = -1;
  UE2Error *e = UE2Panel_create(application, nullptr, 0, 0, 0, &c->panel);
  if (e == nullptr) e = UE2Control_setBorder(UE2Control_from(c->panel), nullptr);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(c->panel), nullptr);
  // The spinners reach the record itself, which stays put for its life.
  if (e == nullptr) e = Spinner_create(application, fnFamilyChanged, c, Spinner_StyleNoMark, Spinner_FlagHighlight,
                                       &c->families);
  if (e == nullptr) e = Spinner_addToPanel(c->panel, c->families);
  if (e == nullptr) e = fnPopulateFamilies(c);
  if (e == nullptr)
    e = Spinner_create(application, fnSizeChanged, c, Spinner_StyleNoMark, Spinner_FlagHighlight, &c->sizes);
  if (e == nullptr) e = Spinner_addToPanel(c->panel, c->sizes);
  for (int32_t size : FontNameSize_standardSizes)
    if (e == nullptr) e = fnAddSize(c->sizes, size);
  if (e != nullptr) {
    // The error that stopped creation is the one returned; destroying the partial record only
    // reports its own.
    UE2Error_report(FontNameSize_destroy(c));
    return e;
  }
  *out = c;
  return nullptr;
}

UE2Error *FontNameSize_destroy(FontNameSize *c) {
  if (c == nullptr) return nullptr;
  UE2Error_report(FontNameSize_completeTransaction(c));
  if (c->panel != nullptr) {
    // Each spinner leaves the panel before it is destroyed, and the panel goes after both.
    if (c->families != nullptr) UE2Error_report(Spinner_removeFromPanel(c->panel, c->families));
    if (c->sizes != nullptr) UE2Error_report(Spinner_removeFromPanel(c->panel, c->sizes));
  }
  Spinner_destroy(c->families);
  Spinner_destroy(c->sizes);
  UE2Panel_destroy(c->panel);
  // Frees the array alone: its entries are literals or point into familyText, which is freed next.
  Pal_Mem_free(c->familyNames);
  UE2Mem_free(c->familyText);
  Pal_Mem_free(c);
  return nullptr;
}

UE2Error *FontNameSize_setSpinners(FontNameSize *c, int32_t showing) {
  if (c == nullptr) return fnInvalid(c, "FontNameSize_setSpinners invalid params");
  // A refresh now could move the spinners away from what the user is still choosing.
  if (c->inTransaction) return nullptr;
  Blades_RedrawHold hold(c->application);
  char *style = nullptr;
  UE2Error *e = FormatStyle_query(c->application, "font-family,font-size", &style);
  if (e != nullptr) return e;
  char *family = UE2Css_getPropValue(style, "font-family");
  fnUnquote(family);
  const char *wanted = family != nullptr ? family : "Times New Roman";
  // A family that is not in the list leaves the spinner's selection as it was.
  for (int32_t i = 0; i < c->familyCount; i++)
    if (UE2String_compare(c->familyNames[i], wanted) == 0) {
      e = Spinner_setSelectionById(c->families, i, showing);
      break;
    }
  double points = 0;
  // A size that is missing, unreadable, zero or negative leaves the size spinner alone.
  if (e == nullptr && FormatStyle_readNumber(style, "font-size", &points) == 0 && points > 2.220446049250313e-16) {
    // Clamped before truncating: a hostile size stays a size.
    int32_t size = FormatStyle_clampToInt(points * 10, 0, 32767);
    // At most one extra entry exists. Going from 10.5 pt to 12 pt removes 105 and adds nothing, as
    // 120 is standard; going on to 11.5 pt adds 115. The same extra size again needs no change.
    if (showing && size != c->extraSize) {
      if (c->extraSize != -1) e = Spinner_removeOption(c->sizes, c->extraSize);
      // Cleared as soon as the old entry is gone, so a failed add below does not leave the record
      // naming an entry that no longer exists.
      if (e == nullptr) c->extraSize = -1;
      if (e == nullptr && !fnIsStandard(size)) {
        e = fnAddSize(c->sizes, size);
        if (e == nullptr) c->extraSize = size;
      }
    }
    if (e == nullptr) e = Spinner_setSelectionById(c->sizes, size, showing);
  }
  // Both texts belong to this call and are freed on the error paths that reach here as well.
  UE2Mem_free(family);
  UE2Mem_free(style);
  return e;
}

UE2Error *FontNameSize_completeTransaction(FontNameSize *c) {
  if (c == nullptr) return fnInvalid(c, "FontNameSize_completeTransaction invalid params");
  if (c->inTransaction) {
    UE2Error_report(FormatStyle_stopTransaction(c->application));
    // Cleared even when stopping failed, so that FontNameSize_setSpinners works again and a second
    // call does nothing.
    c->inTransaction = 0;
  }
  return nullptr;
}

// Lends the panel without adding a reference, unlike ContextControls_getControl.
UE2Error *FontNameSize_getControl(FontNameSize *c, UE2Control **out) {
  if (c == nullptr || out == nullptr) return fnInvalid(c, "FontNameSize_getControl invalid params");
  *out = UE2Control_from(c->panel);
  return nullptr;
}

UE2Error *FontNameSize_addToPanel(UE2Panel *panel, FontNameSize *c) {
  if (panel == nullptr || c == nullptr) return fnInvalid(c, "FontNameSize_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(c->panel));
}

UE2Error *FontNameSize_setPosition(FontNameSize *c, int32_t x, int32_t y) {
  if (c == nullptr) return fnInvalid(c, "FontNameSize_setPosition invalid params");
  return UE2Control_setPosition(UE2Control_from(c->panel), x, y);
}

namespace {
// The padding is the x position that the "blade.dummyPadding" style gives a temporary panel.
// Compact controls have none.
UE2Error *fnPadding(FontNameSize *c, int32_t *padding) {
  *padding = 0;
  if (c->compact) return nullptr;
  UE2Panel *dummy = nullptr;
  int32_t y = 0;
  UE2Error *e = UE2Panel_create(c->application, "blade.dummyPadding", 0, 0, 0, &dummy);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(dummy), padding, &y);
  UE2Panel_destroy(dummy);
  return e;
}
} // namespace

// The size spinner is as wide as the family spinner was high on entry, so h0 is read before
// anything is resized. With width 300, h0 40 and padding 8, the families get 252 and the sizes get
// 40 at x 260, leaving the 8 between them.
UE2Error *FontNameSize_setDimensions(FontNameSize *c, int32_t width, int32_t height) {
  if (c == nullptr) return fnInvalid(c, "FontNameSize_setDimensions invalid params");
  int32_t padding = 0, w0 = 0, h0 = 0;
  UE2Error *e = fnPadding(c, &padding);
  if (e == nullptr) e = Spinner_getDimensions(c->families, &w0, &h0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(c->panel), width, height);
  if (e == nullptr) e = Spinner_setDimensions(c->families, width - padding - h0, height);
  if (e == nullptr) e = Spinner_setDimensions(c->sizes, h0, height);
  if (e == nullptr) e = Spinner_setPosition(c->sizes, width - h0, 0);
  return e;
}

UE2Error *FontNameSize_getDimensions(FontNameSize *c, int32_t *width, int32_t *height) {
  if (c == nullptr || width == nullptr || height == nullptr)
    return fnInvalid(c, "FontNameSize_getDimensions invalid params");
  int32_t padding = 0, fw = 0, fh = 0, sw = 0, sh = 0;
  UE2Error *e = fnPadding(c, &padding);
  // The reported height is the family spinner's; the size spinner adds only its width.
  if (e == nullptr) e = Spinner_getDimensions(c->families, &fw, &fh);
  if (e == nullptr) e = Spinner_getDimensions(c->sizes, &sw, &sh);
  if (e != nullptr) return e;
  *width = fw + sw + padding;
  *height = fh;
  return nullptr;
}

/*
 * Answers questions about a loaded document (the object at a focus number, the link around an
 * object, the fonts its styles name, its background image), keeps the engine's reflow settings and
 * switches image animations. The font list is state shared through doc->fontList: Edr_declareFont
 * adds to it under the write lock, and Edr_getFontList first lets Edr_discoverFonts fill an empty
 * list. Discovery gathers names under the read lock and declares them once that lock is released.
 * The flow settings live in the engine's Cde record, not in the document, so they need a context
 * that has one.
 */
#include "libraries/edr/loading/edr_services.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

/* ---- focus lookup ---------------------------------------------------------------------------- */

namespace {

// One walk serves both lookups: it stops at a focus number or at an object.
struct FocusCount {
  // Raised before it is compared, so the first focusable object gets number 0.
  int32_t counter; // starts at -1
  Edr_Obj stopAt;
  // With -1 no object can match, because the counter is at least 0 by the time it is compared.
  int32_t seek; // -1 for none
  Edr_Obj found;
};

// Visits one object of the walk. A match on seek or stopAt ends the walk through *stop; the return
// value stays 0 because ending early is not an error.
int countFocusableObjects(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  FocusCount *c = (FocusCount *)data;
  if (Edr_isFocusableObject(doc, obj)) {
    c->counter++;
    if (c->counter == c->seek) {
      c->found = obj;
      *stop = 1;
    }
  }
  // Tested after the counting, so a focusable stopAt is itself counted and the counter ends as its
  // own number. If stopAt is not focusable, the counter is that of the last focusable object met
  // before it: with two focusable objects ahead it ends at 1, with none at -1.
  if (obj == c->stopAt) *stop = 1;
  return 0;
}

// Runs the walk over the whole tree. Its error is not handed on: callers read from the record what
// the walk had reached.
void countFocus(Edr *doc, FocusCount *c) {
  int err = Edr_traverse(doc, nullptr, countFocusableObjects, c, 0, Edr_getRootGroup(doc));
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The nearest group from obj upwards whose optional record holds a link.
Edr_Obj linkGroup(Edr_Obj group) {
  // Starts at the group itself, so a link on the group wins over one further out.
  for (Edr_Obj g = group; g != nullptr; g = Edr_getParentObject(g))
    if (Edr_Object_isHyperlink(g)) return g;
  return nullptr;
}

} // namespace

// Null for a negative number and for one beyond the last focusable object.
Edr_Obj Edr_Obj_findObjectById(Edr *doc, int32_t n) {
  if (doc == nullptr || n < 0) return nullptr;
  FocusCount c = {-1, nullptr, n, nullptr};
  countFocus(doc, &c);
  return c.found;
}

// Each output is optional and gets its neutral value before any check, so an early return leaves
// null, 0 and -1 behind. A link handed out belongs to the caller.
int Edr_Obj_getInfo(Edr *doc, Edr_Obj obj, Url **link, int32_t *managerType, int32_t *focusIndex) {
  if (link != nullptr) *link = nullptr;
  if (managerType != nullptr) *managerType = 0;
  if (focusIndex != nullptr) *focusIndex = -1;
  if (doc == nullptr) return Error_MissingArgument;
  if (doc->closing || doc->dying) return Error_Edr_Closing;
  if (obj == nullptr || (obj->flags & Edr_Flag_Finalised)) return Error_Edr_DeadHandle;
  Edr_readLockDocument(doc);
  // Link, manager type and focus number are those of a group: an object of another type is
  // answered for by its parent.
  Edr_Obj group = Edr_getObjectType(obj) == Edr_ObjectType_Group ? obj : Edr_getParentObject(obj);
  int err = 0;
  if (group == nullptr) {
    err = Error_Edr_NoParent;
  } else {
    if (link != nullptr) {
      Edr_Obj g = linkGroup(group);
      // The optional record can be read without a test because linkGroup returns only groups that
      // have a link in it.
      const Url *own = g == nullptr ? nullptr : Edr_getGroupData(g)->optional->hyperlink;
      // Having no link around the object is no error: the result is 0 and *link stays null.
      if (own != nullptr) err = Edr_Internal_resolveUrl(doc, own, link);
    }
    if (managerType != nullptr) *managerType = Edr_getManagerType(group);
    // Skipped after a failed resolve, so the focus index then stays -1.
    if (err == 0 && focusIndex != nullptr) {
      FocusCount c = {-1, group, -1, nullptr};
      countFocus(doc, &c);
      *focusIndex = c.counter;
    }
  }
  Edr_readUnlockDocument(doc);
  // A caller never gets a link together with an error, and so has nothing to destroy after a
  // failure.
  if (err != 0 && link != nullptr) {
    Url_destroy(*link);
    *link = nullptr;
  }
  return err;
}

int Edr_Obj_getActiveLink(Edr *doc, Edr_Obj obj, Url **link) {
  return Edr_Obj_getInfo(doc, obj, link, nullptr, nullptr);
}

/* ---- fonts ------------------------------------------------------------------------------------ */

namespace {

// 1 when the list holds exactly name (n units) as one of its entries.
int listed(const Ustrbuffer *list, const uint16_t *name, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i < list->length; i++) {
    if (list->data[i] != ',') continue;
    if (i - start == n) {
      size_t k = 0;
      while (k < n && list->data[start + k] == name[k]) k++;
      if (k == n) return 1;
    }
    start = i + 1;
  }
  return 0;
}

} // namespace

// Adds one name to the document's font list; name16 is used when both are given. An empty name or
// one already listed returns 0 and adds nothing.
int Edr_declareFont(Edr *doc, const uint16_t *name16, const char *name8) {
  if (doc == nullptr || (name16 == nullptr && name8 == nullptr)) return Error_MissingArgument;
  // Stays null when the caller passes name16, so the frees below only ever release the converted
  // copy, not the caller's string.
  uint16_t *converted = nullptr;
  if (name16 == nullptr) {
    int err = Uconv_toUnicode(name8, &converted, 1, doc->context);
    if (err != 0) return err;
    name16 = converted;
  }
  size_t n = 0;
  while (name16[n] != 0) n++;
  // The lock is interruptible: a thread asked to shut down gets no lock and
  // changes nothing.
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(converted);
    return err;
  }
  if (doc->fontList == nullptr) {
    doc->fontList = (Ustrbuffer *)Pal_Mem_calloc(1, sizeof(Ustrbuffer));
    if (doc->fontList == nullptr)
      err = Error_OutOfMemory;
    else
      Ustrbuffer_initialise(doc->fontList, 32);
  }
  // Checked under the same write lock as the append, so two threads declaring one name cannot both
  // add it.
  if (err == 0 && n > 0 && !listed(doc->fontList, name16, n)) {
    // The length to fall back to. With "Arial," (6 units), adding "Calibri" makes 13; if the comma
    // then fails, the length returns to 6 and the list reads as before.
    size_t before = doc->fontList->length;
    static const uint16_t comma = ',';
    err = Ustrbuffer_append(doc->fontList, name16, n);
    if (err == 0) err = Ustrbuffer_append(doc->fontList, &comma, 1);
    // A name without its separator would run into the next one.
    if (err != 0) doc->fontList->length = before;
  }
  Edr_writeUnlockDocument(doc);
  Pal_Mem_free(converted);
  return err;
}

// Clearing the pointer makes a second call do nothing and lets a later Edr_declareFont start a new
// list.
void Edr_freeFontList(Edr *doc) {
  if (doc == nullptr || doc->fontList == nullptr) return;
  Ustrbuffer_finalise(doc->fontList);
  Pal_Mem_free(doc->fontList);
  doc->fontList = nullptr;
}

namespace {

// Names met while reading the style sheets, declared once the sheets are
// let go (declaring takes the write lock).
struct FontNames {
  // Both the array and the strings in it are owned, and Edr_discoverFonts frees them.
  uint16_t **names;
  int count;
  int capacity;
  uint16_t *scheme; // the first font scheme met, owned
};

// Takes over name in every case and frees it on failure, so the caller must not free it. A null
// name counts as out of memory, which lets the result of an allocating call be passed straight in.
int keepName(FontNames *f, uint16_t *name) {
  if (name == nullptr) return Error_OutOfMemory;
  if (f->count == f->capacity) {
    int capacity = f->capacity == 0 ? 16 : f->capacity * 2;
    // Grows 16, 32, 64 and so on. The result goes to a local first: if it is null, f->names still
    // holds the old array and its names can be freed.
    uint16_t **grown = (uint16_t **)Pal_Mem_realloc(f->names, sizeof(uint16_t *) * (size_t)capacity);
    if (grown == nullptr) {
      Pal_Mem_free(name);
      return Error_OutOfMemory;
    }
    f->names = grown;
    f->capacity = capacity;
  }
  f->names[f->count++] = name;
  return 0;
}

// Collects the font names of one rule and, until one has been found, looks for the font scheme.
int readRuleFont(const Edr_StyleRule *rule, FontNames *f) {
  if (f->scheme == nullptr) {
    // The scheme sits one level down: the theme property's value is itself a rule, and that rule
    // carries the scheme as a string.
    const Edr_Style_Property *theme = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaDrawingTheme);
    if (theme != nullptr && theme->valueCode == Edr_StyleV__Rule && theme->value.p != nullptr) {
      const Edr_Style_Property *scheme =
          Edr_StyleRule_getProperty((const Edr_StyleRule *)theme->value.p, Edr_StyleP_KeldaFontScheme);
      if (scheme != nullptr && scheme->valueCode == Edr_StyleV__String) {
        f->scheme = Edr_Style_getPropertyString(scheme);
        if (f->scheme == nullptr) return Error_OutOfMemory;
      }
    }
  }
  // Each of these properties can name a different font for the same rule, so all are read; one
  // that is absent or not a string is passed over.
  static const int32_t families[] = {Edr_StyleP_FontFamily, Edr_StyleP_KeldaLatinFont,
                                     Edr_StyleP_KeldaComplexScriptFont, Edr_StyleP_KeldaEastAsianFont,
                                     Edr_StyleP_KeldaSymbolFont};
  for (int32_t type : families) {
    const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
    if (p == nullptr || p->valueCode != Edr_StyleV__String) continue;
    uint16_t *name = Edr_Style_getPropertyString(p);
    if (name == nullptr) return Error_OutOfMemory;
    // "+mj-lt" and the like name theme fonts, not fonts.
    if (name[0] == '-' || name[0] == '+' || name[0] == 0) {
      Pal_Mem_free(name);
      continue;
    }
    int err = keepName(f, name);
    if (err != 0) return err;
  }
  return 0;
}

// Every run after a ':' up to the next ',' is a font name.
int readScheme(const uint16_t *scheme, FontNames *f) {
  // In "a:Arial,b:Calibri" the names are Arial and Calibri. A second ':' before the comma is part
  // of the name, and a ':' directly followed by ',' gives none.
  for (const uint16_t *p = scheme; *p != 0; p++) {
    if (*p != ':') continue;
    const uint16_t *start = p + 1, *end = start;
    while (*end != 0 && *end != ',') end++;
    if (end > start) {
      int err = keepName(f, ustrndup(start, (size_t)(end - start)));
      if (err != 0) return err;
    }
    // One before the end, because the loop's own step then lands on the comma or the terminator.
    // Stopping on the terminator itself would let that step run past the string.
    p = end - 1;
  }
  return 0;
}

// Gathers names from the style sheets, then from the shared rules, then from the scheme. Nothing
// is declared here, since the read lock is held for most of it.
int readStylesheetFonts(Edr *doc, FontNames *f) {
  int err = 0;
  Edr_readLockDocument(doc);
  for (Edr_StyleSheet *sheet = Edr_StyleData_firstStyleSheet(doc->styleData); sheet != nullptr;) {
    Edr_StyleSheet_lock(sheet);
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr && err == 0;
         r = Edr_StyleSheet_nextRule(sheet, r))
      err = readRuleFont(r, f);
    Edr_StyleSheet_unlock(sheet);
    // The next sheet is looked up from the current one, so this must come before the current one
    // is let go. After an error it is null, which ends the loop with this sheet still unlocked and
    // released.
    Edr_StyleSheet *next = err == 0 ? Edr_StyleData_nextStyleSheet(doc->styleData, sheet) : nullptr;
    Edr_StyleSheet_destroy(sheet);
    sheet = next;
  }
  for (int i = 0; i < doc->sharedRuleCount && err == 0; i++)
    if (doc->sharedRules[i].rule != nullptr) err = readRuleFont(doc->sharedRules[i].rule, f);
  Edr_readUnlockDocument(doc);
  // Needs no lock, as the scheme is a string that f owns.
  if (err == 0 && f->scheme != nullptr) err = readScheme(f->scheme, f);
  return err;
}

} // namespace

// Fills the list only when it is empty: one declared font is enough for the style sheets not to be
// read.
int Edr_discoverFonts(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  Edr_readLockDocument(doc);
  bool empty = doc->fontList == nullptr || doc->fontList->length == 0;
  Edr_readUnlockDocument(doc);
  if (!empty) return 0;
  FontNames f = {nullptr, 0, 0, nullptr};
  int err = readStylesheetFonts(doc, &f);
  // Runs through all names even after an error, because each must be freed; only the declaring
  // stops.
  for (int i = 0; i < f.count; i++) {
    if (err == 0) err = Edr_declareFont(doc, f.names[i], nullptr);
    Pal_Mem_free(f.names[i]);
  }
  Pal_Mem_free(f.names);
  Pal_Mem_free(f.scheme);
  return err;
}

// A document without fonts gives 0 and a null *list, so callers must test the string as well as
// the result.
int Edr_getFontList(Edr *doc, uint16_t **list) {
  if (list != nullptr) *list = nullptr;
  if (doc == nullptr || list == nullptr) return Error_MissingArgument;
  int err = Edr_discoverFonts(doc);
  if (err != 0) return err;
  Edr_readLockDocument(doc);
  if (doc->fontList != nullptr && doc->fontList->length > 0) {
    *list = Ustrbuffer_asString(doc->fontList);
    if (*list == nullptr) err = Error_OutOfMemory;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

/* ---- flow mode -------------------------------------------------------------------------------- */

int Cde_setFlowMode(Kelda_Context *ctx, Edr *doc, int32_t mode, int32_t parameter) {
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) return 0;
  Cde *cde = Edr_slot(ctx)->cde;
  cde->flowMode = mode;
  // Modes 1 and 2 mean on. Any other value is stored as given but announced as off, with the
  // parameter set to 0.
  int on = mode == 1 || mode == 2;
  cde->flowModeParameter = on ? parameter : 0;
  return Edr_Event_dispatchInfoActual(ctx, on ? Edr_Info_FlowModeOn : Edr_Info_FlowModeOff, doc, 0);
}

void Cde_getFlowMode(Kelda_Context *ctx, int32_t *mode, int32_t *parameter) {
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr || mode == nullptr) return;
  *mode = Edr_slot(ctx)->cde->flowMode;
  // Written only while the stored mode is not 0, so a caller should set its own starting value.
  // Without a Cde record neither output is touched.
  if (parameter != nullptr && *mode != 0) *parameter = Edr_slot(ctx)->cde->flowModeParameter;
}

void Cde_setFontSize(Kelda_Context *ctx, int32_t size) {
  if (ctx != nullptr && Edr_slot(ctx)->cde != nullptr) Edr_slot(ctx)->cde->flowFontSize = size;
}

int32_t Cde_getFontSize(Kelda_Context *ctx) {
  // 0 also stands for having no context or no Cde record.
  return ctx == nullptr || Edr_slot(ctx)->cde == nullptr ? 0 : Edr_slot(ctx)->cde->flowFontSize;
}

/* ---- background image ------------------------------------------------------------------------- */

namespace {

// The image object of the body's fill, or null; 0x601 when the root's
// first child is missing or not a group. Read lock held by the caller.
int getBackgroundImageObject(Edr *doc, Edr_Obj *image) {
  *image = nullptr;
  Edr_Obj body = Edr_getFirstObjectInGroup(Edr_getRootGroup(doc));
  if (body == nullptr || Edr_getObjectType(body) != Edr_ObjectType_Group) return Error_Edr_DeadHandle;
  // The sheets stay locked from creating the style context until the fill has been looked up, and
  // the context is destroyed before they are unlocked.
  Edr_StyleSheets_lock(doc, nullptr);
  Edr_Style_Context *sc = nullptr;
  int err = Edr_Style_Context_createFromObject(doc, &sc, body);
  if (err == 0) {
    uint16_t code = 0;
    Edr_Style_Word words[2] = {};
    Edr_Style_getProperty(sc, Edr_StyleP_KeldaFillId, &code, words);
    Edr_Style_Context_destroy(sc);
    // Fill number 0 means no fill; a property that is missing or not a number is treated the same,
    // and the list is then not searched.
    int32_t number = code == Edr_StyleV__Number ? words[0].i : 0;
    for (const Edr_Fill *f = number == 0 ? nullptr : doc->fills; f != nullptr; f = f->next) {
      if (f->number != number) continue;
      Edr_Obj first = f->group == nullptr ? nullptr : Edr_getFirstObjectInGroup(f->group);
      // Only the first object of the fill's group counts. An empty group or a first object of
      // another type leaves *image null with no error.
      if (first != nullptr && Edr_getObjectType(first) == Edr_ObjectType_Image) *image = first;
      break;
    }
  }
  Edr_StyleSheets_unlock(doc);
  return err;
}

} // namespace

int Edr_hasBackgroundImage(Edr *doc) {
  if (doc == nullptr) return 0;
  Edr_readLockDocument(doc);
  Edr_Obj image = nullptr;
  int err = getBackgroundImageObject(doc, &image);
  Edr_readUnlockDocument(doc);
  // A failed lookup is answered as having no image.
  return err == 0 && image != nullptr;
}

// On success *url is a copy the caller owns, or null when there is no background image or it has
// no source. It is cleared before doc is checked, so url itself must not be null.
int Edr_getBackgroundImageUrl(Edr *doc, Url **url) {
  *url = nullptr;
  if (doc == nullptr) return Error_MissingArgument;
  Edr_readLockDocument(doc);
  Edr_Obj image = nullptr;
  int err = getBackgroundImageObject(doc, &image);
  if (err == 0 && image != nullptr) {
    const Url *source = Edr_getImageUrlData(image)->source;
    if (source != nullptr && (*url = Url_copy(source)) == nullptr) err = Error_OutOfMemory;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

/* ---- movie frames ----------------------------------------------------------------------------- */

int Edr_movieFrameUpdate(Edr *doc, Edr_Display_FrameRef *frame, void *extra) {
  if (doc == nullptr || frame == nullptr) return Error_MissingArgument;
  // The frame is tied to this document before it is passed on, replacing whatever document it
  // held.
  frame->doc = doc;
  return Edr_Display_movieFrameUpdate(frame, extra, nullptr);
}

/* ---- image animations ------------------------------------------------------------------------- */

namespace {

// Declared ahead because it and the callback call each other, once per level of nested documents.
int animTraverse(Edr *doc, int restart);

// Stops or restarts the animation of an image object that has an image,
// and walks the document a view shows.
int animTraverseCallback(Edr *, Edr_Obj obj, int *, void *data) {
  int restart = *(const int *)data;
  switch (Edr_getObjectType(obj)) {
  case Edr_ObjectType_Image: {
    // An image object may have no image; it is skipped and the walk goes on.
    Image_Handle *image = Edr_getImageUrlData(obj)->image;
    if (image == nullptr) return 0;
    return restart ? Image_restartAnimation(image) : Image_stopAnimation(image);
  }
  case Edr_ObjectType_View: {
    // The nested document is walked under its own read lock while the outer one's is still held.
    // An error in it is returned here and so ends the outer walk too.
    Edr *nested = Edr_getViewData(obj)->document;
    return nested == nullptr ? 0 : animTraverse(nested, restart);
  }
  default:
    return 0;
  }
}

// The whole tree of doc under its read lock; the first error ends the walk.
int animTraverse(Edr *doc, int restart) {
  Edr_readLockDocument(doc);
  int err = Edr_traverse(doc, nullptr, animTraverseCallback, &restart, 0, Edr_getRootGroup(doc));
  Edr_readUnlockDocument(doc);
  return err;
}

} // namespace

// Nothing is undone on an error: images reached before it stay stopped.
int Edr_stopImageAnimations(Edr *doc) { return doc == nullptr ? Error_MissingArgument : animTraverse(doc, 0); }

int Edr_restartImageAnimations(Edr *doc) { return doc == nullptr ? Error_MissingArgument : animTraverse(doc, 1); }

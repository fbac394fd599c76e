// The editing calls that code below editing makes (the readers' own edits,
// the drawing and chart edits, the word edit operations): the selection, the
// undo history and the workbook edit callbacks, reached through the document
// model's hooks (edr_hooks.h), which the start list fills from editing.
// Without the hooks there is no selection (getting it gives none, clearing
// it succeeds) and the other selection calls give Edr_Hooks_Error_NoEditing
// (a reader's "no such operation") with their out-parameters cleared; the
// history records nothing, as when it is off: a change handed over has its
// kind's destroy called and 0 is the result.
#pragma once

#include <stdint.h>

#include "libraries/edr/events/edr_change.h"
#include "libraries/edr/edr_hooks.h"

struct Edr;
struct Edr_Object;
struct Edr_Style_Property;
struct Edr_StyleRule;
struct Edr_DocumentEditCallbacks;
struct Url;

/* ---- the selection (Edr_Sel_*) ---------------------------------------------------------------- */

static inline int Edr_Hooks_selGet(struct Edr *doc, Edr_Sel **out) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  if (h != nullptr) return h->selGet(doc, out);
  *out = nullptr;
  return 0;
}
static inline void Edr_Hooks_selDestroy(struct Edr *doc, Edr_Sel *sel) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  if (h != nullptr) h->selDestroy(doc, sel);
}
static inline int Edr_Hooks_selFirstHandle(struct Edr *doc, Edr_Sel *sel, struct Edr_Object **out) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  if (h != nullptr) return h->selFirstHandle(doc, sel, out);
  *out = nullptr;
  return Edr_Hooks_Error_NoEditing;
}
static inline int Edr_Hooks_selForeachObject(struct Edr *doc, Edr_Sel *sel, Edr_SelObjFn fn, void *data) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->selForeachObject(doc, sel, fn, data) : Edr_Hooks_Error_NoEditing;
}
static inline int Edr_Hooks_selClear(struct Edr *doc) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->selClear(doc) : 0;
}
static inline int Edr_Hooks_selSelect(struct Edr *doc, struct Edr_Object *obj, int32_t start, int32_t end,
                                      const Point *point, int show, int mode) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->selSelect(doc, obj, start, end, point, show, mode) : Edr_Hooks_Error_NoEditing;
}
static inline int Edr_Hooks_selUpdateGroupStyleProp(struct Edr *doc, const struct Edr_Style_Property *properties,
                                                    int count, struct Edr_Object *obj, int remove) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->selUpdateGroupStyleProp(doc, properties, count, obj, remove) : Edr_Hooks_Error_NoEditing;
}
static inline int Edr_Hooks_selInsertPicture(struct Edr *doc, struct Edr_Object *picture) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->selInsertPicture(doc, picture) : Edr_Hooks_Error_NoEditing;
}
static inline int Edr_Hooks_selAddImageToSlideFromUrl(struct Edr *doc, const struct Url *url, int32_t height,
                                                      int32_t width, int32_t slide) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->selAddImageToSlideFromUrl(doc, url, height, width, slide) : Edr_Hooks_Error_NoEditing;
}

/* ---- the undo history (Edr_ChangeSet_*) ----------------------------------------------------------- */

static inline int Edr_Hooks_changeSetStartTransaction(struct Edr *doc) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->changeSetStartTransaction(doc) : 0;
}
static inline void Edr_Hooks_changeSetStopTransaction(struct Edr *doc) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  if (h != nullptr) h->changeSetStopTransaction(doc);
}
static inline void Edr_Hooks_changeSetCancelTransaction(struct Edr *doc) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  if (h != nullptr) h->changeSetCancelTransaction(doc);
}
static inline int Edr_Hooks_changeSetIsTransactionStarted(struct Edr *doc) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->changeSetIsTransactionStarted(doc) : 0;
}
static inline int Edr_Hooks_changeSetAddTransaction(struct Edr *doc, Edr_ChangeSet_Change change) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  if (h != nullptr) return h->changeSetAddTransaction(doc, change);
  if (change.kind != nullptr && change.kind->destroy != nullptr) change.kind->destroy(doc, &change);
  return 0;
}
static inline int Edr_Hooks_changeSetReplaceText(struct Edr *doc, struct Edr_Object *obj, const uint16_t *buffer,
                                                 int length) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->changeSetReplaceText(doc, obj, buffer, length) : 0;
}
static inline int Edr_Hooks_changeSetSetStyle(struct Edr *doc, struct Edr_Object *obj,
                                              const struct Edr_StyleRule *rule) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->changeSetSetStyle(doc, obj, rule) : 0;
}

/* ---- sheets ------------------------------------------------------------------------------------ */

// The edit callbacks of a workbook document, or null without editing.
static inline const struct Edr_DocumentEditCallbacks *Edr_Hooks_workbookEditCallbacks(struct Edr *doc) {
  const Edr_Hooks *h = Edr_hooksOfDocument(doc);
  return h != nullptr ? h->workbookEditCallbacks() : nullptr;
}

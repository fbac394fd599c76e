/*
 * Builds view objects, which show one document inside another, and switches the document a view
 * shows. The view keeps a counted reference to the nested document, and adopt writes the way back:
 * parent, parent view and depth. Neither entry point holds both documents' write locks at once:
 * adopt runs before the outer lock is taken or after it is released.
 */
#include "libraries/edr/edr_view.h"

#include <string.h>

#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_manager.h"
#include "libraries/edr/edr_object.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Tells nested it is shown by view in doc.
int adopt(Edr *doc, Edr_Obj view, Edr *nested) {
  int err = Edr_writeLockDocument(nested);
  if (err != 0) return err;
  nested->parent = doc;
  nested->parentView = view;
  nested->nestedDepth = doc->nestedDepth + 1;
  Edr_writeUnlockDocument(nested);
  Error_signalOomIfOom(Edr_notifyDocManager(nested));
  return 0;
}

} // namespace

int Edr_Primitive_view(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, Edr *nested,
                       const int32_t transform[6], int32_t section, int32_t page) {
  if (out != nullptr) *out = nullptr;
  // Nesting has a limit: a document at depth 6 still takes a view, whose document gets depth 7,
  // and one at depth 7 is refused.
  if (doc->nestedDepth >= 7) return Edr_Error_NestedTooDeep;
  uint16_t *text = nullptr;
  if (nested != nullptr) {
    Url *source = nullptr;
    if (Edr_getSourceUrl(nested, &source) == 0 && source != nullptr) text = Url_toString(source, Url_All);
    Url_destroy(source);
  }
  size_t length = text == nullptr ? 0 : ustrlen(text);
  Edr_Obj obj = nullptr;
  int err = Edr_Object_createObject(doc, &obj, Edr_ObjectType_View, sizeof(Edr_View) + (length + 1) * sizeof(uint16_t));
  if (err != 0) {
    // The view would have taken over the text, so a failed creation frees it here.
    Pal_Mem_free(text);
    return err;
  }
  Edr_View *v = Edr_getViewData(obj);
  v->document = nullptr;
  for (int i = 0; i < 6; i++) v->transform[i] = transform[i];
  v->section = section;
  v->page = page;
  v->sourceUrl = text;
  if (nested != nullptr) {
    Edr_createReference(nested);
    v->document = nested;
    err = adopt(doc, obj, nested);
    if (err != 0) {
      Edr_destroyObject(doc, obj);
      return err;
    }
  }
  err = Edr_writeLockDocument(doc);
  if (err == 0) {
    err = Edr_Obj_handleValid(doc, ref);
    if (err == 0) err = Edr_insertObjectInternal(doc, ref, position, obj, obj, 1, out);
    Edr_writeUnlockDocument(doc);
  }
  if (err != 0) Edr_destroyObject(doc, obj);
  return err;
}

int Edr_Obj_changeView(Kelda_Context *ctx, Edr *doc, Edr_Obj view, Edr *nested, const int32_t *section,
                       int32_t page) {
  (void)ctx;
  if (nested == nullptr || view == nullptr) return Error_MissingArgument;
  // Taken before the pointer is stored; a failed lock gives it back.
  Edr_createReference(nested);
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Edr_destroy(nested);
    return err;
  }
  Edr_View *v = Edr_getViewData(view);
  Edr *old = v->document;
  v->page = page;
  v->section = section == nullptr ? 0 : *section;
  v->document = nested;
  view->flags |= Edr_Flag_Changed;
  doc->structureCounter++;
  Edr_writeUnlockDocument(doc);
  Error_signalOomIfOom(adopt(doc, view, nested));
  // The old document's reference is given up outside the lock. When the same document is set
  // again, the reference taken above is surplus and is dropped at once.
  if (old != nullptr && old != nested) Edr_destroyOnWorker(old);
  else if (old == nested) Edr_removeReference(old);
  return 0;
}

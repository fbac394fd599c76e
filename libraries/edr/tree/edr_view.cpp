/*
 * Makes view objects, which show one document inside another, and swaps the document a view shows.
 * Edr_Primitive_htmlView builds a frame in order: border rule, new nested document, view, then the
 * load into it. It inserts the view through Edr_Primitive_view. That function and
 * Edr_Obj_changeView both use adopt to write the links from the nested document back to its
 * parent. Both call adopt while not holding their own write lock on the parent, so neither
 * function holds the two documents' locks at once.
 */
#include "libraries/edr/tree/edr_view.h"

#include <string.h>

#include "libraries/core/version.h"
#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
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
  // A parent at depth 2 gives 3. Edr_Primitive_view refuses a parent at 7, so 7 is the deepest
  // value it can lead to here.
  nested->nestedDepth = doc->nestedDepth + 1;
  Edr_writeUnlockDocument(nested);
  // Runs after the unlock. A failure here is at most signalled as out of memory; the links stay
  // and the caller still gets 0.
  Error_signalOomIfOom(Edr_notifyDocManager(nested));
  return 0;
}

// The frame border: width 0, solid, grey (top and left darker), each
// property only where the rule has none of its type.
int addFrameBorder(Edr_StyleRule *rule) {
  static const struct {
    int32_t width, style, colour;
    uint8_t grey;
  } sides[4] = {{Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopColor, 0x80},
                {Edr_StyleP_BorderLeftWidth, Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderLeftColor, 0x80},
                {Edr_StyleP_BorderBottomWidth, Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderBottomColor, 0xA0},
                {Edr_StyleP_BorderRightWidth, Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderRightColor, 0xA0}};
  for (const auto &side : sides) {
    Edr_Style_Property p;
    // The one property record is reused for width, style and colour, so it is initialised again
    // before each use.
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyLength(&p, side.width, 0);
    int err = Edr_StyleRule_addPropertyOnce(rule, &p);
    if (err != 0) return err;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyType(&p, side.style, Edr_StyleV_Solid);
    if ((err = Edr_StyleRule_addPropertyOnce(rule, &p)) != 0) return err;
    const uint8_t rgba[4] = {side.grey, side.grey, side.grey, 255};
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyColor(&p, side.colour, rgba);
    if ((err = Edr_StyleRule_addPropertyOnce(rule, &p)) != 0) return err;
  }
  return 0;
}

} // namespace

Edr_Obj Edr_Internal_getViewFromFrame(Edr *doc, Edr_Obj frame) {
  (void)doc;
  // Only direct children are looked at; a view inside a group within the frame is not found.
  if (frame == nullptr || Edr_getObjectType(frame) != Edr_ObjectType_Group) return nullptr;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(frame); c != nullptr; c = Edr_getNextObjectInGroup(c))
    if (Edr_getObjectType(c) == Edr_ObjectType_View) return c;
  return nullptr;
}

// One err runs through the steps: each runs only while it is 0, and all paths after the shutdown
// test end in the shared cleanup, which relies on the pointers starting null.
int Edr_Primitive_htmlView(Edr *doc, Edr_Obj frame) {
  if (doc == nullptr || frame == nullptr) return Error_MissingArgument;
  Url *blank = Url_createFromUtf8("about:blank");
  if (blank == nullptr) return Error_OutOfMemory;
  Kelda_Context *ctx = doc->context;
  int err = Pal_Thread_testShutdown(ctx);
  if (err != 0) {
    Url_destroy(blank);
    return err;
  }
  Edr_StyleRule *rule = nullptr;
  Url *source = nullptr;
  Edr *nested = nullptr;
  Edr_Obj nestedRoot = nullptr;
  Edr_DomRef ref;
  // Set before the first step that can fail, because the cleanup destroys ref even when
  // Edr_Dom_getFrameRef was never reached.
  Edr_setInvalidDomRef(&ref);
  err = Edr_Obj_getGroupAttrStyleRule(doc, frame, &rule);
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = addFrameBorder(rule);
  if (err == 0) {
    err = Edr_Obj_setGroupAttrStyleRule(doc, frame, rule);
    // Cleared whether or not the call succeeded; otherwise the cleanup would destroy a rule that
    // is no longer ours.
    rule = nullptr; // taken over
  }
  if (err == 0) err = Edr_create(ctx, &nested, &nestedRoot);
  if (err == 0 && !Edr_isAutoDisplay(doc)) err = Edr_disableAutoDisplay(nested);
  if (err == 0) err = Edr_setTemporary(nested);
  if (err == 0) err = Edr_getSourceUrl(doc, &source);
  // The nested document takes doc's source URL, and the blank URL takes its cache rule and
  // identifier. This must come before the view is made, since Edr_Primitive_view copies the nested
  // document's source URL into the view as text.
  if (err == 0 && source != nullptr) {
    Url_setCacheRule(blank, Url_getCacheRule(source));
    Url_setIdentifier(blank, Url_getIdentifier(source));
    err = Edr_setSourceUrl(nested, source);
  }
  if (err == 0) {
    // In 16.16, 0x10000 is 1.0, so this neither scales nor moves the content.
    static const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
    err = Edr_Primitive_view(doc, frame, Edr_InsertPosition_LastChild, nullptr, nested, identity, 0, 0);
  }
  if (err == 0) err = Edr_Dom_getFrameRef(nested, &ref);
  if (err == 0 && !Edr_isDomRef(&ref, Edr_DomRef_NewRoot)) {
    Kelda_AgentLoadData *load = Kelda_AgentLoadData_create();
    if (load == nullptr) {
      err = Error_OutOfMemory;
    } else {
      load->agentData[0] = (void *)(intptr_t)0x1800;
      load->agentData[1] = (void *)(intptr_t)0x2800;
      load->agentData[4] = (void *)(intptr_t)0x60;
      // Counted before the load starts and taken back when the start fails, so a failed start
      // leaves the count as it was.
      Edr_incFramesRefCount(doc);
      // The frame stays empty when its load cannot start, and says so.
      if (CDE_transition(ctx, nested, blank, &ref, Cde_Transition_Frame, load) != 0) {
        Edr_decFramesRefCount(doc);
        err = Error_Edr_LoadNotStarted;
      }
      blank = nullptr; // taken over
    }
  }
  Url_destroy(blank);
  Url_destroy(source);
  Edr_StyleRule_destroy(rule);
  Edr_destroyDomRef(&ref);
  // Gives up the handle and reference from Edr_create. Once the view exists it holds a reference
  // of its own, so the nested document lives on in the frame.
  if (nested != nullptr) {
    Edr_Obj_releaseHandle(nested, nestedRoot);
    Edr_destroy(nested);
  }
  return err;
}

// The object is made and filled before doc's write lock is taken; the lock covers only the check
// of ref and the insertion.
int Edr_Primitive_view(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, Edr *nested,
                       const int32_t transform[6], int32_t section, int32_t page) {
  if (out != nullptr) *out = nullptr;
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
    // Until the object exists the text belongs to this function; afterwards the view's sourceUrl
    // holds it and the error paths only destroy the object.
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
    // The view's own reference, separate from the caller's, which stays with the caller.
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
    // Checked under the lock, so that ref cannot die between the check and the insertion.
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
  // Taken before the lock so that the view never points at a document it has no reference to;
  // given back if the lock fails.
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
  Edr_Object_markChanged(view);
  doc->structureCounter++;
  Edr_writeUnlockDocument(doc);
  // The view already shows nested at this point, so a failure to link it back does not fail the
  // call.
  Error_signalOomIfOom(adopt(doc, view, nested));
  // The old document is let go only after the unlock. When it is the same document, a count of 1
  // went to 2 above and returns to 1 here.
  if (old != nullptr && old != nested) Edr_destroyOnWorker(old);
  else if (old == nested) (void)Edr_removeReference(old); // the reference taken above keeps it
  return 0;
}

/*
 * Passes document creation, disposal, loading and size queries on to the engine's document layer,
 * and handler registration to the event queue held by the context. Most calls hand back the error
 * code of the layer below. View creation differs: it builds a group, a view and a style rule in
 * turn, and a failure at any step leaves as an error event while the caller sees just 1.
 */
#include "libraries/dispatcher/dispatcher.h"

#include "libraries/core/version.h"
#include "libraries/edr/loading/cde_load.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_view.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

int Kelda_documentCreate(Kelda_Context *ctx, Edr **doc, Edr_Obj *root) { return Edr_create(ctx, doc, root); }

void Kelda_documentDestroy(Edr *doc) { Edr_destroy(doc); }

int Dispatcher_translateDocument(Kelda_Context *ctx, Edr *doc, Edr_Obj root, Url *url, Kelda_AgentLoadData *loadData,
                                 int flags) {
  // loadData is given up by the caller even when nothing starts, so both early exits destroy it;
  // here there is no url to destroy.
  if (url == nullptr) {
    Kelda_AgentLoadData_destroy(&loadData);
    return ctx != nullptr && doc != nullptr ? Error_BadArgument : 0;
  }
  if (root == nullptr) {
    Url_destroy(url);
    Kelda_AgentLoadData_destroy(&loadData);
    return Error_BadArgument;
  }
  // From here url and loadData belong to the loader, so neither may be touched after this call.
  return Cde_loadDoc(ctx, doc, url, loadData, flags);
}

int Kelda_getDocumentSize(Edr *doc, int32_t section, int32_t page, float *width, float *height) {
  *width = *height = 0.0f;
  // The layout call takes height before width, the reverse of this function; both are float
  // pointers, so a swap would compile unnoticed.
  int err = Edr_Layout_getDocumentSize(doc, section, page, height, width);
  if (err != 0) *width = *height = 0.0f;
  return err;
}

int Kelda_registerEventHandler(Kelda_Context *ctx, int type, Event_HandlerFn fn, void *data) {
  int err = Event_registerHandler(ctx, ctx->events, type, fn, data);
  // Out of memory turns into 0, so a 0 result does not prove that the handler was added.
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    return 0;
  }
  return err;
}

int Kelda_deregisterEventHandler(Kelda_Context *ctx, int type, Event_HandlerFn fn, void *data) {
  int err = Event_deregisterHandler(ctx->events, type, fn, data);
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    return 0;
  }
  return err;
}

namespace {

// The rule that makes the view's group fill its container, on the
// document's first style sheet, selected by style name 2.
int styleViewGroup(Edr *doc, Edr_Obj group) {
  Edr_StyleSheet *sheet = nullptr;
  Edr_getStyleSheet(doc, nullptr, &sheet);
  if (sheet == nullptr) return Error_NotFound;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  Edr_Style_Property p;
  if (err == 0) {
    Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    // 0x640000 is 100 * 65536, which is 100 percent in 16.16 fixed point.
    Edr_Style_setPropertyRelLen(&p, Edr_StyleP_Width, Edr_StyleV__Percent, 0x640000);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    Edr_Style_setPropertyRelLen(&p, Edr_StyleP_Height, Edr_StyleV__Percent, 0x640000);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(rule, 2);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  // The steps above skip on error instead of returning, so both releases run on every path that
  // got a sheet.
  Edr_StyleRule_destroy(rule);
  Edr_StyleSheet_destroy(sheet);
  // The group takes style name 2 only once the rule that selects it is in the sheet.
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, group, 2);
  return err;
}

} // namespace

int Kelda_createView(Kelda_Context *ctx, Edr *doc, Edr_Obj parent, Edr_Obj *view, Edr *nested, int32_t section,
                     int32_t page, int32_t scale, int32_t x, int32_t y) {
  if (view != nullptr) *view = nullptr;
  Edr_Obj group = nullptr;
  bool viewMade = false;
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &group);
  if (err == 0) {
    // A 2x2 matrix followed by the offset: the same scale on both axes, with zeros for the cross
    // terms.
    const int32_t transform[6] = {scale, 0, 0, scale, x, y};
    err = Edr_Primitive_view(doc, group, Edr_InsertPosition_LastChild, view, nested, transform, section, page);
    // Tells a styling failure from an earlier one; only the former sends message text with the
    // event.
    viewMade = err == 0;
  }
  if (err == 0) err = styleViewGroup(doc, group);
  Edr_Obj_releaseHandle(doc, group);
  if (err == 0) {
    // Runs after styling, so the pending layout already sees the group's rule.
    Edr_doPendingLayout(doc);
    return 0;
  }
  uint16_t *message = viewMade ? Event_Mem_ustrdup(ctx, Error_format()) : nullptr;
  Error_signalOomIfOom(Edr_Event_dispatchErrorActual(nested, ctx, 10, err, message));
  return 1;
}

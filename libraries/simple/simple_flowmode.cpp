// The flow-mode feature (slot 1: normal, reflow and Tessalin views, each
// switch finished when the engine reports the new layout) and the
// view-state feature (slot 3: captures flow mode, zoom, page and scroll
// position and restores them step by step).
#include "libraries/simple/simple_view_internal.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"

using namespace simple_view;

int32_t AppSimple_flowModeOf(SimpleDocument *doc) {
  FlowMode_Feature *f = flowFeature(libOf(doc));
  return f != nullptr && doc != nullptr ? f->get(doc, nullptr) : 0x10000;
}

namespace {

int32_t reflowWidth(SimpleLib *lib) { return SimpleScreen_widthInches1616(lib->screen); }

void setUpThumbnails(SimpleLib *lib, int32_t mode) { AppSimple_initThumbnailSize(lib, mode); }

void resetZoom(SimpleDocument *doc) {
  CommonDocView_setZoom(viewOf(doc), 0, 0, 0, 20, 0, 1);
  ContScroll_Ops *cs = ContScroll_ops(libOf(doc));
  if (cs != nullptr) cs->zoom(doc, 0, 20);
}

void tellContScroll(SimpleDocument *doc, int viewMode, int32_t width) {
  ContScroll_Ops *cs = ContScroll_ops(libOf(doc));
  if (cs != nullptr) cs->setFlowMode(doc, viewMode, width);
}

} // namespace

void reportFlowModeStatus(SimpleDocument *doc, int status) {
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr) return;
  // Success on a document that cannot reflow goes out as 0x10000 instead of 1. The mode sent along
  // is read back from FlowMode_get, so it may differ from the one asked for.
  if (status == 1 && !AppSimple_isDocReflowable(doc)) status = 0x10000;
  intptr_t data[3] = {(intptr_t)SimpleDocument_toQuarelView(doc), FlowMode_get(doc, nullptr), status};
  viewSendInfo(lib, 0x14000, data);
}

// Without a URL the mode remembered on the document is returned and the width stays 0; otherwise
// the engine's 1 and 2 become 0x10001 and 0x10002, everything else 0x10000.
int32_t FlowMode_get(SimpleDocument *doc, int32_t *width) {
  if (width != nullptr) *width = 0;
  if (doc == nullptr) return 0x10000;
  if (SimpleDocument_getUrl(doc) == nullptr) return SimpleDocument_getFlowMode(doc);
  int mode = 0;
  int32_t w = 0;
  CommonDocView_getFlowMode(viewOf(doc), &mode, &w);
  if (width != nullptr) *width = w;
  return mode == 1 ? 0x10001 : mode == 2 ? 0x10002 : 0x10000;
}

// A width of 0 stands for the screen's width. With flowModeKeepZoom at 1, a zoom step above
// 0x10000 narrows the result: width 0x80000 at step 0x20000 gives 0x80000 * 65536 / 0x20000 =
// 0x40000. The product is formed in 64 bits, as it would overflow 32.
int32_t AppSimple_flowReflowWidth(SimpleLib *lib, int32_t width) {
  if (lib == nullptr) return width;
  if (width == 0) width = reflowWidth(lib);
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  if (t != nullptr && t->flowModeKeepZoom == 1 && lib->zoomStep > 0x10000)
    width = Pal_saturate32((int64_t)width * 65536 / lib->zoomStep);
  return width;
}

// Starts a switch that FlowMode_result ends. A return of 0 does not prove that the mode changed:
// it also covers a missing feature and the refusal of 0x10002 below, which sends status 0.
int FlowMode_set(SimpleDocument *doc, int32_t mode, int32_t width) {
  SimpleLib *lib = libOf(doc);
  FlowMode_Feature *f = flowFeature(lib);
  if (lib == nullptr || f == nullptr) return 0;
  int viewMode = 0;
  if (mode == 0x10002 && ContScroll_ops(lib) != nullptr) {
    reportFlowModeStatus(doc, 0);
    return 0;
  }
  bool applies = (mode == 0x10002 && AppSimple_isDocTessalinReflowable(doc)) ||
                 (mode == 0x10001 && AppSimple_isDocReflowable(doc));
  if (applies) {
    width = AppSimple_flowReflowWidth(lib, width);
    viewMode = mode == 0x10002 ? 2 : 1;
    if (mode == 0x10001) setUpThumbnails(lib, 0x10001);
  } else {
    setUpThumbnails(lib, 0x10000);
    viewMode = 0;
    width = 0;
  }
  if (doc->doc != nullptr) {
    BoundingBox F = focusRect(lib);
    // The anchor is the centre of the focus rectangle: x0 100 and x1 301 give 100 + 201 / 2 = 200.
    // It is asked for before the zoom reset and the mode change move the content.
    AppSimple_getReflowAnchor(lib, F.x0 + (F.x1 - F.x0) / 2, F.y0 + (F.y1 - F.y0) / 2);
    resetZoom(doc);
    // Updates are blocked once per pending switch, because FlowMode_result unblocks once even when
    // a second switch was started before the first had ended.
    if (!f->pending) SimpleScreen_blockUpdates(lib->screen, 1);
    // These are set before the engine is called: FlowMode_result drops a result while pending is
    // 0, and compares the current mode with target.
    f->target = mode;
    f->report = 1;
    f->pending = 1;
    int err = CommonDocView_setFlowMode(viewOf(doc), viewMode, width);
    if (err != 0) {
      FlowMode_result(doc, 0);
      return err;
    }
    tellContScroll(doc, viewMode, width);
  }
  // Remembered even while doc->doc is null, so that FlowMode_adjust can apply it later. In that
  // case no engine switch was started, and the status is sent from here.
  SimpleDocument_setFlowMode(doc, mode);
  AppSimple_setHqUpdatePolicy(doc);
  if (doc->doc == nullptr) reportFlowModeStatus(doc, 1);
  return 0;
}

void FlowMode_result(SimpleDocument *doc, int ok) {
  SimpleLib *lib = libOf(doc);
  FlowMode_Feature *f = flowFeature(lib);
  if (f == nullptr) return;
  if (!f->pending) {
    f->report = 0;
    return;
  }
  int32_t current = FlowMode_get(doc, nullptr);
  if (current != f->target && ok != 0) return; // the switch is still on its way
  SimpleScreen_blockUpdates(lib->screen, 0);
  if (ok == 1) {
    int kind;
    SimpleApp_FeatureTuning *t = viewTuning(lib);
    // The fit is chosen in this order: keep-zoom tuning, initial zoom, reflowed mode, then the
    // property. With keep-zoom, normal mode at step 0x18000 gives 0 and a reflowed mode 2.
    if (t != nullptr && t->flowModeKeepZoom == 1)
      kind = current == 0x10000 && lib->zoomStep > 0x10000 ? 0 : 2;
    else if (SimpleZoomInfo_getUseInitialZoom(lib))
      kind = 0;
    else if (current != 0x10000)
      kind = 2;
    else {
      uint32_t d = viewProp(lib, "FV_pageFitDefault", 0);
      kind = d == 0 ? 1 : d == 1 ? 2 : 0;
    }
    lib->pageFit = kind;
    if (AppSimple_fitPage(lib, doc, kind, 0) == 0) SimpleScreen_update(lib->screen, 1);
  } else {
    setUpThumbnails(lib, current);
  }
  if (f->report) reportFlowModeStatus(doc, ok);
  f->pending = 0;
  f->report = 0;
  SimpleZoomInfo_setUseInitialZoom(lib, 0);
}

int FlowMode_setTextSize(SimpleDocument *doc, uint32_t size) {
  if (size < 3216) size = 3216;
  if (size > 2139216) size = 2139216;
  UnidispDocView *view = viewOf(doc);
  if (view == nullptr) return 0;
  if ((uint32_t)CommonDocView_getFontSize(view) == size) return 0;
  CommonDocView_setFontSize(view, (int32_t)size);
  ContScroll_Ops *cs = ContScroll_ops(libOf(doc));
  if (cs != nullptr) cs->setFontSize(doc, (int32_t)size);
  int mode = 0;
  int32_t width = 0;
  CommonDocView_getFlowMode(view, &mode, &width);
  if (mode != 0) {
    // Sets the same mode and width again, so that the reflowed text is laid out in the new size.
    // If this fails, the font size has already been changed and stays so.
    int err = CommonDocView_setFlowMode(view, mode, width);
    if (err != 0) return err;
    tellContScroll(doc, mode, width);
  }
  return 0;
}

// Brings the engine's view in line with the mode remembered on the document. 0x10002 without
// Tessalin support falls back to 1 if the document reflows. A difference in width alone starts no
// switch.
void FlowMode_adjust(SimpleDocument *doc) {
  SimpleLib *lib = libOf(doc);
  FlowMode_Feature *f = flowFeature(lib);
  if (f == nullptr || viewOf(doc) == nullptr) return;
  int32_t requested = SimpleDocument_getFlowMode(doc);
  int wanted = 0;
  int32_t width = 0;
  if (requested != 0x10000 && AppSimple_isDocReflowable(doc)) {
    wanted = requested == 0x10002 && AppSimple_isDocTessalinReflowable(doc) ? 2 : 1;
    width = reflowWidth(lib);
  }
  int mode = 0;
  int32_t w = 0;
  CommonDocView_getFlowMode(viewOf(doc), &mode, &w);
  if (mode == wanted) return;
  resetZoom(doc);
  setUpThumbnails(lib, wanted == 0 ? 0x10000 : 0x10001);
  f->pending = 1;
  f->target = wanted == 0 ? 0x10000 : wanted == 1 ? 0x10001 : 0x10002;
  viewIgnoreOom(CommonDocView_setFlowMode(viewOf(doc), wanted, width));
  tellContScroll(doc, wanted, width);
}

int Quarel_Feature_flowMode(SimpleLib *lib) {
  if (lib == nullptr || lib->features == nullptr) return 0;
  auto *f = (FlowMode_Feature *)Pal_Mem_calloc(1, sizeof(FlowMode_Feature));
  if (f == nullptr) return 0;
  *f = {0, 0x10000, 0, FlowMode_set, FlowMode_get, FlowMode_setTextSize, FlowMode_result, FlowMode_adjust};
  lib->features->slot[FeatureAccess_FlowMode] = f;
  return 1;
}

/* ---- view state ------------------------------------------------------------------------------ */

void AppSimple_freeViewState(SimpleLib *, SimpleViewState *state) {
  if (state == nullptr) return;
  Pal_Mem_free(state->url);
  Pal_Mem_free(state);
}

namespace {

// On success the caller owns *out and releases it with AppSimple_freeViewState. A return of 0 can
// still leave *out null, when there is no view or screen.
int getState(SimpleDocument *doc, SimpleViewState **out) {
  if (out != nullptr) *out = nullptr;
  SimpleLib *lib = libOf(doc);
  UnidispDocView *view = viewOf(doc);
  if (view == nullptr || lib == nullptr || lib->screen == nullptr || out == nullptr) return 0;
  Url *url = SimpleDocument_getUrl(doc);
  if (url == nullptr) return 19;
  auto *s = (SimpleViewState *)Pal_Mem_calloc(1, sizeof(SimpleViewState));
  if (s == nullptr) return Error_OutOfMemory;
  s->url = Url_toUtf8String(url, 31);
  if (s->url == nullptr) {
    Pal_Mem_free(s);
    return Error_OutOfMemory;
  }
  FlowMode_Feature *f = flowFeature(lib);
  s->flowMode = f != nullptr ? f->get(doc, &s->reflowWidth) : 0x10000;
  s->zoom = CommonDocView_getZoom(view);
  // Stored counting from 1: currentPage 4 is kept as 5, and setState subtracts the 1 again.
  s->page = doc->currentPage + 1;
  CommonDocView_getScrollPosition(view, &s->scrollX, &s->scrollY);
  *out = s;
  return 0;
}

void result(SimpleDocument *doc, int ok) {
  SimpleLib *lib = libOf(doc);
  ViewState_Feature *v = viewStateFeature(lib);
  if (v != nullptr) {
    // Cleared before the message goes out, so its receivers find no restore under way. The state
    // is freed here, so setState must not touch it after finish.
    AppSimple_freeViewState(lib, v->pending);
    v->pending = nullptr;
    v->steps = 0;
    v->active = 0;
  }
  intptr_t data[1] = {ok};
  viewSendInfo(lib, 0x1E001, data);
}

void finish(SimpleDocument *doc, int ok) { result(doc, ok); }

// Written to be called again after a step that has to wait. The bits in steps mark what was done,
// and a later call skips those: 0x02 flow mode, 0x08 zoom, 0x04 page, 0x10 scroll position.
void setState(SimpleDocument *doc) {
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr || doc == nullptr) return;
  doc->viewState = 1;
  lib->pageFit = 0;
  ViewState_Feature *v = viewStateFeature(lib);
  if (v == nullptr) return;
  SimpleViewState *s = v->pending;
  if (s == nullptr) {
    finish(doc, 0);
    return;
  }
  v->active = 1;
  if (!(v->steps & 0x02)) {
    FlowMode_Feature *f = flowFeature(lib);
    if (f != nullptr) {
      int32_t w = 0;
      if (f->get(doc, &w) == s->flowMode && w == s->reflowWidth) {
        v->steps |= 0x02;
      } else {
        int err = f->set(doc, s->flowMode, s->reflowWidth);
        if (err != 0) {
          viewIgnoreOom(err);
          finish(doc, 0);
          return;
        }
        v->steps |= 0x02;
        return;
      }
    } else if (s->flowMode == 0x10000) {
      v->steps |= 0x02;
    } else {
      finish(doc, 0);
      return;
    }
  }
  AppSimple_setPageMargins(lib, doc, s->page - 1);
  if (!(v->steps & 0x08)) {
    int answered = AppSimple_adjustZoom(lib, doc, s->zoom);
    v->steps |= 0x08;
    if (answered != 0 && s->flowMode == 0x10001) return;
  }
  AppSimple_sendZoomInfo(lib, 1, 0x10006);
  if (!(v->steps & 0x04)) {
    // Worked out before AppSimple_gotoPage, which can change currentPage. The restore pauses when
    // the wanted page is a placeholder still to be loaded on demand.
    bool wait = doc->doc != nullptr && Edr_getOnDemandLoading(doc->doc) &&
                Edr_getPlaceHolderState(doc->doc, s->page - 1) && s->page - 1 != doc->currentPage;
    int err = AppSimple_gotoPage(lib, doc, s->page - 1);
    if (err != 0) {
      finish(doc, 0);
      return;
    }
    v->steps |= 0x04;
    if (wait) return;
  }
  if (!(v->steps & 0x10)) {
    SimpleControl_panToPoint(lib, doc, s->scrollX, s->scrollY);
    v->steps |= 0x10;
  }
  // The steps above add up to 0x1E, so bit 0x01 must have been set beforehand for the restore to
  // finish.
  if (v->steps == 0x1F) {
    viewIgnoreOom(AppSimple_enforceFocusableRectangle(lib, 1));
    finish(doc, 1);
  }
}

} // namespace

int Quarel_Feature_state(SimpleLib *lib) {
  if (lib == nullptr || lib->features == nullptr) return 0;
  auto *v = (ViewState_Feature *)Pal_Mem_calloc(1, sizeof(ViewState_Feature));
  if (v == nullptr) return 0;
  *v = {nullptr, 0, 0, getState, setState, result};
  lib->features->slot[FeatureAccess_ViewState] = v;
  return 1;
}

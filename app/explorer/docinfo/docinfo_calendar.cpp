// The calendar face of the document information view.
#include "app/explorer/docinfo/docinfo_calendar.h"

#include "app/explorer/docinfo/docinfo_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/animation/ue2_flux_animation.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// Shows a strip of four coloured labels on two panels in one container, and flips between the
// panels when one is pressed. Both faces carry the same texts and colours, and layout places them
// identically from style measurements whenever the type or size changes. The flipped field says
// which face should be visible, and showFaces applies it. The flip field owns the running
// animation: a press stops the old one and starts another, and animFlipCallback releases it and
// settles the visibility.
const char *const DocumentInfoView_Calendar_texts[DocumentInfoView_Calendar_ItemCount] = {"CREATED", "OPENED",
                                                                                         "EDITED", "PRINTED"};
// makeLabel reads this table and the texts with the same index, so the two have to be reordered
// together.
const uint32_t DocumentInfoView_Calendar_colours[DocumentInfoView_Calendar_ItemCount] = {0xDFA1DA, 0xA3A2DF,
                                                                                         0xDCBBA0, 0xA2D7DF};

namespace {

// The label is stored in the calendar's array as soon as it is created, so if a later step fails,
// DocumentInfoView_Calendar_destroy still finds and frees it.
UE2Error *makeLabel(DocumentInfoView_Calendar *c, int32_t i, UE2Panel *face, UE2Label **out) {
  UE2Error *e = UE2Label_create(c->application, "label.documentInfoView.calendar.item", 0, 0, 0, out);
  if (e == nullptr) e = UE2Label_setText(*out, DocumentInfoView_Calendar_texts[i]);
  if (e == nullptr) e = UE2Label_setBackgroundProperties(*out, 1, DocumentInfoView_Calendar_colours[i], 0);
  if (e == nullptr) e = UE2Panel_addControl(face, UE2Control_from(*out));
  return e;
}

// Keeps one face shown and the other hidden; flipped 0 means the front.
UE2Error *showFaces(DocumentInfoView_Calendar *c) {
  UE2Error *e = UE2Panel_setVisible(c->front, c->flipped ? 0 : 1);
  if (e == nullptr) e = UE2Panel_setVisible(c->back, c->flipped ? 1 : 0);
  return e;
}

// Places one face's labels as a row along the bottom edge for type 0, or as a rotated column along
// the right edge otherwise. cw and ch are the cell's size; cx and cy serve as the gaps around each
// label.
UE2Error *layLabels(DocumentInfoView_Calendar *c, UE2Label **labels, int32_t type, int32_t innerW, int32_t innerH,
                    int32_t cw, int32_t ch, int32_t cx, int32_t cy) {
  int32_t n = c->count;
  UE2Error *e = nullptr;
  if (type == 0) {
    // p is the distance from one label to the next. With innerW 410, cx 10 and four labels, p is
    // 100: labels 90 wide start at 10, 110, 210 and 310, and the last ends 10 short of the edge.
    int32_t p = DocInfo_div(DocInfo_room(innerW, cx), n);
    for (int32_t i = 0; e == nullptr && i < n; i++) {
      e = UE2Label_setRotation(labels[i], 0);
      if (e == nullptr) e = UE2Label_setDimensions(labels[i], DocInfo_room(p, cx), DocInfo_room(ch, 2 * cy));
      // The label is ch - 2 * cy high, so starting at innerH + cy - ch leaves its lower edge cy
      // above the bottom of the face.
      if (e == nullptr) e = UE2Label_setPosition(labels[i], cx + i * p, innerH + cy - ch);
    }
  } else {
    // The same division along the height, counted from the bottom. With innerH 410, cy 10 and four
    // labels, label 0 gets y 400 and label 3 gets y 100.
    int32_t p = DocInfo_div(DocInfo_room(innerH, cy), n);
    for (int32_t i = n - 1; e == nullptr && i >= 0; i--) {
      e = UE2Label_setRotation(labels[i], 270);
      // Width and height are given before rotation, so the label's length comes from the vertical
      // pitch and its thickness from the cell width.
      if (e == nullptr) e = UE2Label_setDimensions(labels[i], DocInfo_room(p, cy), DocInfo_room(cw, 2 * cx));
      if (e == nullptr) e = UE2Label_setPosition(labels[i], innerW + cx - cw, (n - i) * p);
    }
  }
  return e;
}

// Recomputes everything from the container's present size, so callers change the type or container
// first and then call this. Measurements come from styles, through a temporary panel that is never
// added to the container.
UE2Error *layout(DocumentInfoView_Calendar *c) {
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_getDimensions(c->container, &w, &h);
  if (e != nullptr) return e;
  UE2Panel *cell = nullptr;
  e = UE2Panel_create(c->application, "panel.documentInfoView.calendar.cell", 0, 0, 0, &cell);
  int32_t cw = 0, ch = 0, cx = 0, cy = 0, pw = 0, ph = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(cell, &cw, &ch);
  if (e == nullptr) e = UE2Panel_getPosition(cell, &cx, &cy);
  const char *padding = c->type == 0   ? "panel.documentInfoView.calendar.padding"
                        : c->type == 1 ? "panel.documentInfoView.calendar.padding.landscape"
                                       : nullptr;
  // The cell's size and position have to be read before this restyle, because the same panel then
  // supplies the padding as its size.
  if (e == nullptr && padding != nullptr) e = UE2Panel_setStyle(cell, padding);
  if (e == nullptr) e = UE2Panel_getDimensions(cell, &pw, &ph);
  // Destroyed before the error check, so the temporary panel is released on success and failure
  // alike.
  UE2Panel_destroy(cell);
  if (e != nullptr) return e;
  // Padding counts on both sides: a container 500 wide with pw 20 gives faces 460 wide, placed at
  // x 20.
  int32_t innerW = DocInfo_room(w, 2 * pw), innerH = DocInfo_room(h, 2 * ph);
  if (c->type == 0 || c->type == 1) {
    e = layLabels(c, c->frontLabels, c->type, innerW, innerH, cw, ch, cx, cy);
    if (e == nullptr) e = layLabels(c, c->backLabels, c->type, innerW, innerH, cw, ch, cx, cy);
    UE2Panel *faces[2] = {c->front, c->back};
    for (UE2Panel *face : faces) {
      if (e == nullptr) e = UE2Panel_setDimensions(face, innerW, innerH);
      if (e == nullptr) e = UE2Panel_setPosition(face, pw, ph);
    }
  } else {
    // For a type other than 0 or 1 both faces shrink to nothing, and the labels keep their earlier
    // placement.
    UE2Panel *faces[2] = {c->front, c->back};
    for (UE2Panel *face : faces) {
      if (e == nullptr) e = UE2Panel_setDimensions(face, 0, 0);
      if (e == nullptr) e = UE2Panel_setPosition(face, 0, 0);
    }
  }
  if (e == nullptr) e = showFaces(c);
  return e;
}

// The field is cleared before the stop, so a callback delivered during the stop finds no current
// flip and returns. Otherwise the animation could be destroyed twice.
void stopFlip(DocumentInfoView_Calendar *c) {
  if (c->flip == nullptr) return;
  UE2Animation *flip = c->flip;
  c->flip = nullptr;
  UE2Error_report(UE2Animation_stop(flip));
  UE2Animation_destroy(flip);
}

// Only builds the flip; the caller owns the result and starts it. A partly configured animation is
// destroyed on failure.
UE2Error *createFlipAnimation(DocumentInfoView_Calendar *c, UE2Panel *incoming, UE2Panel *outgoing, int32_t variant,
                              UE2Animation **out) {
  *out = nullptr;
  if (c->application == nullptr || incoming == nullptr || outgoing == nullptr)
    return DocInfo_error(c->application, "createFlipAnimation invalid params");
  UE2Animation *flip = nullptr;
  UE2Error *e = UE2FlipAnimation_create(c->application, nullptr, &flip);
  if (e == nullptr) e = UE2FlipAnimation_setType(flip, 0, 4, variant);
  if (e == nullptr) e = UE2FlipAnimation_setIncoming(flip, UE2Control_from(incoming));
  if (e == nullptr) e = UE2FlipAnimation_setOutgoing(flip, UE2Control_from(outgoing));
  if (e == nullptr) e = UE2FlipAnimation_setDuration(flip, DocumentInfoView_Calendar_FlipMs);
  if (e != nullptr) {
    UE2Animation_destroy(flip);
    return e;
  }
  *out = flip;
  return nullptr;
}

} // namespace

// The zeroed allocation matters: labels, panels and flip start as null and flipped as 0, so a
// failure at any later step can be handed to the ordinary destroy function.
UE2Error *DocumentInfoView_Calendar_create(UE2Application *application, int32_t type, DocumentInfoView_Calendar **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr)
    return DocInfo_error(application, "DocumentInfoView_Calendar_create invalid params");
  DocumentInfoView_Calendar *c = (DocumentInfoView_Calendar *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return DocInfo_memoryError(application, "DocumentInfoView_Calendar_create calendar calloc failed");
  c->frontLabels = (UE2Label **)Pal_Mem_calloc(DocumentInfoView_Calendar_ItemCount, sizeof *c->frontLabels);
  c->backLabels = (UE2Label **)Pal_Mem_calloc(DocumentInfoView_Calendar_ItemCount, sizeof *c->backLabels);
  // Freed by hand because DocumentInfoView_Calendar_destroy indexes both label arrays without
  // checking them for null.
  if (c->frontLabels == nullptr || c->backLabels == nullptr) {
    Pal_Mem_free(c->frontLabels);
    Pal_Mem_free(c->backLabels);
    Pal_Mem_free(c);
    return DocInfo_memoryError(application, "DocumentInfoView_Calendar_create items calloc failed");
  }
  // makeLabel and layout read these fields, so they are set before either runs.
  c->application = application;
  c->type = type;
  c->count = DocumentInfoView_Calendar_ItemCount;
  UE2Error *e = UE2Panel_create(application, "panel.documentInfoView.calendar.container", 0, 0, 0, &c->container);
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoView.calendar", 0, 0, 0, &c->front);
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoview.calendar.flip", 0, 0, 0, &c->back);
  if (e == nullptr) e = UE2Panel_addControl(c->container, UE2Control_from(c->front));
  if (e == nullptr) e = UE2Panel_addControl(c->container, UE2Control_from(c->back));
  // Both faces share one handler, which receives the calendar as its data and works out which face
  // was pressed.
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(c->front, calendarSelectHandler, c, 8);
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(c->back, calendarSelectHandler, c, 8);
  for (int32_t i = 0; e == nullptr && i < c->count; i++) {
    e = makeLabel(c, i, c->front, &c->frontLabels[i]);
    if (e == nullptr) e = makeLabel(c, i, c->back, &c->backLabels[i]);
  }
  if (e == nullptr) e = layout(c);
  if (e != nullptr) {
    DocumentInfoView_Calendar_destroy(c);
    return e;
  }
  *out = c;
  return nullptr;
}

// The flip goes first because it refers to both faces, then the labels, the faces and finally the
// container that holds them. Entries not yet created are null.
void DocumentInfoView_Calendar_destroy(DocumentInfoView_Calendar *c) {
  if (c == nullptr) return;
  stopFlip(c);
  for (int32_t i = 0; i < DocumentInfoView_Calendar_ItemCount; i++) {
    UE2Label_destroy(c->frontLabels[i]);
    UE2Label_destroy(c->backLabels[i]);
  }
  Pal_Mem_free(c->frontLabels);
  Pal_Mem_free(c->backLabels);
  UE2Panel_destroy(c->front);
  UE2Panel_destroy(c->back);
  UE2Panel_destroy(c->container);
  Pal_Mem_free(c);
}

// The type is stored unchecked, and it stays changed even if the layout then fails.
UE2Error *DocumentInfoView_Calendar_setType(DocumentInfoView_Calendar *c, int32_t type) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Calendar_setType invalid params");
  c->type = type;
  return layout(c);
}

UE2Error *DocumentInfoView_Calendar_setDimensions(DocumentInfoView_Calendar *c, int32_t width, int32_t height) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Calendar_setDimensions invalid params");
  // Negative sizes become 0, so -20 by 300 is set as 0 by 300. layout then reads the size back
  // from the container.
  UE2Error *e = UE2Panel_setDimensions(c->container, width > 0 ? width : 0, height > 0 ? height : 0);
  return e != nullptr ? e : layout(c);
}

UE2Error *DocumentInfoView_Calendar_getDimensions(DocumentInfoView_Calendar *c, int32_t *width, int32_t *height) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Calendar_getDimensions invalid params");
  return UE2Panel_getDimensions(c->container, width, height);
}

UE2Error *DocumentInfoView_Calendar_setPosition(DocumentInfoView_Calendar *c, int32_t x, int32_t y) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Calendar_setPosition invalid params");
  // Faces are positioned inside the container, so moving it needs no new layout.
  return UE2Panel_setPosition(c->container, x, y);
}

UE2Error *DocumentInfoView_Calendar_getPosition(DocumentInfoView_Calendar *c, int32_t *x, int32_t *y) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Calendar_getPosition invalid params");
  return UE2Panel_getPosition(c->container, x, y);
}

UE2Error *DocumentInfoView_Calendar_setVisible(DocumentInfoView_Calendar *c, int32_t visible) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Calendar_setVisible invalid params");
  // Hides or shows the container alone, so which face is turned up is kept.
  return UE2Panel_setVisible(c->container, visible);
}

UE2Error *DocumentInfoView_Calendar_addToPanel(DocumentInfoView_Calendar *c, UE2Panel *panel) {
  if (c == nullptr || panel == nullptr)
    return DocInfo_error(c != nullptr ? c->application : nullptr, "DocumentInfoView_Calendar_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(c->container));
}

UE2Error *DocumentInfoView_Calendar_getControl(DocumentInfoView_Calendar *c, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (c == nullptr || out == nullptr)
    return DocInfo_error(c != nullptr ? c->application : nullptr, "DocumentInfoView_Calendar_getControl invalid params");
  *out = UE2Control_from(c->container);
  return nullptr;
}

UE2Error *DocumentInfoView_Calendar_setOnGestureHandler(DocumentInfoView_Calendar *c,
                                                        void (*handler)(uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                                                        void *),
                                                        void *userData) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Calendar_setOnGestureHandler invalid params");
  // Gestures are heard on the container, while presses are heard on the faces. The handler gets
  // the caller's userData, not the calendar.
  return UE2Panel_setOnGestureHandler(c->container, handler, userData);
}

// Turns from the pressed face to the other one. The pressed control is compared with both faces to
// choose the direction, and a control that is neither is ignored.
void calendarSelectHandler(uintptr_t, uintptr_t control, uintptr_t, uintptr_t, void *data) {
  DocumentInfoView_Calendar *c = (DocumentInfoView_Calendar *)data;
  if (c == nullptr || control == 0) return;
  UE2Panel *outgoing = nullptr, *incoming = nullptr;
  int32_t direction = 0;
  if (UE2Control_equals(UE2Control_from((void *)control), UE2Control_from(c->front))) {
    outgoing = c->front;
    incoming = c->back;
  } else if (UE2Control_equals(UE2Control_from((void *)control), UE2Control_from(c->back))) {
    outgoing = c->back;
    incoming = c->front;
    direction = 1;
  } else {
    return;
  }
  // The direction adds 1 to the base for the type: from the front, type 0 gives 0x100C and type 1
  // gives 0x100E; from the back they give 0x100D and 0x100F.
  int32_t variant = c->type == 0 ? 0x100C + direction : c->type == 1 ? 0x100E + direction : 0;
  // The calendar holds one flip at a time, so a running one is stopped and released before its
  // field is reused.
  stopFlip(c);
  // Switched before the flip starts, because the callback shows whichever face this field names
  // when the flip ends.
  c->flipped = c->flipped ? 0 : 1;
  UE2Animation *flip = nullptr;
  UE2Error *e = createFlipAnimation(c, incoming, outgoing, variant, &flip);
  if (e == nullptr) {
    // Stored before the start so that a callback arriving early recognises the flip as current,
    // and so that stopFlip can release it if starting fails.
    c->flip = flip;
    e = UE2Animation_start(flip, animFlipCallback, c);
  }
  if (e != nullptr) {
    stopFlip(c);
    UE2Error_report(e);
  }
}

// Acts on events 2 and 3 only, and only for the flip the calendar currently holds. It takes the
// flip out of the field, destroys it and then sets the final visibility.
void animFlipCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DocumentInfoView_Calendar *c = (DocumentInfoView_Calendar *)data;
  if (c == nullptr || (event != 2 && event != 3)) return;
  // A flip that is no longer the calendar's has been dealt with.
  if (c->flip == nullptr || !UE2Animation_equals(c->flip, (UE2Animation *)animation)) return;
  UE2Animation *flip = c->flip;
  c->flip = nullptr;
  UE2Animation_destroy(flip);
  // A callback has no caller to return an error to, so it is reported here.
  UE2Error_report(showFaces(c));
}

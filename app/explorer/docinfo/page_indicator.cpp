// The page indicator (see page_indicator.h).
#include "app/explorer/docinfo/page_indicator.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Highlighting is purely a matter of style: PageIndicator_create gives each dot one of these two
// names, and PageIndicator_updateCurrentPage swaps them on images that already exist.
const char *const DotStyle = "image.pageIndicator.indicator";
const char *const HighlightStyle = "image.pageIndicator.indicator.highlight";

// Builds the bad-argument error the public functions return; with no application at hand the error
// is made with a null client.
UE2Error *indicatorInvalid(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument, text,
                         nullptr);
}

// A type other than the two directions yields null, which PageIndicator_setType takes to mean that
// the panel keeps its style.
const char *panelStyle(int32_t type) {
  return type == PageIndicator_Portrait    ? "panel.documentInfoView.pageIndicator"
         : type == PageIndicator_Landscape ? "panel.documentInfoView.pageIndicator.landscape"
                                           : nullptr;
}

// Where the first cell starts: centred, never before the panel's edge.
int32_t rowStart(int32_t length, int32_t cell, int32_t count) {
  // The product is taken in 64 bits so that a large cell cannot overflow it. Five cells of 20 in a
  // length of 200 start at (200 - 100) / 2 = 50; in a length of 80 the result is -10, which
  // becomes 0.
  int64_t start = ((int64_t)length - (int64_t)cell * count) / 2;
  return start < 0 ? 0 : (int32_t)start;
}

} // namespace

UE2Error *PageIndicator_create(UE2Application *application, int32_t current, int32_t count, int32_t type,
                               PageIndicator **indicator) {
  // Cleared before the checks, so a caller that passed a valid pointer reads null after any
  // failure.
  if (indicator != nullptr) *indicator = nullptr;
  if (application == nullptr || indicator == nullptr)
    return indicatorInvalid(application, "PageIndicator_create invalid params");
  UE2ClientContext *client = application->client;
  PageIndicator *p = (PageIndicator *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr)
    return UE2Error_create(client, 4, UE2Error_NoMemory, "PageIndicator_create PageIndicator calloc failed", nullptr);
  // Clamped before the array is allocated: 80 pages give 50 dots and -3 gives none. current is
  // kept as passed, even when it lies outside the dots.
  if (count < 0) count = 0;
  if (count > PageIndicator_MaxDots) count = PageIndicator_MaxDots;
  p->application = application;
  p->type = type;
  p->current = current;
  p->cellWidth = UE2Application_modelInt(application, "panel.pageIndicator.cell", "width");
  p->cellHeight = UE2Application_modelInt(application, "panel.pageIndicator.cell", "height");
  UE2Error *e = nullptr;
  // With no dots the array stays null; the loops over the dots then never run, as count is 0.
  if (e == nullptr && count > 0) {
    p->dots = (UE2Image **)Pal_Mem_calloc((size_t)count, sizeof *p->dots);
    if (p->dots == nullptr)
      e = UE2Error_create(client, 4, UE2Error_NoMemory, "PageIndicator_create PageIndicator indicators calloc failed",
                          nullptr);
  }
  if (e == nullptr) e = UE2Panel_create(application, panelStyle(type), 0, 0, 0, &p->panel);
  for (int32_t i = 0; i < count && e == nullptr; i++) {
    // A current outside 0 to count - 1 matches no i, so no dot starts highlighted.
    e = UE2Image_create(application, i == current ? HighlightStyle : DotStyle, 0, 0, 0, &p->dots[i]);
    if (e == nullptr) {
      // count grows with each image made, before the image joins the panel, so that
      // PageIndicator_destroy also releases this dot when adding it fails.
      p->count = i + 1;
      e = UE2Panel_addControl(p->panel, (UE2Control *)p->dots[i]);
    }
  }
  if (e == nullptr) e = PageIndicator_resize(p);
  if (e != nullptr) {
    // Works on a half-built record: calloc left the pointers null and p->count covers just the
    // images made so far.
    PageIndicator_destroy(p);
    return e;
  }
  *indicator = p;
  return nullptr;
}

void PageIndicator_destroy(PageIndicator *p) {
  if (p == nullptr) return;
  for (int32_t i = 0; i < p->count; i++) {
    if (p->dots[i] == nullptr) continue;
    if (p->panel != nullptr) {
      // Each dot leaves the panel before it is destroyed, so the panel holds no pointer to a dead
      // image. A failed removal is dropped and the teardown goes on.
      UE2Error *e = UE2Panel_removeControl(p->panel, (UE2Control *)p->dots[i]);
      if (e != nullptr) UE2Error_destroy(e);
    }
    UE2Image_destroy(p->dots[i]);
  }
  Pal_Mem_free(p->dots);
  if (p->panel != nullptr) UE2Panel_destroy(p->panel);
  Pal_Mem_free(p);
}

UE2Error *PageIndicator_getPosition(PageIndicator *p, int32_t *x, int32_t *y) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_getPosition invalid params");
  return UE2Panel_getPosition(p->panel, x, y);
}

UE2Error *PageIndicator_setPosition(PageIndicator *p, int32_t x, int32_t y) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_setPosition invalid params");
  return UE2Panel_setPosition(p->panel, x, y);
}

UE2Error *PageIndicator_getDimensions(PageIndicator *p, int32_t *w, int32_t *h) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_getDimensions invalid params");
  return UE2Panel_getDimensions(p->panel, w, h);
}

UE2Error *PageIndicator_setDimensions(PageIndicator *p, int32_t w, int32_t h) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_setDimensions invalid params");
  // The panel is sized first because PageIndicator_resize reads the size back from it; if the
  // panel refuses, the dots stay where they were.
  UE2Error *e = UE2Panel_setDimensions(p->panel, w, h);
  return e != nullptr ? e : PageIndicator_resize(p);
}

UE2Error *PageIndicator_setVisible(PageIndicator *p, int32_t visible) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_setVisible invalid params");
  return UE2Panel_setVisible(p->panel, visible);
}

UE2Error *PageIndicator_addToPanel(PageIndicator *p, UE2Panel *parent) {
  if (p == nullptr || parent == nullptr)
    return indicatorInvalid(p != nullptr ? p->application : nullptr, "PageIndicator_addToPanel invalid params");
  return UE2Panel_addControl(parent, (UE2Control *)p->panel);
}

UE2Error *PageIndicator_setType(PageIndicator *p, int32_t type) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_setStyle invalid params");
  // Stored before the layout call, since PageIndicator_resize picks its axis from it and returns
  // at once for a type that is neither row nor column.
  p->type = type;
  if (const char *style = panelStyle(type)) {
    UE2Error *e = UE2Panel_setStyle(p->panel, style);
    if (e != nullptr) return e;
  }
  return PageIndicator_resize(p);
}

UE2Error *PageIndicator_updateCurrentPage(PageIndicator *p, int32_t index) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_updateCurrentPage invalid params");
  // Tested ahead of the range check, so repeating a stored index outside the dots, such as -1
  // given at creation, succeeds without doing anything.
  if (index == p->current) return nullptr;
  if (index < 0 || index >= p->count)
    return indicatorInvalid(p->application, "PageIndicator_updateCurrentPage invalid params");
  // The old index may lie outside the dots, for example 7 with 5 dots at creation; there is then
  // no highlight to take off.
  if (p->current >= 0 && p->current < p->count) {
    UE2Error *e = UE2Image_setStyle(p->dots[p->current], DotStyle);
    if (e != nullptr) return e;
  }
  p->current = index;
  return UE2Image_setStyle(p->dots[index], HighlightStyle);
}

UE2Error *PageIndicator_resize(PageIndicator *p) {
  if (p == nullptr) return indicatorInvalid(nullptr, "PageIndicator_resize invalid params");
  if (p->type != PageIndicator_Portrait && p->type != PageIndicator_Landscape) return nullptr;
  // Zeroed so that the start below is computed from defined values even when the size query fails;
  // the loop is then skipped and the error returned.
  int32_t pw = 0, ph = 0;
  UE2Error *e = UE2Panel_getDimensions(p->panel, &pw, &ph);
  int32_t start =
      p->type == PageIndicator_Portrait ? rowStart(pw, p->cellWidth, p->count) : rowStart(ph, p->cellHeight, p->count);
  for (int32_t i = 0; i < p->count && e == nullptr; i++) {
    int32_t iw = 0, ih = 0;
    // Each image is measured on its own, as the highlighted style may differ in size. In a 200 x
    // 30 row with cells 20 wide, five dots start at 50; a 12 x 12 dot at index 2 goes to x = 50 +
    // 4 + 40 = 94 and y = 9. A column does the same with the axes swapped.
    e = UE2Image_getDimensions(p->dots[i], &iw, &ih);
    if (e != nullptr) break;
    if (p->type == PageIndicator_Portrait)
      e = UE2Image_setPosition(p->dots[i], start + (p->cellWidth - iw) / 2 + i * p->cellWidth, (ph - ih) / 2);
    else
      e = UE2Image_setPosition(p->dots[i], (pw - iw) / 2, start + (p->cellHeight - ih) / 2 + i * p->cellHeight);
  }
  return e;
}

// The page strip of the document information preview: the carousel's shape
// by page count, the reveal of the pages, the current page, the two-page
// arrangement and the growth of the thumbnails into the document view.
#include "app/blades/widgets/page_selector_populator.h"
#include "app/explorer/docinfo/docinfo_anim.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/docinfo/docinfo_util.h"
#include "app/explorer/explorer_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Follows a document's growing page count, shapes the carousel to it and swaps the blank page for
// the real ones. DocumentInfoView_Preview_updateNumberOfPages makes the populator on first use and
// starts the reveal once, when the count is final or above four; the end of the reveal resumes the
// strip. A complete document of two pages takes its own path: its page items leave the populator
// for the two-page panel, during the reveal or at a later visible-range report if they did not
// exist yet. Range reports and taps keep currentIndex up to date, and
// DocumentInfoView_Preview_createPagesAnimation carries the pages into the document view's panel.
bool twoPageDocument(const DocumentInfoView_Preview *p) { return p->complete && p->pageCount == 2; }

} // namespace

// Undoes what reveal() did to the strip: lets it move again and replaces the highlight of 0 set
// there with the current page. Events other than 2 and 3 are ignored.
void DocumentInfoView_Preview_revealEnded(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DocumentInfoView_Preview *p = (DocumentInfoView_Preview *)data;
  if (p == nullptr || (event != 2 && event != 3)) return;
  // An animation that is no longer the stored one is ignored, so a late event can't release its
  // successor.
  if (p->revealAnimation == nullptr || (uintptr_t)p->revealAnimation != animation) return;
  UE2Animation_release(&p->revealAnimation);
  // For two pages the strip stays paused, as its page items are shown in the two-page panel
  // instead.
  if (twoPageDocument(p)) return;
  UE2Error *e = UE2MathPath_resumeAnimation(p->strip);
  if (e == nullptr) e = UE2MathPath_setHighlight(p->strip, p->currentIndex);
  UE2Error_report(e);
}

namespace {

// A null control measures 0 x 0, so a missing page item goes through the two-page layout without a
// special case.
UE2Error *sizeOf(UE2Control *c, int32_t *w, int32_t *h) {
  *w = *h = 0;
  return c != nullptr ? UE2Control_getDimensions(c, w, h) : nullptr;
}

// The two page items' places in the two-page panel for their sizes now;
// fit shrinks them to their halves first.
UE2Error *twoPagePlaces(DocumentInfoView_Preview *p, bool fit, int32_t sizes[4], int32_t positions[4]) {
  int32_t SW = 0, SH = 0;
  UE2Error *e = UE2Panel_getDimensions(p->twoPagePanel, &SW, &SH);
  if (e == nullptr) e = sizeOf(p->firstPage, &sizes[0], &sizes[1]);
  if (e == nullptr) e = sizeOf(p->secondPage, &sizes[2], &sizes[3]);
  if (e != nullptr) return e;
  // Without fitting the padding is no limit.
  DocumentInfoView_Preview_twoPageLayout(p->type, SW, SH, fit ? p->paddingWidth : -(1 << 30),
                                         fit ? p->paddingHeight : -(1 << 30), sizes, positions);
  return nullptr;
}

// Moves the page items into the two-page panel, each a page a tap opens.
UE2Error *moveTwoPages(DocumentInfoView_Preview *p) {
  UE2Error *e = PageSelectorPopulator_transferControlsToPanel(p->populator, p->twoPagePanel);
  UE2Control **slots[2] = {&p->firstPage, &p->secondPage};
  for (int i = 0; e == nullptr && i < 2; i++) {
    // Each slot owns a reference, so the old one is released before the panel's child at this
    // index takes its place. Child 0 becomes the first page and child 1 the second.
    UE2Control_destroy(*slots[i]);
    *slots[i] = nullptr;
    e = UE2Panel_getControlByIndex(p->twoPagePanel, i, slots[i]);
    if (e == nullptr && *slots[i] != nullptr) e = UE2Control_setOnMouseHandler(*slots[i], onSpecialCasePageClickHandler, p, 4 | 8 | 64);
  }
  return e;
}

// Moves the page items into the two-page panel and appends their moves to
// their places, in parallel, in sequence after *composite.
UE2Error *arrangeTwoPages(DocumentInfoView_Preview *p, UE2Animation **composite) {
  UE2Error *e = moveTwoPages(p);
  UE2Control **slots[2] = {&p->firstPage, &p->secondPage};
  int32_t sizes[4] = {}, positions[4] = {};
  // The places are computed for the pages' present sizes, because the animations below change only
  // x and y (properties 0 and 1).
  if (e == nullptr) e = twoPagePlaces(p, false, sizes, positions);
  UE2Animation *moves = nullptr;
  for (int i = 0; e == nullptr && i < 2; i++) {
    UE2Control *item = *slots[i];
    if (item == nullptr) continue;
    int32_t x = 0, y = 0;
    e = UE2Control_getPosition(item, &x, &y);
    if (e == nullptr)
      e = AnimHelper_addPropertyAnim(p->application, item, 0, x, positions[2 * i], 0, 0,
                                     DocumentInfoView_Preview_RevealMs, AnimHelper_Concurrent, &moves);
    if (e == nullptr)
      e = AnimHelper_addPropertyAnim(p->application, item, 1, y, positions[2 * i + 1], 0, 0,
                                     DocumentInfoView_Preview_RevealMs, AnimHelper_Concurrent, &moves);
  }
  if (e == nullptr && moves != nullptr) e = AnimHelper_appendAnim(composite, &moves);
  UE2Animation_destroy(moves);
  return e;
}

// Both page items of a two-page document are live in the populator.
bool hasPageItems(const DocumentInfoView_Preview *p) {
  const PageSelectorPopulator *q = p->populator;
  return q != nullptr && q->count >= 2 && q->items[0] != nullptr && q->items[1] != nullptr;
}

// Plays the change from the blank page to the strip: the blank page moves and grows onto the
// highlighted page, then its container fades out while the strip fades in. The revealed flag is
// set only at the very end, so after an error the next page-count update tries again.
UE2Error *reveal(DocumentInfoView_Preview *p) {
  int32_t index = 0;
  UE2Error *e = UE2MathPath_getHighlight(p->strip, &index);
  if (e != nullptr) return e;
  UE2Control *item = nullptr;
  // The highlight may name a page the populator doesn't have yet; item then stays null.
  if (p->populator != nullptr && index >= 0 && index < p->populator->count) e = PageSelectorPopulator_getPage(p->populator, index, &item);
  if (e != nullptr) return e;
  // Without a page under the highlight yet the blank page does not move,
  // but it still gives way to the strip.
  int32_t x = 0, y = 0, w = 0, h = 0, bx = 0, by = 0, bw = 0, bh = 0;
  if (item != nullptr) e = UE2Control_getPosition(item, &x, &y);
  if (e == nullptr && item != nullptr) e = UE2Control_getDimensions(item, &w, &h);
  if (e == nullptr) e = UE2Panel_getPosition(p->blankPage, &bx, &by);
  if (e == nullptr) e = UE2Panel_getDimensions(p->blankPage, &bw, &bh);
  UE2Animation *r1 = nullptr, *r2 = nullptr;
  // Each row is a property with its start and end value: x, y, width, height. A blank page at x 0
  // and an item at x 40 give {0, 0, 40}.
  const int32_t props[4][3] = {{0, bx, x}, {1, by, y}, {2, bw, w}, {3, bh, h}};
  for (int i = 0; e == nullptr && item != nullptr && i < 4; i++)
    e = AnimHelper_addPropertyAnim(p->application, UE2Control_from(p->blankPage), props[i][0], props[i][1], props[i][2], 0, 0,
                                   DocumentInfoView_Preview_RevealMs, AnimHelper_Concurrent, &r1);
  if (e == nullptr)
    e = addFadeAnimation(p->application, UE2Control_from(p->blankContainer), 0, DocumentInfoView_Preview_RevealMs, &r2);
  // The strip is set to its first page and held still while the animations run; revealEnded
  // restores the current page. The target item's place was read above, before this change.
  if (e == nullptr) e = UE2MathPath_setHighlight(p->strip, 0);
  if (e == nullptr) e = UE2MathPath_pauseAnimation(p->strip);
  UE2Control *strip = nullptr;
  if (e == nullptr) e = DocumentInfoView_Preview_getControl(p, 1, &strip);
  // Added to the same group as the container's fade-out, so the two cross-fade.
  if (e == nullptr) e = addFadeAnimation(p->application, strip, 1, DocumentInfoView_Preview_RevealMs, &r2);
  if (e == nullptr) e = UE2Control_setVisible(strip, 1);
  // R1, then R2, then (two pages) their arrangement.
  UE2Animation *stages[2] = {r1, r2}, *sequence = nullptr;
  if (e == nullptr) e = DocInfo_sequence(stages, 2, &sequence);
  // The populator makes its items when the strip first reports what it
  // shows, which may come after the reveal: the arrangement waits for them.
  p->twoPagesPending = 0;
  if (e == nullptr && twoPageDocument(p)) {
    if (hasPageItems(p)) e = arrangeTwoPages(p, &sequence);
    else p->twoPagesPending = 1;
  }
  if (e == nullptr && sequence != nullptr) e = UE2Animation_start(sequence, DocumentInfoView_Preview_revealEnded, p);
  // DocInfo_sequence works on the array, so what is released is whatever the slots hold now, not
  // the earlier r1 and r2.
  UE2Animation_destroy(stages[0]);
  UE2Animation_destroy(stages[1]);
  if (e != nullptr) {
    UE2Animation_destroy(sequence);
    return e;
  }
  // The stored pointer is what revealEnded compares with, so an earlier animation is released
  // before the new one is kept.
  UE2Animation_release(&p->revealAnimation);
  p->revealAnimation = sequence;
  p->revealed = 1;
  return nullptr;
}

} // namespace

// Looks up how the carousel looks for a page count: depth scale, depth alpha, the display range
// around the highlight and the number of pages visible at once. For 3 pages the range is -1 to 1
// with 3 visible.
void DocumentInfoView_Preview_stripShape(int32_t count, int32_t *depthScale, int32_t *depthAlpha, int32_t *first,
                                         int32_t *last, int32_t *visible) {
  static const int32_t shapes[5][5] = {
      {0, 0, 0, 0, 1},                // 1 page
      {0, 0, 0, 1, 2},                // 2
      {0x8000, 0x8000, -1, 1, 3},     // 3
      {0xC000, 0x8000, -1, 2, 5},     // 4
      {0xC000, 0x8000, -2, 2, 5},     // none yet, or 5 and more
  };
  // A count outside 1 to 4, including 0, takes the last row, so the strip's shape no longer
  // changes from five pages on.
  const int32_t *s = count >= 1 && count <= 4 ? shapes[count - 1] : shapes[4];
  *depthScale = s[0];
  *depthAlpha = s[1];
  *first = s[2];
  *last = s[3];
  *visible = s[4];
}

// Finds the page in the middle of the visible range, or -1 when there is no range or no page. A
// range of 3 to 7 gives (3 + 7 + 1) / 2 = 5.
int32_t DocumentInfoView_Preview_indexForRange(int32_t first, int32_t last, int32_t count, int32_t visible) {
  if (first == -1 || last == -1 || count <= 0) return -1;
  // At either end of the document fewer pages are visible, and their plain middle would miss the
  // centred page. The range is extended past the end as if full: with 10 pages and 5 visible, 0 to
  // 2 becomes -2 to 2 and gives 0, while 7 to 9 becomes 7 to 11 and gives 9.
  if (first == 0 && last < visible - 1) first = last - visible + 1;
  else if (last == count - 1 && last - first < visible) last = first + visible - 1;
  int32_t index;
  // A first above last means the range wraps round the end, and adding count before halving finds
  // its middle: with 10 pages, 8 to 2 gives (8 + 2 + 10 + 1) / 2 = 10, which is page 0 after the
  // modulo.
  if (first < last) index = (first + last + 1) / 2;
  else index = (int32_t)(((uint32_t)first + (uint32_t)last + (uint32_t)count + 1u) / 2u % (uint32_t)count);
  // The extension can overshoot. With 5 visible of 10, a range of only 9 becomes 9 to 13 and gives
  // 11, cut back to 9; a range of only 0 gives -1, raised to 0.
  if (index < 0) index = 0;
  if (index > count - 1) index = count - 1;
  return index;
}

// Splits the panel into two halves and centres a page in each: side by side for types 1 and 3, one
// above the other for 0 and 2. Sizes hold width and height of both pages and are updated in place;
// positions receive x and y of both. Any other type gives zero positions and leaves the sizes
// alone.
void DocumentInfoView_Preview_twoPageLayout(int32_t type, int32_t SW, int32_t SH, int32_t paddingWidth,
                                            int32_t paddingHeight, int32_t sizes[4], int32_t positions[4]) {
  int32_t w1 = sizes[0], h1 = sizes[1], w2 = sizes[2], h2 = sizes[3];
  // Pages too large for their half shrink to it keeping their shape.
  auto fitAcross = [](int32_t room, int32_t *along, int32_t *across) {
    // The other side is scaled before the limited one is overwritten, and in 64 bits so the
    // product can't overflow. A 600 x 450 page with room for 380 becomes 380 x 285.
    if (*along > room) {
      *across = *along > 0 ? (int32_t)((int64_t)*across * room / *along) : 0;
      *along = room;
    }
  };
  if (type == 1 || type == 3) {
    int32_t half = (int32_t)((uint32_t)(SW > 0 ? SW : 0) / 2u);
    // The padding of -(1 << 30) that twoPagePlaces passes makes room so large that no ordinary
    // page shrinks: half = 400 gives 1073742224. Half is at most 2^30 - 1, so the sum still fits
    // in 32 bits.
    int32_t room = half - paddingWidth < 0 ? 0 : half - paddingWidth;
    fitAcross(room, &w1, &h1);
    fitAcross(room, &w2, &h2);
    // With SW = 800 and a fitted width of 380, the first page starts at (400 - 380) / 2 = 10 and a
    // second one of equal width at 410.
    positions[0] = (half - w1) / 2, positions[1] = (SH - h1) / 2;
    positions[2] = half + (half - w2) / 2, positions[3] = (SH - h2) / 2;
  } else if (type == 0 || type == 2) {
    int32_t half = (int32_t)((uint32_t)(SH > 0 ? SH : 0) / 2u);
    int32_t room = half - paddingHeight < 0 ? 0 : half - paddingHeight;
    // Stacked pages are limited by height, so the height is passed as the side to fit and the
    // width follows.
    fitAcross(room, &h1, &w1);
    fitAcross(room, &h2, &w2);
    positions[0] = (SW - w1) / 2, positions[1] = (half - h1) / 2;
    positions[2] = (SW - w2) / 2, positions[3] = half + (half - h2) / 2;
  } else {
    positions[0] = positions[1] = positions[2] = positions[3] = 0;
  }
  sizes[0] = w1, sizes[1] = h1, sizes[2] = w2, sizes[3] = h2;
}

// Places the two page items of a complete two-page document for the
// two-page panel's size.
UE2Error *DocumentInfoView_Preview_layTwoPages(DocumentInfoView_Preview *p) {
  int32_t sizes[4] = {}, positions[4] = {};
  // The fit starts from the items' present sizes and only shrinks, so a panel that grows later
  // centres the pages anew without enlarging them.
  UE2Error *e = twoPagePlaces(p, true, sizes, positions);
  UE2Control *items[2] = {p->firstPage, p->secondPage};
  for (int i = 0; e == nullptr && i < 2; i++) {
    if (items[i] == nullptr) continue;
    e = UE2Control_setDimensions(items[i], sizes[2 * i], sizes[2 * i + 1]);
    if (e == nullptr) e = UE2Control_setPosition(items[i], positions[2 * i], positions[2 * i + 1]);
  }
  return e;
}

// Can be called repeatedly as pages are counted; each step is skipped when its value is already in
// place. The order matters: the strip gets its count, shape and update before reveal() reads the
// highlight and the page's place from it.
UE2Error *DocumentInfoView_Preview_updateNumberOfPages(DocumentInfoView_Preview *p, int32_t count, int32_t complete) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_updateNumberOfPages invalid params");
  if (count < 0) count = 0;
  UE2Error *e = nullptr;
  if (p->populator == nullptr) {
    e = PageSelectorPopulator_create(p->application, p->fileViewer, (UE2Panel *)p->strip, "DocumentInfoView_Preview",
                                     DocumentInfoView_Preview_PopulatorType, p->itemWidth, p->itemHeight, 0,
                                     &p->populator);
    if (e != nullptr) return e;
    if (p->itemFunctions != nullptr) p->populator->itemFunctions = p->itemFunctions;
    e = PageSelectorPopulator_setOnVisibleRangeChangeHandler(p->populator, onPreviewVisibleRangeChangeCallback, p);
    if (e == nullptr) e = PageSelectorPopulator_setOnGestureHandler(p->populator, p->gestureHandler, p->gestureUserData);
    if (e == nullptr && p->pageNumberLabelStyle != nullptr)
      e = PageSelectorPopulator_updatePageNumberLabel(p->populator, p->pageNumberLabelStyle);
    if (e != nullptr) return e;
  }
  if (count != p->pageCount) {
    e = PageSelectorPopulator_updatePageCount(p->populator, count);
    if (e != nullptr) return e;
    // Stored only after the populator took the count, so a failed update is repeated by the next
    // call. The depth and range values below follow the same rule.
    p->pageCount = count;
  }
  // A count that shrank must not leave the current page past the end: index 4 with 3 pages becomes
  // 2, and no pages gives 0.
  if (p->currentIndex > (count > 0 ? count - 1 : 0)) p->currentIndex = count > 0 ? count - 1 : 0;
  int32_t scale = 0, alpha = 0, first = 0, last = 0;
  DocumentInfoView_Preview_stripShape(count, &scale, &alpha, &first, &last, &p->visibleCount);
  if (scale != p->depthScale || alpha != p->depthAlpha) {
    e = UE2MathPath_setDepthProperties(p->strip, scale, alpha);
    if (e != nullptr) return e;
    p->depthScale = scale;
    p->depthAlpha = alpha;
  }
  if (first != p->rangeFirst || last != p->rangeLast) {
    e = UE2MathPath_setDisplayRange(p->strip, first, last);
    if (e != nullptr) return e;
    p->rangeFirst = first;
    p->rangeLast = last;
  }
  e = UE2Panel_update((UE2Panel *)p->strip);
  if (e != nullptr) return e;
  // Set before the reveal, because twoPageDocument reads it to choose the two-page path.
  p->complete = complete;
  // With more than four pages the strip's shape is settled and the two-page case ruled out, so the
  // reveal needn't wait for the final count. Smaller counts wait for it.
  if ((count > 4 || complete) && !p->revealed) {
    e = reveal(p);
    if (e != nullptr) return e;
  }
  if (count >= 2 && !p->itemSizeApplied) {
    e = PageSelectorPopulator_setItemSize(p->populator, p->itemWidth, p->itemHeight);
    if (e != nullptr) return e;
    p->itemSizeApplied = 1;
  }
  return nullptr;
}

// Takes a page number starting at 1 and keeps an index starting at 0: page 12 of 10 gives 9, and
// page 0 gives 0. While no pages are known there is no upper limit; the next page-count update
// cuts the index to its count.
UE2Error *DocumentInfoView_Preview_updateCurrentPage(DocumentInfoView_Preview *p, int32_t page) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_updateCurrentPage invalid params");
  int32_t index = page - 1;
  if (p->pageCount > 0 && index > p->pageCount - 1) index = p->pageCount - 1;
  if (index < 0) index = 0;
  if (index == p->currentIndex) return nullptr;
  p->currentIndex = index;
  return UE2MathPath_setHighlight(p->strip, index);
}

UE2Error *DocumentInfoView_preview_updatePageNumberLabel(DocumentInfoView_Preview *p, const char *style) {
  if (p == nullptr || style == nullptr)
    return DocInfo_error(p != nullptr ? p->application : nullptr,
                         "DocumentInfoView_preview_updatePageNumberLabel invalid params");
  // The copy is made before the old style is freed, so a failed allocation keeps the old one and
  // passing in the stored string itself still works. The kept copy also serves a populator made
  // later.
  char *copy = (char *)Pal_Mem_malloc(Pal_strlen(style) + 1);
  if (copy == nullptr) return DocInfo_memoryError(p->application, "DocumentInfoView_preview_updatePageNumberLabel malloc failed");
  Pal_strcpy(copy, style);
  Pal_Mem_free(p->pageNumberLabelStyle);
  p->pageNumberLabelStyle = copy;
  return p->populator != nullptr ? PageSelectorPopulator_updatePageNumberLabel(p->populator, copy) : nullptr;
}

// Hands the page items to pagesPanel, then adds one animation per item to *composite: an item with
// a page in the document view moves and scales onto that page's bounds, the others fade out.
// Without a document view all of them fade out.
UE2Error *DocumentInfoView_Preview_createPagesAnimation(DocumentInfoView_Preview *p, UE2Panel *pagesPanel, uint32_t ms,
                                                        UE2Animation **composite) {
  if (p == nullptr || pagesPanel == nullptr || composite == nullptr)
    return DocInfo_error(p != nullptr ? p->application : nullptr,
                         "DocumentInfoView_Preview_createPagesAnimation invalid params");
  ExplorerHost *record = Explorer_hostOf(p->application);
  struct DocumentView *view = record != nullptr ? *record->documentView : nullptr;
  int continuous = 0;
  UE2Error *e = view != nullptr ? record->documentContinuous(view, &continuous) : nullptr;
  if (e != nullptr) return e;
  // While the two-page move is still pending the items are in the populator, so that case uses the
  // transfer below.
  if (twoPageDocument(p) && !p->twoPagesPending) {
    UE2Animation *morph = nullptr;
    e = UE2MorphAnimation_run(p->application, nullptr, 0, 0, UE2Control_from(p->twoPagePanel), UE2Control_from(pagesPanel), 0, 0, nullptr,
                              nullptr, &morph);
    UE2Animation_destroy(morph);
    UE2Control_destroy(p->firstPage);
    UE2Control_destroy(p->secondPage);
    p->firstPage = p->secondPage = nullptr;
  } else if (p->populator != nullptr) {
    e = PageSelectorPopulator_transferControlsToPanel(p->populator, pagesPanel);
  }
  int32_t n = 0;
  if (e == nullptr) e = UE2Panel_getControlCount(pagesPanel, &n);
  // Marks bounds that were not filled in. A page whose four values all keep this mark is no
  // target, and its item fades out instead.
  const int32_t none = (int32_t)0x80000000u;
  for (int32_t i = 0; e == nullptr && i < n; i++) {
    UE2Control *child = nullptr;
    e = UE2Panel_getControlByIndex(pagesPanel, i, &child);
    if (e != nullptr || child == nullptr) break;
    int32_t alpha = 0, x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    intptr_t data = 0;
    e = UE2Control_getProperty(child, 9, &alpha);
    if (e == nullptr) e = UE2Control_getData(child, &data);
    // In a continuous view each item maps to its own page, index 3 to page 4. Otherwise only the
    // current item has a target, asked for as page 1, and the rest get 0.
    int32_t page = continuous ? (int32_t)data + 1 : data == p->currentIndex ? 1 : 0;
    int32_t x1 = none, y1 = none, x2 = none, y2 = none;
    if (e == nullptr && page > 0 && view != nullptr) e = record->pageBounds(view, page, &x1, &y1, &x2, &y2);
    bool target = page > 0 && !(x1 == none && y1 == none && x2 == none && y2 == none);
    if (e == nullptr) e = UE2Control_getPosition(child, &x, &y);
    if (e == nullptr) e = UE2Control_getDimensions(child, &w, &h);
    if (e == nullptr) e = UE2Control_getProperty(child, 4, &sx);
    if (e == nullptr) e = UE2Control_getProperty(child, 5, &sy);
    // A child without size has no scale to grow by.
    if (e == nullptr && (w > 0 && h > 0)) {
      UE2Animation *a = nullptr;
      e = UE2PropertyAnimation_create(p->application, nullptr, &a);
      if (e == nullptr) e = UE2PropertyAnimation_addControl(a, child);
      if (e == nullptr) e = UE2PropertyAnimation_setType(a, 2, 12);
      if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, ms);
      // Position and scale change together. The scale's unit is 65536: an item 200 wide whose page
      // spans x 100 to 500 ends at 400 * 65536 / 200 = 131072, twice its size. The width and
      // height themselves stay as they are.
      if (e == nullptr && target) {
        e = UE2PropertyAnimation_addProperty(a, 0, x, x1);
        if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 1, y, y1);
        if (e == nullptr)
          e = UE2PropertyAnimation_addProperty(a, 4, sx, (int32_t)((int64_t)(x2 - x1) * 65536 / w));
        if (e == nullptr)
          e = UE2PropertyAnimation_addProperty(a, 5, sy, (int32_t)((int64_t)(y2 - y1) * 65536 / h));
      }
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 9, alpha, target ? 255 : 0);
      if (e == nullptr) e = AnimHelper_concurrentAnim(composite, &a);
      UE2Animation_destroy(a);
    }
    // The reference fetched in this round is given up even when building the animation failed.
    UE2Control_destroy(child);
  }
  return e;
}

// A tap on a page that isn't current only makes it current; a tap on the current page calls the
// click handler with its index.
void onPreviewPageClickCallback(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *data) {
  DocumentInfoView_Preview *p = (DocumentInfoView_Preview *)data;
  if (p == nullptr) return;
  int32_t i = (int32_t)index;
  if (i != p->currentIndex) {
    p->currentIndex = i;
    return;
  }
  if (p->clickHandler != nullptr) p->clickHandler(p, i, p->clickUserData);
}

UE2Error *onPreviewVisibleRangeChangeCallback(UE2Application *, PageSelectorPopulator *, int32_t first, int32_t last,
                                              int32_t, void *data) {
  DocumentInfoView_Preview *p = (DocumentInfoView_Preview *)data;
  if (p == nullptr) return nullptr;
  int32_t index = DocumentInfoView_Preview_indexForRange(first, last, p->pageCount, p->visibleCount);
  // A result of -1 means nothing usable was reported, so the current page stays.
  if (index >= 0) p->currentIndex = index;
  if (!p->twoPagesPending || !twoPageDocument(p) || !hasPageItems(p)) return nullptr;
  // The items of a two-page document revealed before they existed: they
  // move into the two-page panel now, placed for its size.
  p->twoPagesPending = 0;
  // Runs once, as the pending flag is already cleared. The pages are placed directly, without the
  // moves arrangeTwoPages would animate.
  UE2Error *e = moveTwoPages(p);
  if (e == nullptr) e = DocumentInfoView_Preview_layTwoPages(p);
  return e;
}

// Acts on event 8 alone and opens the page at the first tap: both pages are in view, so there is
// no step that only selects, unlike in onPreviewPageClickCallback. The page index comes from the
// control's data.
void onSpecialCasePageClickHandler(uintptr_t, uintptr_t item, uintptr_t event, uintptr_t, void *data) {
  DocumentInfoView_Preview *p = (DocumentInfoView_Preview *)data;
  if (p == nullptr || item == 0 || event != 8) return;
  intptr_t index = 0;
  UE2Error *e = UE2Control_getData((UE2Control *)item, &index);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  p->currentIndex = (int32_t)index;
  if (p->clickHandler != nullptr) p->clickHandler(p, p->currentIndex, p->clickUserData);
}

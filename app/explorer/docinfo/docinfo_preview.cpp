// The document information preview: creation, layout, the location panel
// and the forwarding of metadata to the metadata panel. The page strip's
// behaviour is in docinfo_pagestrip.cpp.
#include "app/explorer/docinfo/docinfo_preview.h"

#include "app/blades/widgets/page_selector_populator.h"
#include "app/explorer/docinfo/docinfo_anim.h"
#include "app/explorer/docinfo/docinfo_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// Types 0 and 2 share the portrait path, 1 and 3 the landscape one. The fallback 6 reaches the
// strip only from create, because layout sets a path type for types 0 to 3 alone.
int32_t pathTypeOf(int32_t type) {
  if (type == 0 || type == 2) return DocumentInfoView_Preview_PathPortrait;
  if (type == 1 || type == 3) return DocumentInfoView_Preview_PathLandscape;
  return 6;
}

// The value field's height follows its lines of text.
UE2Error *adjustLocationHeight(DocumentInfoView_Preview *p) {
  // The new height is lines * (size + offset), with the font size and line offset read from the
  // model on each call. Three lines at size 14 and offset 4 give 3 * 18 = 54, and no lines give 0.
  // The field keeps its width, so h is fetched only because the getter returns both.
  DocumentInfoView_PreviewLocation *l = p->locationParts;
  int32_t lines = 0, size = 0, offset = 0, w = 0, h = 0;
  UE2Error *e = UE2TextField_getLineCount(l->value, &lines);
  if (e == nullptr)
    e = UE2Application_getModelInt(p->application, "textField.documentInfoView.metaData.location.value.font", "size",
                                   &size);
  if (e == nullptr)
    e = UE2Application_getModelInt(p->application, "dummy.documentInfoView.metaData.location.grid.offset", "y",
                                   &offset);
  if (e == nullptr) e = UE2TextField_getDimensions(l->value, &w, &h);
  if (e == nullptr) e = UE2TextField_setDimensions(l->value, w, lines * (size + offset));
  // The grid is updated last, once its single cell's content has the new height.
  if (e == nullptr) e = UE2Grid_update(p->valueGrid);
  return e;
}

// Puts the icon at the location panel's top left, with the title to its right and the value grid
// under the title. With an icon 40 wide, a padding of 10 and a title 20 high, the title goes to
// (50, 0) and the grid to (50, 20). The panel itself must already have its final size, which
// layout sets just before calling this.
UE2Error *layLocation(DocumentInfoView_Preview *p) {
  DocumentInfoView_PreviewLocation *l = p->locationParts;
  int32_t lw = 0, lh = 0, tw = 0, th = 0, iw = 0, ih = 0;
  UE2Error *e = UE2Panel_getDimensions(p->location, &lw, &lh);
  if (e == nullptr) e = UE2Label_getDimensions(l->title, &tw, &th);
  // Without an icon iw stays 0, so title and value start at the padding alone.
  if (e == nullptr && l->icon != nullptr) e = UE2Image_getDimensions(l->icon, &iw, &ih);
  if (e == nullptr && l->icon != nullptr) e = UE2Image_setPosition(l->icon, 0, 0);
  int32_t w = DocInfo_room(lw, iw), h = DocInfo_room(lh, th);
  if (e == nullptr) e = UE2Label_setDimensions(l->title, w, th);
  if (e == nullptr) e = UE2Label_setPosition(l->title, iw + p->paddingWidth, 0);
  if (e == nullptr) e = UE2Grid_setDimensions(p->valueGrid, w, h);
  if (e == nullptr) e = UE2Grid_setPosition(p->valueGrid, iw + p->paddingWidth, th);
  // The height given here is provisional. The field gets its new width first, so that
  // adjustLocationHeight counts the lines at that width and then replaces the height.
  if (e == nullptr) e = UE2TextField_setDimensions(l->value, w, h);
  if (e == nullptr) e = adjustLocationHeight(p);
  return e;
}

// Sizes then places a control. A negative width or height becomes 0, while x and y pass through
// unchanged, so callers may hand in the result of a subtraction without checking it.
UE2Error *setBox(UE2Control *c, int32_t x, int32_t y, int32_t w, int32_t h) {
  UE2Error *e = UE2Control_setDimensions(c, w > 0 ? w : 0, h > 0 ? h : 0);
  if (e == nullptr) e = UE2Control_setPosition(c, x, y);
  return e;
}

} // namespace

// Layout calls this in place of setting the strip's highlight when loading is complete and the
// document has exactly two pages.
UE2Error *DocumentInfoView_Preview_layTwoPages(DocumentInfoView_Preview *p);

// Lays the preview out for its panel's size (nothing when it is the size
// last laid out).
UE2Error *DocumentInfoView_Preview_layout(DocumentInfoView_Preview *p) {
  int32_t PW = 0, PH = 0;
  UE2Error *e = UE2Panel_getDimensions(p->panel, &PW, &PH);
  if (e != nullptr) return e;
  // Only the size is compared, so a change of type, page count or location height does not by
  // itself bring a new layout. Create starts both fields at -1, which lets the first layout
  // through even for a panel of size 0 by 0.
  if (PW == p->laidWidth && PH == p->laidHeight) return nullptr;
  p->laidWidth = PW;
  p->laidHeight = PH;
  int32_t pw = p->paddingWidth, ph = p->paddingHeight, lw = 0, LH = 0;
  // The location panel keeps the height it already has. It sits at the top, and everything below
  // starts at y = LH.
  e = UE2Panel_getDimensions(p->location, &lw, &LH);
  if (e != nullptr) return e;
  // A is the width between the left and right padding, and rest is the height under the location
  // panel. The cases below divide these two between metadata and strip.
  int32_t A = DocInfo_room(PW, 2 * pw), rest = DocInfo_room(PH, LH);
  int32_t mx = 0, my = 0, mw = 0, mh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
  double factor = 0;
  bool byWidth = true;
  switch (p->type) {
  case 0:
    // Metadata takes the left third and the strip the other two. With PW = 1000 and pw = 20, A is
    // 960: metadata is 320 wide at x = 20, and the strip is 640 wide at x = 340, ending at 980,
    // just short of the right padding.
    mx = pw, my = LH, mw = DocInfo_div(A, 3), mh = DocInfo_room(rest, 2 * ph);
    // The product is formed in uint32_t because 2 * A may exceed int32_t for a large A. The other
    // cases form their strip sizes the same way.
    sx = pw + DocInfo_div(A, 3), sy = LH, sw = (int32_t)(2u * (uint32_t)A / 3u), sh = rest;
    factor = 0.85;
    break;
  case 1:
    // Also side by side, but split one fifth to four fifths: an A of 1000 gives 200 and 800. Here
    // the strip's height loses the vertical padding too, and the page size follows that height
    // instead of the width.
    mx = pw, my = LH, mw = DocInfo_div(A, 5), mh = DocInfo_room(rest, 2 * ph);
    sx = pw + DocInfo_div(A, 5), sy = LH, sw = (int32_t)(4u * (uint32_t)A / 5u), sh = DocInfo_room(rest, 2 * ph);
    factor = 0.8, byWidth = false;
    break;
  case 2:
    // Metadata becomes a full-width band above the strip. A rest of 800 gives it 100, and the
    // strip gets 700 starting at LH + 100.
    mx = pw, my = LH, mw = A, mh = DocInfo_div(rest, 8);
    sx = pw, sy = LH + DocInfo_div(rest, 8), sw = A, sh = (int32_t)(7u * (uint32_t)rest / 8u);
    factor = 0.6;
    break;
  case 3:
    // Stacked like type 2, but with a sixth for the metadata and the page size taken from the
    // strip's height: a rest of 600 gives 100 and 500.
    mx = pw, my = LH, mw = A, mh = DocInfo_div(rest, 6);
    sx = pw, sy = LH + DocInfo_div(rest, 6), sw = A, sh = (int32_t)(5u * (uint32_t)rest / 6u);
    factor = 0.9, byWidth = false;
    break;
  // Any other type leaves all boxes at zero, so metadata, strip, blank container and two-page
  // panel collapse to nothing, and the location panel is only moved to the origin.
  default: break;
  }
  bool known = p->type >= 0 && p->type <= 3;
  if (known) e = UE2MathPath_setType(p->strip, pathTypeOf(p->type));
  if (e == nullptr) e = known ? setBox(UE2Control_from(p->location), pw, 0, A, LH) : UE2Panel_setPosition(p->location, 0, 0);
  // Must follow the line above, since layLocation reads the location panel's new size back from
  // the control.
  if (e == nullptr && known) e = layLocation(p);
  if (e == nullptr) e = DocumentInfoView_Metadata_setPosition(p->metadata, mx, my);
  if (e == nullptr) e = DocumentInfoView_Metadata_setDimensions(p->metadata, mw, mh);
  if (e == nullptr) e = setBox(UE2Control_from(p->strip), sx, sy, sw, sh);
  int32_t stripW = 0, stripH = 0;
  // The page size is worked out from the size the strip reports, not from sw and sh, so it follows
  // whatever the control accepted.
  if (e == nullptr) e = UE2MathPath_getDimensions(p->strip, &stripW, &stripH);
  if (e != nullptr) return e;
  // Pages get a square box of side D, with the fraction cut off. A type 0 strip 640 wide gives 640
  // * 0.85 = 544, and a type 3 strip 500 high gives 500 * 0.9 = 450.
  int32_t D = known ? (int32_t)((byWidth ? stripW : stripH) * factor) : 0;
  p->itemWidth = p->itemHeight = D;
  // The populator does not exist until the first page count arrives. The size is kept in itemWidth
  // and itemHeight either way.
  if (p->populator != nullptr) e = PageSelectorPopulator_setItemSize(p->populator, D, D);
  if (e == nullptr) e = setBox(UE2Control_from(p->blankContainer), sx, sy, sw, sh);
  int32_t cw = 0, ch = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(p->blankContainer, &cw, &ch);
  // The blank page has the same square as a real page and is centred in a container that covers
  // the strip's box.
  if (e == nullptr) e = setBox(UE2Control_from(p->blankPage), DocInfo_centre(cw, D), DocInfo_centre(ch, D), D, D);
  if (e == nullptr) e = setBox(UE2Control_from(p->twoPagePanel), sx, sy, sw, sh);
  if (e == nullptr) {
    // The two-page panel replaces the strip under this same condition in getControl, so the two
    // tests must stay in step. Otherwise the highlight is set again so that the current page holds
    // its place in the resized strip.
    if (p->complete && p->pageCount == 2) e = DocumentInfoView_Preview_layTwoPages(p);
    else e = UE2MathPath_setHighlight(p->strip, p->currentIndex);
  }
  return e;
}

UE2Error *DocumentInfoView_Preview_create(UE2Application *application, UE2FileViewer *fileViewer,
                                          const DocumentInfoView_MetadataEntry *table, int32_t count, int32_t type,
                                          DocumentInfoView_Preview **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr)
    return DocInfo_error(application, "DocumentInfoView_Preview_create invalid params");
  // Zeroed memory matters here: destroy may run on a half-built preview and tells what exists by
  // non-null pointers, and layout relies on populator, complete and pageCount starting at zero.
  DocumentInfoView_Preview *p = (DocumentInfoView_Preview *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return DocInfo_memoryError(application, "DocumentInfoView_Preview_create calloc failed");
  p->application = application;
  p->fileViewer = fileViewer;
  p->type = type;
  p->currentIndex = 0;
  p->laidWidth = p->laidHeight = -1;
  // From here on each step runs only while e is null, so the first failure skips the rest and
  // arrives at the single cleanup near the end.
  UE2Error *e = UE2Application_getModelInt(application, "dummy.documentInfoView.padding", "width", &p->paddingWidth);
  if (e == nullptr)
    e = UE2Application_getModelInt(application, "dummy.documentInfoView.padding", "height", &p->paddingHeight);
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoView.preview", 0, 0, 0, &p->panel);
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoView.location", 0, 0, 0, &p->location);
  if (e == nullptr) e = UE2Panel_addControl(p->panel, UE2Control_from(p->location));
  // The metadata panel's own type follows the layout: 1 where it stands beside the strip (types 0
  // and 1), 0 where it lies above it (2 and 3), and 2 for anything else. It is chosen once, as
  // setType does not pass a later type on to the metadata panel.
  int32_t metadataType = type == 0 || type == 1 ? 1 : type == 2 || type == 3 ? 0 : 2;
  if (e == nullptr) e = DocumentInfoView_Metadata_create(application, table, count, metadataType, &p->metadata);
  if (e == nullptr) e = DocumentInfoView_Metadata_addToPanel(p->metadata, p->panel);
  if (e == nullptr) {
    p->locationParts = (DocumentInfoView_PreviewLocation *)Pal_Mem_calloc(1, sizeof *p->locationParts);
    if (p->locationParts == nullptr) e = DocInfo_memoryError(application, "init metadataLocation calloc failed");
  }
  // l is null if the allocation failed or was skipped. That is harmless only because e is then
  // set, so any new use of l below needs the same test of e.
  DocumentInfoView_PreviewLocation *l = p->locationParts;
  if (e == nullptr)
    e = UE2Image_create(application, "image.documentInfoView.metaData.location.default", 0, 0, 0, &l->icon);
  if (e == nullptr) e = UE2Panel_addControl(p->location, UE2Control_from(l->icon));
  if (e == nullptr) e = UE2Label_create(application, "label.documentInfoView.metaData.location.title", 0, 0, 0, &l->title);
  if (e == nullptr) e = UE2Label_setTextFromResourceId(l->title, 410);
  if (e == nullptr) e = UE2Panel_addControl(p->location, UE2Control_from(l->title));
  if (e == nullptr)
    e = UE2TextField_create(application, "textField.documentInfoView.metaData.location.value", 410, 0, 0, &l->value);
  if (e == nullptr) e = UE2TextField_setEditMode(l->value, 0);
  // Title and value both start with the text of resource 410 and keep it until updateLocationTitle
  // and updateMetaData replace it.
  if (e == nullptr) e = UE2TextField_setTextFromResourceId(l->value, 410);
  if (e == nullptr) e = UE2Grid_create(application, "panel.default", 0, 0, 0, &p->valueGrid);
  if (e == nullptr) e = UE2Grid_setType(p->valueGrid, 3);
  if (e == nullptr) e = UE2Grid_setCellSize(p->valueGrid, -1, -1);
  if (e == nullptr) e = UE2Grid_setColumnCount(p->valueGrid, 1);
  if (e == nullptr) e = UE2Grid_setRowCount(p->valueGrid, 1);
  if (e == nullptr) e = UE2Grid_addControl(p->valueGrid, UE2Control_from(l->value));
  if (e == nullptr) e = UE2Panel_addControl(p->location, UE2Control_from(p->valueGrid));
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoView.preview", 0, 0, 0, &p->blankContainer);
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoView.preview.blankPage", 0, 0, 0, &p->blankPage);
  if (e == nullptr) e = UE2Panel_addControl(p->blankContainer, UE2Control_from(p->blankPage));
  if (e == nullptr) e = UE2Panel_addControl(p->panel, UE2Control_from(p->blankContainer));
  if (e == nullptr) e = UE2Panel_create(application, "panel.default", 0, 0, 0, &p->twoPagePanel);
  if (e == nullptr) e = UE2Panel_setVisible(p->twoPagePanel, 0);
  if (e == nullptr) e = UE2Panel_addControl(p->panel, UE2Control_from(p->twoPagePanel));
  if (e == nullptr) e = UE2MathPath_create(application, "panel.documentInfoView.preview", 0, 0, 0, &p->strip);
  // The zeros given for depth and display range agree with the zeroed depthScale, depthAlpha,
  // rangeFirst and rangeLast, which record what the strip was last given.
  if (e == nullptr) e = UE2MathPath_setDepthProperties(p->strip, 0, 0);
  if (e == nullptr) e = UE2MathPath_setDisplayRange(p->strip, 0, 0);
  if (e == nullptr) e = UE2MathPath_setType(p->strip, pathTypeOf(type));
  // The strip holds the bare preview pointer as user data, so the preview has to live as long as
  // the strip does.
  if (e == nullptr) e = UE2MathPath_setOnSelectHandler(p->strip, onPreviewPageClickCallback, p);
  if (e == nullptr) e = UE2Panel_update((UE2Panel *)p->strip);
  if (e == nullptr) e = UE2Panel_addControl(p->panel, UE2Control_from(p->strip));
  if (e == nullptr) e = UE2Panel_setClipping(p->panel, 0);
  // Layout touches nearly every control, so it has to come after all of them exist and have been
  // added.
  if (e == nullptr) e = DocumentInfoView_Preview_layout(p);
  if (e != nullptr) {
    // Frees whatever was built so far. The caller sees the error and an *out that is still null.
    DocumentInfoView_Preview_destroy(p);
    return e;
  }
  *out = p;
  return nullptr;
}

// Goes from the inside out: the reveal animation first, while the controls still exist, then
// contents before the panels that hold them, the outer panel next to last and the structure itself
// at the end.
void DocumentInfoView_Preview_destroy(DocumentInfoView_Preview *p) {
  if (p == nullptr) return;
  UE2Animation_release(&p->revealAnimation);
  Pal_Mem_free(p->pageNumberLabelStyle);
  PageSelectorPopulator_destroy(p->populator);
  if (p->strip != nullptr) {
    // The strip's children belong to the populator, not to the strip.
    UE2ControlCollection *children = nullptr;
    // The collection fetched here is destroyed here as well. As this function returns nothing, an
    // error from the fetch is reported instead of being handed back.
    UE2Error *e = UE2MathPath_getControls(p->strip, &children);
    if (e == nullptr && children != nullptr) UE2ControlCollection_removeAll(children);
    UE2ControlCollection_destroy(children);
    UE2Error_report(e);
    UE2MathPath_destroy(p->strip);
  }
  UE2Control_destroy(p->firstPage);
  UE2Control_destroy(p->secondPage);
  UE2Panel_destroy(p->twoPagePanel);
  // Tested because the members are read through it, and create can fail before it is allocated.
  if (p->locationParts != nullptr) {
    UE2Image_destroy(p->locationParts->icon);
    UE2Label_destroy(p->locationParts->title);
    UE2TextField_destroy(p->locationParts->value);
    Pal_Mem_free(p->locationParts);
  }
  UE2Grid_destroy(p->valueGrid);
  UE2Panel_destroy(p->location);
  UE2Panel_destroy(p->blankPage);
  UE2Panel_destroy(p->blankContainer);
  DocumentInfoView_Metadata_destroy(p->metadata);
  UE2Panel_destroy(p->panel);
  Pal_Mem_free(p);
}

UE2Error *DocumentInfoView_Preview_addToPanel(DocumentInfoView_Preview *p, UE2Panel *panel) {
  if (p == nullptr || panel == nullptr)
    return DocInfo_error(p != nullptr ? p->application : nullptr, "DocumentInfoView_Preview_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(p->panel));
}

// If the panel keeps its size, layout returns at once and the new type waits. Callers that change
// both can call this first and setDimensions after it, and the one layout then uses the new type.
UE2Error *DocumentInfoView_Preview_setType(DocumentInfoView_Preview *p, int32_t type) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_setType invalid params");
  p->type = type;
  return DocumentInfoView_Preview_layout(p);
}

UE2Error *DocumentInfoView_Preview_setDimensions(DocumentInfoView_Preview *p, int32_t width, int32_t height) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_setDimensions invalid params");
  // Negative sizes become 0. Layout then reads the size back from the panel, so this must succeed
  // before it runs.
  UE2Error *e = UE2Panel_setDimensions(p->panel, width > 0 ? width : 0, height > 0 ? height : 0);
  return e != nullptr ? e : DocumentInfoView_Preview_layout(p);
}

UE2Error *DocumentInfoView_Preview_getDimensions(DocumentInfoView_Preview *p, int32_t *width, int32_t *height) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_getDimensions invalid params");
  return UE2Panel_getDimensions(p->panel, width, height);
}

// Moving needs no new layout, because the boxes inside depend on the panel's size and not on its
// position.
UE2Error *DocumentInfoView_Preview_setPosition(DocumentInfoView_Preview *p, int32_t x, int32_t y) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_setPosition invalid params");
  return UE2Panel_setPosition(p->panel, x, y);
}

UE2Error *DocumentInfoView_Preview_getPosition(DocumentInfoView_Preview *p, int32_t *x, int32_t *y) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_getPosition invalid params");
  return UE2Panel_getPosition(p->panel, x, y);
}

UE2Error *DocumentInfoView_Preview_setVisible(DocumentInfoView_Preview *p, int32_t visible) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_setVisible invalid params");
  return UE2Panel_setVisible(p->panel, visible);
}

// The controls handed out remain the preview's and are destroyed with it. An unknown index still
// returns null, meaning success, so the caller should set *out beforehand if it wants to notice
// that case.
UE2Error *DocumentInfoView_Preview_getControl(DocumentInfoView_Preview *p, int32_t index, UE2Control **out) {
  if (p == nullptr || out == nullptr)
    return DocInfo_error(p != nullptr ? p->application : nullptr, "DocumentInfoView_Preview_getControl invalid params");
  switch (index) {
  case 0: *out = UE2Control_from(p->panel); break;
  case 1: *out = p->complete && p->pageCount == 2 ? UE2Control_from(p->twoPagePanel) : UE2Control_from(p->strip); break;
  case 2: return DocumentInfoView_Metadata_getControl(p->metadata, out);
  case 3: *out = UE2Control_from(p->location); break;
  case 4: *out = UE2Control_from(p->blankContainer); break;
  default: break;
  }
  return nullptr;
}

// Null arguments answer 0 instead of raising an error. The location panel, blank page and two-page
// panel are not compared here, so apart from the outer panel and the strip the populator's answer
// decides.
int DocumentInfoView_Preview_contains(DocumentInfoView_Preview *p, UE2Control *control) {
  if (p == nullptr || control == nullptr) return 0;
  if (UE2Control_equals(control, UE2Control_from(p->panel)) || UE2Control_equals(control, UE2Control_from(p->strip))) return 1;
  return PageSelectorPopulator_contains(p->populator, control) ? 1 : 0;
}

UE2Error *DocumentInfoView_Preview_setOnClickHandler(DocumentInfoView_Preview *p,
                                                     DocumentInfoView_Preview_ClickHandler handler, void *userData) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_setOnClickHandler invalid params");
  // Only stored. The strip has carried onPreviewPageClickCallback since create, with the preview
  // as user data, so this handler can be exchanged at any time without touching the strip.
  p->clickHandler = handler;
  p->clickUserData = userData;
  return nullptr;
}

UE2Error *DocumentInfoView_Preview_setOnGestureHandler(DocumentInfoView_Preview *p,
                                                       DocumentInfoView_Preview_GestureHandler handler,
                                                       void *userData) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_setOnGestureHandler invalid params");
  p->gestureHandler = handler;
  p->gestureUserData = userData;
  // Unlike the click handler, this one is registered directly on both the outer panel and the
  // strip, and userData goes to them as it is. It must stay valid while they can still report
  // gestures.
  UE2Error *e = UE2Panel_setOnGestureHandler(p->panel, handler, userData);
  if (e == nullptr) e = UE2MathPath_setOnGestureHandler(p->strip, handler, userData);
  return e;
}

UE2Error *DocumentInfoView_Preview_updateLocationTitle(DocumentInfoView_Preview *p, const char *text) {
  if (p == nullptr || text == nullptr)
    return DocInfo_error(p != nullptr ? p->application : nullptr,
                         "DocumentInfoView_Preview_updateLocationTitle invalid params");
  // The label keeps the box it got from the last layout, as a new title does not trigger another.
  return UE2Label_setText(p->locationParts->title, text);
}

UE2Error *DocumentInfoView_Preview_updateMetaData(DocumentInfoView_Preview *p, int32_t id, const char *text) {
  if (p == nullptr || text == nullptr)
    return DocInfo_error(p != nullptr ? p->application : nullptr, "DocumentInfoView_Preview_updateMetaData invalid params");
  if (id != DocumentInfoView_Preview_LocationId) return DocumentInfoView_Metadata_update(p->metadata, id, text);
  UE2Error *e = UE2TextField_setText(p->locationParts->value, text);
  // New text may take a different number of lines, so the field is fitted again at once: going
  // from one line to two at size 14 and offset 4 takes it from 18 to 36. The location panel's own
  // height does not change.
  return e != nullptr ? e : adjustLocationHeight(p);
}

UE2Error *DocumentInfoView_Preview_updateMetaDataIcon(DocumentInfoView_Preview *p, int32_t id, const char *style) {
  if (p == nullptr || style == nullptr)
    return DocInfo_error(p != nullptr ? p->application : nullptr,
                         "DocumentInfoView_Preview_updateMetaDataIcon invalid params");
  if (id != DocumentInfoView_Preview_LocationId) return DocumentInfoView_Metadata_updateIcon(p->metadata, id, style);
  // The title and value are not moved here. Should the new icon differ in width, they follow at
  // the next layout.
  return UE2Image_setStyle(p->locationParts->icon, style);
}

UE2Error *DocumentInfoView_Preview_updateMetaDataTitleColour(DocumentInfoView_Preview *p, int32_t id, uint32_t colour) {
  if (p == nullptr)
    return DocInfo_error(nullptr, "DocumentInfoView_Preview_updateMetaDataTitleColour invalid params");
  if (id != DocumentInfoView_Preview_LocationId)
    return DocumentInfoView_Metadata_updateTitleColour(p->metadata, id, colour);
  // The label's current parameters are fetched, changed and set back, so that only the colour
  // differs. The pointer starts null and the destroy below runs on failure too, which keeps the
  // fetched copy from leaking.
  UE2TextParams *params = nullptr;
  UE2Error *e = UE2Label_getTextParams(p->locationParts->title, &params);
  if (e == nullptr) e = UE2TextParams_setColour(params, colour);
  if (e == nullptr) e = UE2Label_setTextParams(p->locationParts->title, params);
  UE2TextParams_destroy(params);
  return e;
}

UE2Error *DocumentInfoView_Preview_removeMetaData(DocumentInfoView_Preview *p, int32_t id) {
  if (p == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Preview_removeMetaData invalid params");
  // The location id gets no special treatment here, unlike in the update functions: every id goes
  // to the metadata panel, and the location panel stays in place.
  return DocumentInfoView_Metadata_remove(p->metadata, id);
}

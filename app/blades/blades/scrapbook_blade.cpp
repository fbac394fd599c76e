// The scrapbook blade: an open book holding the scrap's picture and text.
#include "app/blades/blades/scrapbook_blade.h"

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// Mouse kind of a drag start; drag-over kinds enter, exit and drop.
enum { DragStart = 64, OverEnter = 1, OverExit = 2, OverDrop = 4 };
// The picture's alpha while it is dragged out, and at rest.
enum { DraggedAlpha = 100, RestingAlpha = 255 };
// The room kept around a picture much narrower (or lower) than its area.
const int32_t HolderMargin = 40;

BladesHost *hostOf(ScrapbookBlade *b) { return Blades_hostOf(b->base.application); }

bool tabletLayout(ScrapbookBlade *b) { return BladesHost_useTablet(hostOf(b)) != 0; }

// The clip calls of the host; nothing without them.
UE2Error *clipText(ScrapbookBlade *b, UE2FileViewerClip *clip, char **text) {
  // Without the callback this returns null, which reads as success, and leaves *text as it was.
  // The caller therefore sets it to null first and treats null as an empty text.
  BladesHost *host = hostOf(b);
  return host != nullptr && host->clipText != nullptr ? host->clipText(clip, text) : nullptr;
}

// A missing callback counts as success with *bitmap untouched, which sends buildPicture to its
// placeholder image.
UE2Error *clipPicture(ScrapbookBlade *b, UE2FileViewerClip *clip, UE2Bitmap **bitmap) {
  BladesHost *host = hostOf(b);
  return host != nullptr && host->clipPicture != nullptr ? host->clipPicture(clip, bitmap) : nullptr;
}

void destroyClip(ScrapbookBlade *b, UE2FileViewerClip *clip) {
  BladesHost *host = hostOf(b);
  if (host != nullptr && host->destroyClip != nullptr) host->destroyClip(clip);
}

// A UI-model panel's x, y, width and height.
UE2Error *readBox(ScrapbookBlade *b, const char *name, int32_t box[4]) {
  // The box starts at zero, so a failed read never hands back stale numbers. The panel exists just
  // long enough to be measured: it is added to no parent and is destroyed before the return.
  box[0] = box[1] = box[2] = box[3] = 0;
  UE2Panel *p = nullptr;
  UE2Error *e = UE2Panel_create(b->base.application, name, 0, 0, 0, &p);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(p), &box[0], &box[1]);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(p), &box[2], &box[3]);
  UE2Panel_destroy(p);
  return e;
}

// A negative side becomes 0 before the cast, since -1 would turn into 4294967295.
// ScrapbookBlade_fitPicture reads a picture side of 0 as no bound.
uint32_t unsignedSide(int32_t v) { return v > 0 ? (uint32_t)v : 0; }

// A failed removal is reported and the control is still destroyed. The control is taken off the
// content panel first, so the panel does not keep a child that is gone. The two functions below
// adapt the typed destroy calls to this signature.
void removeAndDestroy(ScrapbookBlade *b, void *control, void (*destroy)(void *)) {
  if (control == nullptr) return;
  UE2Error_report(UE2Panel_removeControl(b->base.contentPanel, UE2Control_from(control)));
  destroy(control);
}

void destroyPanel(void *c) { UE2Panel_destroy((UE2Panel *)c); }
void destroyTextField(void *c) { UE2TextField_destroy((UE2TextField *)c); }

// The scrap's controls go; the clip stays.
void destroyScrapControls(ScrapbookBlade *b) {
  // Teardown runs from the inside out: the mouse handler goes first, then the children leave the
  // holder, and the holder leaves the content panel last. The fields are cleared because resizing
  // and the drag callbacks test them to learn whether a scrap is on show.
  if (b->holder != nullptr) {
    UE2Error_report(UE2Control_setOnMouseHandler(UE2Control_from(b->holder), nullptr, nullptr, DragStart));
    if (b->picture != nullptr) UE2Error_report(UE2Panel_removeControl(b->holder, UE2Control_from(b->picture)));
    if (b->hitImage != nullptr) UE2Error_report(UE2Panel_removeControl(b->holder, UE2Control_from(b->hitImage)));
  }
  UE2Image_destroy(b->picture);
  UE2Image_destroy(b->hitImage);
  b->picture = b->hitImage = nullptr;
  removeAndDestroy(b, b->holder, destroyPanel);
  removeAndDestroy(b, b->textField, destroyTextField);
  b->holder = nullptr;
  b->textField = nullptr;
}

/* ---- layout ---- */

// The picture's place on the left page (steps 3 to 7 of the layout).
UE2Error *layoutPicture(ScrapbookBlade *b, const int32_t page[4]) {
  // The model panel is not used as a rectangle: its x and y are the left and top margins, its
  // width and height the right and bottom ones. A page 400 wide with x 20 and width 20 leaves an
  // area of 360.
  int32_t inset[4];
  UE2Error *e = readBox(b, "panel.blade-scrapbook-contents-left", inset);
  if (e != nullptr) return e;
  int32_t ax = page[0] + inset[0], ay = page[1] + inset[1];
  int32_t aw = page[2] - inset[0] - inset[2], ah = page[3] - inset[1] - inset[3];
  if (aw < 0) aw = 0;
  if (ah < 0) ah = 0;
  int32_t pw = 0, ph = 0;
  e = UE2Control_getDimensions(UE2Control_from(b->picture), &pw, &ph);
  if (e != nullptr) return e;
  ScrapbookBlade_Fit fit;
  ScrapbookBlade_fitPicture((uint32_t)aw, (uint32_t)ah, unsignedSide(pw), unsignedSide(ph), &fit);
  // A tilted picture sits 5 higher than its area; for any other the raise is 0.
  ay -= fit.raise;
  int32_t sw = (int32_t)fit.width, sh = (int32_t)fit.height;
  int32_t gx = sw < aw ? (aw - sw) / 2 : 0, gy = sh < ah ? (ah - sh) / 2 : 0;
  int32_t hx = ax, hw = aw, px = gx;
  // The holder shrinks around a narrow picture so that the empty page beside it is not part of the
  // drag handle. With an area of 360 and a picture of 200 the gap is 80: the holder starts 40 into
  // the area, is 280 wide, and holds the picture at 40. With a gap of 30 the holder keeps the full
  // width and the picture sits at 30. Either way the picture lands at ax + gx on the page.
  if (gx > HolderMargin) hx = ax + gx - HolderMargin, hw = sw + 2 * HolderMargin, px = HolderMargin;
  int32_t hy = ay, hh = ah, py = gy;
  if (gy > HolderMargin) hy = ay + gy - HolderMargin, hh = sh + 2 * HolderMargin, py = HolderMargin;
  // Kept for holderMouse, which passes this place to the host when a drag starts.
  b->holderX = hx;
  b->holderY = hy;
  e = UE2Control_setDimensions(UE2Control_from(b->holder), hw, hh);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->hitImage), hw, hh);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->holder), hx, hy);
  if (e == nullptr) e = UE2Control_setScale(UE2Control_from(b->picture), (int32_t)fit.scale, (int32_t)fit.scale);
  if (e == nullptr) e = UE2Control_setRotation(UE2Control_from(b->picture), fit.rotation);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->picture), px, py);
  return e;
}

// The text on the right page, centred in its height when it is shorter.
UE2Error *layoutText(ScrapbookBlade *b, const int32_t page[4]) {
  // The field is sized twice. It first gets the full room, because wrapped text has no meaningful
  // height until its width is set; then it is measured and shrunk. In a room of 300, a text 100
  // high is placed 100 down and made 100 high, while a text 500 high starts at the top and is held
  // to 300.
  int32_t inset[4];
  UE2Error *e = readBox(b, "panel.blade-scrapbook-contents-right", inset);
  if (e != nullptr) return e;
  int32_t room = page[3] - inset[1] - inset[3];
  if (room < 0) room = 0;
  int32_t width = page[2] - inset[0] - inset[2];
  int32_t textHeight = 0;
  e = UE2Control_setDimensions(UE2Control_from(b->textField), width > 0 ? width : 0, room);
  if (e == nullptr) e = UE2TextField_getUnboundedControlHeight(b->textField, &textHeight);
  if (e != nullptr) return e;
  int32_t y = page[1] + inset[1] + (textHeight < room ? (room - textHeight) / 2 : 0);
  e = UE2Control_setPosition(UE2Control_from(b->textField), page[0] + inset[0], y);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->textField), width > 0 ? width : 0,
                                                 textHeight < room ? textHeight : room);
  return e;
}

UE2Error *scrapbookResize(Blade *blade, int32_t, int32_t) {
  ScrapbookBlade *b = (ScrapbookBlade *)blade;
  // The base goes first, and the size is then read from the blade's own fields, not from the
  // arguments. In the tablet layout there are no pages, so the work ends here and the scrap's
  // controls are not placed by this function.
  UE2Error *e = Blade_baseResize(blade);
  if (e != nullptr || tabletLayout(b) || b->leftPage == nullptr || b->rightPage == nullptr) return e;
  int32_t W = blade->screenWidth, h = blade->height;
  // Each page is W / 2 - d wide, so this margin makes it twice the blade's height and centres the
  // book. With W 1600 and h 300, d is 200: the pages run from 200 to 800 and from 800 to 1400.
  // With W 1200 the margin would be 0, so the minimum of 10 applies and each page is 590 wide.
  int32_t d = (W - 4 * h) / 2;
  if (d < 10) d = 10;
  int32_t lw = 0, lh = 0, rw = 0, rh = 0;
  e = UE2Control_getDimensions(UE2Control_from(b->leftPage), &lw, &lh);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->rightPage), &rw, &rh);
  // Page heights are read from the images and written back unchanged; resizing alters just the
  // widths and centres each page in the blade's height.
  int32_t left[4] = {d, (h - lh) / 2, W / 2 - d, lh};
  int32_t right[4] = {W / 2, (h - rh) / 2, W / 2 - d, rh};
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->leftPage), left[0], left[1]);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->leftPage), left[2], left[3]);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->rightPage), right[0], right[1]);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->rightPage), right[2], right[3]);
  if (e != nullptr) return e;
  // The scrap's own layout is best effort: the pages stand either way.
  if (b->holder != nullptr && b->picture != nullptr) UE2Error_report(layoutPicture(b, left));
  if (b->textField != nullptr) UE2Error_report(layoutText(b, right));
  return nullptr;
}

// Nothing to prepare on show: the scrap's controls are built when the scrap is added.
UE2Error *scrapbookShow(Blade *) { return nullptr; }

void scrapbookDestroy(Blade *blade) {
  ScrapbookBlade *b = (ScrapbookBlade *)blade;
  {
    // The inner block ends the redraw hold before the record is freed. The scrap must go before
    // the base, because its controls are removed from the base's content panel and its clip is
    // destroyed through the application's host.
    Blades_RedrawHold hold(blade->application);
    ScrapbookBlade_destroyScrap(b);
    Blade_baseDestroy(blade);
    UE2Image_destroy(b->leftPage);
    UE2Image_destroy(b->rightPage);
  }
  Pal_Mem_free(b);
}

/* ---- dragging the scrap out ---- */

void setClipping(ScrapbookBlade *b, int on) {
  // Both panels clip, so both must be switched for the scrap to be drawn outside the blade during
  // a drag.
  UE2Error_report(UE2Panel_setClipping(b->base.contentPanel, on));
  UE2Error_report(UE2Panel_setClipping(b->base.panel, on));
}

// Declared ahead because listenForDragStart registers it, and its definition below needs callbacks
// that call listenForDragStart.
void holderMouse(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *);

// destroyScrapControls clears the handler with the same kind, DragStart; the two must stay in
// step.
UE2Error *listenForDragStart(ScrapbookBlade *b) {
  return UE2Control_setOnMouseHandler(UE2Control_from(b->holder), holderMouse, b, DragStart);
}

// Ends the application's live scrap and forgets it.
void endLiveScrap(BladesHost *host, int force) {
  if (host != nullptr && host->endLiveScrap != nullptr) host->endLiveScrap(host, force);
}

// The scrap dragged out has come to rest (dropped or flown home).
void liveScrapDropped(UE2Control *, void *data) {
  // Undoes what holderMouse set up: clipping comes back on, the picture returns to full alpha and
  // the holder listens again. The null tests matter because the scrap's controls may have been
  // destroyed while the drag was under way. holderMouse also calls this directly when a drag
  // cannot start.
  ScrapbookBlade *b = (ScrapbookBlade *)data;
  setClipping(b, 1);
  endLiveScrap(hostOf(b), 0);
  if (b->holder != nullptr) UE2Error_report(listenForDragStart(b));
  if (b->picture != nullptr) UE2Error_report(UE2Control_setAlpha(UE2Control_from(b->picture), RestingAlpha));
}

void liveScrapFailed(UE2Control *, void *data) { endLiveScrap(hostOf((ScrapbookBlade *)data), 0); }

UE2Error *liveScrapRemoved(void *data) {
  // Only the host's window is touched here; the blade's own state stays as it is.
  BladesHost *host = hostOf((ScrapbookBlade *)data);
  if (host != nullptr && host->removeLiveScrapFromWindow != nullptr) host->removeLiveScrapFromWindow(host);
  return nullptr;
}

void holderMouse(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  ScrapbookBlade *b = (ScrapbookBlade *)data;
  BladesHost *host = hostOf(b);
  // Everything the drag needs is checked before any state changes, so an early return leaves
  // clipping and alpha alone.
  if (kind != DragStart || b->scrap == nullptr || b->holder == nullptr || host == nullptr ||
      host->startLiveScrap == nullptr)
    return;
  setClipping(b, 0);
  // An earlier live scrap is ended with force set before the new one starts; the calls made after
  // a drag has finished pass 0.
  endLiveScrap(host, 1);
  if (b->picture != nullptr) UE2Error_report(UE2Control_setAlpha(UE2Control_from(b->picture), DraggedAlpha));
  UE2Error *e = host->startLiveScrap(host, UE2Control_from(b->holder), liveScrapDropped, liveScrapFailed,
                                     liveScrapRemoved, b, b->holderX, b->holderY, b->scrap);
  // A mouse handler has no way to return an error, so it is dropped here and the blade is put back
  // to rest. The host's selection is cancelled only once the drag has really begun.
  if (e != nullptr) {
    UE2Error_destroy(e);
    liveScrapDropped(nullptr, b);
    return;
  }
  if (host->cancelSelection != nullptr) host->cancelSelection(host);
}

/* ---- a live scrap dragged over the blade ---- */

void bladeDragOver(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  ScrapbookBlade *b = (ScrapbookBlade *)data;
  if (kind == OverEnter) {
    b->liveScrapOver = 1;
  } else if (kind == OverExit) {
    b->liveScrapOver = 0;
  } else if (kind == OverDrop) {
    BladesHost *host = hostOf(b);
    UE2FileViewerClip *clip = nullptr;
    // A drop counts only after an enter with no exit since, and only if the host gives up its
    // clip.
    if (host == nullptr || host->takeLiveScrapClip == nullptr || !b->liveScrapOver ||
        !host->takeLiveScrapClip(host, &clip))
      return;
    if (clip != nullptr) {
      UE2Error_report(ScrapbookBlade_addScrap(b, clip, 1));
      // Ownership is settled by comparing pointers, not by the error. If addScrap fails before
      // adopting the clip, the scrap is not this clip and it must be destroyed here; if it fails
      // later, the blade already owns the clip and destroying it would leave a dangling scrap.
      if (b->scrap != clip) destroyClip(b, clip);
    }
    endLiveScrap(host, 0);
    b->liveScrapOver = 0;
  }
}

/* ---- showing a scrap ---- */

// Holder, hit image and picture: the clip's picture, or the placeholder.
UE2Error *buildPicture(ScrapbookBlade *b) {
  UE2Application *app = b->base.application;
  UE2Bitmap *bitmap = nullptr;
  // Failing to get a picture is reported but does not stop the build: the bitmap stays null and
  // the placeholder is used.
  UE2Error_report(clipPicture(b, b->scrap, &bitmap));
  UE2Error *e = UE2Panel_create(app, "selection-handle", ScrapbookBlade_HolderId, 0, 0, &b->holder);
  // A tilted picture may be up to 7% wider than its area, so the holder must not cut it off.
  if (e == nullptr) e = UE2Panel_setClipping(b->holder, 0);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(b->holder), nullptr);
  if (e == nullptr) e = UE2Image_create(app, "", ScrapbookBlade_HitImageId, 0, 0, &b->hitImage);
  // The hit image is fully transparent; layoutPicture gives it the holder's whole size, margins
  // included.
  if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(b->hitImage), 0);
  if (e == nullptr) {
    if (bitmap != nullptr) {
      UE2Background *background = nullptr;
      int32_t w = 0, h = 0;
      e = UE2Image_create(app, nullptr, ScrapbookBlade_PictureId, 0, 0, &b->picture);
      if (e == nullptr) e = UE2Background_create(app, nullptr, &background);
      if (e == nullptr) e = UE2Background_setImage(background, bitmap);
      if (e == nullptr) e = UE2Image_setBackground(b->picture, background);
      if (e == nullptr) e = UE2Bitmap_getDimensions(bitmap, &w, &h);
      // The control takes the bitmap's own size because layoutPicture reads the control's
      // dimensions as the unscaled picture size.
      if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->picture), w, h);
      UE2Background_destroy(background);
    } else {
      e = UE2Image_create(app, "image.documentInfoView.metaData.location.text", ScrapbookBlade_PictureId, 0, 0,
                          &b->picture);
    }
  }
  // Released here for both branches and after any failure. Controls already made stay in their
  // fields, and ScrapbookBlade_addScrap clears them when this function fails.
  UE2Bitmap_destroy(bitmap);
  if (e == nullptr) e = UE2Panel_addControl(b->holder, UE2Control_from(b->picture));
  if (e == nullptr) e = UE2Panel_addControl(b->holder, UE2Control_from(b->hitImage));
  if (e == nullptr) e = UE2Panel_addControl(b->base.contentPanel, UE2Control_from(b->holder));
  if (e == nullptr) e = UE2Control_setDragSupport(UE2Control_from(b->holder), 1);
  if (e == nullptr) e = listenForDragStart(b);
  return e;
}

// The text field, one line's height tall until laid out, and the
// clipboard.
UE2Error *buildText(ScrapbookBlade *b) {
  UE2Application *app = b->base.application;
  char *text = nullptr;
  int32_t lineHeight = 0, width = 0, height = 0;
  UE2Error *e = UE2TextField_create(app, "textField.blade-scrapbook-textfield", ScrapbookBlade_TextFieldId, 0, 0,
                                    &b->textField);
  if (e == nullptr) e = UE2TextField_setEditMode(b->textField, 0);
  // The text wraps on its page.
  if (e == nullptr) e = UE2TextField_setMultiline(b->textField, 1);
  if (e == nullptr) e = UE2TextField_setWrapping(b->textField, 1);
  // Unlike the picture, a text that cannot be read fails the whole build.
  if (e == nullptr) e = clipText(b, b->scrap, &text);
  if (e == nullptr) e = UE2System_setClipboardText(UE2Application_getClientContext(app), text);
  // A single space stands in for the text so that the unbounded height measured next is that of
  // one line.
  if (e == nullptr) e = UE2TextField_setText(b->textField, " ");
  if (e == nullptr) e = UE2TextField_getUnboundedControlHeight(b->textField, &lineHeight);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->textField), &width, &height);
  // The starting height is three lines, 60 for a line of 20. layoutText replaces it, but in the
  // tablet layout that does not run.
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->textField), width, 3 * lineHeight);
  if (e == nullptr) e = UE2TextField_setText(b->textField, text != nullptr ? text : "");
  if (e == nullptr) e = UE2Panel_addControl(b->base.contentPanel, UE2Control_from(b->textField));
  // Reached on success and failure alike. The host's clipText must therefore hand over memory that
  // UE2Mem_free can release.
  UE2Mem_free(text);
  return e;
}

} // namespace

void ScrapbookBlade_fitPicture(uint32_t aw, uint32_t ah, uint32_t pw, uint32_t ph, ScrapbookBlade_Fit *fit) {
  // The smaller of the two bounds wins, and starting from 100 means a picture is never enlarged.
  // The width may overshoot its area by 7%, and that overshoot is what causes the tilt. For an
  // area of 300 by 400 and a picture of 600 by 500, the bounds are 321 * 100 / 600 = 53 and 80; at
  // 53 the picture is 318 by 265, wider than 300, so it is tilted and raised. With an area 200
  // high the bound is 40, giving 240 by 200 and no tilt.
  if (fit == nullptr) return;
  // A picture without width (or height) sets no bound on that side.
  uint32_t scale = 100;
  if (pw > 0) {
    // Each division rounds down, so a very small area can give a scale of 0.
    uint32_t wide = (107 * aw / 100) * 100 / pw;
    if (wide < scale) scale = wide;
  }
  if (ph > 0) {
    uint32_t high = 100 * ah / ph;
    if (high < scale) scale = high;
  }
  fit->scale = scale;
  fit->width = pw * scale / 100;
  fit->height = ph * scale / 100;
  bool tilted = fit->width > aw;
  fit->rotation = tilted ? 355 : 0;
  fit->raise = tilted ? 5 : 0;
}

UE2Error *ScrapbookBlade_create(UE2Application *application, UE2Control *window, Blade_DismissCallback dismissCallback,
                                void *ownerData, ScrapbookBlade **out) {
  // Cleared before the checks, so a caller that passed out sees null after every failure.
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || dismissCallback == nullptr || out == nullptr)
    return Blades_error(application, "ScrapbookBlade_create invalid params");
  // Zeroed memory matters: the resize and the teardown decide by null fields what has been built
  // so far.
  ScrapbookBlade *b = (ScrapbookBlade *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return Blades_error(application, "ScrapbookBlade_create calloc failed");
  UE2Error *e = Blade_baseInitialise(application, "Scrapbook Blade", "blade.scrapbook", window, dismissCallback,
                                     &b->base, ownerData, scrapbookShow, scrapbookResize, scrapbookDestroy, nullptr);
  // The tablet layout has no book pages, and their absence is also what scrapbookResize tests for.
  if (e == nullptr && !tabletLayout(b)) {
    e = UE2Image_create(application, "blade-scrapbook-left", ScrapbookBlade_LeftPageId, 0, 0, &b->leftPage);
    if (e == nullptr)
      e = UE2Image_create(application, "blade-scrapbook-right", ScrapbookBlade_RightPageId, 0, 0, &b->rightPage);
    if (e == nullptr) e = UE2Panel_addControl(b->base.contentPanel, UE2Control_from(b->leftPage));
    if (e == nullptr) e = UE2Panel_addControl(b->base.contentPanel, UE2Control_from(b->rightPage));
  }
  // The first layout, called directly once the pages are in the content panel. No scrap exists
  // yet, so only the pages are placed.
  if (e == nullptr) e = scrapbookResize(&b->base, b->base.screenWidth, b->base.screenHeight);
  if (e == nullptr)
    e = UE2Control_setOnDragOverHandler(UE2Control_from(b->base.panel), bladeDragOver, b, OverEnter | OverExit | OverDrop);
  if (e != nullptr) {
    Blade_destroy(&b->base);
    return e;
  }
  b->liveScrapOver = 0;
  *out = b;
  return nullptr;
}

void ScrapbookBlade_destroy(ScrapbookBlade *blade) {
  // Goes through the base's destroy so that the handler registered at creation, scrapbookDestroy,
  // does the teardown.
  if (blade != nullptr) Blade_destroy(&blade->base);
}

UE2Error *ScrapbookBlade_addScrap(ScrapbookBlade *blade, UE2FileViewerClip *clip, int cutFromDocument) {
  // On an error the caller must look at ScrapbookBlade_getScrap to learn who owns the clip: if it
  // returns this clip the blade has it, otherwise it is still the caller's.
  if (blade == nullptr || clip == nullptr)
    return Blades_error(blade != nullptr ? blade->base.application : nullptr, "ScrapbookBlade_addScrap invalid params");
  // Held across the teardown and the rebuild, so the blade is not redrawn half built.
  Blades_RedrawHold hold(blade->base.application);
  // The same clip again is shown afresh, not freed under the caller.
  if (blade->scrap == clip) blade->scrap = nullptr;
  ScrapbookBlade_destroyScrap(blade);
  // The cut comes before the clip is adopted. If it fails, the previous scrap is already gone, the
  // blade is left empty and the clip stays with the caller.
  if (cutFromDocument) {
    BladesHost *host = hostOf(blade);
    UE2Error *e = UE2FileViewer_removeDraggedSelection(host != nullptr ? host->fileViewer : nullptr, clip);
    if (e != nullptr) return e;
  }
  blade->scrap = clip;
  UE2Error *e = buildPicture(blade);
  if (e == nullptr) e = buildText(blade);
  // Runs the layout for the new controls at the current screen size. Layout errors of the scrap
  // itself are only reported there, so they do not remove it.
  if (e == nullptr) e = Blade_resize(&blade->base, blade->base.screenWidth, blade->base.screenHeight);
  // The clip stays the scrap without its controls: after a cut it holds the
  // only copy of what left the document, and paste still reads it.
  if (e != nullptr) destroyScrapControls(blade);
  return e;
}

void ScrapbookBlade_destroyScrap(ScrapbookBlade *blade) {
  if (blade == nullptr) return;
  // ScrapbookBlade_addScrap and scrapbookDestroy already hold redrawing when they call this, so
  // holds must be able to nest.
  Blades_RedrawHold hold(blade->base.application);
  // The controls built from the clip go before the clip itself, and the field is cleared last so
  // that no later drag or lookup finds a freed clip.
  destroyScrapControls(blade);
  destroyClip(blade, blade->scrap);
  blade->scrap = nullptr;
}

UE2FileViewerClip *ScrapbookBlade_getScrap(ScrapbookBlade *blade) { return blade != nullptr ? blade->scrap : nullptr; }

UE2Panel *ScrapbookBlade_getPanel(ScrapbookBlade *blade) { return blade != nullptr ? blade->base.panel : nullptr; }

int ScrapbookBlade_isLiveScrapOverBlade(ScrapbookBlade *blade) { return blade != nullptr && blade->liveScrapOver; }

void ScrapbookBlade_setLiveScrapOverBlade(ScrapbookBlade *blade, int over) {
  // Any nonzero value is stored as 1. This is the same flag that bladeDragOver keeps, so setting
  // it to 0 makes a following drop be ignored until the next enter.
  if (blade != nullptr) blade->liveScrapOver = over != 0;
}

int ScrapbookBlade_isVisible(ScrapbookBlade *blade) {
  if (blade == nullptr) return 0;
  // The blade keeps no visibility flag of its own; the manager's answer is the only source.
  return BladeManager_isShowing(Blade_managerOf(blade->base.application), &blade->base);
}

// The argument is ignored and the answer is 0 for any blade, null included.
int ScrapbookBlade_updateSelection(ScrapbookBlade *) { return 0; }

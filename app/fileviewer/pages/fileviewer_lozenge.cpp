// Lozenges (see fileviewer_lozenge.h).
#include "app/fileviewer/pages/fileviewer_lozenge.h"

#include <string.h>

#include "app/blades/widgets/top_bar.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/theme/fileviewer_theme.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Both fades animate this property of the panel, starting from the value UE2Panel_getAlpha
// reports.
const int32_t AlphaProperty = 9;
// The lozenge's face: dark grey, a little translucent.
const uint32_t LozengeColour = 0x202124;
// About 82 % of 255. This belongs to the background alone; the fades move the panel's own alpha
// and leave it as it is.
const int32_t LozengeAlpha = 210;

UE2ClientContext *lozengeClient(UE2Application *application) {
  return application != nullptr ? application->client : nullptr;
}

// Works without an application too: the error is then created with a null client.
UE2Error *lozengeInvalid(UE2Application *application, const char *text) {
  return UE2Error_create(lozengeClient(application), 4, UE2Error_BadArgument, text, nullptr);
}

UE2Error *showLozenge(UE2Application *application, UE2FileViewerLozenge **reference);
UE2Error *hideLozenge(UE2Application *application, int animate, UE2FileViewerLozenge **reference);

// The after-hide step of the big types. It frees the lozenge, so a caller of hiddenOp must not
// touch the lozenge afterwards.
UE2Error *destroyHidden(UE2Application *application, UE2FileViewerLozenge **reference, int) {
  return UE2FileViewerLozenge_destroy(application, reference);
}

// Completion of the fade-out: takes the panel off the screen, then runs the after-hide step if
// there is one. Statuses other than 2 and 3 are ignored.
void hideDone(uintptr_t, uintptr_t handle, uintptr_t status, void *data) {
  UE2FileViewerLozenge *l = (UE2FileViewerLozenge *)data;
  if (l == nullptr || (status != 2 && status != 3)) return;
  // A completion counts only for the animation now on record, so a late one from a fade already
  // replaced or released changes nothing.
  if (l->hideAnimation == nullptr || (uintptr_t)l->hideAnimation != handle) return;
  UE2Animation_destroy(l->hideAnimation);
  l->hideAnimation = nullptr;
  UE2Error_report(UE2Panel_setVisible(l->panel, 0));
  // This must stay last, since hiddenOp may free l. It gets the owner's pointer from l->reference
  // so that this pointer is cleared along with the lozenge.
  if (l->hiddenOp != nullptr) UE2Error_report(l->hiddenOp(l->application, l->reference, 0));
}

// The animation is the fade-in followed by a delay, so this runs once the display time is over,
// not when the lozenge has become fully visible.
void showDone(uintptr_t, uintptr_t handle, uintptr_t status, void *data) {
  UE2FileViewerLozenge *l = (UE2FileViewerLozenge *)data;
  if (l == nullptr || (status != 2 && status != 3)) return;
  if (l->showAnimation == nullptr || (uintptr_t)l->showAnimation != handle) return;
  UE2Animation_destroy(l->showAnimation);
  // Cleared before hideOp runs, because hideLozenge releases whatever showAnimation still holds
  // and would otherwise be given the destroyed animation.
  l->showAnimation = nullptr;
  // Only status 2 leads on to the fade-out; after status 3 the lozenge is left as it stands.
  if (status == 2 && l->autoHide) UE2Error_report(l->hideOp(l->application, 1, l->reference));
}

// Fades in from the present alpha and then holds, as one sequence kept in showAnimation. That
// field stays set through the hold, so it also tells that the lozenge is on display.
UE2Error *showLozenge(UE2Application *application, UE2FileViewerLozenge **reference) {
  UE2FileViewerLozenge *l = reference != nullptr ? *reference : nullptr;
  if (l == nullptr) return lozengeInvalid(application, "UE2FileViewerLozenge_show invalid params");
  // A fade-in (or its display time) under way goes on as it is.
  if (l->showAnimation != nullptr) return nullptr;
  // A fade-out under way is dropped and the fade-in takes over from where it had got to: at alpha
  // 120 it runs from 120 to 255, without a jump.
  UE2Animation_release(&l->hideAnimation);
  uint8_t alpha = 0;
  UE2Error *e = UE2Panel_setVisible(l->panel, 1);
  if (e == nullptr) e = UE2Panel_getAlpha(l->panel, &alpha);
  if (e == nullptr && l->aboveControl != nullptr) e = UE2Panel_positionAbove(l->panel, l->aboveControl);
  if (e == nullptr && l->belowControl != nullptr) e = UE2Control_positionBelow((UE2Control *)l->panel, l->belowControl);
  UE2Animation *sequence = nullptr, *delay = nullptr;
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, (UE2Control *)l->panel, AlphaProperty, alpha, 255, 1, 4,
                                   UE2FileViewerLozenge_FadeMs, AnimHelper_Append, &sequence);
  // Lozenges that hide themselves have their display time passed through
  // UE2FileViewerApp_chromeHold; the one that stays uses it as given, and the end of its hold
  // hides nothing.
  uint32_t hold = l->autoHide ? UE2FileViewerApp_chromeHold(l->displayTime) : l->displayTime;
  if (e == nullptr) e = UE2Animation_createDelay(application, hold, &delay);
  if (e == nullptr) e = AnimHelper_appendAnim(&sequence, &delay);
  if (e == nullptr) {
    // Recorded before the start, because showDone compares its handle with this field and would
    // ignore a completion that found it unset.
    l->showAnimation = sequence;
    e = UE2Animation_start(sequence, showDone, l);
  }
  if (e != nullptr) {
    UE2Animation_destroy(delay);
    UE2Animation_destroy(sequence);
    // Left set, the field would make every later show return early as if a fade-in were running.
    l->showAnimation = nullptr;
  }
  return e;
}

// With animate the hiding ends in hideDone; without it everything, the after-hide step included,
// happens before the return. Unlike showing, hiding without a lozenge is no error.
UE2Error *hideLozenge(UE2Application *application, int animate, UE2FileViewerLozenge **reference) {
  UE2FileViewerLozenge *l = reference != nullptr ? *reference : nullptr;
  if (l == nullptr) return nullptr;
  if (animate) {
    // A second request lets the running fade-out finish instead of starting it afresh.
    if (l->hideAnimation != nullptr) return nullptr;
    // A fade-in still under way would raise the alpha again behind the
    // fade-out: it ends here.
    UE2Animation_release(&l->showAnimation);
    uint8_t alpha = 0;
    UE2Animation *fade = nullptr;
    // The fade starts at the alpha reached so far, so a lozenge hidden halfway through its fade-in
    // goes down from there, still over the full fade time.
    UE2Error *e = UE2Panel_getAlpha(l->panel, &alpha);
    if (e == nullptr)
      e = AnimHelper_addPropertyAnim(application, (UE2Control *)l->panel, AlphaProperty, alpha, 0, 1, 4,
                                     UE2FileViewerLozenge_FadeMs, AnimHelper_Append, &fade);
    if (e == nullptr) {
      l->hideAnimation = fade;
      e = UE2Animation_start(fade, hideDone, l);
    }
    if (e != nullptr) {
      UE2Animation_destroy(fade);
      l->hideAnimation = nullptr;
    }
    return e;
  }
  // Both animations go first, so neither can change the alpha again once it is set to 0.
  UE2Animation_release(&l->hideAnimation);
  UE2Animation_release(&l->showAnimation);
  UE2Error *e = UE2Panel_setAlpha(l->panel, 0);
  if (e == nullptr) e = UE2Panel_setVisible(l->panel, 0);
  // Runs only if the panel was really hidden. A big lozenge is gone after this call, so only e is
  // used from here on.
  if (e == nullptr && l->hiddenOp != nullptr) e = l->hiddenOp(application, reference, 0);
  return e;
}

// Clears up after a failed creation, taking only the parts that were made. Removal errors are
// reported rather than returned, so the memory is freed in any case, whereas
// UE2FileViewerLozenge_destroy stops at the first error.
void freeParts(UE2FileViewerLozenge *l) {
  if (l->label != nullptr) {
    if (l->panel != nullptr) UE2Error_report(UE2Panel_removeControl(l->panel, (UE2Control *)l->label));
    UE2Label_destroy(l->label);
  }
  if (l->panel != nullptr) {
    if (l->parentPanel != nullptr) UE2Error_report(UE2Panel_removeControl(l->parentPanel, (UE2Control *)l->panel));
    UE2Panel_destroy(l->panel);
  }
  Pal_Mem_free(l);
}

} // namespace

UE2Error *UE2FileViewerLozenge_create(UE2Application *application, UE2Panel *parentPanel, int32_t type,
                                      UE2FileViewerLozenge_ResizeOp resizeOp, void *userData,
                                      UE2FileViewerLozenge **reference) {
  // Cleared before the checks, so the owner's pointer is null even when the other arguments are
  // refused.
  if (reference != nullptr) *reference = nullptr;
  if (application == nullptr || reference == nullptr || type < 0 || type > 3)
    return lozengeInvalid(application, "UE2FileViewerLozenge_create invalid params");
  // Zeroed memory matters: freeParts and the animation checks take null to mean that a part was
  // never made.
  UE2FileViewerLozenge *l = (UE2FileViewerLozenge *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr)
    return UE2Error_create(lozengeClient(application), 4, UE2Error_NoMemory, "createLozenge calloc failed", nullptr);
  int big = type >= UE2FileViewerLozenge_Big;
  l->application = application;
  // The address of the owner's pointer is kept for the lozenge's whole life, so that pointer must
  // stay where it is and outlive the lozenge.
  l->reference = reference;
  l->parentPanel = parentPanel;
  l->type = type;
  l->widthPercent = 100;
  l->showOp = showLozenge;
  l->hideOp = hideLozenge;
  l->resizeOp = resizeOp != nullptr ? resizeOp : UE2FileViewerLozenge_resizeCentred;
  // Small types have no after-hide step: hiding leaves them in place, ready for the next show. For
  // types 2 and 3, hiding is the end.
  l->hiddenOp = big ? destroyHidden : nullptr;
  l->autoHide = type != UE2FileViewerLozenge_Big;
  l->userData = userData;
  const char *panelName = big ? "panel.lozenge-panel-big" : "panel.lozenge-panel";
  int32_t modelWidth = 0, modelHeight = 0;
  // From here each step runs only while e is null, so the first error skips the rest and reaches
  // the clean-up at the end.
  UE2Error *e = UE2Panel_create(application, panelName, 0, 0, 0, &l->panel);
  // Panels take no style of their own: the height and face come from here.
  if (e == nullptr) e = UE2FileViewer_modelSize(application, panelName, &modelWidth, &modelHeight);
  // With a model height of 0 the panel keeps the size it was created with.
  if (e == nullptr && modelHeight > 0) e = UE2Panel_setDimensions(l->panel, modelWidth, modelHeight);
  if (e == nullptr) e = UE2Panel_setBackgroundProperties(l->panel, 1, LozengeColour, 2, LozengeAlpha, 0);
  // A lozenge is hidden until it is shown; hidden, it is out of the way of
  // the pointer too.
  if (e == nullptr) e = UE2Panel_setAlpha(l->panel, 0);
  // It only tells: touches go through it to the document and the top strip.
  if (e == nullptr) e = UE2Panel_setInteractionStyle(l->panel, 0);
  if (e == nullptr) e = UE2Panel_setVisible(l->panel, 0);
  // A lozenge without a parent is allowed; its panel is then not added anywhere.
  if (e == nullptr && parentPanel != nullptr) e = UE2Panel_addControl(parentPanel, (UE2Control *)l->panel);
  if (e == nullptr) e = UE2Label_create(application, big ? "lozenge-label-big" : "lozenge-label", 0, 0, 0, &l->label);
  if (e == nullptr) e = UE2Panel_addControl(l->panel, (UE2Control *)l->label);
  // The text stands on the panel's face.
  if (e == nullptr) e = UE2Label_setBackgroundProperties(l->label, 2, 0, 0);
  // The label covers the whole panel, so it has to let touches through as well.
  if (e == nullptr) e = UE2Label_setInteractionStyle(l->label, 0);
  // The two constraints tie the label to 100 % of the panel, which is why the resize operations
  // set only the panel's size.
  if (e == nullptr) e = UE2Label_addPercentageConstraint(l->label, 8, 100);
  if (e == nullptr) e = UE2Label_addPercentageConstraint(l->label, 5, 100);
  // The margin and offset of the placements are the size of a model panel.
  if (e == nullptr) e = UE2FileViewer_modelSize(application, "panel.lozenge-panelDummy", &l->marginX, &l->offsetY);
  if (e == nullptr) {
    *reference = l;
    // *reference is already set at this point because UE2FileViewerLozenge_resize finds the
    // lozenge through it. The margin and offset must have been read by now too, as the placement
    // uses them.
    int32_t w = 0, h = 0;
    e = UE2Application_getDimensions(application, &w, &h);
    if (e == nullptr) e = UE2FileViewerLozenge_resize(application, reference, w, h, 1);
  }
  if (e != nullptr) {
    *reference = nullptr;
    // The owner's pointer is cleared first, so it does not point at the freed lozenge.
    freeParts(l);
  }
  return e;
}

// The text changes at once even when the lozenge is already on display, so a new page number
// appears without a new fade. The running sequence keeps its old hold, and the new display time
// does not extend it.
UE2Error *UE2FileViewerLozenge_show(UE2Application *application, UE2FileViewerLozenge **reference,
                                    UE2Control *aboveControl, UE2Control *belowControl, const char *text,
                                    uint32_t displayTime) {
  UE2FileViewerLozenge *l = reference != nullptr ? *reference : nullptr;
  if (l == nullptr || text == nullptr) return lozengeInvalid(application, "UE2FileViewerLozenge_show invalid params");
  // If the label refuses the text, the lozenge keeps its earlier settings and is not shown.
  UE2Error *e = UE2Label_setText(l->label, text);
  if (e != nullptr) return e;
  // These replace the values of the last call, nulls included; a null control means no ordering
  // against it.
  l->aboveControl = aboveControl;
  l->belowControl = belowControl;
  l->displayTime = displayTime;
  return l->showOp(application, reference);
}

void UE2FileViewerLozenge_hide(UE2Application *application, int animate, UE2FileViewerLozenge **reference) {
  UE2FileViewerLozenge *l = reference != nullptr ? *reference : nullptr;
  if (l == nullptr) return;
  // Hiding a big lozenge at once destroys it, so *reference may be null after this call.
  UE2Error_report(l->hideOp(application, animate, reference));
}

UE2Error *UE2FileViewerLozenge_resize(UE2Application *application, UE2FileViewerLozenge **reference, int32_t width,
                                      int32_t height, int32_t rotation) {
  UE2FileViewerLozenge *l = reference != nullptr ? *reference : nullptr;
  if (l == nullptr) return lozengeInvalid(application, "UE2FileViewerLozenge_resizeError invalid params");
  // The operation gets the stored width, margins and user data along with the screen size, so an
  // owner's placement need not look into the lozenge. The placements defined here ignore rotation.
  return l->resizeOp(application, reference, width, height, rotation, l->panel, l->widthPercent, l->marginX,
                     l->offsetY, l->userData);
}

UE2Error *UE2FileViewerLozenge_setWidth(UE2Application *application, UE2FileViewerLozenge **reference,
                                        int32_t percent) {
  UE2FileViewerLozenge *l = reference != nullptr ? *reference : nullptr;
  if (l == nullptr) return lozengeInvalid(application, "UE2FileViewerLozenge_setWidth invalid params");
  // Stored before the resize, so the percentage also holds for every later one until it is set
  // again.
  l->widthPercent = percent;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Application_getDimensions(application, &w, &h);
  return e != nullptr ? e : UE2FileViewerLozenge_resize(application, reference, w, h, 1);
}

// Takes the lozenge itself, not the address of the owner's pointer as the operations above do.
UE2Error *UE2FileViewerLozenge_getPosition(UE2FileViewerLozenge *lozenge, int32_t *x, int32_t *y) {
  if (lozenge == nullptr || x == nullptr || y == nullptr)
    return lozengeInvalid(lozenge != nullptr ? lozenge->application : nullptr,
                          "UE2FileViewerLozenge_getPosition invalid param");
  return UE2Panel_getPosition(lozenge->panel, x, y);
}

UE2Error *UE2FileViewerLozenge_addToMoveAnimation(UE2FileViewerLozenge *lozenge, UE2Animation *moveAnimation) {
  if (lozenge == nullptr || moveAnimation == nullptr)
    return lozengeInvalid(lozenge != nullptr ? lozenge->application : nullptr,
                          "UE2FileViewerLozenge_addToAnimation invalid param");
  return UE2MoveAnimation_addControl(moveAnimation, (UE2Control *)lozenge->panel);
}

// On an error it returns with the lozenge still alive and *reference unchanged, so the call can be
// repeated.
UE2Error *UE2FileViewerLozenge_destroy(UE2Application *, UE2FileViewerLozenge **reference) {
  UE2FileViewerLozenge *l = reference != nullptr ? *reference : nullptr;
  if (l == nullptr || l->panel == nullptr) return nullptr;
  // The animations go first because their completions carry a pointer to this lozenge.
  UE2Animation_release(&l->showAnimation);
  UE2Animation_release(&l->hideAnimation);
  if (l->label != nullptr) {
    UE2Error *e = UE2Panel_removeControl(l->panel, (UE2Control *)l->label);
    if (e != nullptr) return e;
    UE2Label_destroy(l->label);
    // Marks the label as done: if taking the panel out of its parent fails below, a repeated call
    // goes straight on to the panel.
    l->label = nullptr;
  }
  if (l->parentPanel != nullptr) {
    UE2Error *e = UE2Panel_removeControl(l->parentPanel, (UE2Control *)l->panel);
    if (e != nullptr) return e;
  }
  UE2Panel_destroy(l->panel);
  Pal_Mem_free(l);
  *reference = nullptr;
  return nullptr;
}

// Sets the width and keeps the panel's height. On a screen of 1000 by 600, a lozenge of 40 % and
// height 50 with margin 20 and offset 10 becomes 400 wide and stands at x = 300 - 20 = 280, y =
// 275 - 10 = 265.
UE2Error *UE2FileViewerLozenge_resizeCentred(UE2Application *, UE2FileViewerLozenge **, int32_t width, int32_t height,
                                             int32_t, UE2Panel *panel, int32_t widthPercent, int32_t marginX,
                                             int32_t offsetY, void *) {
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_getDimensions(panel, &w, &h);
  if (e != nullptr) return e;
  int32_t lw = (int32_t)((uint32_t)width * (uint32_t)widthPercent / 100u);
  e = UE2Panel_setDimensions(panel, lw, h);
  if (e != nullptr) return e;
  return UE2Panel_setPosition(panel, (int32_t)((uint32_t)(width - lw) / 2u) - marginX,
                              (int32_t)((uint32_t)(height - h) / 2u) - offsetY);
}

namespace {

// The record's screen width and the top of the document area, or the
// arguments' width and 0 without a record.
void placementBase(UE2Application *application, int32_t width, int32_t *screenWidth, int32_t *areaTop) {
  // Stays null when no record is stored, which selects the fallback. A record whose screenWidth is
  // still 0 also takes the argument's width, but its documentAreaY is used all the same.
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  const UE2FileViewerApp *app = (const UE2FileViewerApp *)data;
  *screenWidth = app != nullptr && app->blades.screenWidth > 0 ? app->blades.screenWidth : width;
  *areaTop = app != nullptr ? app->blades.documentAreaY : 0;
}

} // namespace

// With a screen width of 1000, 20 %, margin 16, offset 8 and a document area starting at 90, the
// panel is 200 wide and stands at x = 1000 - 200 - 16 = 784, y = 98.
UE2Error *resizePageLozenge(UE2Application *application, UE2FileViewerLozenge **, int32_t width, int32_t,
                            int32_t, UE2Panel *panel, int32_t percent, int32_t margin, int32_t offset, void *) {
  int32_t W = 0, top = 0, w = 0, h = 0;
  placementBase(application, width, &W, &top);
  UE2Error *e = UE2Panel_getDimensions(panel, &w, &h);
  if (e != nullptr) return e;
  int32_t lw = (int32_t)((uint32_t)W * (uint32_t)percent / 100u);
  // The size is set only when it changes, but the position is set each time, since the top of the
  // document area can move while the width stays the same.
  if (lw != w) e = UE2Panel_setDimensions(panel, lw, h);
  return e != nullptr ? e : UE2Panel_setPosition(panel, W - lw - margin, offset + top);
}

// With a screen width of 1000, 85 % and margin 16, the panel is 850 - 48 = 802 wide and runs from
// x = 16 to 818.
UE2Error *resizeDocTitleLozenge(UE2Application *application, UE2FileViewerLozenge **, int32_t width, int32_t,
                                int32_t, UE2Panel *panel, int32_t percent, int32_t margin, int32_t offset, void *) {
  int32_t W = 0, top = 0, w = 0, h = 0;
  placementBase(application, width, &W, &top);
  UE2Error *e = UE2Panel_getDimensions(panel, &w, &h);
  if (e != nullptr) return e;
  int32_t lw = (int32_t)((uint32_t)W * (uint32_t)percent / 100u) - 3 * margin;
  if (lw != w) e = UE2Panel_setDimensions(panel, lw, h);
  return e != nullptr ? e : UE2Panel_setPosition(panel, margin, offset + top);
}

// Call it only while neither lozenge exists: creation overwrites the two pointers without
// destroying what they held.
UE2Error *UE2FileViewerApp_createLozenges(UE2FileViewerApp *app) {
  if (app == nullptr || app->application == nullptr) return nullptr;
  UE2Panel *window = (UE2Panel *)app->blades.mainWindow;
  UE2Error *e = UE2FileViewerLozenge_create(app->application, window, UE2FileViewerLozenge_Title,
                                            resizeDocTitleLozenge, app, &app->titleLozenge);
  if (e == nullptr)
    e = UE2FileViewerLozenge_create(app->application, window, UE2FileViewerLozenge_Page, resizePageLozenge, app,
                                    &app->pageLozenge);
  // If the page lozenge fails, this takes the title lozenge away again. A failed creation leaves
  // its own pointer null, which the destruction passes over.
  if (e != nullptr) UE2FileViewerApp_destroyLozenges(app);
  return e;
}

void UE2FileViewerApp_destroyLozenges(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // Each error is reported separately, so trouble with the title lozenge does not keep the page
  // lozenge from being destroyed.
  UE2Error_report(UE2FileViewerLozenge_destroy(app->application, &app->titleLozenge));
  UE2Error_report(UE2FileViewerLozenge_destroy(app->application, &app->pageLozenge));
}

// "/docs/My%20Report.v2.pdf" gives "My Report.v2": only the last extension goes. A name such as
// ".profile", whose only dot comes first, gives an empty string. The caller frees the result with
// Pal_Mem_free.
char *UE2FileViewer_documentTitle(const char *path) {
  if (path == nullptr) return nullptr;
  size_t length = 0;
  const char *name = FilePath_getName(path, &length);
  if (name == nullptr) name = path, length = strlen(path);
  // FilePath_getName gives a start and a length, so the name is copied to get a terminated string
  // for decoding.
  char *component = (char *)Pal_Mem_malloc(length + 1);
  if (component == nullptr) return nullptr;
  memcpy(component, name, length);
  component[length] = '\0';
  char *decoded = FilePath_percentUnencode(component);
  // If decoding fails, the name is used with its percent signs rather than giving no title at all.
  if (decoded != nullptr) {
    Pal_Mem_free(component);
    component = decoded;
  }
  if (char *dot = strrchr(component, '.')) *dot = '\0';
  return component;
}

void UE2FileViewer_showFilename(UE2FileViewerApp *app, const char *path, uint32_t displayTime) {
  if (app == nullptr || path == nullptr) return;
  char *name = UE2FileViewer_documentTitle(path);
  if (name == nullptr) return;
  // The bar is given the name in any case, even when the lozenge is the one to show it.
  if (app->topBar != nullptr) UE2Error_report(TopBar_setFilename(app->topBar, name));
  // The lozenge shows the name unless the bar or the information screen does.
  int barShowsIt = app->topBar != nullptr && TopBar_showingFilename(app->topBar);
  // The information screen counts only when it is enabled, has been created and is visible at this
  // moment.
  int infoShowsIt = app->infoViewEnabled && app->explorer.explorerInfoView != nullptr &&
                    DocumentInfoView_isVisible(app->explorer.explorerInfoView);
  if (!barShowsIt && !infoShowsIt && app->titleLozenge != nullptr) {
    // Comes before the show so that the lozenge fades in at its final place: setting the width
    // also reruns the placement with the present screen width and document area.
    UE2Error_report(UE2FileViewerLozenge_setWidth(app->application, &app->titleLozenge, 85));
    // The top bar's panel is passed as belowControl, so the lozenge lies beneath the bar in the
    // z-order.
    UE2Error_report(UE2FileViewerLozenge_show(app->application, &app->titleLozenge, nullptr,
                                               (UE2Control *)app->topBarPanel, name, displayTime));
  }
  Pal_Mem_free(name);
}

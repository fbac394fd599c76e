// The option popup with sub-menus (see transition_popup.h).
#include "app/blades/popups/transition_popup.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Runs an option popup whose pages are separate option grids stacked in one container. Opening a
// page builds a hidden grid, pushes its control with a cross-fade and records the grid in
// pageGrids and as the option popup's current grid. Going back only pops the container's stack;
// the grid is dropped later, when the container reports through removedControlCallback that the
// control has left, so pageIndex can lag behind the stack count. Clipping goes on when a page is
// opened or gone back from, and off again when the size animation ends. The remaining functions
// check their arguments and forward to the option popup.
UE2Error *transitionError(TransitionPopup *p, const char *text) {
  // With a null popup there is no record to take the application from, so the error is made with a
  // null one.
  return Blades_error(p != nullptr ? p->optionPopup.container.base.application : nullptr, text);
}

// Clipping on or off for the contents panel and the popup panel.
void transitionClip(TransitionPopup *p, int on) {
  // Either panel may be null. Failures are reported instead of returned, so a clipping error does
  // not stop the page change that asked for it.
  BasePopup *b = &p->optionPopup.container.base;
  if (b->contentsPanel != nullptr) UE2Error_report(UE2Panel_setClipping(b->contentsPanel, on));
  if (b->popupPanel != nullptr) UE2Error_report(UE2Panel_setClipping(b->popupPanel, on));
}

// A tap on an option of any page.
void transitionGridSelect(OptionGrid *, int optionId, void *data) {
  // data is the popup that TransitionPopup_transition gave to the grid, so pages opened later
  // reach the same onSelect and user data as the owner supplied at creation. onSelect needs no
  // null test because TransitionPopup_create refuses a null one.
  TransitionPopup *p = (TransitionPopup *)data;
  p->optionPopup.onSelect(&p->optionPopup, optionId, p->optionPopup.container.base.userData);
}

// A tap outside: back one page while more than one is shown (the tap is
// consumed), else the plain fade out.
UE2Error *containerWillHide(BasePopup *base, int32_t x, int32_t y, int *consumed) {
  TransitionPopup *p = (TransitionPopup *)base;
  // The test is for "not exactly one", so an empty stack takes this branch too. With two pages the
  // pop leaves one and the tap is consumed; if the pop leaves nothing, control falls through to
  // the default hide.
  if (ContainerPopup_getStackCount(&p->optionPopup.container) != 1) {
    transitionClip(p, 1);
    UE2Error *e = ContainerPopup_popStack(&p->optionPopup.container, nullptr);
    if (e != nullptr) return e;
    if (!ContainerPopup_isStackEmpty(&p->optionPopup.container)) {
      if (consumed != nullptr) *consumed = 1;
      return nullptr;
    }
  }
  return BasePopup_defaultHide(base, x, y, consumed);
}

// A page has finished leaving: its grid goes and the page below is the top.
void removedControlCallback(ContainerPopup *container, UE2Control *control, void *) {
  TransitionPopup *p = (TransitionPopup *)container;
  // The first page is not removed here; its grid stays until transitionPopupDestroyCb.
  if (p->pageIndex <= 0) return;
  OptionGrid *top = p->pageGrids[p->pageIndex];
  UE2Control *topControl = nullptr;
  if (top == nullptr || OptionGrid_getControl(top, &topControl) != nullptr) return;
  // The control reported may not belong to the top page. In that case the page array must stay as
  // it is, and only the handle obtained above is released.
  int same = UE2Control_equals(topControl, control);
  if (same) UE2Error_report(UE2Panel_removeControl(container->base.contentsPanel, topControl));
  UE2Control_destroy(topControl);
  if (!same) return;
  // The current grid is moved to the page below before the old one is destroyed, so
  // optionPopup.grid does not point at a destroyed grid. With pageIndex 2, slot 2 is cleared,
  // pageIndex becomes 1 and the grid in slot 1 becomes current.
  p->pageGrids[p->pageIndex] = nullptr;
  p->pageIndex--;
  p->optionPopup.grid = p->pageGrids[p->pageIndex];
  OptionGrid_destroy(top);
}

void animSizeCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  // Events other than 2 and 3 leave both the animation and the clipping alone.
  if (event != 2 && event != 3) return;
  TransitionPopup *p = (TransitionPopup *)data;
  BasePopup *b = &p->optionPopup.container.base;
  // The stored handle is destroyed only if it is the animation that sent the event; a different
  // one in resizeAnim is kept. Clipping goes off in both cases.
  if (b->resizeAnim == (UE2Animation *)animation && b->resizeAnim != nullptr) {
    UE2Animation_destroy(b->resizeAnim);
    b->resizeAnim = nullptr;
  }
  transitionClip(p, 0);
}

void transitionPopupDestroyCb(OptionPopup *op) {
  TransitionPopup *p = (TransitionPopup *)op;
  if (p == nullptr) return;
  // The stack is emptied while the grids still exist, and pageIndex is read only after that.
  UE2Error_report(ContainerPopup_emptyStack(&p->optionPopup.container));
  // pageIndex is itself a valid slot, hence the inclusive bound: with pageIndex 2, the grids in
  // slots 0, 1 and 2 are destroyed.
  for (int i = 0; i <= p->pageIndex && i < TransitionPopup_MaxPages; i++) {
    OptionGrid_destroy(p->pageGrids[i]);
    p->pageGrids[i] = nullptr;
  }
  // This pointer is an alias of a pageGrids entry destroyed above, so it is cleared before
  // OptionPopup_destroyCb sees the popup.
  p->optionPopup.grid = nullptr;
  OptionPopup_destroyCb(op);
}

} // namespace

// Sets the popup up through OptionPopup_init, passing this file's own hooks for taps outside,
// removed controls, destruction and the end of the size animation. These hooks cast the popup they
// are given back to TransitionPopup, which works because the option popup is its first member.
UE2Error *TransitionPopup_create(UE2Application *application, const char *name, UE2Panel *parentPanel,
                                 int32_t arrowType, BasePopup_Notify onHide, OptionPopup_SelectCallback onSelect,
                                 OptionGrid_DragCallback dragCallback, int gridStyle, void *userData,
                                 int tightBorder, UE2Control *positionControl, TransitionPopup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || parentPanel == nullptr || onSelect == nullptr || out == nullptr)
    return Blades_error(application, "TransitionPopup_create invalid params");
  // Zeroing matters for the failure path: TransitionPopup_destroy may run on a partly set up
  // record and relies on null page slots and a null destroyCallback.
  TransitionPopup *p = (TransitionPopup *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Blades_error(application, "TransitionPopup_create calloc failed");
  UE2Error *e = OptionPopup_init(application, name, parentPanel, arrowType, containerWillHide, onHide, onSelect,
                                 dragCallback, gridStyle, userData, tightBorder, removedControlCallback,
                                 transitionPopupDestroyCb, animSizeCallback, &p->optionPopup);
  if (e != nullptr) {
    TransitionPopup_destroy(p);
    return e;
  }
  // The first grid is made by OptionPopup_init. Entering it in slot 0 lets page changes and
  // destruction treat it like the later pages.
  p->pageGrids[0] = p->optionPopup.grid;
  p->pageIndex = 0;
  ContainerPopup_setPositionControl(&p->optionPopup.container, positionControl);
  *out = p;
  return nullptr;
}

void TransitionPopup_destroy(TransitionPopup *p) {
  if (p == nullptr) return;
  // A popup whose set-up failed before its destroy hook was stored.
  if (p->optionPopup.destroyCallback == nullptr) p->optionPopup.destroyCallback = transitionPopupDestroyCb;
  OptionPopup_destroy(&p->optionPopup);
}

// Each step runs only while e is null, so the first error skips the rest and reaches the single
// clean-up block. The popup's page fields are changed only after everything has succeeded.
UE2Error *TransitionPopup_transition(TransitionPopup *p, const GridOptionProperties *options, unsigned count, int rows,
                                     int gridStyle, int withProperties) {
  // Rows below 1 would divide by zero when the page is sized.
  if (p == nullptr || options == nullptr || count == 0 || rows < 1)
    return transitionError(p, "TransitionPopup_transform invalid params");
  // Two limits apply, and the smaller one decides. The array has slots 0 to 4, so a call with
  // pageIndex 4 is refused; the container's stack must also have room. Both are checked because
  // the two counts can differ while a page is leaving.
  if (p->pageIndex + 1 >= TransitionPopup_MaxPages || ContainerPopup_getStackCount(&p->optionPopup.container) >=
                                                          ContainerPopup_StackSize)
    return transitionError(p, "TransitionPopup_transform invalid params");
  UE2Application *application = p->optionPopup.container.base.application;
  UE2Error *e = nullptr;
  // The hold lasts until the function returns, covering the clean-up too. Its own failure arrives
  // through e and is checked before anything has been built.
  Blades_RedrawHold hold(application, &e);
  if (e != nullptr) return e;
  OptionGrid *grid = nullptr;
  e = OptionGrid_create(application, transitionGridSelect, nullptr, nullptr, nullptr, p->optionPopup.dragCallback,
                        gridStyle, p, &grid);
  if (e == nullptr)
    e = withProperties ? OptionGrid_addOptionsWithProperties(grid, options, count,
                                                             GridOption_Interactive | GridOption_Draggable)
                       : OptionGrid_addOptions(grid, options, count);
  if (e == nullptr) e = OptionGrid_setRowCount(grid, rows);
  int ow = 0, oh = 0;
  if (e == nullptr) e = OptionGrid_getOptionDimensions(application, gridStyle, &ow, &oh);
  // Rounds up so that a partly filled last column gets its space: 7 options in 3 rows give (7 + 3
  // - 1) / 3 = 3 columns. With options of 60 by 50 the grid becomes 180 by 150.
  unsigned columns = (count + (unsigned)rows - 1) / (unsigned)rows;
  if (e == nullptr) e = OptionGrid_setDimensions(grid, (int)columns * ow, rows * oh);
  UE2Control *control = nullptr;
  if (e == nullptr) e = OptionGrid_getControl(grid, &control);
  // Hidden while it is added, so that adding it does not show the page ahead of the cross-fade.
  if (e == nullptr) e = UE2Control_setVisible(control, 0);
  if (e == nullptr) e = ContainerPopup_addControl(&p->optionPopup.container, control);
  if (e == nullptr) {
    transitionClip(p, 1);
    e = ContainerPopup_pushStack(&p->optionPopup.container, ContainerPopup_CrossFade, control);
  }
  if (e != nullptr) {
    // A null control means the failure came before the page could reach the panel or the stack, so
    // only the grid needs destroying.
    if (control != nullptr) {
      // A page pushed before the failure leaves the stack again.
      ContainerPopup *c = &p->optionPopup.container;
      // The top entry sits at index stackCount, not stackCount - 1. The comparison makes sure that
      // only the page of this call is taken off and an older one stays.
      if (c->stackCount > 0 && c->stack[c->stackCount].control == control) {
        c->stack[c->stackCount] = ContainerPopup_Entry{nullptr, 0};
        c->stackCount--;
      }
      // Also tried when adding the control was the step that failed. An error here is reported so
      // that e still carries the first cause.
      UE2Error_report(UE2Panel_removeControl(c->base.contentsPanel, control));
      UE2Control_destroy(control);
    }
    OptionGrid_destroy(grid);
    return e;
  }
  // Only the local handle is given up; the grid lives on in pageGrids.
  UE2Control_destroy(control);
  // Opening a second page moves pageIndex from 0 to 1, stores the grid in slot 1 and makes it the
  // one option calls act on.
  p->pageIndex++;
  p->pageGrids[p->pageIndex] = grid;
  p->optionPopup.grid = grid;
  return nullptr;
}

// pageIndex and the current grid are not touched here; removedControlCallback updates them once
// the page has left. With two pages, a first call returns 1 with *closed 0, and a second empties
// the stack and sets *closed to 1.
int TransitionPopup_back(TransitionPopup *p, int *closed) {
  if (closed != nullptr) *closed = 0;
  if (p == nullptr) return 0;
  transitionClip(p, 1);
  UE2Error *e = ContainerPopup_popStack(&p->optionPopup.container, nullptr);
  // After a failed pop the popup still exists and *closed stays 0.
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  if (ContainerPopup_isStackEmpty(&p->optionPopup.container)) {
    // p is invalid from here on, so a caller must look at *closed before using the popup again.
    TransitionPopup_destroy(p);
    if (closed != nullptr) *closed = 1;
  }
  return 1;
}

int TransitionPopup_hide(TransitionPopup *p) {
  if (p == nullptr) return 0;
  while (ContainerPopup_getStackCount(&p->optionPopup.container) > 1)
    UE2Error_report(ContainerPopup_popStack(&p->optionPopup.container, nullptr));
  // By now the later pages have been popped, so the hide starts from the first page.
  return OptionPopup_hide(&p->optionPopup);
}

UE2Error *TransitionPopup_adaptToScreenMode(TransitionPopup *p, int32_t screenMode) {
  if (p == nullptr) return transitionError(p, "TransitionPopup_adaptToScreenMode invalid params");
  return OptionPopup_adaptToScreenMode(&p->optionPopup, screenMode);
}

UE2Error *TransitionPopup_positionByControl(TransitionPopup *p, UE2Control *control) {
  if (p == nullptr || control == nullptr) return transitionError(p, "TransitionPopup_positionByControl invalid params");
  return OptionPopup_positionByControl(&p->optionPopup, control);
}

UE2Error *TransitionPopup_setPosition(TransitionPopup *p, int32_t x, int32_t y) {
  if (p == nullptr) return transitionError(p, "TransitionPopup_setPosition invalid params");
  return OptionPopup_setPosition(&p->optionPopup, x, y);
}

UE2Error *TransitionPopup_getDimensions(TransitionPopup *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr)
    return transitionError(p, "TransitionPopup_getDimensions invalid params");
  return OptionPopup_getDimensions(&p->optionPopup, width, height);
}

UE2Error *TransitionPopup_resetDimensions(TransitionPopup *p) {
  if (p == nullptr) return transitionError(p, "TransitionPopup_resetDimensions invalid params");
  return OptionPopup_resetDimensions(&p->optionPopup);
}

// Acts on the current grid. Just after a pop that is still the leaving page, until
// removedControlCallback has switched to the one below.
UE2Error *TransitionPopup_enableOption(TransitionPopup *p, int optionId, int enable) {
  if (p == nullptr) return transitionError(p, "TransitionPopup_enableOption invalid params");
  return OptionPopup_enableOption(&p->optionPopup, optionId, enable);
}

UE2Error *TransitionPopup_enableOptionIfContained(TransitionPopup *p, int optionId, int enable) {
  if (p == nullptr) return transitionError(p, "TransitionPopup_enableOptionIfContained invalid params");
  return OptionPopup_enableOptionIfContained(&p->optionPopup, optionId, enable);
}

UE2Error *TransitionPopup_removeOption(TransitionPopup *p, int optionId) {
  if (p == nullptr) return transitionError(p, "TransitionPopup_removeOption invalid params");
  return OptionPopup_removeOption(&p->optionPopup, optionId);
}

UE2Error *TransitionPopup_setRowCount(TransitionPopup *p, int rows) {
  // Zero or negative rows are refused, the same lower limit that TransitionPopup_transition sets.
  if (p == nullptr || rows <= 0) return transitionError(p, "TransitionPopup_setRowCount invalid params");
  return OptionPopup_setRowCount(&p->optionPopup, rows);
}

UE2Error *TransitionPopup_addOptions(TransitionPopup *p, const GridOptionProperties *options, unsigned count) {
  // An empty list is an error here, not a call that does nothing.
  if (p == nullptr || options == nullptr || count == 0)
    return transitionError(p, "TransitionPopup_addOptions invalid params");
  return OptionPopup_addOptions(&p->optionPopup, options, count);
}

UE2Error *TransitionPopup_addOption(TransitionPopup *p, const char *imageName, int captionId, int optionId,
                                    int separatorKind) {
  // Only the popup and the image name are checked; the IDs and the separator kind are passed on as
  // they are.
  if (p == nullptr || imageName == nullptr) return transitionError(p, "TransitionPopup_addOption invalid params");
  return OptionPopup_addOption(&p->optionPopup, imageName, captionId, optionId, separatorKind);
}

int TransitionPopup_doesContainOption(TransitionPopup *p, int optionId) {
  // The null test comes first and short-circuits, and the && turns the answer into 0 or 1.
  return p != nullptr && OptionPopup_doesContainOption(&p->optionPopup, optionId);
}

int TransitionPopup_isVisible(TransitionPopup *p) { return p != nullptr && OptionPopup_isVisible(&p->optionPopup); }

UE2Error *TransitionPopup_show(TransitionPopup *p, UE2Control *above, UE2Control *below) {
  if (p == nullptr) return transitionError(p, "TransitionPopup_show invalid params");
  return OptionPopup_show(&p->optionPopup, above, below);
}

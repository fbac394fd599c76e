// What happens when an option of the top bar is chosen: actions handed to
// the viewer, the nine popups and their pages, the undo/redo popup and the
// flips between the action panel and its "more" page (see top_bar.h).
#include "app/blades/blades_host.h"
#include "app/blades/blades_util.h"
#include "app/blades/option_ids.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/popups/transition_popup.h"
#include "app/blades/widgets/qor_button.h"
#include "app/blades/widgets/top_bar.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/animation/ue2_flux_animation.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// TopBar_popupsIndices cuts this table into popups by first entry and count, so the order matters:
// an entry added or removed in the middle shifts the ranges behind it. Ranges may overlap.
// "FileSave" takes 0 to 7 and "File" takes 3 to 7, the same list without its three save entries;
// "ViewAll" takes 18 to 21 and "View" 19 to 21, which leaves out rotate.
const GridOptionProperties TopBar_popupsOptions[42] = {
    // 0..7: file and save
    {"topbar-iconsave", 121, FileViewerOption_Save, 6, 0},
    {"topbar-iconsaveas", 138, FileViewerOption_SaveAs, 6, 0},
    {"topbar-iconsavePdf", 141, FileViewerOption_ExportPdf, 6, 0},
    {"topbar-iconprint", 135, FileViewerOption_Print, 6, 0},
    {"topbar-iconemail", 136, FileViewerOption_Send, 6, 0},
    {"topbar-iconsharePdf", 140, FileViewerOption_ExportAndSend, 6, 0},
    {"topbar-iconsearch", 120, FileViewerOption_Search, 6, 0},
    {"topbar-iconhelp", 123, FileViewerOption_Help, 0, 0},
    // 8..14: file with print and email
    {"topbar-iconsave", 121, FileViewerOption_Save, 0, 0},
    {"topbar-iconsaveas", 138, FileViewerOption_SaveAs, 0, 0},
    {"topbar-iconsavePdf", 141, FileViewerOption_ExportPdf, 0, 0},
    {"topbar-iconprint", 135, FileViewerOption_Print, 0, 0},
    {"topbar-iconemail", 136, FileViewerOption_Send, 0, 0},
    {"topbar-iconshare", 139, FileViewerOption_SharesMenu, 0, 0},
    {"topbar-iconsearch", 120, FileViewerOption_Search, 0, 0},
    // 15..17: cut, copy, paste
    {"callout-cut", 78, FileViewerOption_Cut, 0, 0},
    {"callout-copy", 99, FileViewerOption_Copy, 6, 0},
    {"callout-paste", 79, FileViewerOption_Paste, 0, 0},
    // 18..21: view
    {"topbar-iconrotate", 124, FileViewerOption_Rotate, 0, 0},
    {"topbar-iconreflow", 125, FileViewerOption_Reflow, 0, 0},
    {"topbar-iconslideshow", 137, FileViewerOption_Slideshow, 6, 0},
    {"topbar-iconstereo", 126, FileViewerOption_ScreenMode, 0, 0},
    // 22..24: insert media
    {"blade-actions-insert-shape", 101, FileViewerOption_InsertShape, 0, 0},
    {"blade-actions-insert-image", 113, FileViewerOption_InsertImage, 6, 0},
    {"blade-actions-insert-photo", 114, FileViewerOption_InsertPhoto, 0, 0},
    // 25..39: shapes
    {"autoshapes-diamond", 0, FileViewerOption_ShapeDiamond, 0, 0},
    {"autoshapes-ellipsewedgecallout", 0, FileViewerOption_ShapeEllipseCallout, 0, 0},
    {"autoshapes-rectwedgecallout", 0, FileViewerOption_ShapeRectCallout, 0, 0},
    {"autoshapes-pentagon", 0, FileViewerOption_ShapePentagon, 0, 0},
    {"autoshapes-star", 0, FileViewerOption_ShapeStar, 0, 0},
    {"autoshapes-ellipse", 0, FileViewerOption_ShapeEllipse, 0, 0},
    {"autoshapes-isocelestriangle", 0, FileViewerOption_ShapeTriangle, 0, 0},
    {"autoshapes-righttriangle", 0, FileViewerOption_ShapeRightTriangle, 0, 0},
    {"autoshapes-arrow", 0, FileViewerOption_ShapeArrow, 0, 0},
    {"autoshapes-leftrightarrow", 0, FileViewerOption_ShapeLeftRightArrow, 0, 0},
    {"autoshapes-textbox", 0, FileViewerOption_ShapeTextBox, 0, 0},
    {"autoshapes-line", 0, FileViewerOption_ShapeLine, 0, 0},
    {"autoshapes-linewitharrow", 0, FileViewerOption_ShapeLineArrow, 0, 0},
    {"autoshapes-rect", 0, FileViewerOption_ShapeRect, 0, 0},
    {"autoshapes-roundrect", 0, FileViewerOption_ShapeRoundRect, 0, 0},
    // 40..41: shares
    {"topbar-iconemail", 136, FileViewerOption_Send, 0, 0},
    {"topbar-iconsharePdf", 140, FileViewerOption_ExportAndSend, 0, 0}};

const GridOptionProperties TopBar_undoRedoStyles[2] = {
    {"image.undo", 118, FileViewerOption_Undo, 0, 0},
    {"image.redo", 119, FileViewerOption_Redo, 0, 0}};

// Indexed by the popup kind, so the rows follow the order of the TopBar_Popup enum. A kind with
// the last field set is built as a TransitionPopup, the others as a plain OptionPopup. "Shapes"
// and "Shares" serve as second pages: transitionPopupMenu puts them into an open "InsertMedia" or
// "FilePrintEmail" popup. The row count is read for those pages; openPopup gives a first page one
// row.
const TopBar_PopupKind TopBar_popupsIndices[TopBar_PopupCount] = {
    {"FileSave", 0, 8, 1, 0},      {"File", 3, 5, 1, 0},   {"FilePrintEmail", 8, 7, 1, 1},
    {"Cut/Paste", 15, 3, 1, 0},    {"ViewAll", 18, 4, 1, 0}, {"View", 19, 3, 1, 0},
    {"InsertMedia", 22, 3, 1, 1},  {"Shapes", 25, 15, 3, 0}, {"Shares", 40, 2, 1, 0}};

namespace {

enum { FlipForward = 4107, FlipBack = 4106 };

// Null without a host record; undoRedoEnable then leaves both of its counts at zero.
UE2FileViewer *documentControl(TopBar *t) { return t->appRecord != nullptr ? t->appRecord->fileViewer : nullptr; }

// Finds a popup's kind by its address in the slots. The null test keeps a null popup from matching
// an empty slot, and -1 means that the bar no longer holds this popup.
int popupKindOf(TopBar *t, const OptionPopup *p) {
  for (int k = 0; k < TopBar_PopupCount; k++)
    if (p != nullptr && t->popups[k] == p) return k;
  return -1;
}

void actionFor(TopBar *t, int optionId) { t->actionCallback(t, optionId, t->userData); }

// A popup has hidden: it goes, and its next opening builds it afresh.
UE2Error *popupOnHide(BasePopup *base, void *data) {
  TopBar *t = (TopBar *)data;
  // openPopup and TopBar_closeAllPopups empty the slot before they destroy a popup. If the destroy
  // leads back here, the lookup gives -1 and the popup is not destroyed a second time.
  int k = popupKindOf(t, (OptionPopup *)base);
  if (k >= 0) {
    t->popups[k] = nullptr;
    OptionPopup_destroy((OptionPopup *)base);
  }
  return nullptr;
}

// Options that leave the bar's menus hide their popup first and are then handled like a choice
// from the grid. The rest keep it open; the shape and shares options depend on that, because
// transitionPopupMenu needs the popup still in its slot to turn its page.
void popupSelect(OptionPopup *p, int optionId, void *data) {
  TopBar *t = (TopBar *)data;
  switch (optionId) {
  case FileViewerOption_CloseDocument:
  case FileViewerOption_Save:
  case FileViewerOption_SaveAs:
  case FileViewerOption_Search:
  case FileViewerOption_Help:
  case FileViewerOption_Print:
  case FileViewerOption_Send:
  case FileViewerOption_Slideshow:
  // The selection's own popup comes up after a cut, copy or paste.
  case FileViewerOption_Cut:
  case FileViewerOption_Copy:
  case FileViewerOption_Paste:
  // The screen turns under a rotate: a popup left up would point at what
  // its anchor no longer is.
  case FileViewerOption_Rotate: {
    // The kind has to be looked up before hiding, as popupOnHide empties the slot and destroys the
    // popup. Past this case p may be gone, so the code below uses the bar and the option ID alone.
    int k = popupKindOf(t, p);
    if (k >= 0 && TopBar_popupsIndices[k].transitions)
      TransitionPopup_hide((TransitionPopup *)p);
    else
      OptionPopup_hide(p);
    break;
  }
  default: break;
  }
  TopBar_handleSelection(t, optionId);
}

// A shape dragged out of the "Shapes" page is inserted where it is let go.
void autoshapeDrag(OptionGrid *grid, UE2Control *, int optionId, int kind, const ControlEvent_Pointer *event,
                   void *data) {
  TransitionPopup *p = (TransitionPopup *)data;
  UE2Control *control = nullptr;
  if (OptionGrid_getControl(grid, &control) != nullptr) return;
  BladesHost *host = Blades_hostOf(p->optionPopup.container.base.application);
  if (host != nullptr && host->insertAutoshape != nullptr)
    UE2Error_report(host->insertAutoshape(host, control, optionId, kind, event));
  // The control fetched above is released here whether or not a host handler took the drop, so the
  // handler has it for the length of its call.
  UE2Control_destroy(control);
}

// Takes out the options that make no sense for this device and document, while enablePopup merely
// greys options. It runs once, when a popup is built. One list serves all kinds because an ID the
// popup lacks is skipped. At most nine IDs are collected (two from the phone part, four from the
// PDF part, three single ones), which fits the array of twelve.
UE2Error *trimPopup(TopBar *t, OptionPopup *p) {
  int phone = !BladesHost_useTablet(t->appRecord);
  int remove[12], n = 0;
  // A phone shows at most one of 109 and 110: with save set 109 stays, with just saveAs set 110
  // stays, and with neither both go. A tablet keeps the two and lets enablePopup grey them.
  if (phone) {
    if (t->save) {
      remove[n++] = 110;
    } else {
      remove[n++] = 109;
      if (!t->saveAs) remove[n++] = 110;
    }
  }
  // Without PDF export 124, 125 and 126 go, and 121 stays if email is supported. With PDF export
  // and email a tablet keeps all four, while a phone drops 121 and keeps 124, which opens the
  // shares page. With PDF export but no email 125 alone is left.
  if (!t->savePdf) {
    remove[n++] = 125, remove[n++] = 126, remove[n++] = 124;
    if (!t->emailSupported) remove[n++] = 121;
  } else if (t->emailSupported) {
    if (phone) remove[n++] = 121;
  } else {
    remove[n++] = 126, remove[n++] = 124, remove[n++] = 121;
  }
  if (!t->printingSupported) remove[n++] = 120;
  if (!t->search) remove[n++] = 118;
  if (!t->slideshow) remove[n++] = 122;
  UE2Error *e = nullptr;
  for (int i = 0; i < n && e == nullptr; i++) e = OptionPopup_removeOptionIfContains(p, remove[i]);
  return e;
}

// Runs at each opening, after any trimming, so the options follow the bar's flags as they stand at
// that moment. IDs that the popup does not contain are passed over.
UE2Error *enablePopup(TopBar *t, OptionPopup *p) {
  const struct {
    int id, flag;
  } options[] = {{109, t->save},    {110, t->saveAs},       {125, t->savePdf},    {118, t->search},
                 {119, t->helpNotOpen}, {77, t->cut},       {78, t->copy},        {79, t->paste},
                 {115, t->reflow},  {98, t->insertShape},   {100, t->insertPhoto}, {99, t->insertImage}};
  UE2Error *e = nullptr;
  for (const auto &o : options)
    if (e == nullptr) e = OptionPopup_enableOptionIfContained(p, o.id, o.flag);
  return e;
}

// A popup of the bar comes up alone: the selection's own popup (its
// formatting toggles) goes while it is up.
void hideSelectionPopup(TopBar *t) {
  BladesHost *host = t->appRecord;
  if (host != nullptr && host->hideSelectionPopup != nullptr) host->hideSelectionPopup(host);
}

// Opens the popup of one kind at the option that was tapped. A popup enters its slot only once it
// is fully built, so a failed build leaves the slot empty and the next tap starts again. If
// enabling or showing fails afterwards, the popup stays in its slot and is reused.
UE2Error *openPopup(TopBar *t, int kind, int optionId) {
  // One popup at a time: a second tap on its option closes it, another
  // option's popup takes its place.
  if (OptionPopup_isVisible(t->popups[kind])) {
    OptionPopup_hide(t->popups[kind]);
    return nullptr;
  }
  hideSelectionPopup(t);
  for (int k = 0; k < TopBar_PopupCount; k++) {
    if (k == kind || t->popups[k] == nullptr) continue;
    OptionPopup *other = t->popups[k];
    t->popups[k] = nullptr;
    OptionPopup_destroy(other);
  }
  // The anchor stays null when there is no current panel or its grid cannot supply the option.
  // That is reported but does not stop the opening: the popup is then not positioned by a control.
  UE2Control *anchor = nullptr;
  OptionGrid *grid = t->currentPanel != TopBar_NoPanel ? t->panels[t->currentPanel].grid : nullptr;
  if (grid != nullptr) UE2Error_report(OptionGrid_getOptionControl(grid, optionId, &anchor));
  const TopBar_PopupKind *k = &TopBar_popupsIndices[kind];
  UE2Error *e = nullptr;
  OptionPopup *p = t->popups[kind];
  if (p == nullptr) {
    if (k->transitions) {
      TransitionPopup *tp = nullptr;
      e = TransitionPopup_create(t->application, k->name, t->window, 0, popupOnHide, popupSelect, autoshapeDrag,
                                 OptionGrid_StyleCallout, t, 1, anchor, &tp);
      p = &tp->optionPopup;
      if (e != nullptr) p = nullptr;
    } else {
      e = OptionPopup_create(t->application, k->name, t->window, 0, popupOnHide, popupSelect, nullptr,
                             OptionGrid_StyleCallout, t, 1, &p);
    }
    if (e == nullptr) e = OptionPopup_addOptions(p, &TopBar_popupsOptions[k->first], k->count);
    // Trimming comes before the row count and the dimensions, so that the popup is measured with
    // the options it will really show, and positioning comes after its size is known.
    if (e == nullptr) e = trimPopup(t, p);
    if (e == nullptr) e = OptionPopup_setRowCount(p, 1);
    if (e == nullptr) e = OptionPopup_resetDimensions(p);
    if (e == nullptr && anchor != nullptr) e = OptionPopup_positionByControl(p, anchor);
    if (e != nullptr) {
      OptionPopup_destroy(p);
      return e;
    }
    t->popups[kind] = p;
  }
  e = enablePopup(t, p);
  if (e == nullptr) e = OptionPopup_show(p, nullptr, nullptr);
  return e;
}

// Options 98 and 124 turn a popup with pages to its second page.
UE2Error *transitionPopupMenu(TopBar *t, int kind, int pageKind, int withProperties) {
  // The slot is typed as OptionPopup, so this cast holds only for kinds built with pages, and it
  // needs optionPopup at the start of TransitionPopup. Both callers pass such a kind. With no
  // popup in the slot the request is dropped without an error.
  TransitionPopup *p = (TransitionPopup *)t->popups[kind];
  if (p == nullptr) return nullptr;
  const TopBar_PopupKind *page = &TopBar_popupsIndices[pageKind];
  UE2Error *e = TransitionPopup_transition(p, &TopBar_popupsOptions[page->first], page->count, page->rows,
                                           OptionGrid_StyleCallout, withProperties);
  if (e == nullptr) e = TransitionPopup_show(p, nullptr, nullptr);
  return e;
}

// Takes the state from the document's own undo and redo counts rather than from the bar's flags,
// so it is right immediately after an action. Both counts start at zero, which disables both
// options when there is no document control.
void undoRedoEnable(TopBar *t) {
  int32_t undo = 0, redo = 0;
  UE2FileViewer *fv = documentControl(t);
  if (fv != nullptr) {
    UE2Error_report(UE2FileViewer_getNumberOfUndoOperations(fv, &undo));
    UE2Error_report(UE2FileViewer_getNumberOfRedoOperations(fv, &redo));
  }
  UE2Error_report(OptionPopup_enableOptionIfContained(t->undoRedoPopup, FileViewerOption_Undo, undo > 0));
  UE2Error_report(OptionPopup_enableOptionIfContained(t->undoRedoPopup, FileViewerOption_Redo, redo > 0));
}

void undoRedoSelect(OptionPopup *, int optionId, void *data) {
  TopBar *t = (TopBar *)data;
  // The action goes straight to the viewer. Through TopBar_handleSelection an undo would end in
  // handleUndo, which opens this popup on a phone panel instead of undoing anything.
  if (optionId == FileViewerOption_Undo || optionId == FileViewerOption_Redo) actionFor(t, optionId);
  // The popup stays open with its options following the counts.
  if (t->undoRedoPopup != nullptr) undoRedoEnable(t);
}

UE2Error *undoRedoOnHide(BasePopup *base, void *data) {
  TopBar *t = (TopBar *)data;
  // handleUndo greys the grid's undo option while the popup is up. This gives it back the state
  // that undoOrRedo calls for.
  if (t->currentPanel != TopBar_NoPanel)
    UE2Error_report(
        OptionGrid_enableOptionIfContained(t->panels[t->currentPanel].grid, FileViewerOption_Undo, t->undoOrRedo));
  if ((OptionPopup *)base == t->undoRedoPopup) t->undoRedoPopup = nullptr;
  OptionPopup_destroy((OptionPopup *)base);
  return nullptr;
}

UE2Error *handleUndo(TopBar *t) {
  if (!t->undoOrRedo) return nullptr;
  int index = t->currentPanel;
  // The phone and Qor action panels have one option for both directions, so it opens a popup with
  // undo and redo. Other panels undo at once, and only if undo itself is possible: with just a
  // redo available undoOrRedo is set but undo is not, and nothing happens.
  if (index != TopBar_PanelPhone && index != TopBar_PanelQor) {
    if (t->undo) actionFor(t, 111);
    return nullptr;
  }
  OptionGrid *grid = t->panels[index].grid;
  UE2Error *e = nullptr;
  if (t->undoRedoPopup == nullptr) {
    OptionPopup *p = nullptr;
    e = OptionPopup_create(t->application, "Undo/Redo Popup", t->window, 0, undoRedoOnHide, undoRedoSelect, nullptr,
                           OptionGrid_StyleStandard, t, 0, &p);
    if (e == nullptr) e = OptionPopup_addOptions(p, TopBar_undoRedoStyles, 2);
    if (e == nullptr) e = OptionPopup_resetDimensions(p);
    if (e != nullptr) {
      OptionPopup_destroy(p);
      return e;
    }
    t->undoRedoPopup = p;
  }
  UE2Control *anchor = nullptr;
  // The popup is positioned at every opening, not just when built, because a kept popup may meet a
  // grid that has since been rebuilt or laid out anew.
  e = OptionGrid_getOptionControl(grid, 111, &anchor);
  if (e == nullptr) e = OptionPopup_positionByControl(t->undoRedoPopup, anchor);
  if (e != nullptr) return e;
  undoRedoEnable(t);
  hideSelectionPopup(t);
  e = OptionPopup_show(t->undoRedoPopup, nullptr, nullptr);
  // Greyed only after the popup is showing, since undoRedoOnHide is what enables the option again;
  // after a failed show there would be no hide to do it.
  if (e == nullptr) e = OptionGrid_enableOptionIfContained(grid, FileViewerOption_Undo, 0);
  return e;
}

void flipCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  // Events 2 and 3 both end the animation and release it, but only 2 makes the next panel current.
  // After 3 the current panel stays as it was.
  if (event != 2 && event != 3) return;
  TopBar *t = (TopBar *)data;
  // A flip that was stopped or replaced has been dealt with already.
  if (t->flipAnimation == nullptr || (uintptr_t)t->flipAnimation != animation) return;
  UE2Animation_destroy(t->flipAnimation);
  t->flipAnimation = nullptr;
  TopBar_setAnimating(t, 0);
  if (event != 2) return;
  // The phone and Qor panels, 0 to 3, are destroyed once flipped away and built again by the next
  // flip. Tablet panels are kept, and TopBar_NoPanel, 8, fails the test too. This must come before
  // currentPanel changes, or the panel just shown would be destroyed.
  if (t->currentPanel <= TopBar_PanelQorMore) TopBar_destroyPanel(t, t->currentPanel);
  t->currentPanel = t->nextPanel;
}

// Either side may be TopBar_NoPanel, and the flip then runs without it. On success flipAnimation
// owns the animation; on failure it is destroyed here and the bar is not marked as animating.
UE2Error *startFlip(TopBar *t, int outgoing, int incoming, int code) {
  UE2Animation *a = nullptr;
  UE2Error *e = UE2FlipAnimation_create(t->application, nullptr, &a);
  if (e == nullptr && incoming != TopBar_NoPanel && t->panels[incoming].panel != nullptr) {
    e = UE2Panel_setVisible(t->panels[incoming].panel, 1);
    if (e == nullptr) e = UE2FlipAnimation_setIncoming(a, (UE2Control *)t->panels[incoming].panel);
  }
  if (e == nullptr && outgoing != TopBar_NoPanel && t->panels[outgoing].panel != nullptr)
    e = UE2FlipAnimation_setOutgoing(a, (UE2Control *)t->panels[outgoing].panel);
  if (e == nullptr) e = UE2FlipAnimation_setType(a, 0, 4, code);
  if (e == nullptr) e = UE2FlipAnimation_setDuration(a, t->flipDuration);
  if (e == nullptr) {
    // Stored before the start because flipCallback ignores an animation that is not in this field.
    // A failed start clears it again, so no pointer to the destroyed animation remains.
    t->flipAnimation = a;
    e = UE2FlipAnimation_start(a, flipCallback, t);
    if (e != nullptr) t->flipAnimation = nullptr;
  }
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  TopBar_setAnimating(t, 1);
  return nullptr;
}

UE2Error *flipForward(TopBar *t) {
  UE2Error *e = TopBar_stopFlip(t);
  if (e != nullptr) return e;
  int outgoing = TopBar_NoPanel, incoming = TopBar_NoPanel, code = FlipForward;
  if (t->currentPanel == TopBar_PanelPhone || t->currentPanel == TopBar_PanelQor) {
    outgoing = t->currentPanel;
    // Each "more" page directly follows its action panel in the enum: 0 leads to 1 and 2 leads to
    // 3. switchToPanelActions goes the other way by subtracting one, so the pairs must stay
    // adjacent.
    incoming = t->nextPanel = outgoing + 1;
  } else {
    code = FlipBack;
    if (t->nextPanel == TopBar_PanelPhoneMore || t->nextPanel == TopBar_PanelQorMore) incoming = t->nextPanel;
  }
  if (incoming != TopBar_NoPanel && (e = TopBar_buildPanel(t, incoming)) != nullptr) return e;
  return startFlip(t, outgoing, incoming, code);
}

// Flips from a "more" page to its action panel. That panel was destroyed when the forward flip
// finished, so it is built again first. From page 1 nextPanel becomes 0 and is the incoming panel;
// the index from the build is used when nextPanel is not an action panel.
UE2Error *switchToPanelActions(TopBar *t) {
  UE2Error *e = TopBar_stopFlip(t);
  if (e != nullptr) return e;
  int outgoing = TopBar_NoPanel;
  if (t->currentPanel == TopBar_PanelPhoneMore || t->currentPanel == TopBar_PanelQorMore) {
    outgoing = t->currentPanel;
    t->nextPanel = outgoing - 1;
  }
  int index = TopBar_NoPanel;
  if ((e = TopBar_buildActionPanel(t, &index)) != nullptr) return e;
  int incoming = t->nextPanel == TopBar_PanelPhone || t->nextPanel == TopBar_PanelQor ? t->nextPanel : index;
  return startFlip(t, outgoing, incoming, FlipBack);
}

int onMorePage(TopBar *t) {
  return t->currentPanel == TopBar_PanelPhoneMore || t->currentPanel == TopBar_PanelQorMore;
}

} // namespace

UE2Error *TopBar_stopFlip(TopBar *t) {
  UE2Animation *a = t->flipAnimation;
  if (a == nullptr) return nullptr;
  // The field is cleared first: the stop's own callback then finds nothing
  // to finish.
  t->flipAnimation = nullptr;
  // If the stop fails the field is put back, so the flip is still owned and its callback can
  // finish it. After a successful stop the next panel counts as current, as if the flip had run
  // out, but the panel left behind stays in its slot.
  UE2Error *e = UE2Animation_stop(a);
  if (e != nullptr) {
    t->flipAnimation = a;
    return e;
  }
  t->currentPanel = t->nextPanel;
  UE2Animation_destroy(a);
  TopBar_setAnimating(t, 0);
  return nullptr;
}

void TopBar_handleSelection(TopBar *t, int id) {
  // Choices made during a flip are dropped whole, without the notification, since currentPanel
  // does not yet name the panel coming in. Otherwise the notification goes out first, even for an
  // option that then turns out to be disabled or unknown.
  if (t == nullptr || t->animating) return;
  t->selectNotify(t, t->userData);
  UE2Error *e = nullptr;
  int type = t->fileType, viewer = TopBar_viewerMode(t);
  switch (id) {
  case FileViewerOption_Scrapbook:
  case FileViewerOption_Cut:
  case FileViewerOption_Copy:
  case FileViewerOption_Paste:
  case FileViewerOption_InsertImage:
  case FileViewerOption_InsertPhoto:
  case FileViewerOption_Back:
  case FileViewerOption_CloseDocument:
  case FileViewerOption_Keyboard:
  case FileViewerOption_SaveAs:
  case FileViewerOption_Redo:
  case FileViewerOption_Pages:
  case FileViewerOption_ScreenMode:
  case FileViewerOption_Rotate:
  case FileViewerOption_Search:
  case FileViewerOption_Print:
  case FileViewerOption_Send:
  case FileViewerOption_Slideshow:
  case FileViewerOption_ExportPdf:
  case FileViewerOption_ExportAndSend: actionFor(t, id); break;
  case FileViewerOption_Save: if (t->save) actionFor(t, id); break;
  case FileViewerOption_Reflow: if (t->reflow) actionFor(t, id); break;
  case FileViewerOption_Help: if (t->helpNotOpen) actionFor(t, id); break;
  case FileViewerOption_FileMenu:
    // File types 8, 9 and 10 get the popup with the save entries, unless the application is a
    // viewer. Everything else gets the shorter "File" popup.
    e = openPopup(t, (type == 8 || type == 9 || type == 10) && !viewer ? TopBar_PopupFileSave : TopBar_PopupFile, id);
    break;
  case FileViewerOption_FilePrintEmailMenu: e = openPopup(t, TopBar_PopupFilePrintEmail, id); break;
  case FileViewerOption_CutPasteMenu: e = openPopup(t, TopBar_PopupCutPaste, id); break;
  case FileViewerOption_ViewMenu:
    e = openPopup(t, t->rotationPermitted ? TopBar_PopupViewAll : TopBar_PopupView, id);
    break;
  case FileViewerOption_InsertMenu: if (type == 8 || type == 10) e = openPopup(t, TopBar_PopupInsertMedia, id); break;
  case FileViewerOption_InsertShape: e = transitionPopupMenu(t, TopBar_PopupInsertMedia, TopBar_PopupShapes, 1); break;
  case FileViewerOption_SharesMenu:
    e = transitionPopupMenu(t, TopBar_PopupFilePrintEmail, TopBar_PopupShares, 0);
    break;
  case FileViewerOption_Undo: e = handleUndo(t); break;
  case FileViewerOption_More: e = flipForward(t); break;
  default:
    // The shape IDs are accepted as one inclusive range, so they have to stay contiguous. Any
    // other ID is ignored without an error.
    if (id >= FileViewerOption_ShapeFirst && id <= FileViewerOption_ShapeLast) actionFor(t, id);
    break;
  }
  UE2Error_report(e);
}

void TopBar_gridSelect(OptionGrid *, int optionId, void *data) { TopBar_handleSelection((TopBar *)data, optionId); }

void qorButtonOnSelectCallback(UE2Application *, QorButton *button, void *data) {
  TopBar *t = (TopBar *)data;
  // A button is known by its position alone, so qorButtons and TopBar_qorOptions must keep the
  // same order. An unknown button does nothing.
  for (int i = 0; i < TopBar_QorButtonCount; i++)
    if (t->qorButtons[i] == button) {
      TopBar_handleSelection(t, TopBar_qorOptions[i].optionId);
      return;
    }
}

int TopBar_closeAllPopups(TopBar *t) {
  if (t == nullptr) return 0;
  // Visibility is read before anything is destroyed, and each field is emptied before its popup
  // goes, so that hide callbacks find nothing left in the slots. Popups that exist but are hidden
  // are destroyed too, without affecting the result.
  int visible = OptionPopup_isVisible(t->undoRedoPopup);
  OptionPopup *undoRedo = t->undoRedoPopup;
  t->undoRedoPopup = nullptr;
  OptionPopup_destroy(undoRedo);
  for (int k = 0; k < TopBar_PopupCount; k++) {
    OptionPopup *p = t->popups[k];
    t->popups[k] = nullptr;
    if (OptionPopup_isVisible(p)) visible = 1;
    OptionPopup_destroy(p);
  }
  if (t->currentPanel != TopBar_NoPanel)
    UE2Error_report(
        OptionGrid_enableOptionIfContained(t->panels[t->currentPanel].grid, FileViewerOption_Undo, t->undoOrRedo));
  return visible;
}

int TopBar_popupBack(TopBar *t) {
  if (t == nullptr) return 0;
  // These are the two kinds built with pages. Others have no page to go back to and are simply
  // closed below.
  const int kinds[] = {TopBar_PopupFilePrintEmail, TopBar_PopupInsertMedia};
  for (int k : kinds) {
    TransitionPopup *p = (TransitionPopup *)t->popups[k];
    if (p == nullptr || !TransitionPopup_isVisible(p)) continue;
    int closed = 0;
    int done = TransitionPopup_back(p, &closed);
    // A popup that closed itself on the way back must not stay in its slot, where a later call
    // would still use it.
    if (closed) t->popups[k] = nullptr;
    if (done) return 1;
  }
  return TopBar_closeAllPopups(t);
}

UE2Error *TopBar_reset(TopBar *t) {
  if (t == nullptr) return Blades_error(nullptr, "TopBar_reset invalid params");
  // Unlike TopBar_stopFlip, a failed stop is only reported here and the flip is dropped
  // regardless, so that a reset always goes on to the popups and panels.
  if (t->flipAnimation != nullptr) {
    UE2Animation *a = t->flipAnimation;
    t->flipAnimation = nullptr;
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
    t->currentPanel = t->nextPanel;
    TopBar_setAnimating(t, 0);
  }
  TopBar_closeAllPopups(t);
  if (!onMorePage(t)) return nullptr;
  // The hold lives until the function returns, so it spans both the removal of the old page and
  // the building of the new one.
  Blades_RedrawHold hold(t->application);
  TopBar_destroyPanel(t, t->currentPanel);
  for (int i = TopBar_PanelPhone; i <= TopBar_PanelQorMore; i++)
    if (i != TopBar_PanelPhone && i != TopBar_PanelQor) TopBar_destroyPanel(t, i);
  // Cleared before the build, so that a failure leaves the bar with no current panel rather than
  // with the index of a destroyed one.
  t->currentPanel = TopBar_NoPanel;
  int index = TopBar_NoPanel;
  UE2Error *e = TopBar_buildActionPanel(t, &index);
  if (e != nullptr) return e;
  t->currentPanel = index;
  return UE2Panel_setVisible(t->panels[index].panel, 1);
}

int TopBar_unflip(TopBar *t) {
  // A running flip gives 0 here, whereas topbarFvClicked returns 1 for a tap during a flip from a
  // "more" page and starts nothing. Once past this test the result is 1 even if the flip cannot
  // start; that error is just reported.
  if (t == nullptr || !onMorePage(t) || t->flipAnimation != nullptr) return 0;
  UE2Error_report(switchToPanelActions(t));
  return 1;
}

int topbarFvClicked(void *, int32_t, int32_t, void *data) {
  TopBar *t = (TopBar *)data;
  if (t == nullptr || !onMorePage(t)) return 0;
  if (t->flipAnimation == nullptr) UE2Error_report(switchToPanelActions(t));
  return 1;
}

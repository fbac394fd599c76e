// The context popup: the context controls, then one section page at a time
// in a name panel, on the container popup's stack.
#include "app/blades/popups/context_popup.h"

#include "app/blades/blades/format_manager.h"
#include "app/blades/blades/number_format.h"
#include "app/blades/blades_util.h"
#include "app/blades/controls/cell_align.h"
#include "app/blades/controls/cell_dimensions_slider.h"
#include "app/blades/controls/colour_picker.h"
#include "app/blades/controls/context_controls.h"
#include "app/blades/controls/font_name_size.h"
#include "app/blades/controls/line_selectors.h"
#include "app/blades/controls/list_styles.h"
#include "app/blades/controls/name_panel.h"
#include "app/blades/controls/opacity_slider.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/controls/text_align.h"
#include "app/blades/option_ids.h"
#include "app/blades/widgets/option_grid.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The popup's flags: tight border, no margins.
const uint32_t PopupFlags = BasePopup_TightBorder | BasePopup_NoMargins;
// Document item bit under a tap that means the selection itself.
const int32_t SelectionItem = 0x20000;
// The hit-test mode for that question.
const int32_t SelectionHitMode = 5;
// The gap the popup keeps from the selection, above and below.
const int32_t SelectionClearance = 16;

// A null popup yields a null application instead of a crash, so the error helpers can be called
// before the popup argument has been checked.
UE2Application *applicationOf(ContextPopup *p) { return p != nullptr ? p->container.base.application : nullptr; }

// Builds the bad-argument error for functions that reject a null popup together with other bad
// arguments: the popup may itself be the null one, and applicationOf then hands on a null
// application.
UE2Error *invalid(ContextPopup *p, const char *text) { return Blades_error(applicationOf(p), text); }

// The host is looked up on each call rather than stored in the popup. Callers test it for null,
// and test the function pointer they need as well, before calling through it.
BladesHost *viewerOf(ContextPopup *p) { return Blades_hostOf(applicationOf(p)); }

// The section control's panel, with a reference for the name panel.
UE2Control *handed(void *panel) {
  // The section keeps its own reference to the panel across visits, while the one added here is
  // given away: pushSection passes it to the name panel, or releases it if no name panel can be
  // made. Without it, giving the panel away would use up the section's own reference.
  UE2Control_addRef(UE2Control_from(panel));
  return UE2Control_from(panel);
}

// Adds a page to the contents panel, hidden until it is pushed.
UE2Error *addPage(ContextPopup *p, UE2Control *page) {
  // Hiding comes before adding, so the page does not show up on top of the current one while it
  // waits as a child of the contents panel for its first push.
  UE2Error *e = UE2Control_setVisible(page, 0);
  if (e == nullptr) e = ContainerPopup_addControl(&p->container, page);
  return e;
}

// A name panel, made and added on first use.
UE2Error *namePanel(ContextPopup *p, NamePanel **slot) {
  // A filled slot means the panel is already a child of the contents panel; returning here keeps
  // it from being added twice.
  if (*slot != nullptr) return nullptr;
  UE2Error *e = NamePanel_create(applicationOf(p), slot);
  UE2Control *c = nullptr;
  if (e == nullptr) e = NamePanel_getControl(*slot, &c);
  if (e == nullptr) e = addPage(p, c);
  // Releases the local reference from NamePanel_getControl. This runs on the failure paths too,
  // where c may still be null.
  UE2Control_destroy(c);
  if (e != nullptr) {
    // A half-made panel is taken down and the slot emptied, since a non-null slot counts as ready
    // for use and the next call would skip the set-up.
    NamePanel_destroy(*slot);
    *slot = nullptr;
  }
  return e;
}

bool isPanelOf(NamePanel *n, UE2Control *control) {
  // Either side may be missing: the name panel is null until a section has been opened. The match
  // is made by UE2Control_equals, not by comparing pointers.
  return n != nullptr && control != nullptr && UE2Control_equals(UE2Control_from(n->panel), control);
}

// The font's edit transaction ends once its page is no longer shown, so
// that the next opening reads the selection afresh and the edits of one
// visit undo together.
void endFontTransaction(ContextPopup *p) {
  // The font control is made on the first visit to the font section, so before that there is no
  // transaction to end. An error is reported here because the callers, some of them void
  // callbacks, do not pass it on.
  if (p->fontControl != nullptr) UE2Error_report(FontNameSize_completeTransaction(p->fontControl));
}

// Shows control (a reference the name panel takes) in panel *slot under
// the section kind and pushes the panel.
UE2Error *pushSection(ContextPopup *p, NamePanel **slot, int32_t kind, UE2Control *control, int32_t transition) {
  // The control's reference is used up by this call whatever the outcome: without a name panel it
  // is released here, otherwise it goes to NamePanel_setContents. Callers must not release it
  // afterwards.
  UE2Error *e = namePanel(p, slot);
  if (e != nullptr) {
    UE2Control_destroy(control);
    return e;
  }
  // One section panel serves all first-level sections, so another section can replace the font
  // page inside the same panel. The font's edits are therefore closed before the contents change;
  // opening the font section itself leaves its transaction alone.
  if (kind != NamePanel_Font) endFontTransaction(p);
  // The contents go in before the push because the popup body is resized to fit the pushed
  // control, which has to hold its new page by then.
  e = NamePanel_setContents(*slot, kind, control);
  UE2Control *page = nullptr;
  if (e == nullptr) e = NamePanel_getControl(*slot, &page);
  if (e == nullptr) e = ContainerPopup_pushStack(&p->container, transition, page);
  // Drops the reference taken for the push; page is still null if an earlier step failed.
  UE2Control_destroy(page);
  return e;
}

// Opens a first-level section in the shared section panel with a cross-fade. Detail pages bypass
// this and use subSectionPanel with a slide, so the section they came from stays intact beneath
// them.
UE2Error *openSection(ContextPopup *p, int32_t kind, UE2Control *control) {
  return pushSection(p, &p->sectionPanel, kind, control, ContainerPopup_CrossFade);
}

/* ---- hooks of the container popup ---- */

// A tap outside: on the first page the tap on the selection itself keeps
// the popup; on a deeper page it goes back one page.
UE2Error *containerWillHide(BasePopup *base, int32_t x, int32_t y, int *consumed) {
  // The cast relies on the container, and the base popup within it, standing at the head of the
  // record. The same holds for the other hooks that receive a base or container pointer.
  ContextPopup *p = (ContextPopup *)base;
  if (consumed != nullptr) *consumed = 0;
  // A count of 1 means the context controls are showing, as ContextPopup_setType pushes them
  // first. With 2 or 3 pages the tap takes the other branch and goes back.
  if (ContainerPopup_getStackCount(&p->container) == 1) {
    BladesHost *viewer = viewerOf(p);
    uint32_t type = 0;
    // Without a host that can answer the hit test, type stays 0, so the tap counts as one outside
    // the selection and the popup hides.
    if (viewer != nullptr && viewer->itemTypeAt != nullptr) {
      UE2Error *e = viewer->itemTypeAt(viewer, x, y, SelectionHitMode, &type);
      if (e != nullptr) return e;
    }
    // The popup stays, yet consumed remains 0: this tap is not claimed, unlike the one that goes
    // back a page.
    if (type & SelectionItem) return nullptr;
  } else {
    // From two pages this pops to one, reports the tap as consumed and keeps the popup. If the pop
    // leaves nothing on the stack there is no page to show, and control falls through to the
    // normal hide.
    UE2Error *e = ContainerPopup_popStack(&p->container, nullptr);
    if (e != nullptr) return e;
    if (!ContainerPopup_isStackEmpty(&p->container)) {
      if (consumed != nullptr) *consumed = 1;
      return nullptr;
    }
  }
  return BasePopup_defaultHide(base, x, y, consumed);
}

UE2Error *containerOnHide(BasePopup *base, void *) {
  // Emptying the stack on every hide lets the next ContextPopup_setType push the context controls
  // as page 1 again. ContextPopup_clear reports its own errors, so the hook itself returns
  // success.
  ContextPopup_clear((ContextPopup *)base);
  return nullptr;
}

void removedControlCallback(ContainerPopup *container, UE2Control *control, void *) {
  ContextPopup *p = (ContextPopup *)container;
  // The font page is shown through openSection, hence in sectionPanel; a detail panel that has
  // finished leaving needs no action. This covers going back from the font page, while pushSection
  // covers replacing it and ContextPopup_clear covers emptying the stack.
  if (isPanelOf(p->sectionPanel, control)) endFontTransaction(p);
}

/* ---- the sections ---- */

const GridOptionProperties RowColOptions[] = {
    {"blade-actions-insert-row-above", 0, 45, 8, 0},   {"blade-actions-insert-row-below", 0, 46, 8, 0},
    {"blade-actions-insert-column-left", 0, 47, 8, 0}, {"blade-actions-insert-column-right", 0, 48, 8, 0},
    {"blade-actions-delete-row", 0, 49, 8, 0},         {"blade-actions-delete-column", 0, 50, 0, 0}};
// ContextPopup_openSection passes the length of this table as a literal 4, and 6 for the row and
// column table, so a row added or removed here needs that number changed too.
const GridOptionProperties ArrangeOptions[] = {{"blade-actions-shape-arrange-back", 0, 73, 0, 0},
                                               {"blade-actions-shape-arrange-backward", 0, 74, 0, 0},
                                               {"blade-actions-shape-arrange-forward", 0, 75, 0, 0},
                                               {"blade-actions-shape-arrange-front", 0, 76, 0, 0}};

// The option id goes to the host unchanged, so the ids in the table must be ones that insertRowCol
// understands. data is the popup that gridSection gave to OptionGrid_create.
void insertRowColCallback(OptionGrid *, int optionId, void *data) {
  BladesHost *viewer = viewerOf((ContextPopup *)data);
  if (viewer != nullptr && viewer->insertRowCol != nullptr) UE2Error_report(viewer->insertRowCol(viewer, optionId));
}

void shapeArrangeCallback(OptionGrid *, int optionId, void *data) {
  BladesHost *viewer = viewerOf((ContextPopup *)data);
  if (viewer != nullptr && viewer->arrangeShape != nullptr) UE2Error_report(viewer->arrangeShape(viewer, optionId));
}

// Serves both option grids: slot says which grid to make or reuse, and callback, options and count
// matter only on the first call for that slot. The popup is passed along as the callback's data.
UE2Error *gridSection(ContextPopup *p, OptionGrid **slot, OptionGrid_OptionCallback callback,
                      const GridOptionProperties *options, unsigned count, int32_t kind) {
  UE2Error *e = nullptr;
  if (*slot == nullptr) {
    e = OptionGrid_create(applicationOf(p), callback, nullptr, nullptr, nullptr, nullptr, OptionGrid_StyleExact, p,
                          slot);
    // The options are added once, together with the grid; adding them on each visit would repeat
    // them.
    if (e == nullptr) e = OptionGrid_addOptions(*slot, options, count);
    if (e != nullptr) {
      // Emptying the slot after a failed set-up makes the next opening start again instead of
      // showing a grid without its options.
      OptionGrid_destroy(*slot);
      *slot = nullptr;
      return e;
    }
  }
  UE2Control *c = nullptr;
  // c is passed on without handed(): the reference obtained here is the one pushSection uses up.
  e = OptionGrid_getControl(*slot, &c);
  return e != nullptr ? e : openSection(p, kind, c);
}

// The font control is kept between visits. Its sizes are set once, while its spinners are set on
// each opening before the page is shown.
UE2Error *fontSection(ContextPopup *p) {
  UE2Error *e = nullptr;
  if (p->fontControl == nullptr) {
    e = FontNameSize_create(applicationOf(p), 1, &p->fontControl);
    // The size wheel is made as wide as the family wheel is high: the
    // family wheel gets the section's height first, or the sizes would
    // show in a sliver as narrow as the wheel's height at creation.
    int32_t fw = 0, fh = 0;
    if (e == nullptr) e = Spinner_getDimensions(p->fontControl->families, &fw, &fh);
    // The width is kept and the height brought to 150. A family wheel reported as 120 by 40
    // becomes 120 by 150; one already 150 high is left alone.
    if (e == nullptr && fh != 150) e = Spinner_setDimensions(p->fontControl->families, fw, 150);
    // This follows the family wheel's change because the size wheel takes its width from that
    // wheel's height.
    if (e == nullptr) e = FontNameSize_setDimensions(p->fontControl, 300, 150);
    if (e != nullptr) {
      // Creation or a later sizing step may have failed, so the control is removed whole and the
      // pointer cleared; the next opening then builds it anew.
      UE2Error_report(FontNameSize_destroy(p->fontControl));
      p->fontControl = nullptr;
      return e;
    }
  }
  // The control outlives a visit, so its wheels are set again each time and do not keep the values
  // of an earlier selection.
  e = FontNameSize_setSpinners(p->fontControl, 1);
  return e != nullptr ? e : openSection(p, NamePanel_Font, handed(p->fontControl->panel));
}

// The selector is made and sized once, then its spinner is set on each opening. A failed set-up
// leaves the pointer null so that a later opening can retry.
UE2Error *lineTypeSection(ContextPopup *p) {
  UE2Error *e = nullptr;
  if (p->lineTypeSelector == nullptr) {
    e = LineTypeSelector_create(applicationOf(p), &p->lineTypeSelector);
    if (e == nullptr) e = LineTypeSelector_setDimensions(p->lineTypeSelector, 350, 150);
    if (e != nullptr) {
      LineTypeSelector_destroy(p->lineTypeSelector);
      p->lineTypeSelector = nullptr;
      return e;
    }
  }
  UE2Control *c = nullptr;
  e = LineTypeSelector_setSpinner(p->lineTypeSelector, 0);
  if (e == nullptr) e = LineTypeSelector_getControl(p->lineTypeSelector, &c);
  // LineTypeSelector_getControl is treated as lending its control, so handed() adds the reference
  // that the name panel takes. The grid and number format sections pass theirs on directly.
  return e != nullptr ? e : openSection(p, NamePanel_LineType, handed(c));
}

// Follows the same course as the line type section, with its own cached selector; the spinner is
// again set before the control is fetched and shown.
UE2Error *lineThicknessSection(ContextPopup *p) {
  UE2Error *e = nullptr;
  if (p->lineThicknessSelector == nullptr) {
    e = LineThicknessSelector_create(applicationOf(p), &p->lineThicknessSelector);
    if (e == nullptr) e = LineThicknessSelector_setDimensions(p->lineThicknessSelector, 350, 150);
    if (e != nullptr) {
      LineThicknessSelector_destroy(p->lineThicknessSelector);
      p->lineThicknessSelector = nullptr;
      return e;
    }
  }
  UE2Control *c = nullptr;
  e = LineThicknessSelector_setSpinner(p->lineThicknessSelector, 0);
  if (e == nullptr) e = LineThicknessSelector_getControl(p->lineThicknessSelector, &c);
  return e != nullptr ? e : openSection(p, NamePanel_LineThickness, handed(c));
}

// The alignment controls do not come with a panel to show, so one is made to hold them. Panel and
// controls are built together and removed together, which is why the test on textAlignPanel alone
// tells whether both exist.
UE2Error *paragraphSection(ContextPopup *p) {
  UE2Error *e = nullptr;
  if (p->textAlignPanel == nullptr) {
    UE2Application *app = applicationOf(p);
    int32_t w = 0, h = 0;
    e = UE2Panel_create(app, "panel.default", 0, 0, 0, &p->textAlignPanel);
    if (e == nullptr) e = UE2Panel_setClipping(p->textAlignPanel, 0);
    if (e == nullptr) e = TextAlign_create(app, 1, &p->textAlign);
    if (e == nullptr) e = TextAlign_addToPanel(p->textAlignPanel, p->textAlign);
    if (e == nullptr) e = TextAlign_setPosition(p->textAlign, 0, 0);
    if (e == nullptr) e = TextAlign_getDimensions(p->textAlign, &w, &h);
    // The panel takes the size of its contents, since the popup is fitted to the page it shows.
    // The controls are measured first for this reason.
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->textAlignPanel), w, h);
    if (e != nullptr) {
      // The controls go before the panel that holds them, and both pointers are cleared so that
      // the next opening rebuilds the pair.
      UE2Error_report(TextAlign_destroy(p->textAlign));
      UE2Panel_destroy(p->textAlignPanel);
      p->textAlign = nullptr;
      p->textAlignPanel = nullptr;
      return e;
    }
  }
  e = TextAlign_setControls(p->textAlign, nullptr);
  return e != nullptr ? e : openSection(p, NamePanel_Paragraph, handed(p->textAlignPanel));
}

// Puts the list styles and the indent controls side by side in one panel, with the shorter of the
// two centred vertically. The layout is worked out once; the later calls only set the controls'
// state and show the panel.
UE2Error *listSection(ContextPopup *p) {
  UE2Error *e = nullptr;
  if (p->listPanel == nullptr) {
    UE2Application *app = applicationOf(p);
    int32_t g = 0, gh = 0, lw = 0, lh = 0, iw = 0, ih = 0;
    UE2Panel *gap = nullptr;
    // This panel is never shown: it is made to read the separator width from its style and is
    // destroyed straight afterwards, whether or not the reading succeeded.
    e = UE2Panel_create(app, "tablet-separator-gap", 0, 0, 0, &gap);
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(gap), &g, &gh);
    UE2Panel_destroy(gap);
    if (e == nullptr) e = UE2Panel_create(app, "panel.default", 0, 0, 0, &p->listPanel);
    if (e == nullptr) e = UE2Panel_setClipping(p->listPanel, 0);
    if (e == nullptr) e = ListStyles_create(app, 1, &p->listStyles);
    if (e == nullptr) e = ListIndent_create(app, 1, &p->listIndent);
    if (e == nullptr) e = ListStyles_addToPanel(p->listPanel, p->listStyles);
    if (e == nullptr) e = ListIndent_addToPanel(p->listPanel, p->listIndent);
    if (e == nullptr) e = ListStyles_getDimensions(p->listStyles, &lw, &lh);
    if (e == nullptr) e = ListIndent_getDimensions(p->listIndent, &iw, &ih);
    // The taller group sits at y 0 and the other is moved down by half the difference. With lh 80
    // and ih 40 the indent controls go to y 20. The branch keeps lh - ih from being negative, so
    // the unsigned shift is a plain halving.
    if (e == nullptr && lh >= ih) {
      e = ListStyles_setPosition(p->listStyles, 0, 0);
      if (e == nullptr) e = ListIndent_setPosition(p->listIndent, lw + g, (int32_t)((uint32_t)(lh - ih) >> 1));
    } else if (e == nullptr) {
      // The mirror case: with lh 40 and ih 70 the styles go to y 15 and the indent controls stay
      // at the top.
      e = ListStyles_setPosition(p->listStyles, 0, (int32_t)((uint32_t)(ih - lh) >> 1));
      if (e == nullptr) e = ListIndent_setPosition(p->listIndent, lw + g, 0);
    }
    // The width adds both groups and the gap, and the height is the larger one. With lw 120, g 10
    // and iw 80 the indent controls start at x 130 and the panel is 210 wide.
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->listPanel), lw + g + iw, lh > ih ? lh : ih);
    if (e != nullptr) {
      // Both groups go before the panel they were added to. Any of the three may still be null
      // here, depending on which step failed.
      ListStyles_destroy(p->listStyles);
      ListIndent_destroy(p->listIndent);
      UE2Panel_destroy(p->listPanel);
      p->listStyles = nullptr;
      p->listIndent = nullptr;
      p->listPanel = nullptr;
      return e;
    }
  }
  e = ListStyles_setControls(p->listStyles, nullptr);
  if (e == nullptr) e = ListIndent_setControls(p->listIndent, nullptr);
  return e != nullptr ? e : openSection(p, NamePanel_ListStyle, handed(p->listPanel));
}

// Leads from the cell alignment page to the cell size page, one level deeper. It adapts the
// argument order of the size group's callback; data is the popup registered in cellAlignSection.
void selectSizeGroupCallback(SizeGroup *, int32_t optionId, void *data) { ContextPopup_openCellSize(optionId, data); }

UE2Error *cellAlignSection(ContextPopup *p) {
  UE2Error *e = nullptr;
  if (p->alignControls == nullptr) {
    e = AlignControls_create(applicationOf(p), &p->alignControls);
    // The handler is registered once, when the controls are made. If that fails the controls are
    // dropped, as their size groups would have nowhere to lead.
    if (e == nullptr) e = AlignControls_setOnSizeGroupClickHandler(p->alignControls, selectSizeGroupCallback, p);
    if (e != nullptr) {
      AlignControls_destroy(p->alignControls);
      p->alignControls = nullptr;
      return e;
    }
  }
  UE2Control *c = nullptr;
  e = AlignControls_setControls(p->alignControls, nullptr);
  if (e == nullptr) e = AlignControls_getControl(p->alignControls, &c);
  return e != nullptr ? e : openSection(p, NamePanel_CellAlign, handed(c));
}

// Shows the list of formats. The list also owns the way into the detail pages: choosing an entry
// calls ContextPopup_openNumberFormat, which uses this list's format manager.
UE2Error *numberFormatSection(ContextPopup *p) {
  UE2Error *e = nullptr;
  if (p->numberFormatList == nullptr) {
    e = CellNumberFormat_create(applicationOf(p), ContextPopup_openNumberFormat, p, &p->numberFormatList);
    if (e == nullptr) e = CellNumberFormat_setDimensions(p->numberFormatList, 350, 150);
    if (e != nullptr) {
      CellNumberFormat_destroy(p->numberFormatList);
      p->numberFormatList = nullptr;
      return e;
    }
  }
  UE2Control *c = nullptr;
  // The list is reused between visits, so its details are set again before each showing.
  e = CellNumberFormat_setFormatDetails(p->numberFormatList);
  if (e == nullptr) e = CellNumberFormat_getControl(p->numberFormatList, &c);
  return e != nullptr ? e : openSection(p, NamePanel_NumberFormat, c);
}

// The colour section's picker, opacity slider and panels for target t go.
void dropColourSection(ContextPopup *p) {
  // Contents go before their holders: the slider before the opacity panel it was created in, then
  // the picker, and last the colour panel that held both. It also runs on a section that was never
  // built or only partly built, when some of these are null.
  OpacitySlider_destroy(p->opacitySlider);
  p->opacitySlider = nullptr;
  UE2Error_report(ColourPicker_destroy(p->colourPicker));
  p->colourPicker = nullptr;
  UE2Panel_destroy(p->opacityPanel);
  p->opacityPanel = nullptr;
  UE2Panel_destroy(p->colourPanel);
  p->colourPanel = nullptr;
  // With no target recorded, the next colourSection call rebuilds instead of using the pointers
  // just cleared.
  p->colourTarget = ContextPopup_NoColourTarget;
}

// Builds the page for one colour target. On failure it leaves whatever was made in the popup's
// fields, and the caller must run dropColourSection; colourTarget is not set in that case.
UE2Error *buildColourSection(ContextPopup *p, int32_t target) {
  UE2Application *app = applicationOf(p);
  // Line and fill colours get an opacity slider above the swatches; text and background colours
  // get the swatches alone, and opacityPanel stays null for them.
  bool slider = target == ColourPicker_Line || target == ColourPicker_Fill;
  int32_t n = 0, width = 0, pw = 0, ph = 0, sw = 0, sh = 0;
  UE2Error *e = ColourPicker_create(app, target, 1, nullptr, nullptr, &p->colourPicker);
  if (e == nullptr && slider) {
    e = UE2Panel_create(app, "blade.colourPicker.opacitySlider", 0, 0, 0, &p->opacityPanel);
    if (e == nullptr)
      e = OpacitySlider_create(app, p->opacityPanel, 1,
                               target == ColourPicker_Line ? OpacitySlider_Line : OpacitySlider_Fill,
                               &p->opacitySlider);
  }
  if (e == nullptr) e = UE2Panel_create(app, "blade.colourPicker", 0, 0, 0, &p->colourPanel);
  if (e == nullptr) e = UE2Panel_setClipping(p->colourPanel, 0);
  // The swatches stand on the popup's own body.
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(p->colourPanel), nullptr);
  if (e == nullptr) e = ColourPicker_addToPanel(p->colourPanel, p->colourPicker);
  if (e == nullptr && p->opacityPanel != nullptr) e = UE2Panel_addControl(p->colourPanel, UE2Control_from(p->opacityPanel));
  if (e == nullptr) e = ColourPicker_getNumberOfColour(p->colourPicker, &n);
  // The swatch count decides the columns and the columns decide the width: 20 swatches give 5
  // columns, 24 give 6.
  if (e == nullptr) e = ColourPicker_getWidthForColumns(p->colourPicker, ContextPopup_colourColumns(n), &width);
  if (e == nullptr) e = ColourPicker_setWidth(p->colourPicker, width);
  // Measured after the width is set, because the number of columns governs how many rows the
  // swatches need and so the height.
  if (e == nullptr) e = ColourPicker_getDimensions(p->colourPicker, &pw, &ph);
  if (e == nullptr && p->opacityPanel != nullptr) e = UE2Control_getDimensions(UE2Control_from(p->opacityPanel), &sw, &sh);
  if (e == nullptr && p->opacityPanel != nullptr) {
    // The slider's panel is stretched to the picker's width but keeps its own height. The slider
    // is resized after its panel so that it fits the new width.
    e = UE2Control_setDimensions(UE2Control_from(p->opacityPanel), pw, sh);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(p->opacityPanel), 0, 0);
    if (e == nullptr) e = OpacitySlider_resize(p->opacitySlider);
  }
  if (!slider) sh = 0;
  // The swatches start below the slider. With pw 300, ph 120 and sh 40 they stand at y 40 and the
  // panel becomes 300 by 160; without a slider they stand at y 0 and it is 300 by 120.
  if (e == nullptr) e = ColourPicker_setPosition(p->colourPicker, 0, sh);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->colourPanel), pw, ph + sh);
  // The target is recorded last, so a failed build is not mistaken for a usable page.
  if (e == nullptr) p->colourTarget = target;
  return e;
}

// One colour page exists at a time. Opening the same target again reuses it and just sets its
// controls; another target replaces the picker, the slider and both panels.
UE2Error *colourSection(ContextPopup *p, int32_t target) {
  // Indexed by the colour target, so the entries must stay in the order of the ColourPicker
  // constants.
  static const int32_t kinds[4] = {NamePanel_TextColour, NamePanel_BackgroundColour, NamePanel_LineColour,
                                   NamePanel_FillColour};
  UE2Error *e = nullptr;
  if (target != p->colourTarget) {
    // The name panel may hold the old colour panel: it lets go first.
    if (p->sectionPanel != nullptr && p->colourPanel != nullptr && p->sectionPanel->content != nullptr &&
        UE2Control_equals(p->sectionPanel->content, UE2Control_from(p->colourPanel))) {
      // The panel is taken out of the name panel, the name panel's reference released and its
      // content pointer cleared, in that order. Otherwise the next NamePanel_setContents would
      // still find the old colour panel as its content after it was dropped.
      UE2Error_report(UE2Panel_removeControl(p->sectionPanel->panel, p->sectionPanel->content));
      UE2Control_destroy(p->sectionPanel->content);
      p->sectionPanel->content = nullptr;
    }
    dropColourSection(p);
    e = buildColourSection(p, target);
    if (e != nullptr) {
      // Clears away a partly built page. colourTarget is then back to none, so choosing any colour
      // section tries a fresh build.
      dropColourSection(p);
      return e;
    }
  }
  // Runs for a reused page as well as a new one, so the picker and the slider, where there is one,
  // are brought up to date before the page appears.
  e = ColourPicker_setControls(p->colourPicker, nullptr);
  if (e == nullptr && p->opacitySlider != nullptr) e = OpacitySlider_setFromSelection(p->opacitySlider, nullptr);
  return e != nullptr ? e : openSection(p, kinds[target], handed(p->colourPanel));
}

// The detail page of a number format kind (1 number … 5 custom), made on
// first use with the list's format manager, refreshed.
UE2Error *numberFormatPage(ContextPopup *p, int32_t kind, UE2Control **out) {
  *out = nullptr;
  // The range check protects the array index below and also lets the switch treat its default case
  // as kind 5.
  if (kind < 1 || kind > 5) return invalid(p, "showNumberFormatPopupByType invalid params");
  UE2Application *app = applicationOf(p);
  // The detail pages share the list's format manager, so the list must exist by now. It does when
  // the call comes from the list's own callback.
  FormatManager *fm = CellNumberFormat_getFormatManager(p->numberFormatList);
  // Kind 1 uses slot 0 and kind 5 slot 4. The slots are untyped, so destroyNumberFormatPages
  // depends on this same order to pick the right destroy function.
  void **slot = &p->numberFormatPages[kind - 1];
  UE2Error *e = nullptr;
  switch (kind) {
  // Each kind takes the same steps: make and size the page if its slot is empty, set its controls,
  // then fetch its control into out. They differ in page type and height; the width is 350
  // throughout. If a step before the last fails, out remains null.
  case 1: {
    CellNumberFormatNumber **page = (CellNumberFormatNumber **)slot;
    if (*page == nullptr) {
      e = CellNumberFormatNumber_create(app, fm, page);
      if (e == nullptr) e = CellNumberFormatNumber_setDimensions(*page, 350, 200);
    }
    if (e == nullptr) e = CellNumberFormatNumber_setControls(*page);
    if (e == nullptr) e = CellNumberFormatNumber_getControl(*page, out);
    break;
  }
  case 2: {
    CellNumberFormatCurrency **page = (CellNumberFormatCurrency **)slot;
    if (*page == nullptr) {
      e = CellNumberFormatCurrency_create(app, fm, page);
      if (e == nullptr) e = CellNumberFormatCurrency_setDimensions(*page, 350, 170);
    }
    if (e == nullptr) e = CellNumberFormatCurrency_setControls(*page);
    if (e == nullptr) e = CellNumberFormatCurrency_getControl(*page, out);
    break;
  }
  case 3: {
    CellNumberFormatDate **page = (CellNumberFormatDate **)slot;
    if (*page == nullptr) {
      e = CellNumberFormatDate_create(app, fm, page);
      if (e == nullptr) e = CellNumberFormatDate_setDimensions(*page, 350, 300);
    }
    if (e == nullptr) e = CellNumberFormatDate_setControls(*page);
    if (e == nullptr) e = CellNumberFormatDate_getControl(*page, out);
    break;
  }
  case 4: {
    CellNumberFormatFraction **page = (CellNumberFormatFraction **)slot;
    if (*page == nullptr) {
      e = CellNumberFormatFraction_create(app, fm, page);
      if (e == nullptr) e = CellNumberFormatFraction_setDimensions(*page, 350, 150);
    }
    if (e == nullptr) e = CellNumberFormatFraction_setControls(*page);
    if (e == nullptr) e = CellNumberFormatFraction_getControl(*page, out);
    break;
  }
  // Kind 5, the custom format.
  default: {
    CellNumberFormatCustom **page = (CellNumberFormatCustom **)slot;
    if (*page == nullptr) {
      e = CellNumberFormatCustom_create(app, fm, page);
      if (e == nullptr) e = CellNumberFormatCustom_setDimensions(*page, 350, 300);
    }
    if (e == nullptr) e = CellNumberFormatCustom_setControls(*page);
    if (e == nullptr) e = CellNumberFormatCustom_getControl(*page, out);
    break;
  }
  }
  return e;
}

// Each slot is cast back to the type that numberFormatPage stored there, so a new kind or a
// changed order has to be made in both places.
void destroyNumberFormatPages(ContextPopup *p) {
  CellNumberFormatNumber_destroy((CellNumberFormatNumber *)p->numberFormatPages[0]);
  CellNumberFormatCurrency_destroy((CellNumberFormatCurrency *)p->numberFormatPages[1]);
  CellNumberFormatDate_destroy((CellNumberFormatDate *)p->numberFormatPages[2]);
  CellNumberFormatFraction_destroy((CellNumberFormatFraction *)p->numberFormatPages[3]);
  CellNumberFormatCustom_destroy((CellNumberFormatCustom *)p->numberFormatPages[4]);
  // The loop variable is a reference to the slot; a plain copy would leave the old pointers in the
  // array.
  for (void *&page : p->numberFormatPages) page = nullptr;
}

// Releases each page and control and clears its pointer. It also serves a popup whose creation
// failed early, where most of these are still null.
void destroySections(ContextPopup *p) {
  // The name panels let go of their contents before the controls go.
  NamePanel_destroy(p->sectionPanel);
  NamePanel_destroy(p->subSectionPanel);
  p->sectionPanel = p->subSectionPanel = nullptr;
  ContextControls_destroy(p->contextControls);
  p->contextControls = nullptr;
  OptionGrid_destroy(p->rowColGrid);
  OptionGrid_destroy(p->arrangeGrid);
  p->rowColGrid = p->arrangeGrid = nullptr;
  UE2Error_report(FontNameSize_destroy(p->fontControl));
  p->fontControl = nullptr;
  dropColourSection(p);
  // The pages go before the list, because they were created with the format manager obtained from
  // it.
  destroyNumberFormatPages(p);
  CellNumberFormat_destroy(p->numberFormatList);
  p->numberFormatList = nullptr;
  AlignControls_destroy(p->alignControls);
  p->alignControls = nullptr;
  // As in the set-up's own clean-up, the controls go before the panel that holds them; the list
  // styles and indent controls below follow the same order.
  UE2Error_report(TextAlign_destroy(p->textAlign));
  p->textAlign = nullptr;
  UE2Panel_destroy(p->textAlignPanel);
  p->textAlignPanel = nullptr;
  ListStyles_destroy(p->listStyles);
  ListIndent_destroy(p->listIndent);
  p->listStyles = nullptr;
  p->listIndent = nullptr;
  UE2Panel_destroy(p->listPanel);
  p->listPanel = nullptr;
  CellDimensionsSlider_destroy(p->cellSizeSlider);
  p->cellSizeSlider = nullptr;
  LineTypeSelector_destroy(p->lineTypeSelector);
  LineThicknessSelector_destroy(p->lineThicknessSelector);
  LineCappingSelector_destroy(p->lineCappingSelector);
  p->lineTypeSelector = nullptr;
  p->lineThicknessSelector = nullptr;
  p->lineCappingSelector = nullptr;
}

} // namespace

// Five columns when they fill every row, otherwise six: 20 and 30 swatches give 5, 24 gives 6. A
// count such as 32 gives 6 columns with a last row of two.
int32_t ContextPopup_colourColumns(int32_t swatches) { return swatches % 5 == 0 ? 5 : 6; }

// The context controls' callback: turns an option id into the section to open. Being a callback it
// cannot return an error, so each section's result is gathered in e and reported at the end.
void ContextPopup_openSection(ContextControls *, int optionId, void *data) {
  ContextPopup *p = (ContextPopup *)data;
  if (p == nullptr) return;
  UE2Error *e = nullptr;
  switch (optionId) {
  case FileViewerOption_CellFormat: e = numberFormatSection(p); break;
  case FileViewerOption_CellInsertRowColumn:
    e = gridSection(p, &p->rowColGrid, insertRowColCallback, RowColOptions, 6, NamePanel_Insert);
    break;
  case FileViewerOption_LineType: e = lineTypeSection(p); break;
  case FileViewerOption_LineThickness: e = lineThicknessSection(p); break;
  case FileViewerOption_LineColour: e = colourSection(p, ColourPicker_Line); break;
  case FileViewerOption_ShapeColour: e = colourSection(p, ColourPicker_Fill); break;
  case FileViewerOption_ShapeArrange:
    e = gridSection(p, &p->arrangeGrid, shapeArrangeCallback, ArrangeOptions, 4, NamePanel_ShapeArrange);
    break;
  case FileViewerOption_ParagraphAlignment: e = paragraphSection(p); break;
  case FileViewerOption_ListStyle: e = listSection(p); break;
  case FileViewerOption_CellAlignment: e = cellAlignSection(p); break;
  case FileViewerOption_BackgroundColour: e = colourSection(p, ColourPicker_Background); break;
  case FileViewerOption_TextColour: e = colourSection(p, ColourPicker_Text); break;
  case FileViewerOption_Font: e = fontSection(p); break;
  // An option without a section page is ignored: e stays null and the page on show does not
  // change.
  default: break;
  }
  UE2Error_report(e);
}

// The format list's callback. General is applied at once, while the other formats open a detail
// page in the second name panel.
void ContextPopup_openNumberFormat(CellNumberFormat *, int32_t optionId, void *data) {
  ContextPopup *p = (ContextPopup *)data;
  if (p == nullptr) return;
  // General has nothing to adjust, so its format string is fetched from category 0 and set on the
  // selection. The stack is left as it is and the list stays in view.
  if (optionId == CellNumberFormat_General) {
    BladesHost *viewer = viewerOf(p);
    const char *general = FormatManager_stringFromCategory(CellNumberFormat_getFormatManager(p->numberFormatList), 0);
    UE2Error_report(UE2FileViewer_setSelectionCellFormat(viewer != nullptr ? viewer->fileViewer : nullptr, general));
    return;
  }
  if (optionId < CellNumberFormat_Number || optionId > CellNumberFormat_Custom) return;
  UE2Control *page = nullptr;
  // The offset from General gives the page kind, from 1 for number to 5 for custom.
  // numberFormatPage checks that range again before it uses the kind as an index.
  UE2Error *e = numberFormatPage(p, optionId - CellNumberFormat_General, &page);
  // Once the page is handed to pushSection its reference is used up there, even on failure. It is
  // released here only when the page could not be prepared.
  if (e == nullptr)
    e = pushSection(p, &p->subSectionPanel, NamePanel_NumberFormat, page, ContainerPopup_SlideForward);
  else
    UE2Control_destroy(page);
  UE2Error_report(e);
}

// Reached from the size groups of the cell alignment page. The horizontal and vertical groups lead
// to the same page; what counts is whether width (type 0) or height (type 1) was chosen, and other
// ids are ignored.
void ContextPopup_openCellSize(int32_t optionId, void *data) {
  ContextPopup *p = (ContextPopup *)data;
  if (p == nullptr) return;
  int32_t type;
  if (optionId == SizeGroup_HWidth || optionId == SizeGroup_VWidth)
    type = 0;
  else if (optionId == SizeGroup_HHeight || optionId == SizeGroup_VHeight)
    type = 1;
  else
    return;
  UE2Error *e = nullptr;
  // One slider serves both sizes: it is created with the wanted type the first time and switched
  // to it afterwards.
  if (p->cellSizeSlider == nullptr)
    e = CellDimensionsSlider_create(applicationOf(p), type, &p->cellSizeSlider);
  else
    e = CellDimensionsSlider_setType(p->cellSizeSlider, type);
  UE2Control *c = nullptr;
  // Follows the choice of type, since the slider has to be set for the size it now represents.
  if (e == nullptr) e = CellDimensionsSlider_setSlider(p->cellSizeSlider);
  if (e == nullptr) e = CellDimensionsSlider_getControl(p->cellSizeSlider, &c);
  // handed() is called once c has been fetched without error, so no reference is added to a null
  // control.
  if (e == nullptr)
    e = pushSection(p, &p->subSectionPanel, NamePanel_CellSize, handed(c), ContainerPopup_SlideForward);
  UE2Error_report(e);
}

UE2Error *ContextPopup_create(UE2Application *application, const char *, UE2Panel *parentPanel, int32_t arrowType,
                              void *, void *, ContextPopup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || parentPanel == nullptr || out == nullptr)
    return Blades_error(application, "ContextPopup_create invalid params");
  // Zeroed memory makes each section pointer start as null, which the sections read as not made
  // yet and which lets ContextPopup_destroy run on a partly created popup.
  ContextPopup *p = (ContextPopup *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Blades_error(application, "ContextPopup_create calloc failed");
  // Zero would not mean none here, because colour targets index a table from 0. It has to be set
  // before any failure path or colour section reads it.
  p->colourTarget = ContextPopup_NoColourTarget;
  // The popup is its own user data. containerWillHide decides about taps outside, containerOnHide
  // empties the stack after a hide, and removedControlCallback closes the font's edits when its
  // page has left.
  UE2Error *e = ContainerPopup_init(&p->container, "ContextPopup", application, parentPanel, arrowType,
                                    BasePopup_defaultShow, containerWillHide, nullptr, containerOnHide, PopupFlags,
                                    BasePopup_AnimFade, BasePopup_AnimFade, 0, 0, BasePopup_defaultAnimSizeCallback,
                                    p, removedControlCallback);
  // The popup starts hidden and clear, as it is after every hide: placing it
  // by the first selection then moves it at once rather than gliding it
  // from the window's corner, and its first show fades it in there.
  if (e == nullptr) e = UE2Control_setVisible((UE2Control *)p->container.base.popupPanel, 0);
  // Alpha is cleared along with visibility, since the show is a fade that starts from nothing.
  if (e == nullptr) e = UE2Control_setAlpha((UE2Control *)p->container.base.popupPanel, 0);
  if (e == nullptr) e = ContextControls_create(application, ContextPopup_openSection, p, &p->contextControls);
  UE2Control *first = nullptr;
  if (e == nullptr) e = ContextControls_getControl(p->contextControls, &first);
  // The context controls are added but not pushed, so a new popup has an empty stack until
  // ContextPopup_setType is called.
  if (e == nullptr) e = addPage(p, first);
  UE2Control_destroy(first);
  if (e != nullptr) {
    // Destroying copes with whatever was made so far, and out is still null from the start of the
    // function.
    ContextPopup_destroy(p);
    return e;
  }
  *out = p;
  return nullptr;
}

void ContextPopup_destroy(ContextPopup *popup) {
  if (popup == nullptr) return;
  {
    // Redraws are held while the parts disappear one by one. The inner block ends the hold before
    // the popup's memory is freed.
    Blades_RedrawHold hold(popup->container.base.application);
    // The container goes first because its stack and contents panel refer to pages that
    // destroySections then releases.
    ContainerPopup_destroy(&popup->container);
    destroySections(popup);
  }
  Pal_Mem_free(popup);
}

// Starts a visit: the context controls are set up for the type and pushed without a transition as
// the first page. The push adds to the stack, so it should be empty beforehand; containerWillHide
// and ContextPopup_hide take page 1 to be this one.
UE2Error *ContextPopup_setType(ContextPopup *popup, int type) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_setType invalid params");
  UE2Error *e = ContextControls_setType(popup->contextControls, type);
  UE2Control *first = nullptr;
  if (e == nullptr) e = ContextControls_getControl(popup->contextControls, &first);
  if (e == nullptr) e = ContainerPopup_pushStack(&popup->container, ContainerPopup_Immediate, first);
  UE2Control_destroy(first);
  return e;
}

// Refreshes the context controls alone; the section pages set their own controls each time they
// are opened.
UE2Error *ContextPopup_setControls(ContextPopup *popup) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_setControls invalid params");
  return ContextControls_setControls(popup->contextControls, nullptr);
}

// Places the popup around a selection. The last parameter is ignored: the lower edge is taken from
// the selection box, while the upper edge comes from firstY.
UE2Error *ContextPopup_setPosForSel(ContextPopup *popup, const int32_t selectionBox[4], int32_t firstX, int32_t firstY,
                                    int32_t lastX, int32_t) {
  if (popup == nullptr || selectionBox == nullptr)
    return invalid(popup, "ContextPopup_setPosForSel invalid params");
  // The container keeps a pointer to the selection, not a copy, so the box is stored in the popup,
  // where it lasts as long as the container does.
  popup->selection = ContainerPopup_Selection{selectionBox[0], selectionBox[1], selectionBox[2], selectionBox[3]};
  // With firstY 200 and a box bottom of 260 the container gets 184 and 276, which leaves 16 pixels
  // free on either side of the selection.
  return ContainerPopup_setPosForSel(&popup->container, &popup->selection, firstX, firstY - SelectionClearance, lastX,
                                     popup->selection.bottom + SelectionClearance);
}

UE2Error *ContextPopup_setArrow(ContextPopup *popup, int32_t arrowType) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_setArrow invalid params");
  return BasePopup_setArrow(&popup->container.base, arrowType, 1);
}

int ContextPopup_hasContents(ContextPopup *popup) {
  return popup != nullptr && !ContainerPopup_isStackEmpty(&popup->container);
}

// Goes back one page and returns 1 if it did. On the first page, with no page or after a failed
// pop it returns 0, so a caller can tell that there was no step back.
int ContextPopup_showPreviousContents(ContextPopup *popup) {
  if (popup == nullptr || ContainerPopup_getStackCount(&popup->container) < 2) return 0;
  UE2Error *e = ContainerPopup_popStack(&popup->container, nullptr);
  if (e == nullptr) return 1;
  UE2Error_report(e);
  return 0;
}

void ContextPopup_clear(ContextPopup *popup) {
  if (popup == nullptr) return;
  // Emptying the stack shows no page leaving: the font's edits end here.
  endFontTransaction(popup);
  UE2Error_report(ContainerPopup_emptyStack(&popup->container));
}

namespace {
// Takes the popup back to the context controls, for instance from 3 pages to 2 and then 1. An
// empty stack is left alone.
void popToFirstPage(ContextPopup *p) {
  while (ContainerPopup_getStackCount(&p->container) > 1) {
    int32_t before = ContainerPopup_getStackCount(&p->container);
    UE2Error_report(ContainerPopup_popStack(&p->container, nullptr));
    // A pop that fails leaves the count unchanged; without this test the loop would then run
    // forever.
    if (ContainerPopup_getStackCount(&p->container) >= before) break;
  }
}
} // namespace

// Deeper pages are popped first, so the popup leaves from its first page. The base popup's hide is
// called directly, and containerOnHide later removes the remaining page.
int ContextPopup_hide(ContextPopup *popup) {
  if (popup == nullptr) return 0;
  popToFirstPage(popup);
  return BasePopup_hide(&popup->container.base);
}

// Pops in the same way as ContextPopup_hide, then hides through the base popup's immediate
// variant.
void ContextPopup_hideImmediate(ContextPopup *popup) {
  if (popup == nullptr) return;
  popToFirstPage(popup);
  BasePopup_hideImmediate(&popup->container.base);
}

UE2Error *ContextPopup_show(ContextPopup *popup, UE2Control *above, UE2Control *below) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_show invalid params");
  return ContainerPopup_show(&popup->container, above, below);
}

// A missing popup counts as not visible, so callers may ask before one has been created. The
// being-shown and being-hidden queries answer in the same way.
int ContextPopup_isVisible(ContextPopup *popup) { return popup != nullptr && ContainerPopup_isVisible(&popup->container); }

UE2Error *ContextPopup_setVisible(ContextPopup *popup, int visible) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_setVisible invalid params");
  return ContainerPopup_setVisible(&popup->container, visible);
}

int ContextPopup_isBeingShown(ContextPopup *popup) {
  return popup != nullptr && ContainerPopup_isBeingShown(&popup->container);
}

int ContextPopup_isBeingHidden(ContextPopup *popup) {
  return popup != nullptr && ContainerPopup_isBeingHidden(&popup->container);
}

UE2Error *ContextPopup_setPosition(ContextPopup *popup, int32_t x, int32_t y) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_setPosition invalid params");
  return ContainerPopup_setPosition(&popup->container, x, y);
}

UE2Error *ContextPopup_getArrowSize(ContextPopup *popup, int32_t *width, int32_t *height) {
  // The output pointers are checked together with the popup, and on error neither of them is
  // written. The error helper accepts the popup even when it is the null one.
  if (popup == nullptr || width == nullptr || height == nullptr)
    return invalid(popup, "ContextPopup_getArrowSize invalid params");
  return ContainerPopup_getArrowSize(&popup->container, width, height);
}

UE2Error *ContextPopup_getDimensions(ContextPopup *popup, int32_t *width, int32_t *height) {
  if (popup == nullptr || width == nullptr || height == nullptr)
    return invalid(popup, "ContextPopup_getDimensions invalid params");
  return ContainerPopup_getDimensions(&popup->container, width, height);
}

UE2Error *ContextPopup_adaptToScreenMode(ContextPopup *popup, int32_t screenMode) {
  if (popup == nullptr) return Blades_error(nullptr, "ContextPopup_adaptToScreenMode invalid params");
  return ContainerPopup_adaptToScreenMode(&popup->container, screenMode);
}

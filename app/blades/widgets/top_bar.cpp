// The top bar's panels: creation, layout, enabling and the setters the
// viewer calls (see top_bar.h).
#include "app/blades/widgets/top_bar.h"

#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/qor_button.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "app/blades/option_ids.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

/* ---- tables ------------------------------------------------------------------------------------ */

const GridOptionProperties TopBar_actionsStyles[6] = {
    {"topbar-iconback", 122, FileViewerOption_Back, 0, 0},
    {"topbar-iconfile", 130, FileViewerOption_FilePrintEmailMenu, 0, 0},
    {"topbar-iconundo", 118, FileViewerOption_Undo, 0, 0},
    {"topbar-iconmore", 117, FileViewerOption_More, 0, 0},
    {"", 0, FileViewerOption_Spacer, 0, 0},
    {"", 128, FileViewerOption_Pages, 5, 0}};
// Phone rows for viewer mode. TopBar_buildPanel adds them from first to last, so their order here
// is the order in the grid. The count of 5 is repeated by hand in panelTable and has to change
// with the table.
const GridOptionProperties TopBar_viewerActionsStyles[5] = {
    {"topbar-iconback", 122, FileViewerOption_Back, 0, 0},
    {"topbar-iconsearch", 120, FileViewerOption_Search, 0, 0},
    {"", 0, FileViewerOption_Spacer, 0, 0},
    {"topbar-iconmore", 117, FileViewerOption_More, 0, 0},
    {"", 128, FileViewerOption_Pages, 5, 0}};
// Used in viewer and editing mode alike. The rotate and slideshow rows are always put in the grid,
// and TopBar_enableControls then shows or hides them.
const GridOptionProperties TopBar_moreStyles[6] = {
    {"topbar-iconreflow", 125, FileViewerOption_Reflow, 0, 0},
    {"topbar-iconstereo", 126, FileViewerOption_ScreenMode, 0, 0},
    {"topbar-iconrotate", 124, FileViewerOption_Rotate, 0, 0},
    {"topbar-iconslideshow", 137, FileViewerOption_Slideshow, 0, 0},
    {"", 0, FileViewerOption_Spacer, 0, 0},
    {"topbar-iconhelp", 123, FileViewerOption_Help, 5, 0}};
// The empty names carry these rows past the plain picture case in addEntry, so an option that has
// a QorButton is added as a custom control instead. The spacer row is caught before that lookup.
const GridOptionProperties TopBar_qorStyles[6] = {
    {"", 122, FileViewerOption_Back, 0, 0},
    {"", 121, FileViewerOption_Save, 0, 0},
    {"", 118, FileViewerOption_Undo, 0, 0},
    {"", 117, FileViewerOption_More, 0, 0},
    {"", 0, FileViewerOption_Spacer, 0, 0},
    {"", 116, FileViewerOption_Pages, 0, 0}};
// Has no save, undo, search or more row, although TopBar_create builds the buttons for them as
// well. This is why TopBar_enableControls asks whether the grid contains an option before it
// touches the button.
const GridOptionProperties TopBar_qorViewerStyles[4] = {
    {"", 122, FileViewerOption_Back, 0, 0},
    {"", 0, FileViewerOption_Spacer, 0, 0},
    {"", 115, FileViewerOption_Reflow, 0, 0},
    {"", 116, FileViewerOption_Pages, 0, 0}};
const GridOptionProperties TopBar_qorMoreStyles[3] = {
    {"", 115, FileViewerOption_Reflow, 0, 0},
    {"", 120, FileViewerOption_Search, 0, 0},
    {"", 0, FileViewerOption_Spacer, 0, 0}};
// Four rows shared by three tablet tables. They count towards the declared sizes: 4 + 6 own rows
// make 10 for the Doc and Ppt tables, and 4 + 4 make 8 for the Xls table. Adding a row here
// changes all three sizes and the counts in panelTable.
#define TOPBAR_TABLET_HEAD \
  {"topbar-iconback", 122, FileViewerOption_Back, 0, 0}, \
  {"topbar-iconfile", 130, FileViewerOption_FileMenu, 0, 0}, \
  {"blade-actions-cutPaste", 100, FileViewerOption_CutPasteMenu, 0, 0}, \
  {"topbar-iconview", 134, FileViewerOption_ViewMenu, 0, 0}
const GridOptionProperties TopBar_tabletOptionsDoc[10] = {
    TOPBAR_TABLET_HEAD,
    {"blade-actions-add", 112, FileViewerOption_InsertMenu, 0, 0},
    {"topbar-iconkey", 132, FileViewerOption_Keyboard, 0, 0},
    {"", 0, FileViewerOption_FileName, 0, 0},
    {"image.undo", 118, FileViewerOption_Undo, 5, 0},
    {"image.redo", 119, FileViewerOption_Redo, 5, 0},
    {"", 128, FileViewerOption_Pages, 5, 0}};
const GridOptionProperties TopBar_tabletOptionsPpt[10] = {
    TOPBAR_TABLET_HEAD,
    {"blade-actions-add", 112, FileViewerOption_InsertMenu, 0, 0},
    {"topbar-iconkey", 132, FileViewerOption_Keyboard, 0, 0},
    {"", 0, FileViewerOption_FileName, 0, 0},
    {"image.undo", 118, FileViewerOption_Undo, 5, 0},
    {"image.redo", 119, FileViewerOption_Redo, 5, 0},
    {"", 128, FileViewerOption_Pages, 5, 0}};
const GridOptionProperties TopBar_tabletOptionsXls[8] = {
    TOPBAR_TABLET_HEAD,
    {"topbar-iconkey", 132, FileViewerOption_Keyboard, 0, 0},
    {"", 0, FileViewerOption_FileName, 0, 0},
    {"image.undo", 118, FileViewerOption_Undo, 5, 0},
    {"image.redo", 119, FileViewerOption_Redo, 5, 0}};
#undef TOPBAR_TABLET_HEAD
// The pages row names its picture, so addEntry adds it through its first case with caption 128 and
// does not ask pagesSlidesLook.
const GridOptionProperties TopBar_tabletOptionsNonEdit[5] = {
    {"topbar-iconback", 122, FileViewerOption_Back, 0, 0},
    {"topbar-iconfile", 130, FileViewerOption_FileMenu, 0, 0},
    {"topbar-iconview", 134, FileViewerOption_ViewMenu, 0, 0},
    {"", 0, FileViewerOption_FileName, 0, 0},
    {"topbar-pageBg", 128, FileViewerOption_Pages, 5, 0}};

// The position in this table is also the index into t->qorButtons, and qorButtonFor depends on
// that match. Each image name serves as the normal picture and as the stem that TopBar_create
// joins with "-pressed" and "-dim" for the other two.
const TopBar_QorOption TopBar_qorOptions[TopBar_QorButtonCount] = {
    {"topbar-qor-back", FileViewerOption_Back},
    {"topbar-qor-reflow", FileViewerOption_Reflow},
    {"topbar-qor-pages", FileViewerOption_Pages},
    {"topbar-qor-save", FileViewerOption_Save},
    {"topbar-qor-undo", FileViewerOption_Undo},
    {"topbar-qor-search", FileViewerOption_Search},
    {"topbar-qor-more", FileViewerOption_More}};

namespace {

// Accepts a null bar, since the setters call it exactly when their bar is null.
UE2Error *topBarError(TopBar *t, const char *text) {
  return Blades_error(t != nullptr ? t->application : nullptr, text);
}

// Each panel menu's table.
TopBar_Table panelTable(TopBar *t, int index) {
  // Viewer mode makes a difference for the phone and qor panels only. The table is chosen when a
  // panel is built, so a later change of mode shows up only after the panel has been destroyed and
  // built again.
  int viewer = TopBar_viewerMode(t);
  switch (index) {
  case TopBar_PanelPhone:
    return viewer ? TopBar_Table{TopBar_viewerActionsStyles, 5} : TopBar_Table{TopBar_actionsStyles, 6};
  case TopBar_PanelPhoneMore: return {TopBar_moreStyles, 6};
  case TopBar_PanelQor: return viewer ? TopBar_Table{TopBar_qorViewerStyles, 4} : TopBar_Table{TopBar_qorStyles, 6};
  case TopBar_PanelQorMore: return {TopBar_qorMoreStyles, 3};
  case TopBar_PanelTabletDoc: return {TopBar_tabletOptionsDoc, 10};
  case TopBar_PanelTabletPpt: return {TopBar_tabletOptionsPpt, 10};
  case TopBar_PanelTabletXls: return {TopBar_tabletOptionsXls, 8};
  // Takes TopBar_PanelTabletOther, the tablet panel for viewer mode and for file types without a
  // table of their own.
  default: return {TopBar_tabletOptionsNonEdit, 5};
  }
}

// Returns a button the bar still owns, or null when the id has no button. Outside qorMode the
// array stays empty and the answer is null for any id.
QorButton *qorButtonFor(TopBar *t, int optionId) {
  for (int i = 0; i < TopBar_QorButtonCount; i++)
    if (t->qorButtons[i] != nullptr && TopBar_qorOptions[i].optionId == optionId) return t->qorButtons[i];
  return nullptr;
}

// The pages/slides option's picture and caption.
void pagesSlidesLook(TopBar *t, const char **image, int *caption) {
  // Modes 1 and 2 have their own pictures but share caption 129, and qorMode forces caption 116
  // whatever the mode. Mode 2 outside qorMode gives "topbar-slidesDown" with 129.
  // TopBar_setPagesSlides repeats these choices for a grid that already exists, so the two must be
  // changed together.
  int mode = t->pagesSlidesMode;
  *image = mode == 1 ? "topbar-slidesUp" : mode == 2 ? "topbar-slidesDown" : "topbar-pageBg";
  *caption = t->qorMode ? 116 : mode != 0 ? 129 : 128;
}

// One entry of a table into a panel's grid.
UE2Error *addEntry(TopBar *t, int index, OptionGrid *grid, const GridOptionProperties *o) {
  // A named picture settles the row at once, so the cases below see only rows with an empty name.
  if (o->imageName[0] != 0) return OptionGrid_addOption(grid, o->imageName, o->captionId, o->optionId, o->separatorKind);
  if (o->optionId == FileViewerOption_Spacer) return OptionGrid_addSpacer(grid);
  if (index == TopBar_PanelQor || index == TopBar_PanelQorMore) {
    QorButton *b = qorButtonFor(t, o->optionId);
    if (b != nullptr) {
      UE2Control *c = nullptr;
      UE2Error *e = QorButton_getControl(b, &c);
      if (e == nullptr) e = OptionGrid_addCustomOption(grid, c, o->captionId, o->optionId, 4, o->separatorKind);
      // Drops the reference taken by QorButton_getControl whether or not the option could be
      // added. The bar's own hold on the button is unaffected.
      UE2Control_destroy(c);
      return e;
    }
  }
  if (o->optionId == FileViewerOption_FileName) {
    // The label exists only on tablets outside qorMode. Without it the row is passed over and the
    // rest of the panel is still built.
    if (t->filenameLabel == nullptr) return nullptr;
    return OptionGrid_addCustomOption(grid, (UE2Control *)t->filenameLabel, 0, 0, GridOption_Spacer, 0);
  }
  // The picture comes from the current pagesSlidesMode rather than from the table, so a panel
  // built after a mode change starts with the matching look.
  if (o->optionId == FileViewerOption_Pages) {
    const char *image = nullptr;
    int caption = 0;
    pagesSlidesLook(t, &image, &caption);
    return OptionGrid_addOption(grid, image, caption, FileViewerOption_Pages, o->separatorKind);
  }
  // A row that no case handles, such as a qor option without a button, is skipped and does not
  // count as a failure.
  return nullptr;
}

// Stretches the panel, its background and its grid to the bar's width, while the height comes from
// the background picture. A background of 320 by 48 in a bar 1024 wide makes all three 1024 by 48.
// The height survives the stretch, so the layout can be repeated.
UE2Error *layoutPanel(TopBar *t, int index) {
  TopBar_PanelMenu *m = &t->panels[index];
  // An unbuilt panel counts as success, which lets layoutAllPanels walk over every index.
  if (m->panel == nullptr) return nullptr;
  int32_t w = 0, h = 0;
  UE2Error *e = m->background != nullptr ? UE2Image_getDimensions(m->background, &w, &h) : nullptr;
  if (e == nullptr && m->background != nullptr) e = UE2Image_setDimensions(m->background, t->width, h);
  if (e == nullptr && m->grid != nullptr) e = OptionGrid_setDimensions(m->grid, t->width, h);
  if (e == nullptr) e = UE2Panel_setDimensions(m->panel, t->width, h);
  return e;
}

UE2Error *layoutAllPanels(TopBar *t) {
  UE2Error *e = nullptr;
  for (int i = 0; i < TopBar_PanelCount && e == nullptr; i++) e = layoutPanel(t, i);
  return e;
}

UE2Error *makeCurrent(TopBar *t, int index) {
  // The old panel goes before the new one is built, so two panels are not held at once. If index
  // is already current, it is kept and TopBar_buildPanel returns without building anything.
  if (t->currentPanel != TopBar_NoPanel && t->currentPanel != index) TopBar_destroyPanel(t, t->currentPanel);
  UE2Error *e = TopBar_buildPanel(t, index);
  if (e == nullptr) t->currentPanel = index;
  return e;
}

// The main panel, extra background and click blocker around the first
// panel that exists.
UE2Error *placeMain(TopBar *t) {
  // The function returns from inside the loop after the first built panel, whose height becomes
  // the bar's height. With none built the main panel keeps its place and size.
  for (int i = 0; i < TopBar_PanelCount; i++) {
    if (t->panels[i].panel == nullptr) continue;
    int32_t pw = 0, ph = 0, bw = 0, bh = 0;
    UE2Error *e = UE2Panel_getDimensions(t->panels[i].panel, &pw, &ph);
    if (e == nullptr) e = UE2Panel_setPosition(t->mainPanel, t->x, t->y);
    if (e == nullptr) e = UE2Panel_setDimensions(t->mainPanel, t->width, ph);
    if (e == nullptr && t->extraBackground != nullptr) e = UE2Image_getDimensions(t->extraBackground, &bw, &bh);
    if (e == nullptr && t->extraBackground != nullptr) e = UE2Image_setDimensions(t->extraBackground, t->width, bh);
    // A negative offset of its own height puts this picture directly above the bar: a height of 30
    // gives y = -30. It lies outside the main panel, which is why TopBar_create turns clipping off
    // there.
    if (e == nullptr && t->extraBackground != nullptr) e = UE2Image_setPosition(t->extraBackground, 0, -bh);
    // The blocker gets the same width and height as the panel, so it covers the whole row of
    // options.
    if (e == nullptr) e = UE2Panel_setDimensions(t->clickBlocker, t->width, ph);
    return e;
  }
  return nullptr;
}

// Picks the panel that suits the mode, width and file type, then sizes and places the bar around
// it. A wide enough tablet gets a panel by file type; otherwise a phone or qor panel is kept and
// stretched, or a new action panel replaces whatever was there. Creation, resizing and a change of
// file type all come through here.
UE2Error *topBarResize(TopBar *t) {
  Blades_RedrawHold hold(t->application);
  int ow = 0, oh = 0;
  UE2Error *e = OptionGrid_getOptionDimensions(t->application, OptionGrid_StyleStandard, &ow, &oh);
  if (e != nullptr) return e;
  int tablet = BladesHost_useTablet(t->appRecord);
  // A tablet panel needs room for nine options. With options 80 wide that is 720, and a narrower
  // bar falls back to the phone panel even on a tablet.
  int32_t needed = 9 * ow;
  int rebuilt = 0;
  if (!t->qorMode && tablet && t->width >= needed) {
    // Viewer mode is tested before the file type, so a viewer gets the non-edit panel for any
    // document.
    int picked = TopBar_viewerMode(t)               ? TopBar_PanelTabletOther
                 : t->fileType == ViewerFile_Sheet  ? TopBar_PanelTabletXls
                 : t->fileType == ViewerFile_Slides ? TopBar_PanelTabletPpt
                 : t->fileType == ViewerFile_Word   ? TopBar_PanelTabletDoc
                                                    : TopBar_PanelTabletOther;
    if (picked != t->currentPanel) {
      if ((e = makeCurrent(t, picked)) != nullptr) return e;
      rebuilt = 1;
    }
    if (t->filenameLabel != nullptr) {
      // The name is shown only if more than four option widths remain beyond the nine. At 80 per
      // option the limit is 720 + 320 = 1040: a bar of 1040 hides the name and one of 1041 shows
      // it.
      t->showingFilename = 4 * ow < t->width - needed;
      if ((e = UE2Label_setVisible(t->filenameLabel, t->showingFilename)) != nullptr) return e;
    }
    // A panel built just now was already laid out by TopBar_buildPanel, so only a kept one needs
    // this.
    if (!rebuilt && (e = layoutAllPanels(t)) != nullptr) return e;
  } else if (t->currentPanel <= TopBar_PanelQorMore) {
    // Phone and qor panels do not depend on the file type, so the existing one is stretched
    // instead of rebuilt. An open "more" panel therefore survives a resize.
    if ((e = layoutAllPanels(t)) != nullptr) return e;
  } else {
    int index = TopBar_NoPanel;
    if (t->currentPanel != TopBar_NoPanel) TopBar_destroyPanel(t, t->currentPanel);
    // Cleared before the build, so a failure leaves no current panel instead of the index of one
    // already destroyed.
    t->currentPanel = TopBar_NoPanel;
    if ((e = TopBar_buildActionPanel(t, &index)) != nullptr) return e;
    t->currentPanel = index;
    rebuilt = 1;
  }
  // Only a new panel is made visible here; a kept one stays as shown or hidden as it was.
  if (rebuilt && t->currentPanel != TopBar_NoPanel && t->panels[t->currentPanel].panel != nullptr)
    if ((e = UE2Panel_setVisible(t->panels[t->currentPanel].panel, 1)) != nullptr) return e;
  // Has to come last, because it reads the panel height that the layout above has just set.
  return placeMain(t);
}

// The blocker passes a release on only when a callback is set. With none, as during a plain flip,
// the tap ends here.
void clickBlockerMouse(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  TopBar *t = (TopBar *)data;
  if (kind == 8 && t->clickedCallback != nullptr) t->clickedCallback(t, t->clickedUserData, 8);
}

// The property says that the host handles rotation, so its value is inverted: 0 or unset permits
// the rotate option and any other value forbids it. This only stores the answer, and the menu
// follows at the next TopBar_enableControls.
int rotationChanged(Kelda_Context *ctx, void *data, const char *key, int) {
  TopBar *t = (TopBar *)data;
  if (ctx != nullptr && ctx->properties != nullptr)
    t->rotationPermitted = Pal_Properties_getInt(ctx, ctx->properties, key, 0) == 0;
  return 0;
}

int configInt(TopBar *t, const char *key, int def) {
  Kelda_Context *ctx = t->engineContext;
  // Lets the bar be created without an engine context; the settings then take their defaults.
  if (ctx == nullptr || ctx->properties == nullptr) return def;
  return (int)Pal_Properties_getInt(ctx, ctx->properties, key, (uint32_t)def);
}

// The system's integer property; the engine's property store when the
// system component cannot answer.
int systemInt(TopBar *t, const char *key, int def) {
  int value = def;
  UE2Error *e = UE2System_getIntegerProperty(t->application->client, key, def, &value);
  if (e == nullptr) return value;
  UE2Error_dropExpected(e); // the system component without the property: the store answers
  return configInt(t, key, def);
}

// A flag setter's shared step: store a change and re-enable the panel.
UE2Error *setFlag(TopBar *t, int *field, int flag) {
  // The callers pass a null field along with a null bar, so t has to be tested before the field is
  // read. Values are compared as given, so going from 1 to 2 counts as a change although both mean
  // enabled.
  if (t == nullptr || *field == flag) return nullptr;
  *field = flag;
  // Without a current panel there is no grid to update and the flag is only stored.
  return t->currentPanel != TopBar_NoPanel ? TopBar_enableControls(t, t->currentPanel) : nullptr;
}

// The longest prefix of text of at most max bytes that ends at a
// character boundary (a byte that does not continue a UTF-8 sequence).
size_t utf8Prefix(const char *text, size_t max) {
  size_t n = strlen(text);
  if (n <= max) return n;
  // text[n] is the first byte left out. If it continues a character, the cut would split that
  // character, so n moves back to the character's first byte and drops it whole. For the bytes 61
  // C3 A9 and max 2, text[2] is A9, n becomes 1, text[1] is C3 and the loop stops, leaving the
  // single byte 61.
  n = max;
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  return n;
}

} // namespace

// Without a bar or an application record the answer is 0, so such a bar gets the editing tables.
int TopBar_viewerMode(TopBar *t) { return t != nullptr && t->appRecord != nullptr && t->appRecord->viewerOnly; }

/* ---- panels ------------------------------------------------------------------------------------ */

UE2Error *TopBar_buildPanel(TopBar *t, int index) {
  if (index < 0 || index >= TopBar_PanelCount) return topBarError(t, "TopBar_buildPanel invalid params");
  TopBar_PanelMenu *m = &t->panels[index];
  // An existing panel is kept with the rows it was built from. To get other rows, call
  // TopBar_destroyPanel first.
  if (m->panel != nullptr) return nullptr;
  TopBar_Table table = panelTable(t, index);
  UE2Error *e = UE2Panel_create(t->application, "topbar-panelselected", 0x90, 0, 0, &m->panel);
  if (e == nullptr) e = UE2Panel_addControl(t->mainPanel, (UE2Control *)m->panel);
  if (e == nullptr) e = UE2Panel_positionBelow(m->panel, (UE2Control *)t->clickBlocker);
  const char *background =
      index == TopBar_PanelQor || index == TopBar_PanelQorMore ? "topbar-qor-background" : "topbar-image";
  if (e == nullptr) e = UE2Image_create(t->application, background, 0, 0, 0, &m->background);
  if (e == nullptr) e = UE2Panel_addControl(m->panel, (UE2Control *)m->background);
  if (e == nullptr)
    e = OptionGrid_create(t->application, TopBar_gridSelect, nullptr, nullptr, nullptr, nullptr,
                          OptionGrid_StyleStandard, t, &m->grid);
  if (e == nullptr) e = OptionGrid_addToPanel(m->panel, m->grid);
  for (unsigned i = 0; i < table.count && e == nullptr; i++) e = addEntry(t, index, m->grid, &table.entries[i]);
  // What was built so far stays in the panel's record, where TopBar_destroyPanel finds and frees
  // it.
  if (e != nullptr) return e;
  // A new panel starts with these four enabled, whatever was set for the one before. They are set
  // ahead of TopBar_enableControls, which carries them into the new grid.
  t->insertMedia = t->more = t->fileSave = t->view = 1;
  e = TopBar_enableControls(t, index);
  if (e == nullptr) e = layoutPanel(t, index);
  return e;
}

// Writes the chosen index even if the build fails, and leaves t->currentPanel to the caller, which
// stores the index once the build has succeeded.
UE2Error *TopBar_buildActionPanel(TopBar *t, int *index) {
  *index = t->qorMode ? TopBar_PanelQor : TopBar_PanelPhone;
  return TopBar_buildPanel(t, *index);
}

// Clears the record at the end, so TopBar_buildPanel sees a null panel and builds afresh, and a
// second call finds nothing to remove. It does not touch t->currentPanel; a caller that destroys
// the current panel must set that itself.
void TopBar_destroyPanel(TopBar *t, int index) {
  if (index < 0 || index >= TopBar_PanelCount) return;
  TopBar_PanelMenu *m = &t->panels[index];
  if (m->panel != nullptr) UE2Error_report(UE2Panel_removeControl(t->mainPanel, (UE2Control *)m->panel));
  OptionGrid_destroy(m->grid);
  UE2Image_destroy(m->background);
  UE2Panel_destroy(m->panel);
  *m = TopBar_PanelMenu{};
}

// Carries the stored flags into one panel's grid, after deriving search, reflow and slideshow from
// the file type. Type 8 in pages view gives 1, 0, 0 and type 10 gives 1, 0, 1. Setters that only
// store a value rely on a later call of this function to show it.
UE2Error *TopBar_enableControls(TopBar *t, int index) {
  if (index < 0 || index >= TopBar_PanelCount) return nullptr;
  int type = t->fileType;
  t->search = type == 1 || type == 8 || type == 9 || type == 10 || type == 11 || type == 12;
  t->reflow = (type == 1 || type == 8 || type == 12) && !t->pagesView;
  t->slideshow = type == 10;
  UE2Error *e = nullptr;
  OptionGrid *grid = t->panels[index].grid;
  if (index == TopBar_PanelQor || index == TopBar_PanelQorMore) {
    const struct {
      int id, flag;
    } qor[] = {{109, t->save}, {111, t->undoOrRedo}, {113, t->more}, {114, t->pagesSlides}, {115, t->reflow},
               {118, t->search}};
    // A QorButton keeps its own enabled state and picture besides the grid's option, so it is set
    // here and the option itself in the common list below. Buttons that are not in this grid keep
    // their state.
    for (const auto &q : qor) {
      QorButton *b = qorButtonFor(t, q.id);
      if (b != nullptr && OptionGrid_doesContainOption(grid, q.id) && e == nullptr) e = QorButton_setEnabled(b, q.flag);
    }
  }
  if (grid == nullptr) return e;
  // One list serves all panels, and ids that a grid does not hold are passed over. Two ids share
  // fileSave. With no file open and help closed, 116 gets 0 and 119 gets 1; opening help turns
  // both round.
  const struct {
    int id, flag;
  } options[] = {{111, t->undoOrRedo},
                 {112, t->redo},
                 {103, t->fileSave},
                 {104, t->fileSave},
                 {109, t->save},
                 {107, t->view},
                 {123, t->insertMedia},
                 {108, t->keyboard},
                 {113, t->more},
                 {114, t->pagesSlides},
                 {115, t->reflow},
                 {118, t->search},
                 {116, t->fileOpen || !t->helpNotOpen},
                 {119, t->helpNotOpen},
                 {106, t->cutPaste}};
  for (const auto &o : options)
    if (e == nullptr) e = OptionGrid_enableOptionIfContained(grid, o.id, o.flag);
  // Rotate and slideshow are hidden when unavailable, whereas the options above stay in view and
  // are disabled.
  if (e == nullptr) e = OptionGrid_setVisibleOptionIfContained(grid, FileViewerOption_Rotate, t->rotationPermitted);
  if (e == nullptr) e = OptionGrid_setVisibleOptionIfContained(grid, FileViewerOption_Slideshow, t->slideshow);
  return e;
}

void TopBar_setAnimating(TopBar *t, int animating) {
  t->animating = animating;
  // The blocker stays active while either reason holds, so the end of an animation does not switch
  // it off under an installed clicked callback.
  if (t->clickBlocker != nullptr)
    UE2Error_report(UE2Panel_setInteractionStyle(t->clickBlocker, animating || t->clickedCallback != nullptr ? 8 : 0));
}

/* ---- creation and destruction -------------------------------------------------------------------- */

UE2Error *TopBar_create(UE2Application *application, UE2Panel *window, UE2Panel *parentPanel,
                        Kelda_Context *engineContext, int32_t x, int32_t y, int32_t width, int32_t height,
                        TopBar_SelectNotify selectNotify, TopBar_ActionCallback actionCallback, void *userData,
                        TopBar **out) {
  if (out != nullptr) *out = nullptr;
  // The window and the engine context may be null: the parent panel then stands in for the window,
  // and the settings take their defaults. Both callbacks are required.
  if (application == nullptr || parentPanel == nullptr || selectNotify == nullptr || actionCallback == nullptr ||
      out == nullptr)
    return Blades_error(application, "TopBar_create invalid params");
  TopBar *t = (TopBar *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Blades_error(application, "TopBar_create calloc failed");
  t->application = application;
  t->appRecord = Blades_hostOf(application);
  t->window = window != nullptr ? window : parentPanel;
  t->parentPanel = parentPanel;
  t->engineContext = engineContext;
  t->x = x, t->y = y, t->width = width, t->height = height;
  t->selectNotify = selectNotify;
  t->actionCallback = actionCallback;
  t->userData = userData;
  t->flipDuration = TopBar_FlipMs;
  // The zero left by calloc is itself a valid panel index, so "no panel" has to be written before
  // topBarResize first reads currentPanel.
  t->currentPanel = t->nextPanel = TopBar_NoPanel;
  t->helpNotOpen = 1;
  t->rotationPermitted = 1;
  // qorMode and emailSupported need exactly 1, while printing accepts any value but 0: a setting
  // of 2 would turn on printing alone. qorMode must be known before the buttons and the first
  // panel are made.
  t->qorMode = configInt(t, "QuarelConfigKyl_enableQorUi", 0) == 1;
  t->printingSupported = configInt(t, "QuarelConfig_printingSupported", 0) != 0;
  t->emailSupported = configInt(t, "QuarelConfig_emailSupported", 0) == 1;
  // Out of memory here leaves the rotation fixed; the bar works on.
  if (engineContext != nullptr &&
      Pal_Properties_registerCallback(engineContext, "Quarel_hostHandlesRotation", rotationChanged, t, 0) == 0)
    t->rotationRegistered = 1;
  UE2Error *e = UE2Panel_create(application, "topbar-panelmain", 0x8e, 0, 0, &t->mainPanel);
  if (e == nullptr) e = UE2Image_create(application, "topbar-backgroundExtra", 0, 0, 0, &t->extraBackground);
  int32_t bw = 0, bh = 0;
  if (e == nullptr) e = UE2Image_getDimensions(t->extraBackground, &bw, &bh);
  if (e == nullptr) e = UE2Image_setPosition(t->extraBackground, 0, -bh);
  if (e == nullptr) e = UE2Panel_addControl(t->mainPanel, (UE2Control *)t->extraBackground);
  if (e == nullptr) e = UE2Panel_setClipping(t->mainPanel, 0);
  if (e == nullptr) e = UE2Panel_create(application, "topbar-blockClicks", 0x8f, 0, 0, &t->clickBlocker);
  // The blocker only takes taps while the bar moves; it never shows,
  // whatever background the panel style left it with.
  if (e == nullptr) e = UE2Panel_setBackgroundProperties(t->clickBlocker, 1, 0x000000, 2, 0, 0);
  // Starts inactive. TopBar_setAnimating and TopBar_setClickedCallback switch it to 8 when taps
  // have to be caught.
  if (e == nullptr) e = UE2Panel_setInteractionStyle(t->clickBlocker, 0);
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(t->clickBlocker, clickBlockerMouse, t, 8);
  if (e == nullptr) e = UE2Panel_addControl(t->mainPanel, (UE2Control *)t->clickBlocker);
  int32_t mode = 0;
  if (e == nullptr) e = UE2Application_getScreenMode(application, &mode);
  if (e == nullptr) e = TopBar_adaptToScreenMode(t, mode);
  // The qor buttons or the filename label must exist before topBarResize below. It builds the
  // first panel, and addEntry leaves out rows whose control is not there yet.
  if (e == nullptr && t->qorMode) {
    for (int i = 0; i < TopBar_QorButtonCount && e == nullptr; i++) {
      char pressed[64], dim[64];
      Widget_name(pressed, sizeof pressed, TopBar_qorOptions[i].image, "-pressed");
      Widget_name(dim, sizeof dim, TopBar_qorOptions[i].image, "-dim");
      e = QorButton_create(application, TopBar_qorOptions[i].image, pressed, dim, &t->qorButtons[i]);
      if (e == nullptr) e = QorButton_setOnSelectHandler(t->qorButtons[i], qorButtonOnSelectCallback, t);
    }
  } else if (e == nullptr && BladesHost_useTablet(t->appRecord)) {
    e = UE2Label_create(application, "topbar-labelfilename", 0, 0, 0, &t->filenameLabel);
  }
  if (e == nullptr) e = topBarResize(t);
  // The bar joins its parent only after it has been filled and sized.
  if (e == nullptr) e = UE2Panel_addControl(parentPanel, (UE2Control *)t->mainPanel);
  if (e == nullptr) {
    e = Blades_addOnClick(Blades_hostOf(t->application), topbarFvClicked, 0, t);
    // Recorded only when the application record has a touchscreen; TopBar_destroy removes the
    // handler only if this is set.
    if (e == nullptr) t->onClickRegistered = t->appRecord != nullptr && t->appRecord->touchscreen != nullptr;
  }
  // TopBar_destroy copes with any stage of creation because unset members are still zero. The
  // caller's pointer stays null.
  if (e != nullptr) {
    TopBar_destroy(t);
    return e;
  }
  *out = t;
  return nullptr;
}

void TopBar_destroy(TopBar *t) {
  if (t == nullptr) return;
  // The tap handler goes first: a tap after this reaches nothing of the bar.
  if (t->onClickRegistered) Blades_removeOnClick(Blades_hostOf(t->application), topbarFvClicked, t);
  t->onClickRegistered = 0;
  {
    // Everything goes whether or not redraw could be held.
    Blades_RedrawHold hold(t->application);
    for (int i = 0; i < TopBar_PopupCount; i++) {
      OptionPopup_destroy(t->popups[i]);
      t->popups[i] = nullptr;
    }
    OptionPopup_destroy(t->undoRedoPopup);
    t->undoRedoPopup = nullptr;
    if (t->flipAnimation != nullptr) {
      // Cleared first: the stop's own callback finds nothing to finish.
      UE2Animation *flip = t->flipAnimation;
      t->flipAnimation = nullptr;
      UE2Error_report(UE2Animation_stop(flip));
      UE2Animation_destroy(flip);
    }
    // Panels go while the main panel still exists, since each is removed from it. Their grids also
    // hold controls of the qor buttons and the filename label, which are therefore destroyed
    // afterwards.
    for (int i = 0; i < TopBar_PanelCount; i++) TopBar_destroyPanel(t, i);
    for (int i = 0; i < TopBar_QorButtonCount; i++) {
      QorButton_destroy(t->qorButtons[i]);
      t->qorButtons[i] = nullptr;
    }
    UE2Label_destroy(t->filenameLabel);
    UE2Image_destroy(t->extraBackground);
    if (t->clickBlocker != nullptr) {
      // The handler's user data is this bar, so it is detached before the bar's memory goes.
      UE2Error_report(UE2Panel_setOnMouseHandler(t->clickBlocker, nullptr, nullptr, 8));
      UE2Panel_destroy(t->clickBlocker);
    }
    if (t->mainPanel != nullptr) {
      if (t->parentPanel != nullptr)
        UE2Error_report(UE2Panel_removeControl(t->parentPanel, (UE2Control *)t->mainPanel));
      UE2Panel_destroy(t->mainPanel);
    }
  }
  // The callback holds the bar as its data and must be gone before the free below. The engine
  // context given to TopBar_create therefore has to outlive the bar.
  if (t->rotationRegistered)
    (void)Pal_Properties_unregisterCallback(t->engineContext, "Quarel_hostHandlesRotation", rotationChanged, t); // none left to remove is fine
  Pal_Mem_free(t);
}

/* ---- geometry ------------------------------------------------------------------------------------- */

UE2Error *TopBar_resize(TopBar *t, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (t == nullptr) return topBarError(t, "TopBar_resize invalid params");
  // The height is stored, but the layout takes the bar's height from the panel's background. The
  // width can also bring in a different panel.
  t->x = x, t->y = y, t->width = width, t->height = height;
  return topBarResize(t);
}

UE2Error *TopBar_getDimensions(TopBar *t, int32_t *width, int32_t *height) {
  if (t == nullptr || width == nullptr || height == nullptr) return topBarError(t, "TopBar_getDimensions invalid params");
  // Reads the main panel, so the height is the one placeMain set and may differ from the height
  // passed to TopBar_resize.
  return UE2Panel_getDimensions(t->mainPanel, width, height);
}

UE2Error *TopBar_getPosition(TopBar *t, int32_t *x, int32_t *y) {
  if (t == nullptr || x == nullptr || y == nullptr) return topBarError(t, "TopBar_getPosition invalid params");
  return UE2Panel_getPosition(t->mainPanel, x, y);
}

UE2Error *TopBar_setEnabled(TopBar *t, int enabled) {
  if (t == nullptr) return topBarError(t, "TopBar_setEnabled invalid params");
  return UE2Panel_setEnabled(t->mainPanel, enabled);
}

/* ---- what the document allows ---------------------------------------------------------------------- */

UE2Error *TopBar_setFileType(TopBar *t, int fileType) {
  if (t == nullptr) return topBarError(t, "TopBar_setFileType invalid params");
  // An unchanged type returns early, which avoids a needless layout or panel change.
  if (t->fileType == fileType) return nullptr;
  t->fileType = fileType;
  t->saveAs = t->savePdf = fileType == 8 || fileType == 9 || fileType == 10;
  UE2Error *e = topBarResize(t);
  // A phone or qor panel was only stretched by the resize, so the options that depend on the new
  // type still have to be applied here.
  if (e == nullptr && t->currentPanel != TopBar_NoPanel) e = TopBar_enableControls(t, t->currentPanel);
  return e;
}

UE2Error *TopBar_setFilename(TopBar *t, const char *text) {
  if (t == nullptr) return topBarError(t, "TopBar_setFilename invalid params");
  // Whether a file is open is recorded even when there is no label. A null name marks the file as
  // closed and leaves the label's text alone.
  t->fileOpen = text != nullptr;
  if (t->filenameLabel == nullptr || text == nullptr) return nullptr;
  // utf8Prefix returns at most TopBar_FilenameMax, so the extra byte always has room for the
  // terminator.
  char cut[TopBar_FilenameMax + 1];
  size_t n = utf8Prefix(text, TopBar_FilenameMax);
  memcpy(cut, text, n);
  cut[n] = 0;
  return UE2Label_setText(t->filenameLabel, cut);
}

int TopBar_showingFilename(TopBar *t) { return t != nullptr ? t->showingFilename : 0; }

UE2Error *TopBar_setFileOpen(TopBar *t, int open) {
  // Only stores the value; the grid follows at the next TopBar_enableControls. A null bar is
  // accepted here.
  if (t != nullptr && t->fileOpen != open) t->fileOpen = open;
  return nullptr;
}

UE2Error *TopBar_setHelpOpen(TopBar *t, int open) {
  if (t == nullptr) return topBarError(t, "TopBar_setHelpOpen invalid params");
  // Kept in inverted form, so any nonzero open becomes 0 and the option list can use the field
  // directly as an enable flag.
  t->helpNotOpen = !open;
  return nullptr;
}

UE2Error *TopBar_setIsPagesView(TopBar *t, int pagesView) {
  if (t == nullptr) return topBarError(t, "TopBar_setIsPagesView invalid params");
  // Affects reflow, which TopBar_enableControls turns off in pages view the next time it runs.
  t->pagesView = pagesView;
  return nullptr;
}

UE2Error *TopBar_setPageNumber(TopBar *t, const char *) {
  return t == nullptr ? topBarError(t, "TopBar_setPageNumber invalid params") : nullptr;
}

UE2Error *TopBar_setPagesSlides(TopBar *t, int mode) {
  if (t == nullptr) return topBarError(t, "TopBar_setPagesSlides invalid params");
  if (t->pagesSlidesMode == mode) return nullptr;
  const int order[] = {TopBar_PanelPhone, TopBar_PanelTabletPpt, TopBar_PanelTabletOther, TopBar_PanelQor};
  int index = -1;
  // The first of these panels that has a grid is the one updated, and the search stops there.
  for (int i : order)
    if (t->panels[i].grid != nullptr) {
      index = i;
      break;
    }
  if (index < 0) return nullptr;
  Blades_RedrawHold hold(t->application);
  OptionGrid *grid = t->panels[index].grid;
  int caption = t->qorMode ? 116 : mode != 0 ? 129 : 128;
  UE2Error *e = OptionGrid_updateOptionLabelId(grid, caption, FileViewerOption_Pages);
  // The qor button carries its own three pictures, so only its caption is changed.
  if (e == nullptr && index != TopBar_PanelQor)
    e = OptionGrid_updateOptionImage(grid, mode == 1 ? "topbar-slidesUp" : mode == 2 ? "topbar-slidesDown" : "topbar-pageBg",
                                     114);
  // Stored only after both updates have worked. Otherwise a repeated call with the same mode would
  // be turned away by the equality test above.
  if (e == nullptr) t->pagesSlidesMode = mode;
  return e;
}

UE2Error *TopBar_updateForCapabilities(TopBar *t, uint32_t capabilities) {
  if (t == nullptr) return topBarError(t, "TopBar_updateForCapabilities invalid params");
  int camera = systemInt(t, "QuarelConfig_cameraSupported", 1);
  int picker = systemInt(t, "QuarelConfig_imagePickerSupported", 1);
  // Shapes need bit 0x1000 alone. Pictures and photos share bit 0x800 but also need the picker or
  // the camera, so 0x1800 with a picker and no camera gives shape 1, image 1, photo 0.
  int shape = (capabilities & 0x1000) != 0;
  int image = (capabilities & 0x800) != 0 && picker;
  int photo = (capabilities & 0x800) != 0 && camera;
  UE2Error *e = nullptr;
  OptionPopup *media = t->popups[TopBar_PopupInsertMedia];
  if (media != nullptr) {
    e = OptionPopup_enableOptionIfContained(media, FileViewerOption_InsertShape, shape);
    if (e == nullptr) e = OptionPopup_enableOptionIfContained(media, FileViewerOption_InsertPhoto, photo);
    if (e == nullptr) e = OptionPopup_enableOptionIfContained(media, FileViewerOption_InsertImage, image);
  }
  // Stored whether or not the popup exists, and also when updating it failed.
  t->insertShape = shape, t->insertImage = image, t->insertPhoto = photo;
  return e;
}

UE2Error *TopBar_enableUndo(TopBar *t, int undo, int redo) {
  if (t == nullptr) return topBarError(t, "TopBar_enableUndo invalid params");
  if (TopBar_viewerMode(t)) return nullptr;
  // The phone and qor panels have one option standing for both actions, so it stays enabled with
  // undo 0 and redo 1.
  t->undoOrRedo = undo || redo;
  t->undo = undo, t->redo = redo;
  // While the undo and redo popup is open the new values are kept but the grid is left as it is.
  if (OptionPopup_isVisible(t->undoRedoPopup)) return nullptr;
  int index = t->currentPanel;
  if (index == TopBar_NoPanel) return nullptr;
  OptionGrid *grid = t->panels[index].grid;
  if (index == TopBar_PanelPhone) return OptionGrid_enableOptionIfContained(grid, FileViewerOption_Undo, t->undoOrRedo);
  if (index == TopBar_PanelQor) {
    // The button's own state and the grid's option are separate, so both are set.
    UE2Error *e = qorButtonFor(t, 111) != nullptr ? QorButton_setEnabled(qorButtonFor(t, 111), t->undoOrRedo) : nullptr;
    if (e == nullptr) e = OptionGrid_enableOptionIfContained(grid, FileViewerOption_Undo, t->undoOrRedo);
    return e;
  }
  // These three panels have an undo and a redo option, so each gets its own value instead of the
  // combined one.
  if (index >= TopBar_PanelTabletDoc && index <= TopBar_PanelTabletXls) {
    UE2Error *e = OptionGrid_enableOptionIfContained(grid, FileViewerOption_Undo, undo);
    if (e == nullptr) e = OptionGrid_enableOptionIfContained(grid, FileViewerOption_Redo, redo);
    return e;
  }
  return nullptr;
}

UE2Error *TopBar_enableCutCopy(TopBar *t, int cut, int copy) {
  if (t == nullptr) return topBarError(t, "TopBar_enableCutCopy invalid params");
  // The values are kept in the bar first, because the popup may not exist at this moment.
  t->cut = cut, t->copy = copy;
  OptionPopup *p = t->popups[TopBar_PopupCutPaste];
  if (p == nullptr) return nullptr;
  UE2Error *e = OptionPopup_enableOptionIfContained(p, FileViewerOption_Cut, cut);
  if (e == nullptr) e = OptionPopup_enableOptionIfContained(p, FileViewerOption_Copy, copy);
  return e;
}

UE2Error *TopBar_enablePaste(TopBar *t, int paste) {
  if (t == nullptr) return topBarError(t, "TopBar_enableCutCopyPaste invalid params");
  t->paste = paste;
  OptionPopup *p = t->popups[TopBar_PopupCutPaste];
  return p != nullptr ? OptionPopup_enableOptionIfContained(p, FileViewerOption_Paste, paste) : nullptr;
}

// This setter and those below choose a field and leave the rest to setFlag. The null test is
// needed here because the address of a field cannot be formed from a null bar.
UE2Error *TopBar_enableSave(TopBar *t, int flag) { return setFlag(t, t != nullptr ? &t->save : nullptr, flag); }
UE2Error *TopBar_enablePagesSlides(TopBar *t, int flag) {
  return setFlag(t, t != nullptr ? &t->pagesSlides : nullptr, flag);
}
UE2Error *TopBar_enableReflow(TopBar *t, int flag) { return setFlag(t, t != nullptr ? &t->reflow : nullptr, flag); }
UE2Error *TopBar_enableMore(TopBar *t, int flag) { return setFlag(t, t != nullptr ? &t->more : nullptr, flag); }
UE2Error *TopBar_enableInsertMedia(TopBar *t, int flag) {
  return setFlag(t, t != nullptr ? &t->insertMedia : nullptr, flag);
}
UE2Error *TopBar_enableView(TopBar *t, int flag) { return setFlag(t, t != nullptr ? &t->view : nullptr, flag); }
UE2Error *TopBar_enableFileSave(TopBar *t, int flag) { return setFlag(t, t != nullptr ? &t->fileSave : nullptr, flag); }
UE2Error *TopBar_enableCutPaste(TopBar *t, int flag) { return setFlag(t, t != nullptr ? &t->cutPaste : nullptr, flag); }
UE2Error *TopBar_enableKeyboard(TopBar *t, int flag) { return setFlag(t, t != nullptr ? &t->keyboard : nullptr, flag); }

UE2Error *TopBar_setClickedCallback(TopBar *t, TopBar_ClickedCallback callback, void *userData) {
  if (t == nullptr) return topBarError(t, "TopBar_setClickedCallback invalid params");
  t->clickedCallback = callback;
  t->clickedUserData = userData;
  // A callback needs the blocker to take taps even while the bar is at rest.
  if (callback != nullptr) return UE2Panel_setInteractionStyle(t->clickBlocker, 8);
  // With a flip running the blocker stays active. TopBar_setAnimating(t, 0) then turns it off,
  // since the callback is already cleared.
  if (t->flipAnimation == nullptr) return UE2Panel_setInteractionStyle(t->clickBlocker, 0);
  return nullptr;
}

UE2Error *TopBar_adaptToScreenMode(TopBar *t, int32_t screenMode) {
  if (t == nullptr) return topBarError(t, "TopBar_setScreenMode invalid params");
  // Mode 3 adds the effect to the main panel, and any other mode takes it off, even if it was not
  // on.
  if (screenMode == 3) return Blades_addDesaturate(t->application, (UE2Control *)t->mainPanel);
  Blades_removeDesaturate(t->application, (UE2Control *)t->mainPanel);
  return nullptr;
}

UE2Error *TopBar_adaptPopupsToScreenMode(TopBar *t, int32_t screenMode) {
  if (t == nullptr) return topBarError(t, "TopBar_adaptPopupsToScreenMode invalid params");
  // Every existing popup is adapted even after one has failed. The first error goes to the caller
  // and later ones are destroyed, so no handle is left without an owner.
  UE2Error *first = nullptr;
  for (int i = 0; i < TopBar_PopupCount; i++) {
    if (t->popups[i] == nullptr) continue;
    UE2Error *e = OptionPopup_adaptToScreenMode(t->popups[i], screenMode);
    if (first == nullptr)
      first = e;
    else
      UE2Error_destroy(e);
  }
  return first;
}

// The dashboard's tile.
#include "app/explorer/dashboard/restricted_item.h"

#include <string.h>

#include "app/explorer/dashboard/dashboard_util.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/explorer_host.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// Builds a dashboard tile from UE2 controls and keeps its parts arranged. Creation fills a zeroed
// struct, nests the icon, optional badge and caption's text panel in one outer panel, then packs
// it. Two sizing paths end in the same layout step: packing derives the panel's size from the
// content, while setting a size takes the caller's and only rearranges the parts. On small screens
// a hold event reads the hidden caption and shows it in a lozenge that belongs to the
// application's host record, not to the tile. Steps are chained on a null error, so the first
// failure skips the rest and is returned, or reported where the function returns nothing.
UE2Error *Dash_panelSize(UE2Application *application, const char *name, int32_t *width, int32_t *height) {
  *width = *height = 0;
  // A throwaway panel is made only to read the size its style gives it, which lets the theme hold
  // plain number pairs such as paddings. It is destroyed on success and failure alike, and a
  // failed create leaves both sizes at 0.
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(application, name, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Panel_getDimensions(panel, width, height);
  UE2Panel_destroy(panel);
  return e;
}

// Reads an integer property of the application's engine. A missing application, engine or property
// set gives 0, the same value as an absent key, so a caller cannot tell these cases apart.
int Dash_configInt(UE2Application *application, const char *key) {
  Kelda_Context *engine = application != nullptr ? UE2Client_getKeldaContext(application->client) : nullptr;
  if (engine == nullptr || engine->properties == nullptr) return 0;
  return (int)Pal_Properties_getInt(engine, engine->properties, key, 0);
}

ExplorerHost *Dash_record(UE2Application *application) {
  return application != nullptr ? Explorer_hostOf(application) : nullptr;
}

namespace {

// Makes the error for a missing argument. The suffix takes 15 characters and the terminator one,
// so the operation name may have at most 64; the longest passed here has 32. The application is
// given as null because the tile it would come from may be the missing argument.
UE2Error *invalid(const char *operation) {
  char text[80];
  strcpy(text, operation);
  strcat(text, " invalid params");
  return Dash_error(nullptr, text);
}

// The caption's natural size: measured with auto-size on, which is then
// switched off again so that the layout sets its size.
UE2Error *measureCaption(RestrictedItem *t, int32_t *w, int32_t *h) {
  *w = *h = 0;
  UE2Error *e = UE2Label_setAutoSize(t->caption, 1);
  if (e == nullptr) e = UE2Label_getDimensions(t->caption, w, h);
  // Auto-size is switched off even when measuring failed, so the label never stays in self-sizing
  // mode because of an early return. Only one error can be returned: the measuring error wins and
  // the one from this call is then destroyed.
  UE2Error *off = UE2Label_setAutoSize(t->caption, 0);
  if (e == nullptr) e = off;
  else
    UE2Error_destroy(off);
  return e;
}

// Places the parts inside the panel's present size without changing that size. With a 100x80
// panel, a 48x48 icon, a text panel 20 high, a 60x14 caption and a padding of 4, the icon goes to
// (26, 12), the text panel becomes 68 wide at (16, 60) and the caption sits at (4, 3) inside it.
UE2Error *layout(RestrictedItem *t) {
  int32_t W = 0, H = 0, iw = 0, ih = 0, tw = 0, th = 0, lw = 0, lh = 0;
  UE2Error *e = UE2Panel_getDimensions(t->panel, &W, &H);
  if (e == nullptr) e = UE2Image_getDimensions(t->icon, &iw, &ih);
  if (e == nullptr) e = UE2Panel_getDimensions(t->textPanel, &tw, &th);
  if (e == nullptr) e = measureCaption(t, &lw, &lh);
  if (e != nullptr) return e;
  int32_t px = t->textPaddingX;
  // The text panel's width is always derived from the caption, while its height stays what it was.
  // A caption wider than the tile gives a negative x below, so the text panel sticks out equally
  // on both sides; the tile panel's clipping is off.
  tw = lw + 2 * px;
  // With a caption, the icon stands directly on the text panel at the bottom edge. Without one it
  // is centred vertically: a height of 80 and an icon of 48 give 16.
  int32_t y = t->captionVisible ? H - th - ih : (H - ih) / 2;
  e = UE2Image_setPosition(t->icon, (W - iw) / 2, y);
  if (e == nullptr && t->badge != nullptr) {
    int32_t bw = 0, bh = 0;
    e = UE2Image_getDimensions(t->badge, &bw, &bh);
    // Centres the badge on the icon and lines up their bottom edges. For the 48x48 icon at (26,
    // 12), a 16x16 badge lands at x = 24 + 26 - 8 = 42 and y = 48 + 12 - 16 = 44.
    int32_t bx = (int32_t)((uint32_t)iw >> 1) + (W - iw) / 2 - (int32_t)((uint32_t)bw >> 1);
    if (e == nullptr) e = UE2Image_setPosition(t->badge, bx, ih + y - bh);
  }
  if (e == nullptr) e = UE2Panel_setDimensions(t->textPanel, tw, th);
  if (e == nullptr) e = UE2Panel_setPosition(t->textPanel, (W - tw) / 2, H - th);
  if (e == nullptr) e = UE2Label_setDimensions(t->caption, lw, lh);
  if (e == nullptr) e = UE2Label_setPosition(t->caption, px, (th - lh) / 2);
  return e;
}

// Chooses the badge by comparing the icon's style name, so only the two cloud services' tiles get
// one and other styles give null. A missing host record or visual explorer counts as status 0, and
// any status but 1 yields the not-signed-in badge.
const char *badgeStyle(RestrictedItem *t, const char *iconStyle) {
  int dropbox = strcmp(iconStyle, "label.dashboard.dropbox") == 0;
  int online = strcmp(iconStyle, "label.dashboard.googledocs") == 0;
  if (!dropbox && !online) return nullptr;
  ExplorerHost *record = Dash_record(t->application);
  VisualExplorer *x = record != nullptr ? record->explorer->visualExplorer : nullptr;
  int status = x == nullptr ? 0
               : dropbox   ? VisualExplorer_getDropboxLoginStatus(x)
                           : VisualExplorer_getGoogleDocsLoginStatus(x);
  return status == 1 ? "label.dashboard.signedIn" : "label.dashboard.notSignedIn";
}

// The lozenge's placement: as wide as its background's side margins plus
// the measured caption, its own height, centred in the area.
UE2Error *resizeLozenge(UE2Application *, struct UE2FileViewerLozenge **, int32_t width, int32_t height, int32_t,
                        UE2Panel *panel, int32_t textWidth, int32_t, int32_t, void *) {
  // With no panel there is nothing to place, and that counts as success.
  if (panel == nullptr) return nullptr;
  int32_t left = 0, right = 0;
  UE2Background *background = nullptr;
  UE2Error *e = UE2Panel_getBackground(panel, &background);
  // Without a background both margins stay 0 and the panel becomes exactly as wide as the text.
  // Margins of 12 and 12 around a text width of 90 give 114.
  if (e == nullptr && background != nullptr) e = UE2Background_getPatchMargins(background, &left, &right, nullptr, nullptr);
  UE2Background_destroy(background);
  int32_t pw = 0, ph = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(panel, &pw, &ph);
  if (e != nullptr) return e;
  pw = left + right + textWidth;
  if ((e = UE2Panel_setDimensions(panel, pw, ph)) != nullptr) return e;
  return UE2Panel_setPosition(panel, (int32_t)((uint32_t)Dash_room(width, pw) >> 1),
                              (int32_t)((uint32_t)Dash_room(height, ph) >> 1));
}

} // namespace

// Makes a tile in *out, or leaves *out null and returns the error. The info is only read during
// the call; the tile keeps no pointer to it.
UE2Error *RestrictedItem_create(UE2Application *application, const RestrictedItemInfo *info, RestrictedItem **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || info == nullptr || info->iconStyle == nullptr || out == nullptr)
    return Dash_error(application, "RestrictedItem_create invalid params");
  // The zeroed block matters for the failure path: RestrictedItem_destroy can then run on a
  // half-built tile, finding null for each control not yet made.
  RestrictedItem *t = (RestrictedItem *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Dash_memoryError(application, "RestrictedItem_create RestrictedItem calloc failed");
  t->application = application;
  t->id = info->id;
  t->captionVisible = info->captionVisible != 0;
  t->enabled = 1;
  t->visible = 1;
  UE2Error *e = Dash_panelSize(application, "padding.restrictedItem.text", &t->textPaddingX, &t->textPaddingY);
  if (e == nullptr) e = UE2Panel_create(application, "panel.restrictedItem", info->id, 0, 0, &t->panel);
  if (e == nullptr) e = UE2Panel_setClipping(t->panel, 0);
  // On the smallest screens the info's caption setting is overridden and holding the tile takes
  // its place. The hold handler is registered only here, with the tile as its data.
  if (e == nullptr && ExplorerHost_useWQVGA(Dash_record(application))) {
    t->captionVisible = 0;
    t->lozengeEnabled = 1;
    e = UE2Panel_setOnMouseHandler(t->panel, itemMouseHandler, t, 32);
  }
  if (e == nullptr) e = UE2Image_create(application, info->iconStyle, 0, 0, 0, &t->icon);
  if (e == nullptr) e = UE2Panel_addControl(t->panel, UE2Control_from(t->icon));
  // The badge is chosen once, from the login status at creation; a later sign-in or icon change
  // does not pick it anew.
  const char *badge = e == nullptr ? badgeStyle(t, info->iconStyle) : nullptr;
  if (badge != nullptr) {
    e = UE2Image_create(application, badge, 0, 0, 0, &t->badge);
    if (e == nullptr) e = UE2Panel_addControl(t->panel, UE2Control_from(t->badge));
  }
  if (e == nullptr) e = UE2Panel_create(application, "panel.restrictedItem.text", 0, 0, 0, &t->textPanel);
  if (e == nullptr) e = UE2Panel_addControl(t->panel, UE2Control_from(t->textPanel));
  if (e == nullptr) e = UE2Panel_setVisible(t->textPanel, t->captionVisible);
  if (e == nullptr) e = UE2Label_create(application, "label.restrictedItem.text", 0, 0, 0, &t->caption);
  // With a text id of -1 the caption gets no text here; RestrictedItem_setText can supply it
  // later.
  if (e == nullptr && info->textId != -1) e = UE2Label_setTextFromResourceId(t->caption, info->textId);
  if (e == nullptr) e = UE2Panel_addControl(t->textPanel, UE2Control_from(t->caption));
  // Packing comes last because it measures the icon, the text panel and the caption, which must
  // exist and hold their content by now.
  if (e == nullptr) e = RestrictedItem_pack(t);
  if (e != nullptr) {
    RestrictedItem_destroy(t);
    return e;
  }
  *out = t;
  return nullptr;
}

void RestrictedItem_destroy(RestrictedItem *t) {
  if (t == nullptr) return;
  ExplorerHost *record = Dash_record(t->application);
  // The shared lozenge may have been created with this tile as its callback data, so it is
  // destroyed before the tile's memory is freed. An error can only be reported, since nothing is
  // returned.
  if (record != nullptr && *record->dashboardLozenge != nullptr)
    UE2Error_report(record->destroyLozenge(t->application, record->dashboardLozenge));
  // Inner controls go before the panels that hold them: the caption before the text panel, and the
  // tile's own panel last.
  UE2Label_destroy(t->caption);
  UE2Panel_destroy(t->textPanel);
  UE2Image_destroy(t->icon);
  UE2Image_destroy(t->badge);
  UE2Panel_destroy(t->panel);
  Pal_Mem_free(t);
}

UE2Error *RestrictedItem_getID(RestrictedItem *t, int32_t *out) {
  if (t == nullptr || out == nullptr) return invalid("RestrictedItem_getID");
  *out = t->id;
  return nullptr;
}

UE2Error *RestrictedItem_getControl(RestrictedItem *t, UE2Control **out) {
  if (t == nullptr || out == nullptr) return invalid("RestrictedItem_getControl");
  *out = UE2Control_from(t->panel);
  return nullptr;
}

UE2Error *RestrictedItem_getDimensions(RestrictedItem *t, int32_t *width, int32_t *height) {
  if (t == nullptr) return invalid("RestrictedItem_getDimensions");
  return UE2Panel_getDimensions(t->panel, width, height);
}

UE2Error *RestrictedItem_getPosition(RestrictedItem *t, int32_t *x, int32_t *y) {
  if (t == nullptr) return invalid("RestrictedItem_getPosition");
  return UE2Panel_getPosition(t->panel, x, y);
}

UE2Error *RestrictedItem_setPosition(RestrictedItem *t, int32_t x, int32_t y) {
  if (t == nullptr) return invalid("RestrictedItem_setPosition");
  return UE2Panel_setPosition(t->panel, x, y);
}

UE2Error *RestrictedItem_addToPanel(RestrictedItem *t, UE2Panel *panel) {
  if (t == nullptr || panel == nullptr) return invalid("RestrictedItem_addToPanel");
  return UE2Panel_addControl(panel, UE2Control_from(t->panel));
}

UE2Error *RestrictedItem_addToGrid(RestrictedItem *t, UE2Grid *grid) {
  if (t == nullptr || grid == nullptr) return invalid("RestrictedItem_addToGrid");
  return UE2Grid_addControl(grid, UE2Control_from(t->panel));
}

// The central resize: the width and height setters come through here too, so any explicit size is
// followed by one layout.
UE2Error *RestrictedItem_setDimensions(RestrictedItem *t, int32_t width, int32_t height) {
  if (t == nullptr) return invalid("RestrictedItem_setDimensions");
  UE2Error *e = UE2Panel_setDimensions(t->panel, width, height);
  return e != nullptr ? e : layout(t);
}

UE2Error *RestrictedItem_setWidth(RestrictedItem *t, int32_t width) {
  if (t == nullptr) return invalid("RestrictedItem_setWidth");
  int32_t w = 0, h = 0;
  // The height is read back first so that only the width changes.
  UE2Error *e = UE2Panel_getDimensions(t->panel, &w, &h);
  return e != nullptr ? e : RestrictedItem_setDimensions(t, width, h);
}

UE2Error *RestrictedItem_setHeight(RestrictedItem *t, int32_t height) {
  if (t == nullptr) return invalid("RestrictedItem_setHeight");
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_getDimensions(t->panel, &w, &h);
  return e != nullptr ? e : RestrictedItem_setDimensions(t, w, height);
}

// Replaces any size set earlier with the content's own. A 60-wide caption with a padding of 4
// needs 68, so with a 48x48 icon and a text panel 20 high the tile becomes 68x68; with the caption
// hidden it becomes 48x48.
UE2Error *RestrictedItem_pack(RestrictedItem *t) {
  if (t == nullptr) return invalid("RestrictedItem_pack");
  int32_t iw = 0, ih = 0, tw = 0, th = 0, lw = 0, lh = 0;
  UE2Error *e = UE2Image_getDimensions(t->icon, &iw, &ih);
  if (e == nullptr) e = UE2Panel_getDimensions(t->textPanel, &tw, &th);
  if (e == nullptr) e = measureCaption(t, &lw, &lh);
  if (e != nullptr) return e;
  uint32_t captionWidth = (uint32_t)(lw + 2 * t->textPaddingX);
  if (t->captionVisible)
    e = UE2Panel_setDimensions(t->panel, captionWidth > (uint32_t)iw ? (int32_t)captionWidth : iw, th + ih);
  else
    e = UE2Panel_setDimensions(t->panel, iw, ih);
  return e != nullptr ? e : layout(t);
}

UE2Error *RestrictedItem_setIcon(RestrictedItem *t, const char *iconStyle) {
  if (t == nullptr || iconStyle == nullptr) return invalid("RestrictedItem_setIcon");
  UE2Error *e = UE2Image_applyStyle(t->icon, iconStyle);
  return e != nullptr ? e : layout(t);
}

// Rearranges the parts but keeps the tile's size. A caller that wants the tile to fit the new text
// calls RestrictedItem_pack afterwards.
UE2Error *RestrictedItem_setText(RestrictedItem *t, const char *text) {
  if (t == nullptr) return invalid("RestrictedItem_setText");
  UE2Error *e = UE2Label_setText(t->caption, text);
  return e != nullptr ? e : layout(t);
}

UE2Error *RestrictedItem_setTextColour(RestrictedItem *t, uint32_t colour) {
  if (t == nullptr) return invalid("RestrictedItem_setTextColour");
  UE2TextParams *params = nullptr;
  // The colour is changed by reading the label's text parameters, altering that one value and
  // writing them back, which keeps the other text settings. No layout follows because a colour
  // does not alter the caption's size.
  UE2Error *e = UE2Label_getTextParams(t->caption, &params);
  if (e == nullptr) e = UE2TextParams_setColour(params, colour);
  if (e == nullptr) e = UE2Label_setTextParams(t->caption, params);
  UE2TextParams_destroy(params);
  return e;
}

UE2Error *RestrictedItem_setTextVisible(RestrictedItem *t, int32_t visible) {
  if (t == nullptr) return invalid("RestrictedItem_setTextVisible");
  // The flag is set before packing because both the packing and the layout read it. Packing also
  // drops a width or height the caller had set.
  t->captionVisible = visible != 0;
  UE2Error *e = UE2Panel_setVisible(t->textPanel, t->captionVisible);
  return e != nullptr ? e : RestrictedItem_pack(t);
}

UE2Error *RestrictedItem_setVisible(RestrictedItem *t, int32_t visible) {
  if (t == nullptr) return invalid("RestrictedItem_setVisible");
  t->visible = visible != 0;
  return UE2Panel_setVisible(t->panel, t->visible);
}

UE2Error *RestrictedItem_setEnabled(RestrictedItem *t, int32_t enabled) {
  if (t == nullptr) return invalid("RestrictedItem_setEnabled");
  t->enabled = enabled != 0;
  UE2Error *e = UE2Panel_setEnabled(t->panel, t->enabled);
  // Alpha 63 of 255 draws a disabled tile at about a quarter of full strength. The flag stored
  // above is also what the hold handler checks.
  if (e == nullptr) e = UE2Panel_setAlpha(t->panel, t->enabled ? 255 : RestrictedItem_DisabledAlpha);
  return e;
}

int RestrictedItem_isEnabled(RestrictedItem *t) { return t != nullptr && t->enabled; }

// Sets only the flag the hold handler tests. Registering that handler is left to creation on the
// smallest screens.
UE2Error *RestrictedItem_setLozengeEnabled(RestrictedItem *t, int32_t enabled) {
  if (t == nullptr) return invalid("RestrictedItem_setLozengeEnabled");
  t->lozengeEnabled = enabled != 0;
  return nullptr;
}

UE2Error *RestrictedItem_setOnClickHandler(RestrictedItem *t, RestrictedItem_ClickHandler handler, void *userData) {
  if (t == nullptr) return invalid("RestrictedItem_setOnClickHandler");
  t->clickHandler = handler;
  t->clickUserData = userData;
  return nullptr;
}

void RestrictedItem_hideLozenge(RestrictedItem *t) {
  ExplorerHost *record = t != nullptr ? Dash_record(t->application) : nullptr;
  // The tile serves only to reach the host record, so this hides the shared lozenge whichever tile
  // showed it. The lozenge is kept, unlike in RestrictedItem_destroy, and the next hold can use it
  // again.
  if (record != nullptr && *record->dashboardLozenge != nullptr)
    record->hideLozenge(t->application, 1, record->dashboardLozenge);
}

void itemMouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  RestrictedItem *t = (RestrictedItem *)data;
  if (t == nullptr || kind != 32 || !t->enabled || !t->lozengeEnabled) return;
  char *caption = nullptr;
  UE2Error *e = UE2Label_getText(t->caption, &caption);
  // Blank means an empty text or exactly one space. The text is read from the caption label
  // itself, which keeps its content while its panel is hidden. This function owns the copy and
  // frees it on both ways out.
  if (e != nullptr || caption == nullptr || caption[0] == 0 || strcmp(caption, " ") == 0) {
    UE2Error_report(e);
    Pal_Mem_free(caption);
    return;
  }
  UE2Application *application = t->application;
  ExplorerHost *record = Dash_record(application);
  UE2Label *measure = nullptr;
  int32_t w = 0, h = 0;
  // Measured with a temporary label in the lozenge's own style, since the tile's caption style may
  // give the same words another width.
  e = UE2Label_create(application, "lozenge-label-big", 0, 0, 0, &measure);
  if (e == nullptr) e = UE2Label_setAutoSize(measure, 1);
  if (e == nullptr) e = UE2Label_setText(measure, caption);
  if (e == nullptr) e = UE2Label_getDimensions(measure, &w, &h);
  UE2Label_destroy(measure);
  // Turning a missing record into an error here makes the following steps skip, as each of them
  // goes through the record.
  if (e == nullptr && record == nullptr) e = Dash_error(application, "itemMouseHandler no application record");
  // The lozenge is made on the first hold and reused afterwards. Its width is set before each
  // showing, because the previous caption may have been longer or shorter.
  if (e == nullptr && *record->dashboardLozenge == nullptr)
    e = record->createLozenge(application, (UE2Panel *)record->blades->mainWindow, ExplorerHost_LozengeBigAuto,
                              resizeLozenge, t, record->dashboardLozenge);
  if (e == nullptr) e = record->setLozengeWidth(application, record->dashboardLozenge, w);
  if (e == nullptr) e = record->showLozenge(application, record->dashboardLozenge, nullptr, nullptr, caption, 1000);
  UE2Error_report(e);
  Pal_Mem_free(caption);
}

// The dashboard's five service categories: their tiles and what each
// action does.
#include <stdio.h>
#include <string.h>

#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/dashboard/dashboard_util.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/screen/explorer_screen.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_device_info.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// A heading's first field is the Dashboard_ value that its category also takes as its id. An
// action's first field is the control id that tappedAction reads back from the tapped tile, so
// these numbers must agree with the comparisons in the select handlers.
const RestrictedItemInfo kCommunityHeading = {Dashboard_Community, "label.dashboard.community", -1, 0};
// The community actions are numbered 1 and 2, not from 0 as in the other categories, and
// communityActionSelect tests for exactly these two values.
const RestrictedItemInfo kRecommend = {1, "label.dashboard.recommend", 428, 1};
const RestrictedItemInfo kRate = {2, "label.dashboard.rate", 429, 1};
const RestrictedItemInfo kHelpHeading = {Dashboard_Help, "label.dashboard.help", -1, 0};
const RestrictedItemInfo kHelpActions[3] = {
    {0, "label.dashboard.onlinehelp", 440, 1},
    {1, "label.dashboard.gettingstarted", 433, 1},
    {2, "label.dashboard.support", 434, 1},
};
const RestrictedItemInfo kCloudHeading = {Dashboard_Cloud, "label.dashboard.cloud", -1, 0};
const RestrictedItemInfo kCloudActions[2] = {
    {0, "label.dashboard.dropbox", 158, 1},
    {1, "label.dashboard.googledocs", 159, 1},
};
const RestrictedItemInfo kPrintHeading = {Dashboard_Print, "label.dashboard.print", -1, 0};
// recentSelect recognises the tutorial tile by control id 0, so this id has to stay different from
// kThumbnailId.
const RestrictedItemInfo kPrintAction = {0, "label.dashboard.testprint", 437, 1};
const RestrictedItemInfo kPresentHeading = {Dashboard_Present, "label.dashboard.present", -1, 0};
const RestrictedItemInfo kPresentAction = {0, "label.dashboard.testpresent", 438, 1};

// The thumbnails of recent documents carry this control id.
enum { kThumbnailId = 2, kPrintMode = 2, kPresentMode = 1 };

// Accepts a null dashboard, so a handler can pass its user data straight in and test only the
// record: a record that is not null also proves that the dashboard is not null.
ExplorerHost *recordOf(Dashboard *d) { return d != nullptr ? Dash_record(d->application) : nullptr; }

// A new string (UE2Mem_free), empty when the key is missing.
char *stringProperty(UE2Application *application, const char *key) {
  char *value = nullptr;
  UE2Error *e = UE2System_getStringProperty(application->client, key, "", &value);
  // The outcome is noted before the error is handed to UE2Error_report, so e is not looked at
  // again afterwards. A failed read gives null rather than an empty string, and callers have to
  // allow for both.
  bool read = e == nullptr;
  UE2Error_report(e);
  return read ? value : nullptr;
}

// The action with the tapped tile's control id, or null.
RestrictedItem *tappedAction(Dashboard_ServiceCategory *c, uintptr_t item, int32_t *id) {
  *id = -1;
  // The id was set to -1 first, a value that none of the action tables uses, so a caller that
  // looks at it after an early return cannot mistake it for an action.
  if (item == 0) return nullptr;
  UE2Error *e = UE2Control_getID((UE2Control *)item, id);
  if (e != nullptr) {
    UE2Error_report(e);
    return nullptr;
  }
  // The tile starts as null and a failing lookup is only reported, so callers need a single null
  // test to cover no item, no id and no matching action.
  RestrictedItem *tile = nullptr;
  UE2Error_report(Dashboard_ServiceCategory_getAction(c, *id, &tile));
  return tile;
}

void hideLozenge(Dashboard *d) {
  // The highlighted category is optional; with none there is no lozenge to hide.
  if (d->highlighted != nullptr) RestrictedItem_hideLozenge(d->highlighted->heading);
}

// 1 when a text used as a format holds exactly four "%s" and no other
// conversion ("%%" is a plain "%").
int fourStrings(const char *format) {
  // Checking first matters because snprintf takes one argument for each conversion, and recommend
  // passes exactly four strings. For example "%s, %s, %s, %s" gives 1, "100%% %s" counts one
  // string and gives 0, and "%d" gives 0 at once.
  int strings = 0;
  for (const char *p = format; *p != 0; p++) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      // Steps over the second character of the pair, so that in "%%s" the second "%" is not taken
      // as the start of a "%s".
      p++;
    } else if (p[1] == 's') {
      strings++;
      p++;
    } else {
      // This also catches a "%" at the very end of the text, where p[1] is the terminating zero,
      // so the scan does not run past the end.
      return 0;
    }
  }
  return strings == 4;
}

// Hands a web address to the host's launcher. The system component does
// not say whether the host could start it, so the host is asked directly:
// an address no launcher takes is said on screen, in a message naming what
// could not be opened, rather than leaving the tap without an answer.
void openAddress(Dashboard *d, ExplorerHost *record, const char *url, const char *what) {
  hideLozenge(d);
  // A missing engine context counts as a failed launch, so that case leads to the message as well.
  int launched = *record->engineContext != nullptr && Pal_System_execute(*record->engineContext, 0, url) != 0;
  if (launched) return;
  char text[256];
  // snprintf cuts the text to 255 characters and a terminator; a long address is shortened in the
  // message only, as the launcher was already given the whole of it.
  snprintf(text, sizeof text, "%s cannot be opened: no web browser is available to show %s", what, url);
  UE2Error_report(record->message(d->application, nullptr, 11, 1, 0, text, nullptr, record->messageDialog));
}

// A tap on the help category's heading asks the application for its help.
void helpHeadingTapped(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  Dashboard *d = (Dashboard *)data;
  // Kind 1 is the value Dashboard_Help_initialise registers this handler with. The select callback
  // is optional here, and without one the tap does nothing, not even hide the lozenge.
  if (d == nullptr || kind != 1 || d->selectCallback == nullptr) return;
  hideLozenge(d);
  d->selectCallback(d, Dashboard_Item_Help, d->selectUserData);
}

/* ---- community ---- */

void recommend(Dashboard *d) {
  UE2Application *application = d->application;
  ExplorerHost *record = recordOf(d);
  if (record == nullptr) return;
  // Asked before any string is fetched, so this return has nothing to free.
  if (!record->canComposeMessage(record)) return;
  char *subject = nullptr, *intro = nullptr, *format = nullptr;
  char *links[4] = {};
  // The strings all start as null and a failed fetch is only reported. The message is then
  // composed from whatever could be read, with "" in place of each missing piece.
  UE2Error_report(UE2Application_getResourceString(application, 441, &subject));
  UE2Error_report(UE2Application_getResourceString(application, 442, &intro));
  UE2Error_report(UE2Application_getResourceString(application, 443, &format));
  static const char *const keys[4] = {"QuarelConfig_storeLink1", "QuarelConfig_storeLink2",
                                      "QuarelConfig_storeLink3", "QuarelConfig_storeLink4"};
  for (int i = 0; i < 4; i++) links[i] = stringProperty(application, keys[i]);
  // Starts as an empty string, so a missing or unsuitable format leaves out the store links while
  // the introduction is still sent.
  char stores[512] = "";
  // The store text is a format from the string table: it is used only in
  // the form it was written for.
  if (format != nullptr && fourStrings(format))
    snprintf(stores, sizeof stores, format, links[0] ? links[0] : "", links[1] ? links[1] : "",
             links[2] ? links[2] : "", links[3] ? links[3] : "");
  // Both buffers are bounded by snprintf: a store text over 511 characters or a body over 1023 is
  // cut, not overrun.
  char body[1024];
  snprintf(body, sizeof body, "%s%s", intro != nullptr ? intro : "", stores);
  char *answer = record->composeMessage(record, subject != nullptr ? subject : "", body);
  // The answer is not used, but it belongs to this function. It goes back through Pal_Mem_free,
  // unlike the property and resource strings below, which are released with UE2Mem_free.
  Pal_Mem_free(answer);
  for (char *link : links) UE2Mem_free(link);
  UE2Mem_free(subject);
  UE2Mem_free(intro);
  UE2Mem_free(format);
}

/* ---- print and present ---- */

UE2Error *recentInitialise(Dashboard *d, Dashboard_RecentCategory *r, const RestrictedItemInfo *heading,
                           const RestrictedItemInfo *action, int32_t id, Dashboard_ActionSelectHandler handler,
                           int which) {
  // Shared set-up for print and present: the category with its tutorial tile is built and added
  // first, then the index is walked to fill the slots and thumbnails. Only a failure of the first
  // part is returned to the caller.
  UE2Error *e = Dashboard_ServiceCategory_initialise(d, &r->base, heading, action, 1, handler);
  // The id is set before the category is added to the dashboard, and even when initialise has
  // failed.
  r->base.id = id;
  if (e == nullptr) e = Dashboard_Services_addCategory(d, &r->base);
  if (e != nullptr) return e;
  // The slots have to be empty before the walk, because dashboardMetaDataCb puts each document in
  // the first null slot. An old entry left here would push the slots out of step with the new
  // thumbnails.
  for (char *&slot : r->slots) {
    UE2Mem_free(slot);
    slot = nullptr;
  }
  ExplorerHost *record = recordOf(d);
  // The category itself is passed as the callback's data, and the callback finds the dashboard
  // through base.owner. Without a record or an index the walk is skipped and counts as having
  // raised no error.
  UE2Error *walked = record != nullptr && record->explorer->visualExplorer != nullptr
                         ? UE2FileViewerExplorer_enumerateMetaData(record, dashboardMetaDataCb, which, r, nullptr)
                         : nullptr;
  // Without an index the category keeps its tutorial only.
  if (walked == nullptr) r->selected = 0;
  // A failed walk is dropped on purpose: the category has already been added and is usable with
  // its tutorial tile, so the caller sees success.
  UE2Error_destroy(walked);
  return nullptr;
}

void recentFinalise(Dashboard_RecentCategory *r) {
  // Each slot is nulled once freed, so finalising again does not free the same string twice.
  for (char *&slot : r->slots) {
    UE2Mem_free(slot);
    slot = nullptr;
  }
  Dashboard_ServiceCategory_finalise(&r->base);
}

// Remembers the choice in r->selected and starts the hide animation; recentAnimatedOff acts on it
// when the end callback runs. A selection of 0 is the tutorial, and 1 to Dashboard_RecentSlots are
// the documents.
void recentSelect(Dashboard *d, Dashboard_RecentCategory *r, uintptr_t item, uintptr_t index,
                  Dashboard_EndCallback end) {
  if (d == nullptr || item == 0) return;
  int32_t id = -1;
  RestrictedItem *action = tappedAction(&r->base, item, &id);
  // The tutorial is known by its control id. For a thumbnail the grid index is used, which works
  // because the tutorial tile comes first: index 3 is the third thumbnail, whose URL is in
  // slots[2].
  int32_t selected = action != nullptr && id == 0 ? 0 : (int32_t)index;
  if (action == nullptr && (selected < 1 || selected > Dashboard_RecentSlots)) return;
  // Stored before the animation starts, since the end callback receives no index and reads it from
  // here.
  r->selected = selected;
  ExplorerHost *record = recordOf(d);
  if (record != nullptr) UE2Error_report(Dashboard_animate(d, Dashboard_Hide, end, record));
}

// After the dashboard has shrunk away: start the print view or the
// slideshow and open the tutorial or the chosen document in it.
void recentAnimatedOff(Dashboard *d, Dashboard_RecentCategory *r, ExplorerHost *app, int present) {
  // The app argument is the record that recentSelect gave to Dashboard_animate, handed back by the
  // end callback.
  if (d == nullptr || app == nullptr) return;
  const Dashboard_Services *services = Dashboard_servicesOf(app);
  UE2Error *(*start)(ExplorerHost *) = present ? services->slideshow : services->print;
  int mode = present ? kPresentMode : kPrintMode;
  int32_t index = r->selected;
  // Stays null when the guide has no path, when the slot is empty or when the index is out of
  // range.
  const char *url = nullptr;
  if (index == 0)
    url = present ? *app->presenterGuidePath : *app->printRoomGuidePath;
  else if (index >= 1 && index <= Dashboard_RecentSlots) url = r->slots[index - 1];
  // The print view is not started without a document. The slideshow is: it starts first, and the
  // test of the URL further down then ends the function with no document opened.
  if (!present && url == nullptr) return;
  // The view has to be started before the document is opened in it. A service that is not provided
  // is turned into an error, so both kinds of failure leave by the same path.
  UE2Error *e = start != nullptr ? start(app) : Dash_error(d->application, present ? "UE2FileViewerSlideshow_create not available"
                                                                                   : "UE2FileViewerPrint_create not available");
  if (e != nullptr) {
    UE2Error_destroy(e);
    return;
  }
  if (url == nullptr || services->openDocument == nullptr) return;
  // The dashboard may go while the document opens: the URL is copied.
  char *copy = UE2String_duplicate(url);
  // If the copy could not be made, the view stays started but no document is opened.
  if (copy != nullptr) services->openDocument(app, copy, mode, nullptr);
  UE2Mem_free(copy);
}

} // namespace

// Called for the documents of the index during the walk in recentInitialise, with the category as
// data. It stores the URL and adds the thumbnail as one unit, so that a tapped grid index can
// later be turned into a slot.
int dashboardMetaDataCb(VisualExplorer *, VisualExplorerMetaData *m, void *data) {
  Dashboard_RecentCategory *r = (Dashboard_RecentCategory *)data;
  if (r == nullptr || m == nullptr || r->base.owner == nullptr) return 0;
  Dashboard *d = r->base.owner;
  // The path stands in when the index entry has no URL; an entry with neither takes no slot.
  const char *url = m->url != nullptr ? m->url : m->path;
  // A document takes a slot only with its thumbnail, so that the k-th
  // thumbnail and slot k - 1 are always the same document.
  if (url != nullptr && m->thumbBitmap != nullptr && m->thumbWidth != 0 && m->thumbHeight != 0) {
    int32_t slot = 0;
    while (slot < Dashboard_RecentSlots && r->slots[slot] != nullptr) slot++;
    if (slot < Dashboard_RecentSlots) {
      // The slot holds its own copy of the URL, which recentFinalise frees.
      r->slots[slot] = UE2String_duplicate(url);
      UE2Error *e = r->slots[slot] == nullptr
                        ? Dash_memoryError(d->application, "dashboardMetaDataCb")
                        : Dashboard_Services_addThumbnail(d, &r->base, url, kThumbnailId, m->thumbBitmap,
                                                          m->thumbWidth, m->thumbHeight);
      // When either half fails the slot is emptied again, so the next document can take it.
      // Otherwise slot k - 1 would hold a document with no thumbnail, and the later thumbnails
      // would open the wrong ones.
      if (e != nullptr) {
        UE2Error_destroy(e);
        UE2Mem_free(r->slots[slot]);
        r->slots[slot] = nullptr;
      }
    }
  }
  // The count starts at 0, so if it cannot be read the result is 1, the same as for a grid that
  // still has room. The tutorial tile is in this grid too and is counted.
  int32_t tiles = 0;
  UE2Error_report(UE2Grid_getControlCount(r->base.grid, &tiles));
  return tiles < Dashboard_RecentSlots;
}

/* ---- community ---------------------------------------------------------------------------------- */

UE2Error *Dashboard_Community_initialise(Dashboard *d) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_Community_initialise invalid params");
  Dashboard_CommunityCategory *c = &d->community;
  // Fetched before the tiles are built, because the rate tile is added only when there is an
  // address to open. Dashboard_Community_finalise frees the string.
  c->rateUrl = stringProperty(d->application, "QuarelConfig_appMarketRateUrl");
  c->contents = 0;
  // No actions are passed in here, as which tiles exist depends on the configuration; they are
  // added one at a time below.
  UE2Error *e = Dashboard_ServiceCategory_initialise(d, &c->base, &kCommunityHeading, nullptr, 0, communityActionSelect);
  if (e == nullptr && Dash_configInt(d->application, "QuarelConfig_emailSupported") != 0)
    e = Dashboard_ServiceCategory_addAction(&c->base, &kRecommend);
  if (e == nullptr && UE2String_isValid(c->rateUrl)) e = Dashboard_ServiceCategory_addAction(&c->base, &kRate);
  // Taken from the tiles really added: with e-mail supported and no rate address it is 1, and with
  // neither it is 0, which makes Dashboard_Community_hasContents answer 0.
  c->contents = c->base.count;
  c->base.expectedCount = c->base.count;
  c->base.id = Dashboard_Community;
  if (e == nullptr) e = Dashboard_Services_addCategory(d, &c->base);
  return e;
}

void Dashboard_Community_finalise(Dashboard *d) {
  if (d == nullptr) return;
  UE2Mem_free(d->community.rateUrl);
  d->community.rateUrl = nullptr;
  Dashboard_ServiceCategory_finalise(&d->community.base);
}

int Dashboard_Community_hasContents(Dashboard *d) { return d != nullptr && d->community.contents > 0; }

void communityActionSelect(uintptr_t, uintptr_t, uintptr_t item, uintptr_t, void *data) {
  Dashboard *d = (Dashboard *)data;
  if (d == nullptr) return;
  int32_t id = -1;
  // With a null result the id must not be used, as it may be -1 or the id of a control that is not
  // one of this category's actions.
  if (tappedAction(&d->community.base, item, &id) == nullptr) return;
  if (id == 1) {
    recommend(d);
  } else if (id == 2) {
    hideLozenge(d);
    // This tile exists only if rateUrl was valid at initialise, so the address is not tested
    // again.
    UE2Error_report(UE2System_execute(d->application->client, 0, d->community.rateUrl));
  } else {
    AlienDebug_output("Unrecognised community action\n");
  }
}

/* ---- help --------------------------------------------------------------------------------------- */

UE2Error *Dashboard_Help_initialise(Dashboard *d) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_Help_initialise invalid params");
  UE2Error *e = Dashboard_ServiceCategory_initialise(d, &d->help, &kHelpHeading, kHelpActions, 3, helpActionSelect);
  d->help.id = Dashboard_Help;
  // Done only after initialise has succeeded, because it reaches through help.heading. The final 1
  // is the kind that helpHeadingTapped checks for.
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(d->help.heading->panel, helpHeadingTapped, d, 1);
  if (e == nullptr) e = Dashboard_Services_addCategory(d, &d->help);
  return e;
}

void Dashboard_Help_finalise(Dashboard *d) {
  if (d != nullptr) Dashboard_ServiceCategory_finalise(&d->help);
}

void helpActionSelect(uintptr_t, uintptr_t, uintptr_t item, uintptr_t, void *data) {
  Dashboard *d = (Dashboard *)data;
  ExplorerHost *record = recordOf(d);
  // Covers a null dashboard as well, so d can be used below.
  if (record == nullptr) return;
  int32_t id = -1;
  if (tappedAction(&d->help, item, &id) == nullptr) return;
  if (id == 0 || id == 2) {
    char url[1024];
    url[0] = 0;
    // Ids 0 and 2 differ only in who supplies the address; both write it into the local buffer
    // within the given size. On an error nothing is opened and the error is dropped.
    UE2Error *e = id == 0 ? record->helpUrl(record, url, sizeof url) : record->supportUrl(record, url, sizeof url);
    if (e != nullptr) {
      UE2Error_destroy(e);
      return;
    }
    openAddress(d, record, url, id == 0 ? "Online help" : "The support page");
  } else if (id == 1) {
    const Dashboard_Services *services = Dashboard_servicesOf(record);
    // The getting started guide is a document, not a web address, so it goes to openDocument with
    // mode 0 and does not need the launcher.
    if (*record->gettingStartedPath != nullptr && services->openDocument != nullptr)
      services->openDocument(record, *record->gettingStartedPath, 0, nullptr);
  } else {
    AlienDebug_output("Unrecognised help action\n");
  }
}

/* ---- cloud -------------------------------------------------------------------------------------- */

UE2Error *Dashboard_Cloud_initialise(Dashboard *d) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_Cloud_initialise invalid params");
  UE2Error *e = Dashboard_ServiceCategory_initialise(d, &d->cloud, &kCloudHeading, kCloudActions, 2, cloudActionSelect);
  d->cloud.id = Dashboard_Cloud;
  if (e == nullptr) e = Dashboard_Services_addCategory(d, &d->cloud);
  return e;
}

void Dashboard_Cloud_finalise(Dashboard *d) {
  if (d != nullptr) Dashboard_ServiceCategory_finalise(&d->cloud);
}

void cloudActionSelect(uintptr_t, uintptr_t, uintptr_t item, uintptr_t, void *data) {
  Dashboard *d = (Dashboard *)data;
  ExplorerHost *record = recordOf(d);
  if (record == nullptr) return;
  int32_t id = -1;
  if (tappedAction(&d->cloud, item, &id) == nullptr) return;
  // An id other than 0 or 1 gives no folder and is only logged, so the current folder is not
  // changed.
  const char *folder = id == 0 ? "file://dropbox/" : id == 1 ? "file://googledocs/" : nullptr;
  if (folder == nullptr) {
    AlienDebug_output("Unrecognised cloud action\n");
    return;
  }
  UE2Error *e = UE2FileViewerExplorer_changeCwd(record, 2, 0, folder, Dashboard_servicesOf(record)->folderShown, record);
  // Marked only when the folder change raised no error, so a failed attempt does not leave the
  // explorer flagged as opened from a cloud tile.
  if (e == nullptr) record->explorer->explorerFromCloudTile = 1;
  UE2Error_report(e);
}

/* ---- print and present -------------------------------------------------------------------------- */

UE2Error *Dashboard_Print_initialise(Dashboard *d) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_Print_initialise invalid params");
  return recentInitialise(d, &d->print, &kPrintHeading, &kPrintAction, Dashboard_Print, printActionSelect,
                          VisualExplorer_Meta_Print);
}

UE2Error *Dashboard_Present_initialise(Dashboard *d) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_Present_initialise invalid params");
  return recentInitialise(d, &d->present, &kPresentHeading, &kPresentAction, Dashboard_Present, presentActionSelect,
                          VisualExplorer_Meta_Present);
}

void Dashboard_Print_finalise(Dashboard *d) {
  if (d != nullptr) recentFinalise(&d->print);
}

void Dashboard_Present_finalise(Dashboard *d) {
  if (d != nullptr) recentFinalise(&d->present);
}

void printActionSelect(uintptr_t, uintptr_t, uintptr_t item, uintptr_t index, void *data) {
  Dashboard *d = (Dashboard *)data;
  if (d != nullptr) recentSelect(d, &d->print, item, index, printAnimatedOffCallback);
}

void presentActionSelect(uintptr_t, uintptr_t, uintptr_t item, uintptr_t index, void *data) {
  Dashboard *d = (Dashboard *)data;
  if (d != nullptr) recentSelect(d, &d->present, item, index, presentAnimatedOffCallback);
}

// The end callback has no category argument, so print and present each have their own, which picks
// the category and the last argument: 0 for print, 1 for present.
void printAnimatedOffCallback(Dashboard *d, int32_t, int32_t, void *app) {
  if (d != nullptr) recentAnimatedOff(d, &d->print, (ExplorerHost *)app, 0);
}

void presentAnimatedOffCallback(Dashboard *d, int32_t, int32_t, void *app) {
  if (d != nullptr) recentAnimatedOff(d, &d->present, (ExplorerHost *)app, 1);
}

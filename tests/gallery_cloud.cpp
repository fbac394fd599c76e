// The UI gallery's "cloud" screen: the visual explorer on a tablet, styled
// by the file viewer's own model and theme (KELDA_DIRECTORY_RO names the
// packed resources), at the root of a cloud service whose hosts the
// settings file points at a loopback stand-in (its CA trusted through
// KELDA_GALLERY_TRUST). KELDA_GALLERY_CLOUD says what is done:
//   login     the storage service without a stored account: the login dialog
//   account   the same, then the user and password of KELDA_GALLERY_USER and
//             KELDA_GALLERY_PASS typed and confirmed; once signed in the
//             listing, then the account dialog
//   refused   the same with a sign-in the service refuses: its message
//             (KELDA_GALLERY_SERVICE=documents: on the online-documents
//             service)
//   quotas    the storage service with each stored token of
//             KELDA_GALLERY_TOKENS in turn (comma-separated): its usage
//   documents the online-documents service with its stored token: the
//             root, then the folder "Bob's files"
//
// Trace lines begin "Gallery: cloud ":
//   listed STATE ROWS dialog KIND   a listing ended (KIND 0 without a dialog)
//   row NAME                        a row of the listing, in order
//   load URL                        the URL the first document loads from
//   account NAME|EMAIL|USAGE        the account dialog's labels
//   usage TEXT                      the usage of the current account
//   message N                       the explorer asked for message N
//   state S                         the login state once a sign-in ended
//   done                            nothing more will happen
// Redraws answer the script's "wait idle" as busy until done.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "app/explorer/explorer/explorer_dialogs.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/explorer_panel.h"
#include "app/explorer/explorer/visual_explorer_cloud.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "app/explorer/screen/explorer_screen.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/platform/memory/pal_mem.h"
#include "tests/gallery_screen.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_dataprovider.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

void GalleryCloud_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryCloudID = 0x7E570042;
const char *const Name = "cloud";

struct Scene : GalleryScreen_UE2 {
  VisualExplorer *explorer = nullptr;
  std::string flow;
  std::vector<std::string> tokens;
  size_t token = 0;
  int stage = 0, polls = 0, quiet = 0;
  bool started = false;
  std::atomic<bool> done{false}, stepQueued{false};
  int messages = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

std::string env(const char *name, const char *otherwise) {
  const char *v = getenv(name);
  return v != nullptr && *v != 0 ? v : otherwise;
}

// The online-documents service: its own flow, or KELDA_GALLERY_SERVICE.
bool documents() { return scene->flow == "documents" || env("KELDA_GALLERY_SERVICE", "") == "documents"; }

VisualExplorerCloud *cloud() { return documents() ? &scene->explorer->googleDocs : &scene->explorer->dropbox; }

// The listing as the explorer shows it: its rows by name, in order.
void sayListing() {
  VisualExplorer *x = scene->explorer;
  int32_t rows = 0;
  if (x->resultSet != nullptr) ok(UE2ResultSet_getSize(x->resultSet, &rows), "size");
  say("listed " + std::to_string(cloud()->state) + " " + std::to_string(rows) + " dialog " +
      std::to_string(x->dialog != nullptr ? x->dialog->kind : 0));
  // The status entry, then the rows.
  int32_t count = rows + 1;
  bool first = true;
  for (int32_t i = 1; i < count; i++) {
    VisualExplorerEntryInfo info = {};
    if (!ok(VisualExplorer_Entry_details(x, i, &info), "details")) break;
    std::string path = info.path != nullptr ? info.path : "";
    if (path != "..") {
      std::string name = info.displayName != nullptr ? info.displayName : path.substr(info.nameOffset);
      say("row " + name);
      if (first && info.type == VisualExplorer_Entry_File) {
        char *url = nullptr;
        if (ok(VisualExplorer_getFileToLoad(x, &info, &url), "file to load") && url != nullptr) say(std::string("load ") + url);
        UE2Mem_free(url);
        first = false;
      }
    }
    VisualExplorer_Entry_clear(x, &info);
  }
}

std::string labelText(int32_t id) {
  UE2Control *c = nullptr;
  ok(UE2Panel_getControl(UE2Panel_fromControl(scene->explorer->dialog->root, 0), id, &c), "label");
  char *t = nullptr;
  if (UE2Label *l = c != nullptr ? UE2Label_fromControl(c, 0) : nullptr) ok(UE2Label_getText(l, &t), "text");
  std::string out = t != nullptr ? t : "";
  UE2Mem_free(t);
  UE2Control_destroy(c);
  return out;
}

void typeInto(int32_t id, const std::string &text) {
  UE2Control *c = nullptr;
  ok(UE2Panel_getControl(UE2Panel_fromControl(scene->explorer->dialog->root, 0), id, &c), "field");
  if (UE2TextField *f = c != nullptr ? UE2TextField_fromControl(c, 0) : nullptr)
    ok(UE2TextField_setText(f, text.c_str()), "type");
  UE2Control_destroy(c);
}

// Runs sql on the settings database.
void settingsSql(const std::string &sql) {
  UE2DataSource *ds = nullptr;
  UE2Connection *c = nullptr;
  UE2Statement *s = nullptr;
  if (ok(UE2DataSource_createSqlite(scene->app, "SQLite:settings.db", &ds), "settings") &&
      ok(UE2DataSource_getConnection(ds, "", &c), "settings connection") &&
      ok(UE2Connection_prepareStatement(c, sql.c_str(), &s), "settings statement"))
    ok(UE2Statement_execute(s), "settings update");
  UE2Statement_destroy(s);
  UE2Connection_destroy(c);
  UE2DataSource_destroy(ds);
}

void sayUsage() {
  char *usage = nullptr;
  VisualExplorer *x = scene->explorer;
  if (documents()) ok(VisualExplorer_GoogleDocs_getInfo(x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &usage), "info");
  else ok(VisualExplorer_DropBox_getInfo(x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &usage), "info");
  say(std::string("usage ") + (usage != nullptr ? usage : "-"));
  Pal_Mem_free(usage);
}

void gotoRoot() {
  if (documents()) gotoGoogleDocs(scene->explorer);
  else gotoDropBox(scene->explorer);
}

// The explorer's messages are traced, not shown: it goes on at once.
int onMessage(VisualExplorer *, int message, VisualExplorer_DismissFn, void *, void *) {
  say("message " + std::to_string(message));
  scene->messages++;
  return 0;
}

/* ---- building ---- */

void destroyScene() {
  if (scene->explorer != nullptr) {
    VisualExplorer_finalise(&scene->explorer);
    scene->explorer = nullptr;
  }
  GalleryScreen_closeScene(scene);
}

void destroyOnGone(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (!GalleryScreen_openApplication(scene, "cloud gallery", 0x5B, destroyOnGone)) return false;
  ok(UE2Application_setResourcePath(scene->app, "res://resource/carbon-blue-tablet.mcf/"), "resource path");
  ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
  ok(UE2Application_loadTheme(scene->app, "fileviewer.theme"), "theme");
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  std::string trust = env("KELDA_GALLERY_TRUST", "");
  if (!trust.empty()) Tablet_Tcp_setTrustedCertificates(trust.c_str());
  if (!ok(VisualExplorer_initialise(scene->app, nullptr, &scene->explorer), "explorer")) return false;
  VisualExplorer *x = scene->explorer;
  if (!ok(VisualExplorer_create(x, "explorer-standard.rsc", 1000, UE2FileViewerExplorer_createWord(0, 1)), "create"))
    return false;
  ok(VisualExplorer_setMessageHandler(x, onMessage, nullptr), "message handler");
  UE2Control *root = &x->ui.root->control;
  ok(UE2Panel_addControl(&scene->window->panel, root), "add");
  ok(UE2Control_setDimensions(root, W, H), "size");
  ok(VisualExplorer_resize(x, x->ui.root), "resize");
  ok(UE2Window_show(scene->window), "show window");
  std::stringstream list(env("KELDA_GALLERY_TOKENS", ""));
  for (std::string t; std::getline(list, t, ',');) scene->tokens.push_back(t);
  return true;
}

// One step of the flow, run once a redraw after the scene is up, on the
// application's event thread as the explorer's own handlers run (beside
// them it would take apart entries a handler is filling), without the
// component lock (the explorer's calls take it, and its listings wait on the
// network).
void step() {
  VisualExplorer *x = scene->explorer;
  if (x == nullptr || scene->done) return;
  if (!scene->started) {
    if (scene->flow == "quotas" && !scene->tokens.empty())
      settingsSql("UPDATE Cloud SET token='" + scene->tokens[0] + "' WHERE name='DropBox';");
    gotoRoot();
    sayListing();
    scene->started = true;
    return;
  }
  // The explorer takes no navigation while a folder slides in or an entry
  // flashes (it refuses it, as it does a person's taps): the flow goes on
  // once they have ended.
  if (x->ui.cdAnimation != nullptr || x->ui.selectAnimation != nullptr) return;
  if (scene->flow == "login") {
    scene->done = true;
  } else if (scene->flow == "account" || scene->flow == "refused") {
    if (scene->stage == 0) {
      if (x->dialog == nullptr || x->dialog->kind != VisualExplorer_Dialog_Login) {
        say("no login dialog");
        scene->done = true;
        return;
      }
      typeInto(2, env("KELDA_GALLERY_USER", ""));
      typeInto(3, env("KELDA_GALLERY_PASS", ""));
      linkSelected(scene->app, nullptr, x);
      scene->stage = 1;
    } else if (scene->stage == 1) {
      // The sign-in's outcome arrives as a change event, which lists again.
      if (scene->flow == "refused" && scene->messages > 0) {
        say("state " + std::to_string(cloud()->state));
        scene->done = true;
      } else if (scene->flow == "account" && cloud()->state == VisualExplorer_Login_LoggedIn) {
        sayListing();
        ok(VisualExplorer_Dropbox_info(x), "account");
        if (x->dialog != nullptr) say("account " + labelText(3) + "|" + labelText(5) + "|" + labelText(7));
        scene->done = true;
      } else if (++scene->polls > 6000) {
        say("not signed in, state " + std::to_string(cloud()->state));
        scene->done = true;
      }
    }
  } else if (scene->flow == "quotas") {
    sayUsage();
    if (++scene->token >= scene->tokens.size()) {
      scene->done = true;
      return;
    }
    settingsSql("UPDATE Cloud SET token='" + scene->tokens[scene->token] + "' WHERE name='DropBox';");
    gotoRoot();
  } else if (scene->flow == "documents") {
    if (scene->stage == 0) {
      sayUsage();
      char *root = VisualExplorer_googleDocsRoot(x);
      std::string folder = std::string(root != nullptr ? root : "") + "Bob's files";
      UE2Mem_free(root);
      ok(VisualExplorer_changeCwd(x, VisualExplorer_Entry_Folder, 1, folder.c_str()), "Bob's files");
      sayListing();
      scene->stage = 1;
    } else {
      scene->done = true;
    }
  } else {
    scene->done = true;
  }
  if (scene->done) say("done");
}

void stepAsHandler(void *) {
  step();
  scene->stepQueued = false;
}
void runStep(void *ctx) {
  if (scene != nullptr) UE2Event_runAsHandler((Kelda_Context *)ctx, stepAsHandler, nullptr);
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  Tablet_Tcp_setTrustedCertificates(nullptr);
  delete scene;
  scene = nullptr;
}

} // namespace

void GalleryCloud_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    scene->flow = env("KELDA_GALLERY_CLOUD", "login");
    if (!GalleryScreen_begin(scene, rt, Name, GalleryCloudID, tearDown)) say("set-up failed");
  }
  bool shown = GalleryScreen_show(scene, buildScene, nullptr, nullptr);
  Comp_unlock(ctx);
  if (shown) {
    if (!scene->done && scene->quiet++ >= 10 && !scene->stepQueued.exchange(true) &&
        UE2Event_post(ctx, runStep, nullptr, ctx) != 0)
      runStep(ctx); // no event thread: nothing runs beside the step
    if (scene->done && scene->quiet++ >= 40) busy = false;
  }
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}

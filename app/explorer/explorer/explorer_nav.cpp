/*
 * Turns a requested place into a folder on screen, and turns buttons, keys, gestures and chosen
 * entries into such requests. A request is first resolved to a full URL and a mode. The change
 * then saves the scroll position being left, takes a picture of the old panel, clears it, queries,
 * and sizes the new listing. A later completion step animates from that picture to the new panel
 * and tells the host that the change is over. The explorer object carries the state between these
 * steps, and its two animation pointers act as a lock: while either is set, new moves are turned
 * away.
 */
#include "app/explorer/explorer/explorer_nav.h"

#include <stdio.h>
#include <string.h>

#include "app/explorer/explorer/explorer_dialogs.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/explorer_listing.h"
#include "app/explorer/explorer/explorer_panel.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

const char kHome[] = "file://home/";
const char kRecent[] = "file://recentdocs/";
const char kTemplates[] = "file://templates/";
const char kLocal[] = "file://localhost/";

// True while a select flash or a folder-change animation is running. The entry points test it
// first, because the snapshot and the inner panel belong to that animation until it ends.
bool busy(VisualExplorer *x) { return x->ui.selectAnimation != nullptr || x->ui.cdAnimation != nullptr; }

// url less "file://localhost/", leading "/" and one trailing "/", as a
// pointer and a length.
const char *bare(const char *url, size_t *length) {
  // sizeof counts the terminating zero, hence the - 1.
  if (strncmp(url, kLocal, sizeof kLocal - 1) == 0) url += sizeof kLocal - 1;
  while (*url == '/') url++;
  size_t n = strlen(url);
  if (n > 0 && url[n - 1] == '/') n--;
  *length = n;
  // Points into url and is not cut at the length, so callers must compare with the length and
  // never with strcmp.
  return url;
}

// Two URLs name the same place, ignoring "file://localhost/" and a
// trailing "/".
bool samePlace(const char *a, const char *b) {
  // Null equals nothing, not even another null, so a cloud root that is not available cannot match
  // a folder.
  if (a == nullptr || b == nullptr) return false;
  size_t na = 0, nb = 0;
  const char *pa = bare(a, &na), *pb = bare(b, &nb);
  return na == nb && strncmp(pa, pb, na) == 0;
}

// url lies at or below root (compared as texts, root's trailing "/" aside).
bool atOrBelow(const char *url, const char *root) {
  if (url == nullptr || root == nullptr) return false;
  size_t n = strlen(root);
  while (n > 0 && root[n - 1] == '/') n--;
  // The character after the prefix must end a component: with root "/a/b", "/a/b/c" is below it,
  // while "/a/bc" is not because url[4] is 'c'. An empty root matches nothing.
  return n > 0 && strncmp(url, root, n) == 0 && (url[n] == 0 || url[n] == '/');
}

// The texts that mean no place at all.
bool nowhere(const char *url) {
  if (url == nullptr || *url == 0) return true;
  size_t n = strlen(url);
  while (n > 0 && url[n - 1] == '/') n--;
  static const char *const none[] = {"file://localhost", "file:", "https:", "dropbox:"};
  for (const char *s : none)
    if (strlen(s) == n && strncmp(url, s, n) == 0) return true;
  return false;
}

// The name of a volume whose root is the whole local file folder (a host
// without a home reports "/"), when url names that root ("file://localhost"
// with or without its slash); null otherwise. That root is a place to list,
// not the no-place the bare local prefix otherwise means.
const char *localRootVolume(VisualExplorer *x, const char *url) {
  const size_t prefix = sizeof kLocal - 2; // "file://localhost", its slash aside
  auto wholeFolder = [&](const char *u) {
    if (strncmp(u, kLocal, prefix) != 0) return false;
    u += prefix;
    while (*u == '/') u++;
    return *u == 0;
  };
  if (url == nullptr || x->volumes == nullptr || !wholeFolder(url)) return nullptr;
  int count = ArrayListPtr_size(x->volumes);
  for (int i = 0; i < count; i++) {
    void *item = nullptr;
    ArrayListPtr_get(x->volumes, i, &item);
    const VisualExplorerVolumeInfo *v = (const VisualExplorerVolumeInfo *)item;
    // The name still belongs to the volume list; getPath duplicates it before handing it out.
    if (v != nullptr && v->name != nullptr && wholeFolder(v->name)) return v->name;
  }
  return nullptr;
}

// Sets the archive URL from the last ".zip" followed by "/" or the end; 1
// when there is one.
bool findArchive(VisualExplorer *x, const char *url) {
  const char *last = nullptr;
  // Stepping 4 past each match lets a nested archive win: "a.zip/b.zip/c" gives "a.zip/b.zip". In
  // "a.zipper" the character after the match is 'p', so it does not count.
  for (const char *p = url; (p = strstr(p, ".zip")) != nullptr; p += 4)
    if (p[4] == '/' || p[4] == 0) last = p;
  if (last == nullptr) return false;
  // The copy is made before the old URL is freed, so a failed allocation leaves archiveUrl as it
  // was and reports no archive.
  char *archive = UE2String_nDuplicate(url, (size_t)(last + 4 - url));
  if (archive == nullptr) return false;
  UE2Mem_free(x->archiveUrl);
  x->archiveUrl = archive;
  return true;
}

// The listing count and container cells for the folder just entered.
UE2Error *prepare(VisualExplorer *x, int32_t *count) { return VisualExplorer_reserve(x, count); }

// Prepares, without starting it, a 300-unit move of property 0 between the two values. The steps
// stop at the first error, when *out may already hold an animation, so the caller destroys it on
// failure as well as on success.
UE2Error *slide(VisualExplorer *x, UE2Control *target, int32_t from, int32_t to, UE2Animation **out) {
  UE2Error *e = UE2PropertyAnimation_create(x->application, nullptr, out);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(*out, 300);
  if (e == nullptr) e = UE2PropertyAnimation_setType(*out, 0, 0);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(*out, target);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(*out, 0, from, to);
  return e;
}

void dropSnapshot(VisualExplorer *x) {
  if (x->ui.snapshot == nullptr) return;
  // The picture leaves the root panel before it is destroyed, so the panel does not keep a control
  // that is gone.
  if (x->ui.root != nullptr) UE2Error_report(UE2Panel_removeControl(x->ui.root, &x->ui.snapshot->control));
  UE2Image_destroy(x->ui.snapshot);
  x->ui.snapshot = nullptr;
}

// Reports a step to the host and returns its answer, 0 when no handler is set. Code 2 opens a
// folder change, 3 closes it, and 4 asks before going up, where a non-zero answer stops the move.
// The host is told before the dialog is touched.
int notify(VisualExplorer *x, int32_t code) {
  int answer = x->ui.notify.fn != nullptr ? x->ui.notify.fn(x, code, x->ui.notify.context) : 0;
  // A change of folder dismisses the open dialog; the one made while
  // listing the new folder shows once the change has finished.
  if (code == 2) UE2Error_report(VisualExplorer_Dialogs_dismissDialog(x));
  if (code == 3) UE2Error_report(VisualExplorer_Dialogs_showDialog(x));
  return answer;
}

// A picture of the inner panel as it is now, laid over it in the root panel.
UE2Error *takeSnapshot(VisualExplorer *x) {
  // With no picture taken ui.snapshot stays null, and cdDone then ends the change without
  // animation. An empty panel, tested below, has the same outcome.
  if (x->ui.inner == nullptr || x->ui.root == nullptr) return nullptr;
  int32_t bx = 0, by = 0, w = 0, h = 0, px = 0, py = 0;
  UE2Control *inner = &x->ui.inner->control;
  UE2Error *e = UE2Control_getRenderBounds(inner, &bx, &by, &w, &h);
  if (e != nullptr || w < 1 || h < 1) return e;
  UE2Bitmap *picture = nullptr;
  UE2Background *background = nullptr;
  UE2Image *image = nullptr;
  e = UE2Control_getImageSnapshot(inner, 0, 0, w, h, &picture);
  // The picture takes the inner panel's own position, not the render bounds, since it is placed in
  // the root panel over it.
  if (e == nullptr) e = UE2Control_getPosition(inner, &px, &py);
  if (e == nullptr) e = UE2Image_create(x->application, nullptr, -1, px, py, &image);
  if (e == nullptr) e = UE2Control_setDimensions(&image->control, w, h);
  if (e == nullptr) e = UE2Background_create(x->application, nullptr, &background);
  if (e == nullptr) e = UE2Background_setImage(background, picture);
  if (e == nullptr) e = UE2Background_setColourAlpha(background, 0);
  if (e == nullptr) e = UE2Control_setBackground(&image->control, background);
  if (e == nullptr) e = UE2Panel_addControl(x->ui.root, &image->control);
  // Reached on success and failure alike, so the two helpers are released once. The image outlives
  // this function on success, as ui.snapshot, and dropSnapshot must free it.
  UE2Background_destroy(background);
  UE2Bitmap_destroy(picture);
  if (e != nullptr) {
    UE2Image_destroy(image);
    return e;
  }
  x->ui.snapshot = image;
  return nullptr;
}

// Title and up-button label for the resolved folder.
UE2Error *label(VisualExplorer *x, const char *url) {
  char title[80], parent[80];
  VisualExplorer_titleOf(x, url, title, parent);
  UE2Error *e = nullptr;
  if (x->ui.title != nullptr) e = UE2Label_setText(x->ui.title, title);
  // Slot 1 is the up button: buttonSelectCb passes the slot number to action, where 1 means up.
  if (e == nullptr && (x->options & VisualExplorer_Option_UpLabel) && x->ui.buttons[1].button != nullptr) {
    UE2Label *l = nullptr;
    e = VisualExplorer_Button_getLabel(x->ui.buttons[1].button, &l);
    if (e == nullptr && l != nullptr) e = UE2Label_setText(l, parent);
    // The label and, below, the parent panel are released here whatever e holds, which is why
    // errors are carried along instead of returned early.
    UE2Label_destroy(l);
    UE2Control *panel = nullptr;
    if (e == nullptr) e = UE2Control_getParent(&x->ui.buttons[1].button->control, &panel);
    // An empty parent name, as titleOf gives for home, hides the whole panel around the button.
    if (e == nullptr && panel != nullptr) e = UE2Control_setVisible(panel, parent[0] != 0);
    UE2Control_destroy(panel);
  }
  return e;
}

} // namespace

void VisualExplorer_titleOf(VisualExplorer *x, const char *url, char title[80], char parent[80]) {
  title[0] = parent[0] = 0;
  if (url == nullptr) return;
  bool home = strcmp(url, kHome) == 0;
  bool myDocs = x != nullptr && x->myDocuments != nullptr && samePlace(url, x->myDocuments);
  // Components after the scheme's "//host/".
  const char *start = strstr(url, "://");
  start = start != nullptr ? start + 3 : url;
  size_t n = strlen(start);
  while (n > 0 && start[n - 1] == '/') n--;
  const char *lastSlash = nullptr;
  for (size_t i = 0; i < n; i++)
    if (start[i] == '/') lastSlash = start + i;
  // The last component (the host itself does not count as one).
  if (!myDocs && !home && lastSlash != nullptr)
    VisualExplorer_copyUtf8(title, 80, lastSlash + 1, (size_t)(start + n - lastSlash - 1));
  if (home) return;
  // The parent component: the one before the last.
  const char *parentStart = nullptr;
  size_t parentLength = 0;
  if (lastSlash != nullptr) {
    // Walks back from the last slash to the one before it, so the parent is the text between the
    // two.
    const char *p = lastSlash;
    while (p > start && p[-1] != '/') p--;
    parentStart = p;
    parentLength = (size_t)(lastSlash - p);
  }
  bool noParent = parentStart == nullptr || parentLength == 0 || parentStart == start ||
                  (parentLength == 9 && strncmp(parentStart, "localhost", 9) == 0);
  if (myDocs || noParent)
    VisualExplorer_copyUtf8(parent, 80, "Home", 4);
  else
    VisualExplorer_copyUtf8(parent, 80, parentStart, parentLength);
}

int VisualExplorer_isRoot(VisualExplorer *x, const char *url) {
  if (x == nullptr || url == nullptr) return 0;
  // Both roots are handed over as owned strings and must be freed. They are compared first because
  // they do not depend on the volume list.
  char *dropbox = VisualExplorer_dropboxRoot(x), *google = VisualExplorer_googleDocsRoot(x);
  bool root = samePlace(url, dropbox) || samePlace(url, google);
  UE2Mem_free(dropbox);
  UE2Mem_free(google);
  if (root) return 1;
  size_t n = 0;
  const char *u = bare(url, &n);
  int count = x->volumes != nullptr ? ArrayListPtr_size(x->volumes) : 0;
  for (int i = 0; i < count; i++) {
    void *item = nullptr;
    ArrayListPtr_get(x->volumes, i, &item);
    const VisualExplorerVolumeInfo *v = (const VisualExplorerVolumeInfo *)item;
    if (v == nullptr || v->name == nullptr) continue;
    size_t vn = 0;
    const char *name = bare(v->name, &vn);
    // The test runs from url towards the volume name, so a shorter url matches too. With volume
    // "mnt/sd", both "mnt/sd" and "mnt" return 1, while "mnt/sd/a" (8 characters against 6) does
    // not. Going up from a match leads home.
    if (vn >= n && strncmp(name, u, n) == 0) return 1;
  }
  return 0;
}

int VisualExplorer_isSymbolic(VisualExplorer *x, const char *url) {
  if (x == nullptr) return 0;
  // This looks at the current folder and not at url, so while my documents is open the answer is 1
  // for whatever url is passed, null included.
  if (x->cwd != nullptr && x->myDocuments != nullptr && samePlace(x->cwd, x->myDocuments)) return 1;
  if (url == nullptr) return 0;
  if (x->myPictures != nullptr && *x->myPictures && samePlace(url, x->myPictures)) return 1;
  return strcmp(url, kRecent) == 0 || strcmp(url, kTemplates) == 0;
}

// Returns a string the caller must free; null means a null explorer or a failed allocation. mode
// stays 0 for a place that none of the tests at the end claims. Resolving also has a side effect:
// a path through a ".zip" replaces x->archiveUrl.
char *VisualExplorer_getPath(VisualExplorer *x, const char *url, uint32_t *mode, int32_t *fromHistory,
                             int32_t *scrollA, int32_t *scrollB) {
  uint32_t m = 0;
  int32_t history = 0, a = -1, b = -1;
  char *result = nullptr;
  const char *use = url;
  if (x == nullptr) return nullptr;

  // Moves through the history; a missing place means home.
  int delta = 2;
  // delta is the step in the history: -1 back, 1 forward, 0 the present entry. 2 marks a URL that
  // is no history move.
  if (url != nullptr && strcmp(url, "file://back/") == 0) delta = -1;
  if (url != nullptr && strcmp(url, "file://forward/") == 0) delta = 1;
  if (url != nullptr && strcmp(url, "file://last/") == 0) delta = 0;
  if (delta != 2) {
    const char *place = nullptr;
    // place is borrowed from the history and is duplicated further down. a and b receive the
    // scroll position stored with it.
    if (VisualExplorer_History_get(&x->history, delta, &place, &a, &b) && place != nullptr) {
      history = 1;
      use = place;
    } else {
      use = kHome;
      // -1 stands for no stored position; cd then scrolls to 0, 0.
      a = b = -1;
    }
  }

  if (use != nullptr && strcmp(use, "file://up/") == 0) {
    // Going up is flagged like a history move, so cd adds no new entry for the parent.
    history = 1;
    if (x->cwd == nullptr || VisualExplorer_isRoot(x, x->cwd) || VisualExplorer_isSymbolic(x, x->cwd)) {
      result = UE2String_duplicate(kHome);
    } else {
      size_t n = strlen(x->cwd);
      while (n > 0 && x->cwd[n - 1] == '/') n--;
      while (n > 0 && x->cwd[n - 1] != '/') n--;
      while (n > 0 && x->cwd[n - 1] == '/') n--;
      result = UE2String_nDuplicate(x->cwd, n);
      char *dropbox = VisualExplorer_dropboxRoot(x), *google = VisualExplorer_googleDocsRoot(x);
      if (result != nullptr && samePlace(result, dropbox)) {
        UE2Mem_free(result);
        // Takes over the root's own spelling in place of the shortened text. Clearing the variable
        // moves ownership to result, so the frees below do not release it.
        result = dropbox, dropbox = nullptr;
      } else if (result != nullptr && samePlace(result, google)) {
        UE2Mem_free(result);
        result = google, google = nullptr;
      }
      UE2Mem_free(dropbox);
      UE2Mem_free(google);
      const char *found = nullptr;
      // Looks the parent up for its stored scroll position in a and b; found itself is not needed.
      if (result != nullptr) VisualExplorer_History_search(&x->history, result, 0, &found, &a, &b);
    }
  } else if (use != nullptr && strcmp(use, kHome) == 0) {
    result = UE2String_duplicate(kHome);
  } else if (use != nullptr && strcmp(use, kTemplates) == 0) {
    result = UE2String_duplicate(kTemplates);
  } else if (use != nullptr && strcmp(use, kRecent) == 0) {
    result = UE2String_duplicate(kRecent);
  } else if (use != nullptr && strcmp(use, "file://mydocs/") == 0) {
    result = x->myDocuments != nullptr && *x->myDocuments ? UE2String_duplicate(x->myDocuments) : nullptr;
  } else if (use != nullptr && strcmp(use, "file://mypics/") == 0) {
    result = x->myPictures != nullptr && *x->myPictures ? UE2String_duplicate(x->myPictures) : nullptr;
  } else if (use != nullptr && strcmp(use, "file://dropbox/") == 0) {
    result = VisualExplorer_dropboxRoot(x);
  } else if (use != nullptr && strcmp(use, "file://googledocs/") == 0) {
    result = VisualExplorer_googleDocsRoot(x);
  } else if (use != nullptr) {
    result = UE2String_duplicate(use);
  } else {
    // No URL: the first volume.
    void *item = nullptr;
    // Without a volume result stays null, which nowhere also accepts, so the answer becomes home.
    if (x->volumes != nullptr && ArrayListPtr_size(x->volumes) > 0) ArrayListPtr_get(x->volumes, 0, &item);
    const VisualExplorerVolumeInfo *v = (const VisualExplorerVolumeInfo *)item;
    result = v != nullptr && v->name != nullptr ? UE2String_duplicate(v->name) : nullptr;
  }

  if (nowhere(result)) {
    const char *root = localRootVolume(x, result);
    char *place = UE2String_duplicate(root != nullptr ? root : kHome);
    UE2Mem_free(result);
    result = place;
  }
  if (result != nullptr) {
    char *dropbox = VisualExplorer_dropboxRoot(x), *google = VisualExplorer_googleDocsRoot(x);
    // The order decides. The cloud roots are tested before the archive, so a ".zip" inside one
    // keeps the cloud mode and leaves archiveUrl untouched.
    if (strcmp(result, kHome) == 0)
      m = VisualExplorer_Mode_Home;
    else if (strcmp(result, kTemplates) == 0)
      m = VisualExplorer_Mode_Templates;
    else if (strcmp(result, kRecent) == 0)
      m = VisualExplorer_Mode_Recent;
    else if (atOrBelow(result, dropbox))
      m = VisualExplorer_Mode_Dropbox;
    else if (atOrBelow(result, google))
      m = VisualExplorer_Mode_GoogleDocs;
    else if (findArchive(x, result))
      m = VisualExplorer_Mode_Zip;
    UE2Mem_free(dropbox);
    UE2Mem_free(google);
  }
  if (mode != nullptr) *mode = m;
  if (fromHistory != nullptr) *fromHistory = history;
  if (scrollA != nullptr) *scrollA = a;
  if (scrollB != nullptr) *scrollB = b;
  return result;
}

// Stores the present scroll position with the current folder's history entry. It has to run while
// cwd and the container still show the folder being left. The recent list is skipped, and with an
// empty history there is nothing to update.
UE2Error *VisualExplorer_updateHistory(VisualExplorer *x) {
  if (x == nullptr || x->cwd == nullptr || strcmp(x->cwd, kRecent) == 0) return nullptr;
  int32_t a = 0, b = 0;
  if (UE2Error *e = VisualExplorer_Panel_getScrollDetails(x, &a, &b)) return e;
  if (VisualExplorer_History_count(&x->history) > 0 && VisualExplorer_History_update(&x->history, x->cwd, a, b) != 0)
    return UE2Error_createOutOfMemory(x->client);
  return nullptr;
}

UE2Error *VisualExplorer_clear(VisualExplorer *x) {
  if (x == nullptr) return nullptr;
  // An entry the grid let go of keeps no usable children: it is destroyed
  // rather than pooled.
  return VisualExplorer_Panel_clear(x, [](VisualExplorer *e, UE2Control *c) { VisualExplorer_Entry_destroy(e, c); });
}

// Enters a folder; kind selects the closing animation, 0 for none. When busy it does nothing and
// returns null, so null is no proof of a move. With entries to show it returns before cdDone has
// run; an empty listing calls it here. After an error some steps may already have taken effect,
// which is why action and changeCwd then go home.
UE2Error *VisualExplorer_cd(VisualExplorer *x, int32_t kind, const char *url, const char *filter) {
  if (x == nullptr || x->ui.grid == nullptr || busy(x)) return nullptr;
  notify(x, 2);
  // Paired with the resume at the end. From here on errors travel in e and nothing returns early,
  // or redrawing would stay suspended.
  UE2Error_report(UE2Application_suspendRedraw(x->application));
  UE2Error *e = VisualExplorer_Panel_setEnabled(x, 1);
  if (e == nullptr) e = VisualExplorer_updateHistory(x);

  uint32_t mode = 0;
  int32_t fromHistory = 0, a = -1, b = -1;
  char *resolved = e == nullptr ? VisualExplorer_getPath(x, url, &mode, &fromHistory, &a, &b) : nullptr;
  if (e == nullptr && resolved == nullptr) e = UE2Error_createOutOfMemory(x->client);
  if (e == nullptr) x->mode = mode;

  // The picture of the folder being left, for the animation.
  if (e == nullptr && kind != 0 && x->ui.snapshot == nullptr) UE2Error_report(takeSnapshot(x));
  // cdDone reads this after cd may have returned, so it is kept in the explorer.
  if (e == nullptr) x->ui.cdKind = kind;

  // Slots 1 to 15 are disabled at home; 16 to 20 are left alone.
  for (int32_t id = 1; e == nullptr && id <= 15; id++)
    if (x->ui.buttons[id].button != nullptr)
      e = VisualExplorer_Button_enable(x->ui.buttons[id].button, mode != VisualExplorer_Mode_Home);
  if (e == nullptr) e = label(x, resolved);

  // A login that fails is reported and does not stop the change.
  if (e == nullptr && VisualExplorer_loginRequired(x, resolved)) UE2Error_report(VisualExplorer_volumeLogin(x, resolved));
  // Must come after the snapshot above, which needs the old entries still in place.
  if (e == nullptr) e = VisualExplorer_clear(x);

  if (e == nullptr && (mode == VisualExplorer_Mode_Folder || mode == 1 || mode == VisualExplorer_Mode_Recent ||
                       mode == VisualExplorer_Mode_Zip))
    e = VisualExplorer_query(x, resolved, filter, x->sortOrder);

  int32_t count = 0;
  if (e == nullptr) {
    // A new entry starts at scroll 0, 0 and gets its real position from updateHistory when the
    // folder is left. Back, forward and up skip this.
    if (!fromHistory && VisualExplorer_History_add(&x->history, resolved, 0, 0) != 0)
      e = UE2Error_createOutOfMemory(x->client);
  }
  if (e == nullptr) {
    // Copied before the old cwd is freed, so running out of memory leaves a valid current folder.
    char *copy = UE2String_duplicate(resolved);
    if (copy == nullptr) {
      e = UE2Error_createOutOfMemory(x->client);
    } else {
      UE2Mem_free(x->cwd);
      x->cwd = copy;
    }
  }
  // At home the handler is taken off, since action has no way up from there.
  if (e == nullptr && x->ui.root != nullptr)
    e = UE2Panel_setOnKeyHandler(x->ui.root, mode == VisualExplorer_Mode_Home ? nullptr : VisualExplorer_keyCb, x);
  // The recent list uses the other container. The switch comes before prepare, which gives cells
  // to the container then in use.
  if (e == nullptr) e = VisualExplorer_Panel_switchContainer(x, mode == VisualExplorer_Mode_Recent);
  if (e == nullptr) e = prepare(x, &count);
  if (e == nullptr) {
    // The populated range described the previous listing and must not carry over.
    x->populatedFirst = x->populatedLast = 0;
    x->ui.sliderAlpha = -1;
    e = VisualExplorer_Panel_setHighlight(x, 0, 1);
  }
  // A position counts when both values are 0 or more; the -1 pair from getPath means start at the
  // top.
  if (e == nullptr) e = VisualExplorer_Panel_setScrollDetails(x, a >= 0 && b >= 0 ? a : 0, a >= 0 && b >= 0 ? b : 0);
  // Compares pointers, not texts. A caller passing x->filter itself skips the replacement, so the
  // text is not freed while in use; any other pointer is copied, and null clears the filter.
  if (e == nullptr && filter != x->filter) {
    char *copy = filter != nullptr ? UE2String_duplicate(filter) : nullptr;
    if (filter != nullptr && copy == nullptr) {
      e = UE2Error_createOutOfMemory(x->client);
    } else {
      UE2Mem_free(x->filter);
      x->filter = copy;
    }
  }
  if (e == nullptr && count == 0) {
    // An empty listing is never populated: nothing to scroll, no slider.
    if (!(x->options & VisualExplorer_Option_KeepSliderAlpha) && x->ui.slider != nullptr) {
      x->ui.sliderAlpha = 0;
      e = UE2Control_setAlpha(&x->ui.slider->panel.control, 0);
    }
    if (e == nullptr) e = VisualExplorer_cdDone(x);
  }
  UE2Mem_free(resolved);
  UE2Error_report(UE2Application_resumeRedraw(x->application));
  return e;
}

// Ends a folder change, animated when there is a kind and a picture, at once otherwise. Code 3
// goes out from here or, after an animation, from cdAnimCb. While one is running a second call
// does nothing.
UE2Error *VisualExplorer_cdDone(VisualExplorer *x) {
  if (x == nullptr || x->ui.cdAnimation != nullptr) return nullptr;
  int32_t kind = x->ui.cdKind;
  if (kind == 0 || x->ui.snapshot == nullptr || x->ui.inner == nullptr) {
    dropSnapshot(x);
    notify(x, 3);
    return nullptr;
  }
  UE2Control *inner = &x->ui.inner->control;
  UE2Control *picture = &x->ui.snapshot->control;
  int32_t bx = 0, by = 0, w = 0, h = 0;
  UE2Error *e = UE2Control_getRenderBounds(inner, &bx, &by, &w, &h);
  UE2Animation *first = nullptr, *second = nullptr, *both = nullptr;
  if (kind == 1 || kind == 2) {
    // For width 400 and kind 1, away is -400: the picture slides from 0 to -400 while the new
    // folder comes from 400 to 0. Kind 2 mirrors this.
    int32_t away = kind == 1 ? -w : w;
    if (e == nullptr) e = slide(x, picture, 0, away, &first);
    // Moves the new folder out of view beforehand, so it is not seen in its final place before the
    // slide begins.
    if (e == nullptr) e = UE2Control_setProperty(inner, 0, -away);
    if (e == nullptr) e = slide(x, inner, -away, 0, &second);
  } else {
    // A flip: the old folder's picture turns out as the new folder turns in.
    if (e == nullptr) e = UE2Control_setAlpha(inner, 0);
    if (e == nullptr) e = UE2PropertyAnimation_create(x->application, nullptr, &first);
    if (e == nullptr) e = UE2PropertyAnimation_setDuration(first, 500);
    if (e == nullptr) e = UE2PropertyAnimation_setType(first, 0x10, 0x0E);
    if (e == nullptr) e = UE2PropertyAnimation_addControl(first, picture);
    if (e == nullptr) e = UE2PropertyAnimation_addProperty(first, 9, 255, 0);
    if (e == nullptr) e = UE2PropertyAnimation_create(x->application, nullptr, &second);
    if (e == nullptr) e = UE2PropertyAnimation_setDuration(second, 500);
    if (e == nullptr) e = UE2PropertyAnimation_setType(second, 0x10, 0x0E);
    if (e == nullptr) e = UE2PropertyAnimation_addControl(second, inner);
    if (e == nullptr) e = UE2PropertyAnimation_addProperty(second, 9, 0, 255);
  }
  if (e == nullptr) e = UE2Animation_composeParallel(first, second, &both);
  // The parts are released whether or not the composition worked; from here on both is the one to
  // manage.
  UE2Animation_destroy(first);
  UE2Animation_destroy(second);
  if (e == nullptr) {
    // Set before the start because cdAnimCb ignores an animation that is not the one in this
    // field, and because busy must already hold. A failed start clears it again.
    x->ui.cdAnimation = both;
    e = UE2Animation_start(both, VisualExplorer_cdAnimCb, x);
    if (e != nullptr) {
      x->ui.cdAnimation = nullptr;
      UE2Error_report(UE2Animation_stop(both));
      UE2Animation_destroy(both);
    }
  } else {
    UE2Animation_destroy(both);
  }
  if (e != nullptr) {
    // The folder change stands: show it at once.
    UE2Error_report(e);
    // Undoes the offset and the zero alpha set above, which would otherwise leave the new folder
    // invisible.
    UE2Error_report(UE2Control_setProperty(inner, 0, 0));
    UE2Error_report(UE2Control_setAlpha(inner, 255));
    dropSnapshot(x);
    notify(x, 3);
  }
  // Animation errors are not passed on: the folder is already entered, and an error here would
  // make the callers of cd go home.
  return nullptr;
}

void VisualExplorer_cdAnimCb(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  // Events 2 and 3 end the animation; others are ignored.
  if (x == nullptr || (event != 2 && event != 3)) return;
  // Only the explorer's own running navigation ends here.
  if (x->ui.cdAnimation == nullptr || x->ui.cdAnimation != (UE2Animation *)animation) return;
  UE2Animation_destroy(x->ui.cdAnimation);
  // Cleared before notify below, so a host that starts a new move from code 3 does not find the
  // explorer busy.
  x->ui.cdAnimation = nullptr;
  UE2Error_report(VisualExplorer_Panel_setEnabled(x, 1));
  if (x->ui.inner != nullptr) {
    // Puts the panel at rest whatever point the animation had reached.
    UE2Error_report(UE2Control_setProperty(&x->ui.inner->control, 0, 0));
    UE2Error_report(UE2Control_setAlpha(&x->ui.inner->control, 255));
  }
  dropSnapshot(x);
  notify(x, 3);
}

// Maps the type of a chosen entry to a URL and enters it. Types without a folder return null and
// change nothing. owned is set for the two cloud roots alone, the others being borrowed, so each
// exit after the switch frees it.
UE2Error *VisualExplorer_changeCwd(VisualExplorer *x, uint32_t type, int32_t kind, const char *path) {
  if (x == nullptr) return nullptr;
  const char *url = nullptr;
  const char *filter = nullptr;
  char *owned = nullptr;
  switch (type) {
  case VisualExplorer_Entry_Archive:
  case VisualExplorer_Entry_Folder:
  case VisualExplorer_Entry_Volume:
  case VisualExplorer_Entry_Card:
    if (path == nullptr) return nullptr;
    // Just this group of entries keeps the present filter; the special places below pass null,
    // which makes cd clear it.
    filter = x->filter;
    url = path;
    if (strcmp(path, "..") == 0) {
      url = "file://up/";
      // Up plays the reverse slide, but a caller that asked for no animation still gets none.
      if (kind != 0) kind = 2;
    }
    break;
  case VisualExplorer_Entry_New: url = kTemplates; break;
  case VisualExplorer_Entry_MyDocuments: url = x->myDocuments; break;
  case VisualExplorer_Entry_MyPictures: url = x->myPictures; break;
  case VisualExplorer_Entry_RecentDocuments: url = kRecent; break;
  case VisualExplorer_Entry_Dropbox: url = owned = VisualExplorer_dropboxRoot(x); break;
  case VisualExplorer_Entry_GoogleDocs: url = owned = VisualExplorer_googleDocsRoot(x); break;
  default: return nullptr;
  }
  // A place that is not set, such as my documents without a path, is ignored and gives no error.
  if (url == nullptr || *url == 0) {
    UE2Mem_free(owned);
    return nullptr;
  }
  // A move under way drops this one: say so, and touch nothing.
  if (busy(x)) {
    UE2Mem_free(owned);
    return UE2Error_create(x->client, 0, UE2Error_AlreadyStarted, "VisualExplorer_changeCwd: a move is under way",
                           nullptr);
  }
  if (UE2Error *e = VisualExplorer_updateHistory(x)) {
    UE2Mem_free(owned);
    return e;
  }
  // A user's navigation: an event of a cloud connection it tears down must
  // not change the state of the next one.
  if (x->dropbox.dataSource != nullptr) x->dropbox.suppress = 1;
  if (x->googleDocs.dataSource != nullptr) x->googleDocs.suppress = 1;
  // The filter may be replaced by cd: keep the caller's text alive.
  char *keptFilter = filter != nullptr ? UE2String_duplicate(filter) : nullptr;
  // Held across both attempts, so a half-entered folder is not drawn before the fallback home.
  UE2Error_report(UE2Application_suspendRedraw(x->application));
  UE2Error *e = VisualExplorer_cd(x, kind, url, keptFilter);
  if (e != nullptr) {
    UE2Error_dropExpected(e); // a folder that cannot be entered falls back to home
    // A picture taken by the failed attempt is still in ui.snapshot. cd does not take another, so
    // the animation starts from the folder the user really left.
    e = VisualExplorer_cd(x, kind, kHome, keptFilter);
  }
  UE2Error_report(UE2Application_resumeRedraw(x->application));
  UE2Mem_free(keptFilter);
  UE2Mem_free(owned);
  return e;
}

// Runs the action of a button slot: 11 to 20 go to the host's handler, 1 to 6 may navigate, and
// the rest do nothing. A move that is not possible leaves url null and returns without error.
UE2Error *VisualExplorer_action(VisualExplorer *x, int32_t kind, int32_t type) {
  if (x == nullptr || busy(x)) return nullptr;
  VisualExplorer_hideBusy(x);
  if (type >= 11 && type <= 20) {
    if (x->ui.action.fn != nullptr)
      x->ui.action.fn(x, x->ui.buttons[type].button != nullptr ? &x->ui.buttons[type].button->control : nullptr,
                      type, 0, x->ui.action.context);
    return nullptr;
  }
  const char *url = nullptr;
  switch (type) {
  case 1:
    if (x->mode != VisualExplorer_Mode_Home) url = "file://up/";
    break;
  case 2: url = kHome; break;
  case 3:
    // The present folder is itself an entry, so going back needs at least two.
    if (VisualExplorer_History_count(&x->history) >= 2) url = "file://back/";
    break;
  case 4:
    // Positions count from 0: with 3 entries, position 1 can go forward and position 2 is the
    // newest.
    if (VisualExplorer_History_position(&x->history) < VisualExplorer_History_count(&x->history) - 1)
      url = "file://forward/";
    break;
  case 6:
    // Enters the current folder again, which lists it anew.
    url = x->cwd;
    x->toggle = !x->toggle;
    break;
  default: break;
  }
  if (url == nullptr) return nullptr;
  // Both are copied because url may be x->cwd itself, which cd frees and replaces, as it may do
  // with the filter.
  char *target = UE2String_duplicate(url), *filter = x->filter != nullptr ? UE2String_duplicate(x->filter) : nullptr;
  UE2Error *e = target != nullptr ? VisualExplorer_cd(x, kind, target, filter) : UE2Error_createOutOfMemory(x->client);
  if (e != nullptr) {
    UE2Error_destroy(e);
    e = VisualExplorer_cd(x, kind, kHome, filter);
  }
  UE2Mem_free(target);
  UE2Mem_free(filter);
  return e;
}

/* ---- input ---- */

void VisualExplorer_keyCb(uintptr_t, uintptr_t, uintptr_t key, uintptr_t state, uintptr_t, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr || busy(x) || key != 0xFFFF08 || state != 1) return;
  // The host is asked first; a non-zero answer means it has dealt with the key and the explorer
  // stays where it is.
  if (notify(x, 4) == 0) UE2Error_report(VisualExplorer_action(x, 2, 1));
}

void VisualExplorer_gestureCb(uintptr_t, uintptr_t, uintptr_t gesture, uintptr_t, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  // Swipes are ignored in the recent and templates views.
  if (x == nullptr || busy(x) || (x->mode & (VisualExplorer_Mode_Recent | VisualExplorer_Mode_Templates))) return;
  // Forward uses kind 1 and up uses kind 2, so the two slide in opposite directions.
  if (gesture == 2) UE2Error_report(VisualExplorer_action(x, 1, 4));
  if (gesture == 3) UE2Error_report(VisualExplorer_action(x, 2, 1));
}

void VisualExplorer_pinchZoomCb(VisualExplorer *x, UE2Control *, int32_t phase, int32_t, int32_t, int32_t change) {
  if (x == nullptr || busy(x) || phase != 1) return;
  // The change must be negative and larger than the threshold: with 50, -50 is ignored and -51
  // goes up. The 64-bit cast keeps the negation of the lowest 32-bit value from overflowing.
  if (change >= 0 || -(int64_t)change <= x->ui.pinchThreshold) return;
  if (notify(x, 4) == 0) UE2Error_report(VisualExplorer_action(x, 2, 1));
  // The pinch is ended even when the host declined, so the change already used does not count
  // towards another move.
  PinchHandler_reset(&x->ui.pinch);
  x->ui.pinching = 0;
}

void VisualExplorer_buttonSelectCb(UE2Application *application, UE2Button *button, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr || button == nullptr || busy(x)) return;
  int32_t id = 0;
  // The slot found here is also the action type; a button that is in no slot is ignored.
  for (int32_t i = 1; i <= 20; i++)
    if (x->ui.buttons[i].button == button) id = i;
  if (id == 0) return;
  if (x->options & VisualExplorer_Option_PressAnimation) {
    // Grow, shrink below its size and settle back, about the centre.
    int32_t w = 0, h = 0;
    UE2Error_report(UE2Control_getDimensions(&button->control, &w, &h));
    // Each row is start scale, end scale, duration and type. The scales are 16.16 fixed point,
    // 0x10000 being 1: up to 2 in 200, down to 0.5 in 100, back to 1 in 100.
    const int32_t steps[3][4] = {{0x10000, 0x20000, 200, 1}, {0x20000, 0x8000, 100, 0}, {0x8000, 0x10000, 100, 0}};
    UE2Animation *whole = nullptr;
    UE2Error *e = nullptr;
    for (const auto &s : steps) {
      UE2Animation *a = nullptr, *next = nullptr;
      e = UE2PropertyAnimation_create(application, nullptr, &a);
      if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, (uint32_t)s[2]);
      if (e == nullptr) e = UE2PropertyAnimation_setType(a, s[3], 4);
      if (e == nullptr) e = UE2PropertyAnimation_addControl(a, &button->control);
      // w << 15 is half the width in 16.16: for w = 40 it is 20 << 16. Start and end are equal, so
      // the offsets stay constant: minus half here and plus half below keep the centre fixed while
      // the scale changes.
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 10, -(w << 15), -(w << 15));
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 11, -(h << 15), -(h << 15));
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 16, w << 15, w << 15);
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 17, h << 15, h << 15);
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 12, s[0], s[1]);
      // Joins this step to the chain so far, which is null in the first round. The step and the
      // old chain are then released and next takes over, also on error, so the break leaves one
      // chain to free.
      if (e == nullptr) e = UE2Animation_composeSequential(whole, a, &next);
      UE2Animation_destroy(a);
      UE2Animation_destroy(whole);
      whole = next;
      if (e != nullptr) break;
    }
    if (e == nullptr && whole != nullptr) {
      // A press during an earlier animation replaces it. The callback compares pointers, so a late
      // event of the old one is ignored.
      UE2Animation_destroy(x->ui.propertyAnimation);
      x->ui.propertyAnimation = whole;
      // Ownership has passed to the explorer; the destroy after this block must not free it.
      whole = nullptr;
      e = UE2Animation_start(x->ui.propertyAnimation, [](uintptr_t, uintptr_t animation, uintptr_t event, void *d) {
        VisualExplorer *v = (VisualExplorer *)d;
        if ((event != 2 && event != 3) || v == nullptr || v->ui.propertyAnimation == nullptr ||
            v->ui.propertyAnimation != (UE2Animation *)animation)
          return;
        UE2Animation_destroy(v->ui.propertyAnimation);
        v->ui.propertyAnimation = nullptr;
      }, x);
    }
    UE2Animation_destroy(whole);
    UE2Error_report(e);
  }
  // The action starts at once and does not wait for the press animation, which busy does not
  // count. An animation error is reported and does not hold the action back.
  UE2Error_report(VisualExplorer_action(x, 2, id));
}

// Home, storage volumes, templates and the navigation history.
#include "app/explorer/explorer/visual_explorer_volumes.h"

#include <stdio.h>
#include <string.h>

#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/explorer_dialogs.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/file_volumes.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/ue2/ue2_mem.h"


namespace {

const char kLocal[] = "file://localhost";

// url less a leading "file://localhost/" and any leading "/".
const char *vvBare(const char *url) {
  if (strncmp(url, "file://localhost/", 17) == 0) url += 17;
  while (*url == '/') url++;
  return url;
}

// A string column read by name: its length first, then the text into a
// buffer one longer; texts longer than the index may hold are refused.
UE2Error *vvString(UE2ResultSet *r, const char *name, char **out) {
  *out = nullptr;
  int32_t length = 0;
  UE2Error *e = UE2ResultSet_getStringByName(r, name, nullptr, &length);
  if (e != nullptr) return e;
  if (length < 0 || length > VisualExplorer_MaxIndexString)
    return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  char *text = (char *)Pal_Mem_calloc(1, (size_t)length + 1);
  if (text == nullptr) return UE2Error_createOutOfMemory(nullptr);
  int32_t size = length + 1;
  e = length > 0 ? UE2ResultSet_getStringByName(r, name, text, &size) : nullptr;
  if (e != nullptr) {
    Pal_Mem_free(text);
    return e;
  }
  *out = text;
  return nullptr;
}

UE2Error *vvLong(UE2ResultSet *r, const char *name, int64_t *value) {
  *value = 0;
  return UE2ResultSet_getLongByName(r, name, value);
}

int32_t vvFlag(int64_t v) { return v != 0 ? 1 : 0; }

} // namespace

/* ---- volumes ---- */

void VisualExplorer_destroyVolumeInfo(void *volume) {
  VisualExplorerVolumeInfo *v = (VisualExplorerVolumeInfo *)volume;
  if (v == nullptr) return;
  Pal_Mem_free(v->name);
  Pal_Mem_free(v->mediaName);
  Pal_Mem_free(v->uniqueId);
  Pal_Mem_free(v->accountName);
  Pal_Mem_free(v);
}

UE2Error *VisualExplorer_findVolumes(VisualExplorer *explorer, ArrayListPtr **list) {
  if (list == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_findVolumes invalid params");
  *list = nullptr;
  if (ArrayListPtr_create(5, 5, VisualExplorer_destroyVolumeInfo, list) != 0)
    return UE2Error_createOutOfMemory(explorer != nullptr ? explorer->client : nullptr);
  if (explorer == nullptr || explorer->connection == nullptr) return nullptr;
  UE2MetaData *m = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Error *e = UE2Connection_getDatabaseMetadata(explorer->connection, &m);
  if (e == nullptr) e = UE2MetaData_getTables(m, "volumes", nullptr, nullptr, &r);
  while (e == nullptr) {
    e = UE2ResultSet_next(r);
    if (e != nullptr) break;
    char *type = nullptr;
    e = vvString(r, "type", &type);
    bool root = e == nullptr && strcmp(type, "root") == 0;
    Pal_Mem_free(type);
    if (!root) continue;
    VisualExplorerVolumeInfo *v = (VisualExplorerVolumeInfo *)Pal_Mem_calloc(1, sizeof *v);
    if (v == nullptr || ArrayListPtr_add(*list, v) != 0) {
      Pal_Mem_free(v);
      break;
    }
    int64_t n = 0;
    e = vvString(r, "name", &v->name);
    if (e == nullptr) e = vvString(r, "mediaName", &v->mediaName);
    if (e == nullptr) e = vvString(r, "uniqueId", &v->uniqueId);
    if (e == nullptr && (e = vvLong(r, "blockSize", &n)) == nullptr)
      v->blockSize = (int32_t)(n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : n);
    if (e == nullptr && (e = vvLong(r, "writable", &n)) == nullptr) v->writable = vvFlag(n);
    if (e == nullptr && (e = vvLong(r, "fsType", &n)) == nullptr) v->fsType = (int32_t)(n < 0 || n > 255 ? 0 : n);
    if (e == nullptr && (e = vvLong(r, "totalSize", &n)) == nullptr) v->totalSize = n < 0 ? 0 : n;
    if (e == nullptr && (e = vvLong(r, "freeSize", &n)) == nullptr)
      v->freeSize = n < 0 ? 0 : n > v->totalSize ? v->totalSize : n;
    if (e == nullptr && (e = vvLong(r, "timeMounted", &n)) == nullptr)
      v->timeMounted = n < 0 ? 0 : n > UINT32_MAX ? UINT32_MAX : (uint32_t)n;
    if (e == nullptr && (e = vvLong(r, "requiresLogin", &n)) == nullptr) v->requiresLogin = vvFlag(n);
    if (e == nullptr && (e = vvLong(r, "usesExternalLogin", &n)) == nullptr) v->usesExternalLogin = vvFlag(n);
    if (e == nullptr && (e = vvLong(r, "isLoggedIn", &n)) == nullptr) v->isLoggedIn = vvFlag(n);
    if (e == nullptr) e = vvString(r, "accountName", &v->accountName);
  }
  // The walk ends at the first error, keeping what it read.
  UE2Error_destroy(e);
  UE2ResultSet_destroy(r);
  UE2MetaData_destroy(m);
  return nullptr;
}

VisualExplorerVolumeInfo *VisualExplorer_findVolume(VisualExplorer *explorer, const char *url) {
  if (explorer == nullptr || url == nullptr || explorer->volumes == nullptr) return nullptr;
  const char *bare = vvBare(url);
  int n = ArrayListPtr_size(explorer->volumes);
  for (int i = 0; i < n; i++) {
    void *p = nullptr;
    ArrayListPtr_get(explorer->volumes, i, &p);
    VisualExplorerVolumeInfo *v = (VisualExplorerVolumeInfo *)p;
    if (v == nullptr || v->name == nullptr) continue;
    const char *name = vvBare(v->name);
    size_t k = strlen(name);
    while (k > 0 && name[k - 1] == '/') k--;
    // A prefix on a whole component: "/a/b" holds "a/b/c", not "a/bc".
    if (strncmp(bare, name, k) == 0 && (bare[k] == 0 || bare[k] == '/' || k == 0)) return v;
  }
  return nullptr;
}

int VisualExplorer_isCloud(VisualExplorer *explorer, const char *url) {
  VisualExplorerVolumeInfo *v = VisualExplorer_findVolume(explorer, url);
  return v != nullptr ? v->requiresLogin : 0;
}

int VisualExplorer_loginRequired(VisualExplorer *explorer, const char *url) {
  VisualExplorerVolumeInfo *v = VisualExplorer_findVolume(explorer, url);
  return v != nullptr && v->requiresLogin && !v->isLoggedIn;
}

UE2Error *VisualExplorer_volumeLogin(VisualExplorer *explorer, const char *url) {
  if (explorer == nullptr || url == nullptr || VisualExplorer_findVolume(explorer, url) == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_volumeLogin invalid resource");
  if (!VisualExplorer_loginRequired(explorer, url)) return nullptr;
  // The external login's first step; queued behind a dialog already open.
  if (explorer->dialog != nullptr) {
    VisualExplorer_Dialogs_queue(explorer, VisualExplorer_Dialog_LaunchLogin, launchLogin, nullptr);
    return nullptr;
  }
  return VisualExplorer_Dialogs_dialogCreate(explorer, explorer->ui.resourceFile, VisualExplorer_Dialog_LaunchLogin,
                                             launchLogin, nullptr);
}

UE2Error *VisualExplorer_dismissDialog(VisualExplorer *explorer) { return VisualExplorer_Dialogs_dismissDialog(explorer); }

namespace {

// Runs a login operation of the file API on the current folder's volume.
int vvOnCurrentVolume(VisualExplorer *explorer, int (*operation)(Kelda_Context *, const Url *, void *, void *)) {
  if (explorer == nullptr || explorer->cwd == nullptr || explorer->client == nullptr) return 8;
  Url *url = nullptr;
  int err = Url_fromFilename(explorer->cwd, &url, 1);
  if (err == 0) err = operation(explorer->client->engine, url, nullptr, nullptr);
  Url_destroy(url);
  return err;
}

void vvRebuildVolumes(VisualExplorer *explorer) {
  ArrayListPtr *list = nullptr;
  UE2Error *e = VisualExplorer_findVolumes(explorer, &list);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  if (explorer->volumes != nullptr) ArrayListPtr_destroy(&explorer->volumes);
  explorer->volumes = list;
}

} // namespace

void launchLogin(VisualExplorer *explorer, void *) {
  // Once the login has started, the dialog that confirms it follows.
  if (vvOnCurrentVolume(explorer, File_volumeLogin) == 0)
    VisualExplorer_Dialogs_queue(explorer, VisualExplorer_Dialog_LoginDone, completeLogin, nullptr);
  UE2Error_report(VisualExplorer_dismissDialog(explorer));
}

void completeLogin(VisualExplorer *explorer, void *) {
  UE2Error_report(VisualExplorer_dismissDialog(explorer));
  if (vvOnCurrentVolume(explorer, [](Kelda_Context *c, const Url *u, void *, void *) {
        return File_volumeLoginComplete(c, u);
      }) != 0)
    return;
  vvRebuildVolumes(explorer);
  char *folder = UE2String_duplicate(explorer->cwd);
  if (folder != nullptr) UE2Error_report(VisualExplorer_cd(explorer, 1, folder, nullptr));
  UE2Mem_free(folder);
}

void cloudUnlinkCommand(VisualExplorer *explorer, void *) {
  if (vvOnCurrentVolume(explorer, [](Kelda_Context *c, const Url *u, void *, void *) {
        return File_volumeLogout(c, u);
      }) != 0)
    return;
  vvRebuildVolumes(explorer);
  UE2Error_report(VisualExplorer_cd(explorer, 1, "file://home/", nullptr));
}

void VisualExplorer_volumeSizeText(int64_t totalSize, int64_t freeSize, char *sizeText) {
  if (totalSize < 0) totalSize = 0;
  if (freeSize < 0) freeSize = 0;
  if (freeSize > totalSize) freeSize = totalSize;
  int64_t used = totalSize - freeSize;
  char usedText[16], totalText[16];
  FilePath_formatFileSize64(usedText, sizeof usedText, (uint64_t)used);
  FilePath_formatFileSize64(totalText, sizeof totalText, (uint64_t)totalSize);
  // Formatted in full, then cut to the caller's 32 bytes.
  char text[64];
  if (totalSize != 0)
    snprintf(text, sizeof text, "%s / %s (%d%%)", usedText, totalText,
             (int)((unsigned __int128)used * 100 / (uint64_t)totalSize)); // no overflow for any size
  else
    snprintf(text, sizeof text, "%s / %s", usedText, totalText);
  size_t n = strnlen(text, 31);
  memcpy(sizeText, text, n);
  sizeText[n] = 0;
}

UE2Error *VisualExplorer_getVolumeInfo(VisualExplorer *explorer, const char *url, char **account, char **account2,
                                       char *sizeText) {
  if (account != nullptr) *account = nullptr;
  if (account2 != nullptr) *account2 = nullptr;
  VisualExplorerVolumeInfo *v = VisualExplorer_findVolume(explorer, url);
  if (v == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_volumeLogin invalid resource");
  const char *name = v->accountName != nullptr ? v->accountName : "";
  if (account != nullptr && (*account = UE2String_duplicate(name)) == nullptr)
    return UE2Error_createOutOfMemory(explorer->client);
  if (account2 != nullptr && (*account2 = UE2String_duplicate(name)) == nullptr) {
    if (account != nullptr) {
      UE2Mem_free(*account);
      *account = nullptr;
    }
    return UE2Error_createOutOfMemory(explorer->client);
  }
  if (sizeText != nullptr) VisualExplorer_volumeSizeText(v->totalSize, v->freeSize, sizeText);
  return nullptr;
}

/* ---- home ---- */

UE2Error *VisualExplorer_Home_getDirectory(VisualExplorer *explorer, const char *propertyName, char **url) {
  if (url != nullptr) *url = nullptr;
  if (explorer == nullptr || propertyName == nullptr || url == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_Home_getDirectory invalid params");
  Kelda_Context *ctx = explorer->client != nullptr ? explorer->client->engine : nullptr;
  uint16_t empty[1] = {0};
  uint16_t *wide = ctx != nullptr ? Pal_Properties_getString(ctx, ctx->properties, propertyName, empty) : nullptr;
  size_t bytes = 0, units = 0;
  if (wide != nullptr) Ustring_calculateUtf8AndUnicodeSizes(wide, &bytes, &units);
  char *value = (char *)Pal_Mem_calloc(1, bytes + 1);
  if (value == nullptr) {
    Pal_Mem_free(wide);
    return UE2Error_createOutOfMemory(explorer->client);
  }
  if (wide != nullptr) Ustring_copyUnicodeToUtf8(value, wide);
  Pal_Mem_free(wide);
  for (char *p = value; *p != 0; p++)
    if (*p == '\\') *p = '/';
  size_t n = strlen(value);
  if (n > 0 && value[n - 1] == '/') value[--n] = 0;
  // A value that is a URL already (the host names its packed resources
  // "file://resource") is kept; a path becomes a local one.
  if (Ustring_strncasecmp(value, kLocal, sizeof kLocal - 1) == 0 || n == 0 || strstr(value, "://") != nullptr) {
    *url = value;
    return nullptr;
  }
  size_t size = sizeof kLocal + 1 + n;
  char *full = (char *)Pal_Mem_malloc(size);
  if (full == nullptr) {
    Pal_Mem_free(value);
    return UE2Error_createOutOfMemory(explorer->client);
  }
  snprintf(full, size, "%s%s%s", kLocal, value[0] == '/' ? "" : "/", value);
  Pal_Mem_free(value);
  *url = full;
  return nullptr;
}

UE2Error *VisualExplorer_Home_initialise(VisualExplorer *explorer) {
  if (explorer == nullptr)
    return VisualExplorer_error(nullptr, UE2Error_BadArgument, "VisualExplorer_Home_initialise invalid params");
  Pal_Mem_free(explorer->myDocuments);
  explorer->myDocuments = nullptr;
  return VisualExplorer_Home_getDirectory(explorer, "Quarel_userDocumentsFolder", &explorer->myDocuments);
}

void VisualExplorer_Home_finalise(VisualExplorer *explorer) {
  if (explorer == nullptr) return;
  Pal_Mem_free(explorer->myDocuments);
  Pal_Mem_free(explorer->myPictures);
  explorer->myDocuments = nullptr;
  explorer->myPictures = nullptr;
}

namespace {

enum { vvHomeNew, vvHomeDocuments, vvHomePictures, vvHomeRecent, vvHomeFolders, vvHomeDropbox, vvHomeGoogle };

// The home shortcuts in their order, each with its option bit.
struct VvShortcut {
  uint32_t option;
  uint32_t type;
  int32_t string;
  const char *icon;
};
const VvShortcut kShortcuts[] = {
    {VisualExplorer_Option_New, VisualExplorer_Entry_New, 153, "res://app/explorer-new.png"},
    {VisualExplorer_Option_MyDocuments, VisualExplorer_Entry_MyDocuments, 154, "res://app/explorer-mydocs.png"},
    {VisualExplorer_Option_MyPictures, VisualExplorer_Entry_MyPictures, 155, "res://app/explorer-mypics.png"},
    {VisualExplorer_Option_RecentDocuments, VisualExplorer_Entry_RecentDocuments, 156,
     "res://app/explorer-recentdocs.png"},
    {VisualExplorer_Option_RecentFolders, VisualExplorer_Entry_RecentFolders, 157, "res://app/explorer-recentdirs.png"},
    {VisualExplorer_Option_Dropbox, VisualExplorer_Entry_Dropbox, 158, "res://app/explorer-dropbox.png"},
    {VisualExplorer_Option_GoogleDocs, VisualExplorer_Entry_GoogleDocs, 159, "res://app/explorer-googledocs.png"},
};

const char *vvShortcutUrl(VisualExplorer *explorer, int which) {
  return which == vvHomeDocuments ? explorer->myDocuments : which == vvHomePictures ? explorer->myPictures : nullptr;
}

bool vvShortcutShown(VisualExplorer *explorer, uint32_t options, int which) {
  if ((options & kShortcuts[which].option) == 0) return false;
  if (which == vvHomeDocuments || which == vvHomePictures) return UE2String_isValid(vvShortcutUrl(explorer, which));
  return true;
}

// Copies text into buffer (size bytes), cut at a UTF-8 character boundary.
void vvCopy(char *buffer, int size, const char *text) {
  if (size <= 0) return;
  size_t n = strlen(text);
  if (n >= (size_t)size) {
    n = (size_t)size - 1;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  }
  memcpy(buffer, text, n);
  buffer[n] = 0;
}

// Offset of the name inside a home item's path: the path's length less
// that of the URL's path part.
int32_t vvHomeNameOffset(const char *path) {
  size_t n = 0;
  FilePath_getPath(path, &n);
  size_t total = strlen(path);
  return (int32_t)(n <= total ? total - n : 0);
}

// Offset of a template's name inside its path: after its last "/".
int32_t vvNameOffset(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash != nullptr ? (int32_t)(slash - path + 1) : 0;
}

} // namespace

int VisualExplorer_Home_count(VisualExplorer *explorer, uint32_t options) {
  if (explorer == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < (int)(sizeof kShortcuts / sizeof kShortcuts[0]); i++)
    count += vvShortcutShown(explorer, options, i);
  if ((options & VisualExplorer_Option_Volumes) != 0 && explorer->volumes != nullptr)
    count += ArrayListPtr_size(explorer->volumes);
  return count;
}

UE2Error *VisualExplorer_Home_details(VisualExplorer *explorer, uint32_t options, int index, char *buffer, int size,
                                      VisualExplorerEntryInfo *entry) {
  if (explorer == nullptr || buffer == nullptr || size <= 0 || entry == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_Home_details invalid params");
  entry->id = -1;
  entry->row = index;
  entry->buffer = buffer;
  entry->path = buffer;
  buffer[0] = 0;
  int at = index;
  for (int i = 0; i < (int)(sizeof kShortcuts / sizeof kShortcuts[0]); i++) {
    if (!vvShortcutShown(explorer, options, i)) continue;
    if (at-- != 0) continue;
    entry->type = kShortcuts[i].type;
    entry->displayStringId = kShortcuts[i].string;
    entry->icon = kShortcuts[i].icon;
    const char *url = vvShortcutUrl(explorer, i);
    if (url != nullptr) {
      entry->attrib = 4;
      vvCopy(buffer, size, url);
    }
    entry->nameOffset = vvHomeNameOffset(buffer);
    return nullptr;
  }
  int volumes = (options & VisualExplorer_Option_Volumes) != 0 && explorer->volumes != nullptr
                    ? ArrayListPtr_size(explorer->volumes)
                    : 0;
  if (at < 0 || at >= volumes) {
    vvCopy(buffer, size, "??");
    return nullptr;
  }
  void *p = nullptr;
  ArrayListPtr_get(explorer->volumes, at, &p);
  VisualExplorerVolumeInfo *v = (VisualExplorerVolumeInfo *)p;
  entry->type = v->fsType == 2 ? VisualExplorer_Entry_Card : VisualExplorer_Entry_Volume;
  entry->attrib = 32;
  vvCopy(entry->label, sizeof entry->label, v->mediaName != nullptr ? v->mediaName : "");
  if (v->name != nullptr && Ustring_strncasecmp(v->name, "boxdotnet:", 10) == 0)
    entry->icon = "res://app/explorer-boxdotnet.png";
  vvCopy(buffer, size, v->name != nullptr ? v->name : "");
  entry->nameOffset = vvHomeNameOffset(buffer);
  return nullptr;
}

/* ---- templates ---- */

namespace {

struct VvTemplate {
  const char *name;
  int32_t string;
  const char *icon;
  int32_t pages;
};
// The six blanks, then the twelve designs.
const VvTemplate kTemplates[18] = {
    {"document-office2003.doc", 165, "res://app/explorer-doc.png", 1},
    {"document-blank.docx", 165, "res://app/explorer-docx.png", 1},
    {"presentation-office2003.ppt", 169, "res://app/explorer-ppt.png", 10},
    {"presentation-blank.pptx", 169, "res://app/explorer-pptx.png", 10},
    {"spreadsheet-office2003.xls", 173, "res://app/explorer-xls.png", 3},
    {"spreadsheet-blank.xlsx", 173, "res://app/explorer-xlsx.png", 3},
    {"template-docx-a.docx", 177, "res://app/explorer-docx.png", 4},
    {"template-docx-b.docx", 178, "res://app/explorer-docx.png", 3},
    {"template-pptx-a.pptx", 179, "res://app/explorer-pptx.png", 5},
    {"template-pptx-b.pptx", 180, "res://app/explorer-pptx.png", 5},
    {"template-xlsx-a.xlsx", 181, "res://app/explorer-xlsx.png", 3},
    {"template-xlsx-b.xlsx", 182, "res://app/explorer-xlsx.png", 3},
    {"document-letter.docx", 166, "res://app/explorer-docx.png", 1},
    {"document-report.docx", 168, "res://app/explorer-docx.png", 3},
    {"presentation-dark-amber.pptx", 170, "res://app/explorer-pptx.png", 8},
    {"presentation-light-bubbles.pptx", 171, "res://app/explorer-pptx.png", 9},
    {"spreadsheet-chart-data.xlsx", 174, "res://app/explorer-xlsx.png", 3},
    {"spreadsheet-expense-budget.xlsx", 175, "res://app/explorer-xlsx.png", 3},
};

// The preview images: "res://mcf/templates.mcf/" + name with ".png" for
// its extension.
const char *const kPreviews[18] = {
    "res://mcf/templates.mcf/document-office2003.png",
    "res://mcf/templates.mcf/document-blank.png",
    "res://mcf/templates.mcf/presentation-office2003.png",
    "res://mcf/templates.mcf/presentation-blank.png",
    "res://mcf/templates.mcf/spreadsheet-office2003.png",
    "res://mcf/templates.mcf/spreadsheet-blank.png",
    "res://mcf/templates.mcf/template-docx-a.png",
    "res://mcf/templates.mcf/template-docx-b.png",
    "res://mcf/templates.mcf/template-pptx-a.png",
    "res://mcf/templates.mcf/template-pptx-b.png",
    "res://mcf/templates.mcf/template-xlsx-a.png",
    "res://mcf/templates.mcf/template-xlsx-b.png",
    "res://mcf/templates.mcf/document-letter.png",
    "res://mcf/templates.mcf/document-report.png",
    "res://mcf/templates.mcf/presentation-dark-amber.png",
    "res://mcf/templates.mcf/presentation-light-bubbles.png",
    "res://mcf/templates.mcf/spreadsheet-chart-data.png",
    "res://mcf/templates.mcf/spreadsheet-expense-budget.png",
};

// The template a type's index names (0-17), or -1.
int vvTemplateRow(uint32_t type, int index) {
  int count = VisualExplorer_Template_count(nullptr, type);
  if (index < 0 || index >= count) return -1;
  if (type == VisualExplorer_Templates_Designs) return index + 6;
  return index; // all: blanks, then designs; other types: the blanks
}

} // namespace

const char *VisualExplorer_Template_name(int row) { return row >= 0 && row < 18 ? kTemplates[row].name : nullptr; }

UE2Error *VisualExplorer_Template_initialise(VisualExplorer *explorer) {
  if (explorer == nullptr)
    return VisualExplorer_error(nullptr, UE2Error_BadArgument, "VisualExplorer_Template_initialise invalid params");
  explorer->templatesType = VisualExplorer_Templates_Blanks;
  Pal_Mem_free(explorer->templatesRoot);
  explorer->templatesRoot = nullptr;
  return VisualExplorer_Home_getDirectory(explorer, "Quarel_resourcePath", &explorer->templatesRoot);
}

void VisualExplorer_Template_finalise(VisualExplorer *explorer) {
  if (explorer == nullptr) return;
  Pal_Mem_free(explorer->templatesRoot);
  explorer->templatesRoot = nullptr;
}

int VisualExplorer_Template_count(VisualExplorer *, uint32_t type) {
  return type == VisualExplorer_Templates_Designs ? 12 : type == VisualExplorer_Templates_All ? 18 : 6;
}

UE2Error *VisualExplorer_Template_details(VisualExplorer *explorer, uint32_t type, int index, char *buffer, int size,
                                          VisualExplorerEntryInfo *entry) {
  if (explorer == nullptr || buffer == nullptr || size <= 0 || entry == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_Template_details invalid params");
  entry->id = -1;
  entry->row = index;
  entry->buffer = buffer;
  entry->path = buffer;
  int row = vvTemplateRow(type, index);
  if (row < 0) {
    vvCopy(buffer, size, "??");
    return nullptr;
  }
  const VvTemplate &t = kTemplates[row];
  entry->type = VisualExplorer_Entry_Template;
  entry->thumbnail = 1;
  char path[512];
  snprintf(path, sizeof path, "%s/templates.mcf/%s", explorer->templatesRoot != nullptr ? explorer->templatesRoot : "",
           t.name);
  vvCopy(buffer, size, path);
  entry->nameOffset = vvNameOffset(buffer);
  entry->preview = kPreviews[row];
  entry->icon = t.icon;
  if (row >= 6) {
    entry->displayStringId = t.string;
    return nullptr;
  }
  // A blank: the resource string and the upper-case extension.
  char *text = explorer->stringLookup != nullptr ? explorer->stringLookup(explorer, t.string) : nullptr;
  if (text == nullptr) return nullptr;
  const char *dot = strrchr(t.name, '.');
  size_t n = strlen(text) + strlen(dot) + 1;
  char *name = (char *)Pal_Mem_malloc(n);
  if (name != nullptr) {
    snprintf(name, n, "%s%s", text, dot);
    for (char *p = name + strlen(text); *p != 0; p++)
      if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  }
  Pal_Mem_free(text);
  if (name == nullptr) return UE2Error_createOutOfMemory(explorer->client);
  Pal_Mem_free(entry->displayName);
  entry->displayName = name;
  return nullptr;
}

uint32_t VisualExplorer_Template_getType(VisualExplorer *explorer) {
  return explorer != nullptr ? explorer->templatesType : (uint32_t)VisualExplorer_Templates_Blanks;
}

void VisualExplorer_Template_setType(VisualExplorer *explorer, uint32_t type) {
  if (explorer != nullptr) explorer->templatesType = type;
}

int VisualExplorer_Template_isTemplate(const char *url) {
  return url != nullptr && strstr(url, "templates.mcf/") != nullptr;
}

int VisualExplorer_Template_pagesInDocument(const char *url) {
  if (url == nullptr) return 0;
  const char *slash = strrchr(url, '/');
  const char *name = slash != nullptr ? slash + 1 : url;
  for (const VvTemplate &t : kTemplates)
    if (strcmp(name, t.name) == 0) return t.pages;
  return 0;
}

int VisualExplorer_isTemplate(const char *url) { return VisualExplorer_Template_isTemplate(url); }

int VisualExplorer_pagesInDocument(const char *url) {
  return VisualExplorer_Template_isTemplate(url) ? VisualExplorer_Template_pagesInDocument(url) : 0;
}

UE2Error *VisualExplorer_getTemplatesType(VisualExplorer *explorer, uint32_t *type) {
  if (explorer == nullptr || type == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_getTemplatesType invalid parameters");
  *type = VisualExplorer_Template_getType(explorer);
  return nullptr;
}

UE2Error *VisualExplorer_setTemplatesType(VisualExplorer *explorer, uint32_t type) {
  if (explorer == nullptr)
    return VisualExplorer_error(nullptr, UE2Error_BadArgument, "VisualExplorer_setTemplatesType invalid parameters");
  VisualExplorer_Template_setType(explorer, type);
  return nullptr;
}

/* ---- history ---- */

namespace {

// Two folder URLs name the same place: compared without
// "file://localhost/" and a trailing "/".
bool vvSamePlace(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (strncmp(a, "file://localhost/", 17) == 0) a += 17;
  if (strncmp(b, "file://localhost/", 17) == 0) b += 17;
  size_t m = strlen(a), n = strlen(b);
  if (m > 0 && a[m - 1] == '/') m--;
  if (n > 0 && b[n - 1] == '/') n--;
  return m == n && memcmp(a, b, m) == 0;
}

void vvRemove(VisualExplorerHistory *h, int at) {
  Pal_Mem_free(h->entries[at].url);
  memmove(&h->entries[at], &h->entries[at + 1], (size_t)(h->count - at - 1) * sizeof h->entries[0]);
  h->count--;
}

} // namespace

int VisualExplorer_History_init(VisualExplorerHistory *history) {
  if (history == nullptr) return 8;
  memset(history, 0, sizeof *history);
  history->entries = (VisualExplorerHistoryEntry *)Pal_Mem_calloc(20, sizeof history->entries[0]);
  if (history->entries == nullptr) return 1;
  history->capacity = 20;
  history->position = -1;
  return 0;
}

void VisualExplorer_History_finalise(VisualExplorerHistory *history) {
  if (history == nullptr) return;
  for (int i = 0; i < history->count; i++) Pal_Mem_free(history->entries[i].url);
  Pal_Mem_free(history->entries);
  memset(history, 0, sizeof *history);
  history->position = -1;
}

int VisualExplorer_History_add(VisualExplorerHistory *history, const char *url, int32_t a, int32_t b) {
  if (history == nullptr || history->entries == nullptr || url == nullptr) return 0;
  if (history->count > 0 && history->position == history->count - 1 &&
      vvSamePlace(history->entries[history->position].url, url))
    return 0;
  while (history->count > history->position + 1) vvRemove(history, history->count - 1);
  if (history->count >= 20) vvRemove(history, 1);
  char *copy = UE2String_duplicate(url);
  if (copy == nullptr) return 1;
  VisualExplorerHistoryEntry *e = &history->entries[history->count++];
  e->url = copy;
  e->a = a >= 0 ? a : 0;
  e->b = b >= 0 ? b : 0;
  history->position = history->count - 1;
  return 0;
}

int VisualExplorer_History_update(VisualExplorerHistory *history, const char *url, int32_t a, int32_t b) {
  if (history == nullptr || history->position < 0 || history->position >= history->count) return 0;
  VisualExplorerHistoryEntry *e = &history->entries[history->position];
  if (a >= 0) e->a = a;
  if (b >= 0) e->b = b;
  if (url != nullptr && url != e->url) {
    char *copy = UE2String_duplicate(url);
    if (copy == nullptr) return 1;
    Pal_Mem_free(e->url);
    e->url = copy;
  }
  return 0;
}

int VisualExplorer_History_get(VisualExplorerHistory *history, int delta, const char **url, int32_t *a, int32_t *b) {
  if (history == nullptr || history->count == 0) return 0;
  int64_t at = (int64_t)history->position + delta;
  if (at < 0 || at >= history->count) return 0;
  history->position = (int32_t)at;
  const VisualExplorerHistoryEntry &e = history->entries[at];
  if (url != nullptr) *url = e.url;
  if (a != nullptr) *a = e.a;
  if (b != nullptr) *b = e.b;
  return 1;
}

int VisualExplorer_History_search(VisualExplorerHistory *history, const char *url, int offset, const char **found,
                                  int32_t *a, int32_t *b) {
  if (history == nullptr || history->count == 0 || url == nullptr) return 0;
  int64_t start = (int64_t)history->position - offset;
  if (start >= history->count) start = history->count - 1;
  for (int64_t i = start; i >= 0; i--) {
    if (!vvSamePlace(history->entries[i].url, url)) continue;
    int64_t at = offset != 0 ? i + offset : i;
    if (at < 0 || at >= history->count) return 0;
    history->position = (int32_t)at;
    const VisualExplorerHistoryEntry &e = history->entries[at];
    if (found != nullptr) *found = e.url;
    if (a != nullptr) *a = e.a;
    if (b != nullptr) *b = e.b;
    return 1;
  }
  return 0;
}

int VisualExplorer_History_count(const VisualExplorerHistory *history) {
  return history != nullptr ? history->count : 0;
}

int VisualExplorer_History_position(const VisualExplorerHistory *history) {
  if (history == nullptr) return -1;
  return history->position >= 0 && history->position <= history->count ? history->position : -1;
}

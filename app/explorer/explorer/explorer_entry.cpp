/*
 * Builds, fills and recycles the panels that stand for the rows of an explorer listing.
 * VisualExplorer_Entry_initialise reads the template texts, measures a panel of each and starts
 * the pools in x->ui.entries, so it has to run before panels are created. For a row, Entry_details
 * fills a record, Entry_create hands out a pooled or new panel and Entry_decorate writes the
 * record into the panel's numbered children. Entry_undecorate and Entry_delete lead back to the
 * pool. A record from Entry_details may borrow the explorer's one path buffer, which the next call
 * overwrites.
 */
#include "app/explorer/explorer/explorer_entry.h"

#include <stdio.h>
#include <string.h>

#include "app/explorer/explorer/explorer_panel.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/time_text.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_property_function.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

const char kLocalPrefix[] = "file://localhost/";

bool modeIs(VisualExplorer *x, uint32_t bit) { return (x->mode & bit) != 0; }

UE2Error *outOfMemory(VisualExplorer *x) { return UE2Error_createOutOfMemory(x != nullptr ? x->client : nullptr); }

/* ---- pools ---- */

bool poolPush(VisualExplorerPool *p, UE2Control *c) {
  // A full pool grows by its growth step: with growth 20 the 21st panel takes the array from 20 to
  // 40 places, and with growth 0 it grows by one. When the memory cannot be had, the old array and
  // its panels stay as they were, and false tells the caller that c is still theirs to destroy.
  if (p->count == p->capacity) {
    int32_t grow = p->growth > 0 ? p->growth : 1;
    UE2Control **items =
        (UE2Control **)Pal_Mem_realloc(p->items, sizeof(UE2Control *) * (size_t)(p->capacity + grow));
    if (items == nullptr) return false;
    p->items = items;
    p->capacity += grow;
  }
  p->items[p->count++] = c;
  return true;
}

// The panel pushed last comes out first, and the caller takes over the pool's reference. An empty
// pool gives null.
UE2Control *poolPop(VisualExplorerPool *p) { return p->count > 0 ? p->items[--p->count] : nullptr; }

void poolDestroy(VisualExplorer *x, VisualExplorerPool *p) {
  while (UE2Control *c = poolPop(p)) VisualExplorer_Entry_destroy(x, c);
  Pal_Mem_free(p->items);
  *p = VisualExplorerPool{};
}

VisualExplorerPool *poolOfTemplate(VisualExplorer *x, int32_t which) {
  VisualExplorerEntries *e = &x->ui.entries;
  switch (which) {
  case VisualExplorer_Template_FileRow: return &e->file;
  case VisualExplorer_Template_FolderRow: return &e->folder;
  case VisualExplorer_Template_Thumbnail: return &e->thumbnail;
  case VisualExplorer_Template_Header: return &e->header;
  case VisualExplorer_Template_Timeline: return &e->timeline;
  default: return nullptr;
  }
}

// A new panel from template `which` (its definition text read at start).
UE2Error *instantiate(VisualExplorer *x, int32_t which, UE2Control **out) {
  *out = nullptr;
  const char *definition = x->ui.entries.definitions[which];
  if (definition == nullptr) return UE2Error_create(x->client, 0, 19, "VisualExplorer_Entry_create no template", nullptr);
  // The application hands back a handle of the control's own type.
  void *handle = nullptr;
  if (UE2Error *e = UE2Application_getResourceControl(x->application, definition, -1, &handle)) return e;
  UE2Control *c = (UE2Control *)handle;
  if (c == nullptr) return outOfMemory(x);
  if (!x->ui.gpu)
    if (UE2Panel *p = UE2Panel_fromControl(c, 0)) UE2Error_report(UE2Panel_setCaching(p, 2));
  *out = c;
  return nullptr;
}

// The template of a record's panel.
int32_t templateFor(VisualExplorer *x, const VisualExplorerEntryInfo *info) {
  // The order decides: in Recent mode each record gets a timeline panel, and elsewhere a thumbnail
  // record wins over its type, so a folder with thumbnail set gets the Thumbnail template. Of the
  // rest, whatever is neither header nor file, an archive for example, shares the FolderRow
  // template. All these templates have a pool, which Entry_create relies on.
  if (modeIs(x, VisualExplorer_Mode_Recent)) return VisualExplorer_Template_Timeline;
  if (info->thumbnail) return VisualExplorer_Template_Thumbnail;
  if (info->type == VisualExplorer_Entry_Header) return VisualExplorer_Template_Header;
  if (info->type != VisualExplorer_Entry_File) return VisualExplorer_Template_FolderRow;
  return VisualExplorer_Template_FileRow;
}

/* ---- child controls ---- */

// The child of the entry panel with that id, with a reference; null when
// there is none or the entry is no panel.
UE2Control *child(UE2Control *entry, int32_t id) {
  UE2Panel *panel = UE2Panel_fromControl(entry, 0);
  if (panel == nullptr) return nullptr;
  UE2Control *c = nullptr;
  UE2Error_report(UE2Panel_getControl(panel, id, &c));
  return c;
}

UE2Error *setText(UE2Control *c, const char *text) {
  // A null control, or one that is neither text field nor label, is accepted without an error,
  // because a template need not have each child the callers ask for.
  if (c == nullptr) return nullptr;
  if (UE2TextField *f = UE2TextField_fromControl(c, 0)) return UE2TextField_setText(f, text);
  if (UE2Label *l = UE2Label_fromControl(c, 0)) return UE2Label_setText(l, text);
  return nullptr;
}

UE2Error *setTextColour(UE2Control *c, uint32_t colour) {
  if (c == nullptr) return nullptr;
  if (UE2TextField *f = UE2TextField_fromControl(c, 0)) return UE2TextField_setTextProperties(f, 1, colour, 0);
  if (UE2Label *l = UE2Label_fromControl(c, 0)) return UE2Label_setTextProperties(l, 1, colour, 0);
  return nullptr;
}

UE2Error *setChildText(UE2Control *entry, int32_t id, const char *text) {
  UE2Control *c = child(entry, id);
  UE2Error *e = setText(c, text);
  UE2Control_destroy(c);
  return e;
}

UE2Error *setChildAlpha(UE2Control *entry, int32_t id, int32_t alpha) {
  UE2Control *c = child(entry, id);
  UE2Error *e = c != nullptr ? UE2Control_setAlpha(c, alpha) : nullptr;
  UE2Control_destroy(c);
  return e;
}

UE2Error *setImage(UE2Control *c, const char *url) {
  if (c == nullptr) return nullptr;
  // Tried first because it needs no new objects. Only when it fails does the longer way below run,
  // and then that way's error is the one returned.
  UE2Error *e = UE2Control_setBackgroundProperties(c, 3, url, 4, 255, 2, 0, 0);
  if (e == nullptr) return nullptr;
  // A background whose picture was taken off (a pooled entry's) takes no
  // new path: the control gets a new background holding the picture.
  UE2Error_dropExpected(e);
  UE2Background *background = nullptr;
  UE2Bitmap *bitmap = nullptr;
  e = UE2Background_create(c->application, nullptr, &background);
  if (e == nullptr) e = UE2Bitmap_create(c->application, nullptr, &bitmap);
  if (e == nullptr) e = UE2Bitmap_setPath(bitmap, url);
  if (e == nullptr) e = UE2Background_setImage(background, bitmap);
  if (e == nullptr) e = UE2Background_setColourAlpha(background, 0);
  if (e == nullptr) e = UE2Control_setBackground(c, background);
  UE2Bitmap_destroy(bitmap);
  UE2Background_destroy(background);
  return e;
}

// A picture held by a bitmap (an index row's image column) as the
// control's background image: a background of its own carries it, since a
// bitmap without a path cannot travel through the control's pending values.
UE2Error *setBitmap(UE2Control *c, UE2Bitmap *bitmap) {
  UE2Background *background = nullptr;
  UE2Error *e = UE2Background_create(c->application, nullptr, &background);
  if (e == nullptr) e = UE2Background_setImage(background, bitmap);
  if (e == nullptr) e = UE2Background_setImageAlpha(background, 255);
  if (e == nullptr) e = UE2Background_setColourAlpha(background, 0);
  if (e == nullptr) e = UE2Control_setBackground(c, background);
  UE2Background_destroy(background);
  return e;
}

// The index's thumbnail of a file: its size from the Thumbnail row, its
// picture the row's image column bound to a new bitmap the caller destroys.
// A row that is missing or holds no picture gives an error and no bitmap.
UE2Error *indexThumbnail(VisualExplorer *x, int32_t fileId, int32_t *width, int32_t *height, UE2Bitmap **out) {
  *width = *height = 0;
  *out = nullptr;
  // The longest statement is 40 characters of text and 11 for -2147483648, so 51 and the end mark
  // fit in the 64.
  char sql[64];
  snprintf(sql, sizeof sql, "SELECT * FROM Thumbnail WHERE file_id = %d", fileId);
  UE2Statement *statement = nullptr;
  UE2ResultSet *rows = nullptr;
  UE2Bitmap *bitmap = nullptr;
  UE2Error *e = VisualExplorer_execQuery(x, sql, &statement, &rows);
  // A query that succeeds without handing over rows would let the next calls run on null, so it
  // becomes error 19 here. Each later step runs only while no error has come up, and the first one
  // is what the caller gets.
  if (e == nullptr && rows == nullptr) e = UE2Error_createErrorNum(x->client, 19);
  if (e == nullptr) e = UE2ResultSet_first(rows);
  if (e == nullptr) e = UE2ResultSet_getInt(rows, 2, width);
  if (e == nullptr) e = UE2ResultSet_getInt(rows, 3, height);
  if (e == nullptr) e = UE2Bitmap_create(x->application, nullptr, &bitmap);
  // Columns 2 and 3 of the row hold the size and column 4 the picture. SELECT * makes these
  // numbers depend on the column order of the table.
  if (e == nullptr) e = UE2ResultSet_useColumnForBitmapImage(rows, bitmap, 4);
  // The picture opens here: an empty column gives no size.
  int32_t bw = 0, bh = 0;
  if (e == nullptr) e = UE2Bitmap_getDimensions(bitmap, &bw, &bh);
  if (e == nullptr && (bw < 1 || bh < 1)) e = UE2Error_createErrorNum(x->client, 19);
  UE2ResultSet_destroy(rows);
  UE2Statement_destroy(statement);
  if (e != nullptr) {
    UE2Bitmap_destroy(bitmap);
    *width = *height = 0;
    return e;
  }
  // A row without a recorded size takes the picture's.
  if (*width < 1 || *height < 1) *width = bw, *height = bh;
  *out = bitmap;
  return nullptr;
}

/* ---- row helpers ---- */

// The index the row's result-set row has, 1-based, past the special rows.
int32_t specialRows(VisualExplorer *x) {
  // With header and up entry the sum is 2, so Entry_details turns listing row 2 into result row 2
  // - 2 + 1 = 1. With neither, listing row 0 is result row 1.
  return (VisualExplorer_listingHasHeader(x) ? 1 : 0) + (VisualExplorer_listingHasUpEntry(x) ? 1 : 0);
}

bool endsWithZip(const char *s, size_t n) {
  // Setting bit 0x20 turns an upper-case letter into its lower-case one: Z (0x5A) becomes z
  // (0x7A), so a.ZIP passes. The length test keeps the four look-backs inside the string.
  return n >= 4 && s[n - 4] == '.' && (s[n - 3] | 0x20) == 'z' && (s[n - 2] | 0x20) == 'i' && (s[n - 1] | 0x20) == 'p';
}

// A string column by name, its length first, at most the index's longest.
UE2Error *readString(VisualExplorer *x, const char *name, char **out) {
  *out = nullptr;
  int32_t length = 0;
  if (UE2Error *e = UE2ResultSet_getStringByName(x->resultSet, name, nullptr, &length)) return e;
  // The length comes from the index, so it is checked before it sizes an allocation; a negative
  // one would otherwise wrap to a huge size.
  if (length < 0 || length > VisualExplorer_MaxIndexString)
    return UE2Error_create(x->client, 0, UE2Error_BadArgument, "VisualExplorer_Entry_results bad row", nullptr);
  char *text = (char *)Pal_Mem_calloc(1, (size_t)length + 1);
  if (text == nullptr) return outOfMemory(x);
  int32_t size = length + 1;
  // An empty column is not fetched again: the zeroed buffer already is the empty string, so a
  // success gives a string and not null.
  UE2Error *e = length > 0 ? UE2ResultSet_getStringByName(x->resultSet, name, text, &size) : nullptr;
  if (e != nullptr) {
    Pal_Mem_free(text);
    return e;
  }
  text[length] = 0;
  *out = text;
  return nullptr;
}

// url lies at or below prefix: *rest is what follows it.
bool under(const char *url, const char *prefix, const char **rest) {
  if (prefix == nullptr || *prefix == 0) return false;
  size_t n = strlen(prefix);
  while (n > 0 && prefix[n - 1] == '/') n--;
  // The character after the prefix has to be a slash or the end. With prefix /a/docs/ the url
  // /a/docs/x/y gives x/y and /a/docs gives an empty rest, while /a/docs2 is refused. rest is
  // written only on a match.
  if (strncmp(url, prefix, n) != 0 || (url[n] != 0 && url[n] != '/')) return false;
  *rest = url[n] == '/' ? url + n + 1 : url + n;
  return true;
}

char *joined(const char *head, const char *rest) {
  if (head == nullptr) return nullptr;
  // The two extra bytes are for the slash and the end mark. An empty rest adds no slash: head Docs
  // gives Docs with an empty rest and Docs/a with rest a.
  size_t n = strlen(head) + strlen(rest) + 2;
  char *s = (char *)UE2Mem_malloc(n);
  if (s != nullptr) snprintf(s, n, *rest ? "%s/%s" : "%s%s", head, rest);
  return s;
}

} // namespace

/* ---- public helpers ---- */

void VisualExplorer_copyUtf8(char *out, size_t size, const char *text, size_t length) {
  if (out == nullptr || size == 0) return;
  if (text == nullptr) length = 0;
  // Cutting at a byte count could split a character. For the bytes 61 C3 A9 and size 3, length
  // drops to 2, where A9 is a continuation byte, then to 1, where C3 starts the cut character; the
  // result is the single letter a.
  if (length > size - 1) {
    length = size - 1;
    // Step back over continuation bytes to the start of the cut sequence.
    while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) length--;
  }
  if (length > 0) memcpy(out, text, length);
  out[length] = 0;
}

char *VisualExplorer_resourceString(VisualExplorer *x, int number) {
  if (x == nullptr || x->application == nullptr) return nullptr;
  char *text = nullptr;
  // An error is reported here and turned into null, so callers must cope with a missing string.
  UE2Error *e = UE2Application_getResourceString(x->application, number, &text);
  if (e != nullptr) {
    UE2Error_report(e);
    return nullptr;
  }
  return text;
}

static char *serviceUrl(VisualExplorer *x, const char *scheme, int host, const char *tail) {
  Kelda_Context *ctx = x != nullptr && x->client != nullptr ? UE2Client_getKeldaContext(x->client) : nullptr;
  char *h = FilePath_serviceHost(ctx, host);
  if (h == nullptr) return nullptr;
  size_t n = strlen(scheme) + strlen(h) + strlen(tail) + 1;
  char *s = (char *)UE2Mem_malloc(n);
  if (s != nullptr) snprintf(s, n, "%s%s%s", scheme, h, tail);
  Pal_Mem_free(h);
  return s;
}

char *VisualExplorer_dropboxRoot(VisualExplorer *x) {
  return serviceUrl(x, "dropbox://", FilePath_Host_StorageApi, "/");
}
char *VisualExplorer_dropboxContentRoot(VisualExplorer *x) {
  return serviceUrl(x, "dropbox://", FilePath_Host_StorageContent, "/0/files/dropbox/");
}
char *VisualExplorer_googleDocsRoot(VisualExplorer *x) {
  return serviceUrl(x, "https://", FilePath_Host_Documents, "/");
}

// Entry_details numbers its rows by this answer and that of VisualExplorer_listingHasUpEntry, so
// row numbers hold only while mode, options and current directory stay the same. The cloud modes
// and cloud directories have a header whatever the options say.
int VisualExplorer_listingHasHeader(VisualExplorer *x) {
  if (x == nullptr) return 0;
  if (modeIs(x, VisualExplorer_Mode_Dropbox | VisualExplorer_Mode_GoogleDocs)) return 1;
  if (x->cwd != nullptr && VisualExplorer_isCloud(x, x->cwd)) return 1;
  return (x->options & VisualExplorer_Option_Header) != 0 &&
         !modeIs(x, VisualExplorer_Mode_Home | VisualExplorer_Mode_Recent | VisualExplorer_Mode_Templates);
}

int VisualExplorer_listingHasUpEntry(VisualExplorer *x) {
  if (x == nullptr || (x->options & VisualExplorer_Option_UpEntry) == 0) return 0;
  if (modeIs(x, VisualExplorer_Mode_Recent)) return 0;
  // Compares the whole mode value with 1 and does not test a bit, so a mode with further bits set
  // keeps its up entry even without the Volumes option.
  if ((x->options & VisualExplorer_Option_Volumes) == 0 && x->mode == 1) return 0;
  return 1;
}

// For a file the type number decides first and its group second. The names are constants and not
// to be freed. A type without a picture gives null, and Entry_decorate then leaves the icon child
// as it is.
const char *VisualExplorer_Entry_icon(uint32_t type, const char *name) {
  switch (type) {
  case VisualExplorer_Entry_File: {
    uint32_t group = 0;
    switch (FilePath_fileType(name, &group, nullptr)) {
    case 6: return "res://app/explorer-doc.png";
    case 24: return "res://app/explorer-pdf.png";
    case 26:
    case 27: return "res://app/explorer-ppt.png";
    case 33: return "res://app/explorer-xls.png";
    case 39: return "res://app/explorer-hangul.png";
    case 45: return "res://app/explorer-docx.png";
    case 46:
    case 47: return "res://app/explorer-pptx.png";
    case 48: return "res://app/explorer-xlsx.png";
    default: break;
    }
    if (group & VisualExplorer_Group_Text) return "res://app/explorer-txt.png";
    if (group & VisualExplorer_Group_Image) return "res://app/explorer-img.png";
    return "res://app/explorer-any.png";
  }
  case VisualExplorer_Entry_Archive: return "res://app/explorer-zip.png";
  case VisualExplorer_Entry_Folder: return "res://app/explorer-dir.png";
  case VisualExplorer_Entry_Volume: return "res://app/explorer-volume.png";
  case VisualExplorer_Entry_Card: return "res://app/explorer-card.png";
  default: return nullptr;
  }
}

/* ---- templates and pools ---- */

UE2Error *VisualExplorer_Entry_initialise(VisualExplorer *x, int32_t, const char *resourceFile) {
  if (x == nullptr || resourceFile == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_initialise invalid params", nullptr);
  VisualExplorerEntries *en = &x->ui.entries;
  en->file.growth = en->folder.growth = en->thumbnail.growth = 20;
  en->header.growth = 1;
  en->timeline.growth = 20;
  for (int32_t which = 1; which <= 6; which++) {
    // The control id is baseId plus the template number; Entry_delete subtracts baseId again to
    // find the pool, so both must keep to the same rule.
    en->ids[which] = x->ui.baseId + which;
    // A definition from an earlier call is freed, so this can run again. Cleared at once, it stays
    // null if the file lacks the template, and that null is what the other methods test.
    Pal_Mem_free(en->definitions[which]);
    en->definitions[which] = nullptr;
    char *text = nullptr;
    UE2Error *e = UE2Application_getResourceDefinition(x->application, resourceFile, en->ids[which], &text);
    if (e != nullptr) {
      UE2Error_dropExpected(e); // a template the file lacks stays missing
      continue;
    }
    en->definitions[which] = text;
    UE2Control *c = nullptr;
    // One panel of each template is built right away to be measured; it then becomes the first
    // panel of its pool.
    if ((e = instantiate(x, which, &c))) return e;
    UE2Error_report(UE2Control_getDimensions(c, &en->widths[which], &en->heights[which]));
    if (which == VisualExplorer_Template_Timeline) {
      int32_t px = 0;
      for (int32_t id = 1; id <= 2; id++) {
        UE2Control *k = child(c, id);
        if (k != nullptr) UE2Error_report(UE2Control_getPosition(k, &px, id == 1 ? &en->timelineY1 : &en->timelineY2));
        UE2Control_destroy(k);
      }
    }
    VisualExplorerPool *pool = poolOfTemplate(x, which);
    // A HomeItem panel has no pool, and a push can fail for lack of memory. In both cases the
    // panel is destroyed and only its measured size stays.
    if (pool == nullptr || !poolPush(pool, c)) VisualExplorer_Entry_destroy(x, c);
  }
  return nullptr;
}

void VisualExplorer_Entry_finalise(VisualExplorer *x) {
  if (x == nullptr) return;
  VisualExplorerEntries *en = &x->ui.entries;
  // Covers the pooled panels only. A panel still in use has to be given back before this, since a
  // later Entry_delete would put it into a pool that has already been emptied.
  poolDestroy(x, &en->file);
  poolDestroy(x, &en->folder);
  poolDestroy(x, &en->thumbnail);
  poolDestroy(x, &en->header);
  poolDestroy(x, &en->timeline);
  for (int32_t which = 1; which <= 6; which++) {
    Pal_Mem_free(en->definitions[which]);
    en->definitions[which] = nullptr;
  }
}

UE2Error *VisualExplorer_Entry_create(VisualExplorer *x, VisualExplorerEntryInfo *info, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (x == nullptr || info == nullptr || out == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_create invalid params", nullptr);
  // Home items are built new at each call, from their own template or, where the resource file has
  // none, as folder rows.
  switch (info->type) {
  case VisualExplorer_Entry_Volume:
  case VisualExplorer_Entry_Card:
  case VisualExplorer_Entry_Dropbox:
  case VisualExplorer_Entry_GoogleDocs:
    return instantiate(x,
                       x->ui.entries.definitions[VisualExplorer_Template_HomeItem] != nullptr
                           ? VisualExplorer_Template_HomeItem
                           : VisualExplorer_Template_FolderRow,
                       out);
  default: break;
  }
  int32_t which = templateFor(x, info);
  // A pooled panel comes as it was put back, so it has to be decorated before it is shown. The
  // pool cannot be null here, since templateFor picks only templates that have one.
  if (UE2Control *c = poolPop(poolOfTemplate(x, which))) {
    *out = c;
    return nullptr;
  }
  return instantiate(x, which, out);
}

UE2Error *VisualExplorer_Entry_delete(VisualExplorer *x, UE2Control *control) {
  if (x == nullptr || control == nullptr) return nullptr;
  int32_t id = 0;
  UE2Error_report(UE2Control_getID(control, &id));
  // With baseId 1000 a control of id 1002 is template 2. A number outside FileRow to Header finds
  // no pool here, and its control is destroyed.
  int32_t which = id - x->ui.baseId;
  VisualExplorerPool *pool =
      which >= VisualExplorer_Template_FileRow && which <= VisualExplorer_Template_Header ? poolOfTemplate(x, which)
                                                                                          : nullptr;
  // A control its container let go of may have lost its object with it;
  // only one that still answers goes back to the pool.
  UE2Error *alive = pool != nullptr ? UE2Control_setVisible(control, 1) : nullptr;
  // The control is pooled only if it answered and the pool could hold it; the pool then owns the
  // caller's reference. Otherwise that reference is destroyed below, so the caller must not use
  // control afterwards in either case.
  if (pool != nullptr && alive == nullptr && poolPush(pool, control)) return nullptr;
  UE2Error_destroy(alive);
  VisualExplorer_Entry_destroy(x, control);
  return nullptr;
}

void VisualExplorer_Entry_removeAnimations(VisualExplorer *x, UE2Control *control) {
  if (x == nullptr || control == nullptr || x->ui.fadePanel == nullptr) return;
  if (!UE2Control_equals(x->ui.fadePanel, control)) return;
  UE2Animation *a = x->ui.fadeAnimation;
  // The field is emptied before the stop, so that code run by the stop finds no animation to stop
  // again.
  x->ui.fadeAnimation = nullptr;
  if (a != nullptr) {
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
  }
  UE2Control_destroy(x->ui.fadePanel);
  x->ui.fadePanel = nullptr;
}

void VisualExplorer_Entry_destroy(VisualExplorer *x, UE2Control *control) {
  if (control == nullptr) return;
  // The fade has to end first: it is tied to this panel, and fadePanel holds a reference to it.
  VisualExplorer_Entry_removeAnimations(x, control);
  intptr_t data = 0;
  UE2Error_report(UE2Control_getData(control, &data));
  if (data != 0) {
    // A non-zero data value is a property function tied to children 1 to 3. It is detached from
    // each of them before it is destroyed, or they would go on referring to it.
    UE2PropertyFunction *propagator = (UE2PropertyFunction *)data;
    for (int32_t id = 1; id <= 3; id++) {
      UE2Control *c = child(control, id);
      if (c != nullptr) UE2Error_report(UE2PropertyFunction_detach(propagator, c));
      UE2Control_destroy(c);
    }
    UE2PropertyFunction_destroy(propagator);
    // This reference need not be the control's last; the cleared data keeps a later destroy from
    // using the freed function.
    UE2Error_report(UE2Control_setData(control, 0));
  }
  UE2Control_destroy(control);
}

UE2Error *VisualExplorer_Entry_cache(VisualExplorer *x, int32_t n) {
  if (x == nullptr || n < 1 || modeIs(x, VisualExplorer_Mode_Recent)) return nullptr;
  VisualExplorerEntries *en = &x->ui.entries;
  struct Fill {
    int32_t which;
    VisualExplorerPool *pool;
    int32_t upTo;
  } fills[] = {{VisualExplorer_Template_Header, &en->header, 1},
               {VisualExplorer_Template_Thumbnail, &en->thumbnail, 1},
               {VisualExplorer_Template_FolderRow, &en->folder, n},
               {VisualExplorer_Template_FileRow, &en->file, n}};
  for (const Fill &f : fills) {
    if (en->definitions[f.which] == nullptr) continue;
    // Tops the pool up and does not shrink it: with 5 panels and n = 8, three are made. On an
    // error the panels already made stay in their pools.
    while (f.pool->count < f.upTo) {
      UE2Control *c = nullptr;
      if (UE2Error *e = instantiate(x, f.which, &c)) return e;
      if (!poolPush(f.pool, c)) {
        VisualExplorer_Entry_destroy(x, c);
        return outOfMemory(x);
      }
    }
  }
  return nullptr;
}

UE2Control *VisualExplorer_Entry_enumerate(VisualExplorer *x, int32_t n) {
  if (x == nullptr || n < 0) return nullptr;
  VisualExplorerEntries *en = &x->ui.entries;
  // The pools are read as one run of panels: a single header, then folders, files and thumbnails.
  // With a header, 3 folders and 5 files, n = 5 becomes 4 past the header and 1 past the folders,
  // which is file.items[1]. The panel stays the pool's and no reference is added, so the caller
  // must not destroy it.
  if (en->header.count > 0) {
    if (n == 0) return en->header.items[0];
    n--;
  }
  VisualExplorerPool *pools[3] = {&en->folder, &en->file, &en->thumbnail};
  for (VisualExplorerPool *p : pools) {
    if (n < p->count) return p->items[n];
    n -= p->count;
  }
  return nullptr;
}

UE2Error *VisualExplorer_Entry_size(VisualExplorer *x, int32_t kind, int32_t *width, int32_t *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (x == nullptr || width == nullptr || height == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_size invalid params", nullptr);
  // The sizes were measured by Entry_initialise, so no panel is built here. A kind other than 7, 0
  // and 19 counts as a folder row.
  int32_t which = kind == 7    ? VisualExplorer_Template_Thumbnail
                  : kind == 0  ? VisualExplorer_Template_FileRow
                  : kind == 19 ? VisualExplorer_Template_Header
                               : VisualExplorer_Template_FolderRow;
  *width = x->ui.entries.widths[which];
  *height = x->ui.entries.heights[which];
  return nullptr;
}

/* ---- records ---- */

void VisualExplorer_Entry_clear(VisualExplorer *x, VisualExplorerEntryInfo *info) {
  if (info == nullptr) return;
  // The path may point into the caller's buffer or the explorer's pathBuffer, which are not heap
  // blocks to free; only a path of its own is freed. So info->buffer must still be the one the
  // record was filled with, and x the same explorer.
  bool borrowed = info->path == nullptr || info->path == info->buffer ||
                  (x != nullptr && info->path == x->pathBuffer);
  if (!borrowed) Pal_Mem_free(info->path);
  Pal_Mem_free(info->extra);
  Pal_Mem_free(info->displayName);
  memset(info, 0, sizeof *info);
}

UE2Error *VisualExplorer_Entry_results(VisualExplorer *x, int32_t resultRow, char *buffer, int32_t size,
                                       VisualExplorerEntryInfo *info) {
  if (info == nullptr || x == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_results invalid params", nullptr);
  // The old contents are overwritten and not freed, so a used record must go through Entry_clear
  // first.
  memset(info, 0, sizeof *info);
  if (x->resultSet == nullptr)
    return UE2Error_create(x->client, 0, 19, "VisualExplorer_Entry_results no listing", nullptr);
  info->buffer = buffer;
  char *path = nullptr, *name = nullptr;
  int64_t value = 0;
  UE2Error *e = resultRow <= 0 ? UE2ResultSet_first(x->resultSet) : UE2ResultSet_moveTo(x->resultSet, resultRow);
  if (e == nullptr) {
    int32_t id = -1;
    // A Zip listing is not asked for an id, so its records carry -1, which also keeps
    // Entry_decorate from looking for a thumbnail in the index.
    if (!modeIs(x, VisualExplorer_Mode_Zip)) e = UE2ResultSet_getIntByName(x->resultSet, "id", &id);
    info->id = id;
  }
  if (e == nullptr) e = UE2ResultSet_getIntByName(x->resultSet, "attrib", &info->attrib);
  if (e == nullptr && (e = UE2ResultSet_getLongByName(x->resultSet, "modifiedTime", &value)) == nullptr)
    info->modifiedTime = (uint32_t)value;
  if (e == nullptr) e = readString(x, "path", &path);
  if (e == nullptr) e = readString(x, "name", &name);
  if (e == nullptr) {
    value = 0;
    // accessTime and fileSize are optional, so their errors stay apart from e. The columns read
    // before them are required, and an error there ends the read.
    UE2Error *ignored = UE2ResultSet_getLongByName(x->resultSet, "accessTime", &value);
    if (ignored == nullptr) info->accessTime = (uint32_t)value;
    UE2Error_dropExpected(ignored); // a row without the column keeps 0
    value = 0;
    ignored = UE2ResultSet_getLongByName(x->resultSet, "fileSize", &value);
    info->fileSize = ignored == nullptr && value > 0 ? value : 0;
    UE2Error_dropExpected(ignored); // a row without the column keeps 0

    // The name goes into the Url escaped; a name the escape changed is
    // shown as it is.
    char *escapedName = FilePath_escapeName(name);
    // The strings change hands instead of being copied: the record takes over the raw name, and
    // name now holds the escaped one. The frees of escapedName and name below therefore release
    // each string once.
    if (escapedName != nullptr && strcmp(escapedName, name) != 0) {
      info->displayName = name;
      name = escapedName;
      escapedName = nullptr;
    }
    Pal_Mem_free(escapedName);
    size_t pathLength = strlen(path), nameLength = strlen(name);
    bool slash = pathLength > 0 && path[pathLength - 1] == '/';
    // Path /a and name b need 2 + 1 + 1 + 1 = 5 bytes; path /a/ brings its own slash and needs 5
    // as well. In both the name starts at offset 3, which nameOffset records.
    size_t total = pathLength + (slash ? 0 : 1) + nameLength + 1;
    // The buffer is used only if both parts, a slash and the end mark fit with room to spare;
    // otherwise the path is allocated and Entry_clear frees it.
    char *full = buffer != nullptr && pathLength + nameLength + 2 < (size_t)(size > 0 ? size : 0)
                     ? buffer
                     : (char *)Pal_Mem_malloc(total);
    if (full == nullptr) {
      e = outOfMemory(x);
    } else {
      snprintf(full, total, "%s%s%s", path, slash ? "" : "/", name);
      info->path = full;
      info->nameOffset = (int32_t)(pathLength + (slash ? 0 : 1));
      // Bit 4 of attrib marks a folder and is tested first, so a folder named a.zip stays a
      // folder.
      if (info->attrib & 4)
        info->type = VisualExplorer_Entry_Folder;
      else if (endsWithZip(full, strlen(full)))
        info->type = VisualExplorer_Entry_Archive;
      else
        info->type = VisualExplorer_Entry_File;
    }
  }
  Pal_Mem_free(path);
  Pal_Mem_free(name);
  if (e != nullptr) {
    // Frees a display name or path already handed to the record, so the caller gets an empty
    // record along with the error.
    VisualExplorer_Entry_clear(x, info);
    return e;
  }
  return nullptr;
}

UE2Error *VisualExplorer_Entry_details(VisualExplorer *x, int32_t row, VisualExplorerEntryInfo *info) {
  if (x == nullptr || info == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_details invalid params", nullptr);
  memset(info, 0, sizeof *info);
  info->row = row;
  info->id = -1;
  x->pathBuffer[0] = 0;
  info->path = info->buffer = x->pathBuffer;
  UE2Error *e = nullptr;
  const int size = (int)sizeof x->pathBuffer;
  if (modeIs(x, VisualExplorer_Mode_Home)) {
    e = VisualExplorer_Home_details(x, x->options, row, x->pathBuffer, size, info);
  } else if (modeIs(x, VisualExplorer_Mode_Templates)) {
    e = VisualExplorer_Template_details(x, x->templatesType, row, x->pathBuffer, size, info);
  } else if (modeIs(x, VisualExplorer_Mode_Dropbox)) {
    e = VisualExplorer_Dropbox_details(x, 0xffff, row, x->pathBuffer, 0x200, info);
  } else if (modeIs(x, VisualExplorer_Mode_GoogleDocs)) {
    e = VisualExplorer_GoogleDocs_details(x, 0xffff, row, x->pathBuffer, 0x200, info);
  } else {
    bool header = VisualExplorer_listingHasHeader(x) != 0;
    bool up = VisualExplorer_listingHasUpEntry(x) != 0;
    if (header && row == 0) {
      info->type = VisualExplorer_Entry_Header;
      info->attrib = 4;
      const char *cwd = x->cwd != nullptr ? x->cwd : "";
      const char *rest = nullptr;
      // For a directory at or below the documents folder the header shows resource string 154 in
      // place of that folder, followed by the rest of the path. Elsewhere displayName stays null
      // and the path serves.
      if (x->myDocuments != nullptr && under(cwd, x->myDocuments, &rest)) {
        char *head = VisualExplorer_resourceString(x, 154);
        info->displayName = joined(head, rest);
        UE2Mem_free(head);
      }
      size_t n = strlen(cwd);
      while (n > 0 && cwd[n - 1] == '/') n--;
      VisualExplorer_copyUtf8(x->pathBuffer, sizeof x->pathBuffer, cwd, n);
    } else if (up && row == (header ? 1 : 0)) {
      info->type = VisualExplorer_Entry_Folder;
      VisualExplorer_copyUtf8(x->pathBuffer, sizeof x->pathBuffer, "..", 2);
    } else {
      e = VisualExplorer_Entry_results(x, row - specialRows(x) + 1, x->pathBuffer, size, info);
      // Entry_results zeroes the whole record, so the listing row is set again.
      info->row = row;
    }
  }
  if (e == nullptr && modeIs(x, VisualExplorer_Mode_Recent)) info->thumbnail = 1;
  if (e == nullptr && info->displayStringId != 0 && info->displayName == nullptr)
    info->displayName = VisualExplorer_resourceString(x, info->displayStringId);
  return e;
}

/* ---- display ---- */

UE2Error *VisualExplorer_Entry_getDate(VisualExplorer *x, VisualExplorerEntryInfo *info, int32_t size, char *text) {
  if (x == nullptr || info == nullptr || text == nullptr || size < 1)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_getDate invalid params", nullptr);
  text[0] = 0;
  // Recent mode goes by the access time; if that is 0, or in other modes, the modification time is
  // used.
  uint32_t t = modeIs(x, VisualExplorer_Mode_Recent) && info->accessTime != 0 ? info->accessTime : info->modifiedTime;
  // Time 0 means there is no date: the text stays empty and no error is returned, which
  // Entry_decorate uses to hide the date.
  if (t == 0) return nullptr;
  if (Time_isToday(t) || Time_isYesterday(t)) {
    char *s = VisualExplorer_resourceString(x, Time_isToday(t) ? 193 : 194);
    if (s != nullptr) VisualExplorer_copyUtf8(text, (size_t)size, s, strlen(s));
    UE2Mem_free(s);
    return nullptr;
  }
  Pal_tm tm = {};
  if (Pal_localtime(&tm, &t) == nullptr) return nullptr;
  char formatted[64] = {};
  Time_formatSimpleDate(&tm, formatted);
  // Only the part before the first blank is shown: a formatted text A B becomes A.
  const char *blank = strchr(formatted, ' ');
  VisualExplorer_copyUtf8(text, (size_t)size, formatted,
                          blank != nullptr ? (size_t)(blank - formatted) : strlen(formatted));
  return nullptr;
}

UE2Error *VisualExplorer_Entry_getDisplayName(VisualExplorer *x, const char *url, const char *fallback,
                                              int32_t *kind, char **text) {
  if (kind != nullptr) *kind = 0;
  if (text != nullptr) *text = nullptr;
  if (x == nullptr || url == nullptr || kind == nullptr || text == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_getDisplayName invalid params", nullptr);
  const char *rest = nullptr;
  int string = 0;
  if (x->myDocuments != nullptr && under(url, x->myDocuments, &rest)) {
    *kind = 9, string = 154;
  } else if (x->myPictures != nullptr && *x->myPictures && under(url, x->myPictures, &rest)) {
    *kind = 10, string = 155;
  } else if (strcmp(url, "file://templates/") == 0) {
    *kind = 6, string = 153, rest = "";
  } else if (x->templatesRoot != nullptr && under(url, x->templatesRoot, &rest)) {
    *kind = 6, string = 153;
    const char *name = strrchr(rest, '/');
    rest = name != nullptr ? name + 1 : rest;
  } else {
    // These urls are built only when no local root matched. One that could not be built is null,
    // which under() refuses.
    char *dropbox = VisualExplorer_dropboxRoot(x), *content = VisualExplorer_dropboxContentRoot(x);
    char *google = VisualExplorer_googleDocsRoot(x);
    int boxFlag = 0;
    if (under(url, dropbox, &rest))
      *kind = 13, string = 158;
    else if (under(url, content, &rest))
      *kind = 14, string = 158;
    else if (FilePath_isBoxdotnet(url, &boxFlag))
      *kind = boxFlag ? 17 : 18, string = 160, rest = "";
    else if (under(url, google, &rest))
      *kind = 15, string = 159;
    else if (FilePath_isGoogledocs(url, &boxFlag))
      *kind = 16, string = 159, rest = fallback != nullptr ? fallback : "";
    // rest points into url, fallback or a constant and not into these strings, so they can go
    // before the text is joined.
    UE2Mem_free(dropbox);
    UE2Mem_free(content);
    UE2Mem_free(google);
  }
  if (string != 0) {
    char *head = VisualExplorer_resourceString(x, string);
    *text = joined(head != nullptr ? head : "", rest);
    UE2Mem_free(head);
  } else {
    *text = UE2String_duplicate(strncmp(url, kLocalPrefix, sizeof kLocalPrefix - 1) == 0
                                    ? url + sizeof kLocalPrefix - 1
                                    : url);
  }
  return *text != nullptr ? nullptr : outOfMemory(x);
}

UE2Error *VisualExplorer_Entry_decorate(VisualExplorer *x, VisualExplorerEntryInfo *info, UE2Control *control,
                                        int32_t templateLook) {
  if (x == nullptr || info == nullptr || control == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_decorate invalid params", nullptr);
  // 1. The text.
  const char *path = info->path != nullptr ? info->path : "";
  // A display name goes first, then the label. A view with a title shows just the name part of the
  // path, and one without shows the whole path. The check against the path's length keeps the
  // offset from pointing past its end.
  const char *text = path;
  if (info->displayName != nullptr)
    text = info->displayName;
  else if (info->label[0] != 0)
    text = info->label;
  else if (x->ui.title != nullptr && info->nameOffset > 0 && (size_t)info->nameOffset <= strlen(path))
    text = path + info->nameOffset;

  // 2. The file type of the text and its display colour.
  int32_t type = (int32_t)FilePath_fileType(text, nullptr, nullptr);
  // In GoogleDocs mode a text of type 57 is typed again by the extension found for its record; if
  // there is none the type stays 57.
  if (type == 57 && modeIs(x, VisualExplorer_Mode_GoogleDocs)) {
    const char *ext = VisualExplorer_getGoogleDocsExt(x, info);
    if (ext != nullptr) type = (int32_t)FilePath_fileType(ext, nullptr, nullptr);
  }
  uint32_t colour = FilePath_fileColourCode(type);

  // 3. The name.
  UE2Control *name = child(control, templateLook ? 6 : 1);
  // A panel can carry two sets of children: 1, 3 and 4 for the plain look, and 6, 7 and 8 for the
  // template look. Only the set asked for is filled; children 10, 2 and 9 do not depend on it.
  UE2Error *e = setText(name, text);
  if (e == nullptr && name != nullptr && info->style != nullptr) {
    e = UE2Control_applyStyle(name, info->style);
    // The style is used up: a second decorate with the same record does not apply it again.
    info->style = nullptr;
  }

  // 4. Date and size.
  if (e == nullptr) {
    char size[32] = {};
    FilePath_formatFileSize64(size, sizeof size, (uint64_t)(info->fileSize > 0 ? info->fileSize : 0));
    UE2Control *both = child(control, 10);
    if (both != nullptr) {
      char line[128] = {};
      // The date takes at most 79 characters, the separator 3 and the size 31, so 113 and the end
      // mark fit in the 128.
      e = VisualExplorer_Entry_getDate(x, info, 80, line);
      if (e == nullptr && !modeIs(x, VisualExplorer_Mode_GoogleDocs)) {
        size_t n = strlen(line);
        snprintf(line + n, sizeof line - n, "%s%s", n > 0 ? " - " : "", size);
      }
      if (e == nullptr) e = setText(both, line);
      if (e == nullptr) e = setTextColour(both, colour);
      UE2Control_destroy(both);
    } else {
      char date[32] = {};
      e = VisualExplorer_Entry_getDate(x, info, sizeof date, date);
      UE2Control *second = child(control, 2);
      if (e == nullptr && second != nullptr) {
        e = setText(second, date);
        // Set both ways, since a pooled panel may come back with its date hidden by an earlier
        // record.
        if (e == nullptr) e = UE2Control_setVisible(second, date[0] != 0);
      }
      UE2Control_destroy(second);
      if (e == nullptr) e = setChildText(control, 9, size);
    }
  }

  // 5. The icon.
  UE2Control *icon = child(control, templateLook ? 7 : 3);
  if (e == nullptr && (x->options & VisualExplorer_Option_TypeIcons) && icon != nullptr) {
    const char *url = info->icon != nullptr ? info->icon : VisualExplorer_Entry_icon(info->type, text);
    if (url != nullptr) e = setImage(icon, url);
  }

  // 6 and 7. The thumbnail, fitted and centred in its panel.
  UE2Control *thumbPanel = child(control, templateLook ? 8 : 4);
  UE2Control *thumb = thumbPanel != nullptr ? child(thumbPanel, 1) : nullptr;
  // A picture needs a source, an index id or a preview url. A record with neither leaves the child
  // as it is, without even the placeholder.
  if (e == nullptr && thumb != nullptr && info->thumbnail && (info->id != -1 || info->preview != nullptr) &&
      info->type != VisualExplorer_Entry_NoThumbnail) {
    int32_t pw = 0, ph = 0, tw = 0, th = 0;
    UE2Error_report(UE2Control_getDimensions(thumbPanel, &pw, &ph));
    bool shown = false;
    UE2Bitmap *bitmap = nullptr;
    if (info->preview != nullptr) {
      // A preview that cannot be shown leaves the grey placeholder.
      UE2Error *p = setImage(thumb, info->preview);
      shown = p == nullptr;
      UE2Error_dropExpected(p);
      UE2Error_report(UE2Control_getDimensions(thumb, &tw, &th));
    } else {
      // The index's thumbnail; one that cannot be read leaves the grey
      // placeholder.
      UE2Error *t = indexThumbnail(x, info->id, &tw, &th, &bitmap);
      if (t == nullptr) t = setBitmap(thumb, bitmap);
      shown = t == nullptr;
      UE2Error_destroy(t);
    }
    if (e == nullptr && !shown) {
      // No picture: a grey placeholder the size of the panel.
      if (tw < 1 || th < 1) tw = pw, th = ph;
      e = UE2Control_setBackgroundProperties(thumb, 3, (const char *)nullptr, 1, 0x777777, 2, 255, 0);
    }
    if (e == nullptr && tw > 0 && th > 0) {
      int32_t inset = modeIs(x, VisualExplorer_Mode_Recent) ? 8 : 0;
      // Recent mode takes 8 off each direction, so a panel 100 wide offers 92, and a picture of
      // that width, centred, starts at (100 - 92) / 2 = 4. The 64-bit values keep the products
      // below from overflowing.
      int64_t aw = pw - inset, ah = ph - inset;
      int64_t w = tw, h = th;
      // Only a picture larger than the room is resized; a smaller one keeps its size.
      if (aw > 0 && ah > 0 && (w > aw || h > ah)) {
        if (w > h) {
          h = ah * th / tw;
          w = aw;
        } else {
          w = aw * tw / th;
          h = ah;
        }
      }
      e = UE2Control_setDimensions(thumb, (int32_t)w, (int32_t)h);
      if (e == nullptr) e = UE2Control_setPosition(thumb, (int32_t)((pw - w) / 2), (int32_t)((ph - h) / 2));
      // Drawn by the GPU, a recent document's picture is scaled once, inside
      // a margin.
      if (e == nullptr && shown && bitmap != nullptr && x->ui.gpu && modeIs(x, VisualExplorer_Mode_Recent)) {
        e = UE2Bitmap_setScaleDimensions(bitmap, (int32_t)w, (int32_t)h);
        if (e == nullptr) e = UE2Bitmap_setPadding(bitmap, 4);
      }
    }
    // The bitmap has to live until its scale and padding are set. With a preview it is null.
    UE2Bitmap_destroy(bitmap);
  }

  // 8. The templates view's icon beside the thumbnail.
  if (e == nullptr && modeIs(x, VisualExplorer_Mode_Templates) && icon != nullptr) {
    int32_t ox = 0, oy = 0;
    UE2Error_report(UE2Application_getModelInt(x->application, "panel.explorer.iconAdjust", "x", &ox));
    UE2Error_report(UE2Application_getModelInt(x->application, "panel.explorer.iconAdjust", "y", &oy));
    if (ox != 0 || oy != 0) {
      int32_t ew = 0, eh = 0, tw = 0, th = 0, iw = 0, ih = 0, nw = 0, nh = 0;
      UE2Error_report(UE2Control_getDimensions(control, &ew, &eh));
      if (thumb != nullptr) UE2Error_report(UE2Control_getDimensions(thumb, &tw, &th));
      UE2Error_report(UE2Control_getDimensions(icon, &iw, &ih));
      if (name != nullptr) {
        int32_t nx = 0, ny = 0;
        UE2Error_report(UE2Control_getDimensions(name, &nw, &nh));
        UE2Error_report(UE2Control_getPosition(name, &nx, &ny));
        e = UE2Control_setPosition(name, (ew - nw) / 2, ny);
      }
      // With a panel of 200 by 160, a thumbnail of 100 by 80, an icon of 32 by 32 and oy 10, the
      // icon lands at x = 100 + 50 - 32 + 4 = 122 and y = 80 - 10 - 56 = 14.
      if (e == nullptr) e = UE2Control_setPosition(icon, ew / 2 + tw / 2 - iw + 4, eh / 2 - oy - (th + ih) / 2);
      UE2Panel *panel = UE2Panel_fromControl(control, 0);
      UE2ControlCollection *all = nullptr;
      if (e == nullptr && panel != nullptr && UE2Panel_getControls(panel, &all) == nullptr && all != nullptr) {
        // The icon goes to the bottom of the stacking order.
        int32_t at = UE2ControlCollection_getIndex(all, icon);
        if (at > 0) {
          UE2Control *taken = UE2ControlCollection_removeByIndex(all, at);
          if (taken != nullptr) {
            UE2Error_report(UE2ControlCollection_insertAt(all, 0, taken));
            UE2Control_destroy(taken);
          }
        }
        UE2ControlCollection_destroy(all);
      }
    }
  }
  // The children fetched above carry references, dropped here with or without an error. A null is
  // a child the template lacks.
  UE2Control_destroy(name);
  UE2Control_destroy(icon);
  UE2Control_destroy(thumb);
  UE2Control_destroy(thumbPanel);
  return e;
}

UE2Error *VisualExplorer_Entry_undecorate(VisualExplorer *x, UE2Control *control, int32_t templateLook) {
  if (x == nullptr || control == nullptr) return nullptr;
  // templateLook must be the one the panel was decorated with; otherwise the other set of children
  // is blanked and the old name and pictures stay.
  UE2Error *e = setChildText(control, templateLook ? 6 : 1, "");
  if (e == nullptr) e = setChildText(control, 2, "");
  UE2Control *icon = child(control, templateLook ? 7 : 3);
  if (e == nullptr && icon != nullptr) e = UE2Control_setBackgroundProperties(icon, 3, (const char *)nullptr, 4, 255, 0);
  UE2Control_destroy(icon);
  UE2Control *thumbPanel = child(control, templateLook ? 8 : 4);
  UE2Control *thumb = thumbPanel != nullptr ? child(thumbPanel, 1) : nullptr;
  if (e == nullptr && thumb != nullptr)
    e = UE2Control_setBackgroundProperties(thumb, 3, (const char *)nullptr, 4, 255, 0);
  UE2Control_destroy(thumb);
  UE2Control_destroy(thumbPanel);
  return e;
}

UE2Error *VisualExplorer_Entry_callback(VisualExplorer *x, VisualExplorerEntryInfo *info, UE2Control **control,
                                        int32_t *keep) {
  if (keep != nullptr) *keep = 1;
  if (x == nullptr || control == nullptr || keep == nullptr || x->ui.populate.fn == nullptr) return nullptr;
  UE2Control *replacement = nullptr;
  *keep = x->ui.populate.fn(x, *control, info != nullptr ? info->row : -1, info, x->ui.populate.context,
                            &replacement) != 0;
  // A replacement takes the panel's place in *control, and the old panel is destroyed, not pooled.
  // A function that hands back the same panel must not lead to its destruction, hence the second
  // test.
  if (replacement != nullptr && replacement != *control) {
    VisualExplorer_Entry_destroy(x, *control);
    *control = replacement;
  }
  return nullptr;
}

/* ---- the templates view's two looks ---- */

UE2Error *VisualExplorer_Entry_resetTrans(VisualExplorer *x, UE2Control *control, uint32_t type) {
  if (x == nullptr || control == nullptr) return nullptr;
  bool design = type == VisualExplorer_Templates_Designs;
  // The turn is a property of panels in three-dimensional mode; on others
  // the looks alone change.
  UE2Error_report(UE2Control_setProperty(control, 39, 0));
  UE2Error *e = nullptr;
  // Both looks live in the same panel; alpha 255 on one set of children and 0 on the other picks
  // the one that is seen. A child the template lacks is passed over.
  static const int32_t plain[3] = {4, 3, 1}, designed[3] = {8, 7, 6};
  for (int32_t id : plain)
    if (e == nullptr) e = setChildAlpha(control, id, design ? 0 : 255);
  for (int32_t id : designed)
    if (e == nullptr) e = setChildAlpha(control, id, design ? 255 : 0);
  return e;
}

UE2Error *VisualExplorer_Entry_createTransAnim(VisualExplorer *x, UE2Control *control, int32_t index, uint32_t type,
                                               UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  if (x == nullptr || control == nullptr || out == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_Entry_createTransAnim invalid params", nullptr);
  bool look = type == VisualExplorer_Templates_Designs;
  // The turn's set-up properties belong to panels in three-dimensional
  // mode; other panels refuse them and only change their looks.
  const int32_t setup[5][2] = {{25, 13981013}, {38, -4096 * index}, {29, 5}, {30, 6}, {40, 4096 * index}};
  // Two of the values grow with index: for index 2, property 38 gets -8192 and property 40 gets
  // 8192.
  for (const auto &p : setup) UE2Error_report(UE2Control_setProperty(control, (uint32_t)p[0], p[1]));
  // The turn starts from the panel's present value, so one begun before the last has finished does
  // not jump back. The start is 0 if nothing can be read.
  int32_t current = 0;
  UE2Error_report(UE2Control_getProperty(control, 39, &current));
  UE2Error *e = nullptr;

  // The steps, run one after another.
  UE2Animation *steps[12] = {};
  int32_t count = 0;
  // Once a step fails, later calls do nothing. The calls below make at most 2 + 6 + 2 = 10 steps,
  // which fit in the 12 places.
  auto step = [&](UE2Control *target, int32_t property, int32_t from, int32_t to, uint32_t ms) {
    if (e != nullptr) return;
    UE2Animation *a = nullptr;
    e = UE2PropertyAnimation_create(x->application, nullptr, &a);
    if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, ms);
    if (e == nullptr) e = UE2PropertyAnimation_addControl(a, target);
    if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, property, from, to);
    if (a != nullptr) steps[count++] = a;
  };
  step(control, 28, 6, 6, 0);
  // The first half of the turn. The alpha steps that follow have duration 0, so the looks change
  // while the panel stands at the end of this half; the second half then runs from -0x4000 back to
  // 0.
  step(control, 39, current, 0x4000, 300);
  static const int32_t looks[6] = {8, 7, 6, 4, 3, 1};
  for (int32_t id : looks) {
    UE2Control *c = child(control, id);
    bool design = id >= 6;
    int32_t alpha = design == look ? 255 : 0;
    if (c != nullptr) step(c, 9, alpha, alpha, 0);
    UE2Control_destroy(c);
  }
  step(control, 39, -0x4000, 0, 300);
  step(control, 28, 0, 0, 0);
  UE2Animation *whole = nullptr;
  for (int32_t i = 0; e == nullptr && i < count; i++) {
    UE2Animation *next = nullptr;
    // The first round composes with null. Each result replaces the sequence before it, whose
    // reference is dropped, and the order of the steps array is the order of play.
    e = UE2Animation_composeSequential(whole, steps[i], &next);
    UE2Animation_destroy(whole);
    whole = next;
  }
  for (int32_t i = 0; i < count; i++) UE2Animation_destroy(steps[i]);
  if (e != nullptr) {
    UE2Animation_destroy(whole);
    return e;
  }
  *out = whole;
  return nullptr;
}

/* ---- public forms ---- */

UE2Error *VisualExplorer_getEntry(VisualExplorer *x, int32_t index, UE2Control **control) {
  if (control != nullptr) *control = nullptr;
  if (x == nullptr || control == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_getEntry incorrect parameters", nullptr);
  // An index out of range or an empty slot gives null and no error, so callers must test the
  // control too.
  if (index < 0 || index >= x->ui.slotCount || x->ui.slots[index].control == nullptr) return nullptr;
  // The slot keeps its own reference; the caller gets a second one to destroy.
  UE2Control_addRef(x->ui.slots[index].control);
  *control = x->ui.slots[index].control;
  return nullptr;
}

UE2Error *VisualExplorer_getEntryDetails(VisualExplorer *x, int32_t index, VisualExplorerEntryInfo *info) {
  if (x == nullptr || info == nullptr)
    return UE2Error_create(x != nullptr ? x->client : nullptr, 0, UE2Error_BadArgument,
                           "VisualExplorer_getEntryDetails invalid params", nullptr);
  // The record is filled from scratch without freeing what it held. Its path may lie in the
  // explorer's shared buffer, so it has to be used or copied before the next call, and the record
  // given to VisualExplorer_clearEntryInfo when done.
  return VisualExplorer_Entry_details(x, index, info);
}

void VisualExplorer_clearEntryInfo(VisualExplorer *x, VisualExplorerEntryInfo *info) {
  VisualExplorer_Entry_clear(x, info);
}

UE2Error *VisualExplorer_getDisplayName(VisualExplorer *x, const char *url, const char *fallback, int32_t *kind,
                                        char **text) {
  return VisualExplorer_Entry_getDisplayName(x, url, fallback, kind, text);
}

const char *VisualExplorer_getGoogleDocsExt(VisualExplorer *x, VisualExplorerEntryInfo *info) {
  return VisualExplorer_GoogleDocs_getExt(x, info);
}

// The UI gallery's "data" screen: a data source made through the
// application's createDataProvider over the in-memory driver (scheme
// "Fake", 1,000 rows {id, name, size}) or, when KELDA_GALLERY_DATA names
// one, over another specifier (such as "SQLite:rows.db", whose table rows
// has the same columns), a connection, a statement and its
// result set; the first twelve rows and the last one are read through the
// UE2 result-set calls and drawn as lines of text (a 5 x 7 pixel font, three
// times enlarged) under a title band and a line of column names.
//
// Over "FileSys:files.db" the screen lists the folder KELDA_GALLERY_FOLDER
// from the file index (its files by name, the size column being fileSize),
// twelve rows a page, and a vertical drag pages it: up to the next twelve,
// down to the previous ones; each page is read anew through the chain.
//
// A listing driver's specifier ("ZIP:...", "CLOUD:...") lists a folder
// instead: KELDA_GALLERY_DATA_PARAMS holds the connection's parameters and
// KELDA_GALLERY_DATA_SQL the statement (the folder of a cloud listing);
// the rows show their position, "name" and "size". KELDA_GALLERY_TRUST
// names a file of certificate authorities the host's secure connections
// trust in place of the system's (a loopback stand-in's test authority).
//
// Trace lines: "Gallery: data size <rows>", "Gallery: data row <id>
// <name> <size>" for every row shown, "Gallery: data page <first row>" for
// each page of a folder, "Gallery: data error <what> <number>" on failure.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/core/screen_db.h"
#include "libraries/dataproviders/tests/fake_driver.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/base/ue2_dataprovider.h"
#include "tests/gallery_paint.h"
#include "tests/gallery_screen.h"

void GalleryData_draw(FileViewer_Runtime *rt);
bool GalleryData_busy();

namespace {

const uint32_t Background = 0xF4F1E8, Band = 0x2E5E4E, Ink = 0x202020, Paper = 0xFFFFFF;

// Columns of 5 x 7 glyphs, bit 0 the top row.
struct Glyph {
  char c;
  uint8_t columns[5];
};
const Glyph Font[] = {
    {'0', {0x3E, 0x51, 0x49, 0x45, 0x3E}}, {'1', {0x00, 0x42, 0x7F, 0x40, 0x00}},
    {'2', {0x42, 0x61, 0x51, 0x49, 0x46}}, {'3', {0x21, 0x41, 0x45, 0x4B, 0x31}},
    {'4', {0x18, 0x14, 0x12, 0x7F, 0x10}}, {'5', {0x27, 0x45, 0x45, 0x45, 0x39}},
    {'6', {0x3C, 0x4A, 0x49, 0x49, 0x30}}, {'7', {0x01, 0x71, 0x09, 0x05, 0x03}},
    {'8', {0x36, 0x49, 0x49, 0x49, 0x36}}, {'9', {0x06, 0x49, 0x49, 0x29, 0x1E}},
    {'A', {0x7E, 0x11, 0x11, 0x11, 0x7E}}, {'B', {0x7F, 0x49, 0x49, 0x49, 0x36}},
    {'C', {0x3E, 0x41, 0x41, 0x41, 0x22}}, {'D', {0x7F, 0x41, 0x41, 0x22, 0x1C}},
    {'E', {0x7F, 0x49, 0x49, 0x49, 0x41}}, {'F', {0x7F, 0x09, 0x09, 0x09, 0x01}},
    {'G', {0x3E, 0x41, 0x49, 0x49, 0x7A}}, {'H', {0x7F, 0x08, 0x08, 0x08, 0x7F}},
    {'I', {0x00, 0x41, 0x7F, 0x41, 0x00}}, {'J', {0x20, 0x40, 0x41, 0x3F, 0x01}},
    {'K', {0x7F, 0x08, 0x14, 0x22, 0x41}}, {'L', {0x7F, 0x40, 0x40, 0x40, 0x40}},
    {'M', {0x7F, 0x02, 0x0C, 0x02, 0x7F}}, {'N', {0x7F, 0x04, 0x08, 0x10, 0x7F}},
    {'O', {0x3E, 0x41, 0x41, 0x41, 0x3E}}, {'P', {0x7F, 0x09, 0x09, 0x09, 0x06}},
    {'Q', {0x3E, 0x41, 0x51, 0x21, 0x5E}}, {'R', {0x7F, 0x09, 0x19, 0x29, 0x46}},
    {'S', {0x46, 0x49, 0x49, 0x49, 0x31}}, {'T', {0x01, 0x01, 0x7F, 0x01, 0x01}},
    {'U', {0x3F, 0x40, 0x40, 0x40, 0x3F}}, {'V', {0x1F, 0x20, 0x40, 0x20, 0x1F}},
    {'W', {0x3F, 0x40, 0x38, 0x40, 0x3F}}, {'X', {0x63, 0x14, 0x08, 0x14, 0x63}},
    {'Y', {0x07, 0x08, 0x70, 0x08, 0x07}}, {'Z', {0x61, 0x51, 0x49, 0x45, 0x43}},
    {':', {0x00, 0x36, 0x36, 0x00, 0x00}}, {'.', {0x00, 0x60, 0x60, 0x00, 0x00}},
    {'-', {0x08, 0x08, 0x08, 0x08, 0x08}}, {'/', {0x20, 0x10, 0x08, 0x04, 0x02}},
    {'=', {0x14, 0x14, 0x14, 0x14, 0x14}},
};
const int Scale = 3, Advance = 6 * Scale, LineHeight = 10 * Scale;

struct Canvas {
  uint8_t *base;
  int width, height, format, bytes;
  size_t stride;
  void put(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    GalleryPaint_put(base + (size_t)y * stride + (size_t)x * bytes, format, rgb);
  }
  void fill(int x0, int y0, int x1, int y1, uint32_t rgb) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) put(x, y, rgb);
  }
  void text(int x, int y, const char *s, uint32_t rgb) {
    for (; *s != 0; s++, x += Advance) {
      char c = *s >= 'a' && *s <= 'z' ? (char)(*s - 'a' + 'A') : *s;
      for (const Glyph &g : Font) {
        if (g.c != c) continue;
        for (int col = 0; col < 5; col++)
          for (int row = 0; row < 7; row++)
            if (g.columns[col] & (1 << row)) fill(x + col * Scale, y + row * Scale, x + (col + 1) * Scale, y + (row + 1) * Scale, rgb);
      }
    }
  }
};

struct DataScreen {
  FakeDriver fake;
  char lines[14][64];
  int count = 0;
  int32_t size = 0;
  bool read = false;
  int top = 1;      // a folder's first row shown
  int downY = -1;   // where a drag began
  FileViewer_Runtime *rt = nullptr;
  IUIEventHandlerClass *pointerSink = nullptr;
  IUnknownBaseClass *component = nullptr;
};
DataScreen data;
const InterfaceID GalleryDataID = 0x7E570011;
const int PageRows = 12;

// The data source's specifier.
const char *specifier() {
  const char *s = getenv("KELDA_GALLERY_DATA");
  return s != nullptr && s[0] != 0 ? s : "Fake:rows";
}

bool listing() { return strncmp(specifier(), "ZIP:", 4) == 0 || strncmp(specifier(), "CLOUD:", 6) == 0; }
const char *fromEnvironment(const char *name, const char *otherwise) {
  const char *s = getenv(name);
  return s != nullptr && s[0] != 0 ? s : otherwise;
}

void say(const char *format, const char *text, long a = 0) {
  char line[160];
  usnprintfchar(line, sizeof line, format, text, a);
  AlienDebug_output(line);
}

bool fileIndex() { return strncmp(specifier(), "FileSys:", 8) == 0; }

bool ok(UE2Error *e, const char *what) {
  if (e == nullptr) return true;
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  say("Gallery: data error %s %ld\n", what, n);
  return false;
}

void addRow(UE2ResultSet *r, int32_t position) {
  int32_t id = position, size = 0, length = 0;
  char name[32] = "";
  if ((!listing() && !ok(UE2ResultSet_getInt(r, 1, &id), "id")) || !ok(UE2ResultSet_getStringByName(r, "name", nullptr, &length), "length") ||
      length > (int32_t)sizeof name || !ok(UE2ResultSet_getStringByName(r, "name", name, &length), "name") ||
      !ok(UE2ResultSet_getIntByName(r, "size", &size), "size"))
    return;
  char line[96];
  usnprintfchar(line, sizeof line, "Gallery: data row %d %s %d\n", id, name, size);
  AlienDebug_output(line);
  if (data.count < 14) usnprintfchar(data.lines[data.count++], 64, "%4d  %-10s %6d", id, name, size);
}

// Reads the rows through the whole chain: the first twelve and the last,
// or a folder's page from data.top.
void readRows(FileViewer_Runtime *rt) {
  data.read = true;
  data.count = 0;
  const char *trust = getenv("KELDA_GALLERY_TRUST");
  if (trust != nullptr && trust[0] != 0) Tablet_Tcp_setTrustedCertificates(trust);
  FakeDriver_reset(&data.fake);
  UE2Application *app = nullptr;
  if (!ok(UE2Application_create(rt->client, "data", 0x44, &app), "application")) return;
  IUnknownBaseClass *iface = nullptr;
  Comp_lock(rt->ctx);
  IErrorClass *e = IApplication_methods(app->application)->createDataProvider(app->application, specifier(), &iface);
  if (iface != nullptr) {
    DataProvider_DataSource *source = (DataProvider_DataSource *)((IDataProviderBaseClass *)iface)->implementation;
    if (strncmp(specifier(), "Fake:", 5) == 0) FakeDriver_register(source);
    else if (fileIndex()) DataProvider_DataSource_registerFileSysDataProvider(source);
    else if (strncmp(specifier(), "ZIP:", 4) == 0) DataProvider_DataSource_registerZipDataProvider(source);
    else if (strncmp(specifier(), "CLOUD:", 6) == 0) DataProvider_DataSource_registerCloudDataProvider(source);
    else DataProvider_DataSource_registerSqliteDataProvider(source);
  }
  Comp_unlock(rt->ctx);
  UE2DataSource *ds = nullptr;
  UE2Connection *c = nullptr;
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  const char *folder = getenv("KELDA_GALLERY_FOLDER");
  char parameters[600];
  usnprintfchar(parameters, sizeof parameters, "path=%s", folder != nullptr ? folder : "");
  bool opened = ok(UE2Error_fromInterface(rt->client, e), "createDataProvider") && iface != nullptr &&
                ok(UE2DataSource_create(app, (IDataProviderBaseClass *)iface, &ds), "handle") &&
                ok(UE2DataSource_getConnection(ds, fileIndex() ? nullptr : fromEnvironment("KELDA_GALLERY_DATA_PARAMS", nullptr),
                                               &c),
                   "connection");
  if (opened && fileIndex()) {
    // The folder is bound as a value, the listing's parameters as a string.
    opened = ok(UE2Connection_prepareStatement(c,
                                               "SELECT id, name, fileSize AS size FROM knownFiles WHERE path = ? "
                                               "ORDER BY name COLLATE NOCASE",
                                               &s),
                "statement") &&
             ok(UE2Statement_setParameters(s, UE2Statement_String, folder != nullptr ? folder : "",
                                           UE2Statement_ParameterString, parameters, UE2Statement_End),
                "parameters");
  } else if (opened) {
    opened = ok(UE2Connection_prepareStatement(
                    c, fromEnvironment("KELDA_GALLERY_DATA_SQL", "select id, name, size from rows"), &s),
                "statement");
  }
  if (opened && ok(UE2Statement_executeQuery(s, &r), "query") && ok(UE2ResultSet_getSize(r, &data.size), "getSize")) {
    say("Gallery: data size %s%ld\n", "", data.size);
    if (fileIndex()) {
      say("Gallery: data page %s%ld\n", "", data.top);
      if (ok(UE2ResultSet_moveTo(r, data.top), "page")) {
        addRow(r, (int32_t)data.top);
        for (int i = 1; i < PageRows && UE2ResultSet_next(r) == nullptr; i++) addRow(r, (int32_t)data.top + i);
      }
    } else {
      for (int i = 0; i < PageRows && UE2ResultSet_next(r) == nullptr; i++) addRow(r, i + 1);
      if (ok(UE2ResultSet_last(r), "last")) addRow(r, (int32_t)data.size);
    }
  }
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(s);
  UE2Connection_destroy(c);
  UE2DataSource_destroy(ds);
  UE2Application_destroy(app);
}

// A vertical drag of a folder's listing pages it.
int onPointer(IUIEventHandlerClass *, const UIEvent *e) {
  int phase = e->words[2], y = e->words[1];
  if (phase == 0) data.downY = y;
  if (phase != 2 || data.downY < 0 || data.rt == nullptr) return 1;
  int moved = y - data.downY, top = data.top;
  data.downY = -1;
  if (moved < -40 && top + PageRows <= data.size) top += PageRows;
  else if (moved > 40 && top > 1) top = top > PageRows ? top - PageRows : 1;
  if (top == data.top) return 1;
  data.top = top;
  readRows(data.rt);
  GalleryData_draw(data.rt);
  return 1;
}

void tearDown(IUnknownBaseClass *) {
  if (data.pointerSink != nullptr && data.rt != nullptr) {
    IUnknown_release(IUIEventComponent_registerForEvents(data.rt->uiEvents, 0, data.pointerSink));
    IUnknownBaseClass_release(&data.pointerSink->sink.base);
  }
  data.pointerSink = nullptr;
  data.rt = nullptr;
}

// A folder's listing takes the pointer for its drags.
void listenForDrags(FileViewer_Runtime *rt) {
  data.rt = rt;
  Comp_lock(rt->ctx);
  data.component = GalleryScreen_registerComponent(rt, GalleryDataID, tearDown);
  if (data.component != nullptr) data.pointerSink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
  Comp_unlock(rt->ctx);
}

} // namespace

// The feed and history view (gallery_data_feed.cpp).
const char *GalleryDataFeed_url();
int GalleryDataFeed_lines(FileViewer_Runtime *rt, char (*lines)[64], int max, char *title, size_t titleSize);

bool GalleryDataFeed_busy();

// Busy until the rows are read, or, for a feed, until it has arrived and
// been shown.
bool GalleryData_busy() { return GalleryDataFeed_url() != nullptr ? GalleryDataFeed_busy() : !data.read; }

void GalleryData_draw(FileViewer_Runtime *rt) {
  char title[64];
  bool feed = GalleryDataFeed_url() != nullptr;
  if (feed) {
    data.count = GalleryDataFeed_lines(rt, data.lines, 14, title, sizeof title);
  } else if (!data.read) {
    readRows(rt);
    if (fileIndex()) listenForDrags(rt);
  }
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  IScreenClass *screen = rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(screen);
  Kelda_Screen *ks = screen->screen;
  if (base != nullptr && ks != nullptr) {
    Canvas cv;
    cv.base = base;
    cv.width = Kelda_Screen_getNaturalWidth(ks);
    cv.height = Kelda_Screen_getNaturalHeight(ks);
    cv.format = ks->pixelFormat;
    cv.bytes = cv.format == Pixel_Format_r8g8b8x8 ? 4 : 2;
    cv.stride = Wasp_Bitmap_naturalStride(cv.width, cv.format);
    cv.fill(0, 0, cv.width, cv.height, Background);
    cv.fill(0, 0, cv.width, 2 * LineHeight, Band);
    if (!feed) usnprintfchar(title, sizeof title, "%s  %d ROWS", specifier(), data.size);
    cv.text(Advance, LineHeight / 2 + Scale, title, Paper);
    if (!feed) cv.text(Advance, 2 * LineHeight + LineHeight / 2, "  ID  NAME         SIZE", Band);
    for (int i = 0; i < data.count; i++) {
      int y = 3 * LineHeight + LineHeight / 2 + i * LineHeight + (i == PageRows && !feed ? LineHeight / 2 : 0);
      if (i % 2 == 0) cv.fill(0, y - Scale * 2, cv.width, y + LineHeight - Scale * 2, 0xE6E0D0);
      cv.text(Advance, y, data.lines[i], Ink);
    }
  }
  IScreen_unlock(screen);
  int w = 0, h = 0;
  IScreen_getDimensions(screen, &w, &h);
  IScreen_update(screen, 0, 0, w, h);
  Comp_unlock(ctx);
}

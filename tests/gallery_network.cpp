// The UI gallery's "network" screen: an application fetches a page
// (KELDA_GALLERY_PAGE) through the UE2 URL API, reads an Atom feed
// (KELDA_GALLERY_FEED) through the UE2 news-feed API, and writes a file
// under the settings folder with the UE2 file API and reads it back. Each
// result is a row: grey while pending, green when done, red when failed.
// The URL engine and a news-feed engine are filed with the runtime's
// component manager when it has none.
//
// Trace lines: "Gallery: network page done <code> <bytes>" or "... page
// failed <status>", "Gallery: network feed <title>", "Gallery: network feed
// entry <title>" per entry, "Gallery: network file done <text>" or "...
// file failed <step> <error number>".
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "app/explorer/dashboard/newsfeed_engine.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/newsfeed_class.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_fs.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_newsfeed.h"
#include "ui/component/ue2/ue2_url.h"
#include "ui/component/url_engine.h"
#include "tests/gallery_paint.h"
#include "tests/gallery_screen.h"

void GalleryNetwork_draw(FileViewer_Runtime *rt);
bool GalleryNetwork_busy();

namespace {

const InterfaceID GalleryNetworkID = 0x7E570010;
enum Row { PageRow, FeedRow, FileRow, RowCount };
enum State { Pending, Done, Failed };
const uint32_t Background = 0x20262E, Band = 0x37474F, Grey = 0x9E9E9E, Green = 0x2E7D32, Red = 0xC62828;

struct Network {
  bool started = false;
  UE2Application *app = nullptr;
  UE2UrlRequest *page = nullptr;
  UE2Newsfeed *feed = nullptr;
  std::atomic<int> state[RowCount] = {};
};
Network net;

void say(const char *format, const char *text, long n = -1, long m = -1) {
  char line[240];
  if (m >= 0) usnprintfchar(line, sizeof line, format, n, m);
  else if (n >= 0) usnprintfchar(line, sizeof line, format, n);
  else usnprintfchar(line, sizeof line, format, text != nullptr ? text : "");
  AlienDebug_output(line);
}

void onPage(uintptr_t, uintptr_t request, uintptr_t status, uintptr_t response, uintptr_t, uintptr_t received,
            void *) {
  if (!((uint32_t)status & 0x20) || net.state[PageRow] != Pending) return;
  bool ok = !((uint32_t)status & 0x40) && (int32_t)response == 200;
  if (ok) {
    char *body = nullptr;
    UE2UrlRequest_getResponseData((UE2UrlRequest *)request, &body);
    ok = body != nullptr && strlen(body) == (size_t)(int32_t)received;
    UE2Mem_free(body);
  }
  if (ok) say("Gallery: network page done %ld %ld\n", nullptr, (long)(int32_t)response, (long)(int32_t)received);
  else say("Gallery: network page failed %ld\n", nullptr, (long)(uint32_t)status);
  net.state[PageRow] = ok ? Done : Failed;
}

void onFeedMeta(uintptr_t, uintptr_t, uintptr_t title, uintptr_t, uintptr_t, void *) {
  say("Gallery: network feed %s\n", (const char *)title);
  net.state[FeedRow] = title != 0 ? Done : Failed;
}

void onFeedEntry(uintptr_t, uintptr_t, uintptr_t title, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                 uintptr_t, void *) {
  say("Gallery: network feed entry %s\n", (const char *)title);
}

// Writes a file in the settings folder and reads it back.
void fileRoundTrip(UE2ClientContext *client) {
  static const char Text[] = "written by the network screen";
  char *name = nullptr;
  UE2Error *e = UE2Fs_getTempFilename(client, &name);
  UE2Fs *f = nullptr;
  const char *step = "name";
  if (e == nullptr) {
    step = "write";
    e = UE2Fs_open(client, name, 0, &f);
    if (e == nullptr && UE2Fs_write(f, Text, sizeof Text - 1) != sizeof Text - 1) e = UE2Error_createErrorNum(client, 1);
    UE2Fs_close(f);
  }
  char back[64] = "";
  if (e == nullptr) {
    step = "read";
    e = UE2Fs_open(client, name, UE2Fs_ReadOnly, &f);
    size_t n = e == nullptr ? UE2Fs_read(f, back, sizeof back - 1) : 0;
    back[n] = 0;
    UE2Fs_close(f);
  }
  if (e == nullptr) {
    step = "delete";
    e = UE2Fs_delete(client, name);
  }
  bool ok = e == nullptr && strcmp(back, Text) == 0;
  int number = 0;
  UE2Error_getNumber(e, &number);
  if (ok) say("Gallery: network file done %s\n", back);
  else {
    char line[96];
    usnprintfchar(line, sizeof line, "Gallery: network file failed %s %d\n", step, number);
    AlienDebug_output(line);
  }
  UE2Error_destroy(e);
  UE2Mem_free(name);
  net.state[FileRow] = ok ? Done : Failed;
}

// Files the engines the screen needs, when the runtime has none.
void fileEngines(FileViewer_Runtime *rt) {
  IUnknownBaseClass *have = ComponentManager_getComponent(rt->manager, IUrlEngine_ID);
  if (have == nullptr) {
    IUrlEngineClass *engine = nullptr;
    if (UrlEngine_create(rt->ctx, &engine) == 0) {
      IUnknown_release(ComponentManager_registerComponent(rt->manager, &engine->base));
      IUnknown_release(engine);
    }
  }
  IUnknown_release(have);
  have = ComponentManager_getComponent(rt->manager, INewsfeedEngine_ID);
  if (have == nullptr) {
    IUnknownBaseClass *engine = nullptr;
    if (NewsfeedEngine_create(rt->ctx, &engine) == 0) {
      IUnknown_release(ComponentManager_registerComponent(rt->manager, engine));
      IUnknown_release(engine);
    }
  }
  IUnknown_release(have);
}

// The runtime's shutdown takes the handles down with the screen's component.
void tearDown(IUnknownBaseClass *) {
  UE2UrlRequest_destroy(net.page);
  UE2Newsfeed_destroy(net.feed);
  UE2Application_destroy(net.app);
  net.page = nullptr;
  net.feed = nullptr;
  net.app = nullptr;
}

void start(FileViewer_Runtime *rt) {
  net.started = true;
  Comp_lock(rt->ctx);
  fileEngines(rt);
  GalleryScreen_registerComponent(rt, GalleryNetworkID, tearDown);
  Comp_unlock(rt->ctx);
  if (UE2Application_create(rt->client, "network gallery", 0x56, &net.app) != nullptr) {
    for (auto &s : net.state) s = Failed;
    return;
  }
  const char *page = getenv("KELDA_GALLERY_PAGE"), *feed = getenv("KELDA_GALLERY_FEED");
  UE2Url *url = nullptr;
  UE2Error *e = UE2Url_create(net.app, page != nullptr ? page : "", &url);
  // The fetch's steps wait for the lock until the handler is registered.
  Comp_lock(rt->ctx);
  if (e == nullptr) e = UE2Url_request(url, onPage, nullptr, &net.page);
  Comp_unlock(rt->ctx);
  UE2Url_destroy(url);
  if (e != nullptr) net.state[PageRow] = Failed;
  UE2Error_destroy(e);

  e = UE2Newsfeed_create(net.app, &net.feed);
  if (e == nullptr) e = UE2Newsfeed_setOnMetaDataHandler(net.feed, onFeedMeta, nullptr);
  if (e == nullptr) e = UE2Newsfeed_setOnEntryDataHandler(net.feed, onFeedEntry, nullptr);
  if (e == nullptr) e = UE2Newsfeed_read(net.feed, feed != nullptr ? feed : "");
  if (e != nullptr) net.state[FeedRow] = Failed;
  UE2Error_destroy(e);

  fileRoundTrip(rt->client);
}

} // namespace

// Busy until every row is done or failed.
bool GalleryNetwork_busy() {
  if (!net.started) return true;
  for (const auto &s : net.state)
    if (s == Pending) return true;
  return false;
}

void GalleryNetwork_draw(FileViewer_Runtime *rt) {
  if (!net.started) start(rt);
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  IScreenClass *screen = rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(screen);
  Kelda_Screen *ks = screen->screen;
  if (base != nullptr && ks != nullptr) {
    int width = Kelda_Screen_getNaturalWidth(ks), height = Kelda_Screen_getNaturalHeight(ks);
    int format = ks->pixelFormat, bytes = format == Pixel_Format_r8g8b8x8 ? 4 : 2;
    size_t stride = Wasp_Bitmap_naturalStride(width, format);
    int rowHeight = height / 6;
    for (int y = 0; y < height; y++) {
      int row = y / rowHeight - 1; // the first band is the title
      int inRow = y % rowHeight;
      uint32_t rgb = y < rowHeight ? Band : Background;
      if (row >= 0 && row < RowCount && inRow >= rowHeight / 8 && inRow < rowHeight - rowHeight / 8) {
        int s = net.state[row];
        rgb = s == Done ? Green : s == Failed ? Red : Grey;
      }
      for (int x = 0; x < width; x++) {
        uint32_t c = rgb;
        if (row >= 0 && row < RowCount && (x < width / 16 || x >= width - width / 16)) c = Background;
        GalleryPaint_put(base + (size_t)y * stride + (size_t)x * bytes, format, c);
      }
    }
  }
  IScreen_unlock(screen);
  int w = 0, h = 0;
  IScreen_getDimensions(screen, &w, &h);
  IScreen_update(screen, 0, 0, w, h);
  Comp_unlock(ctx);
}

// Preferences the framework sets at start-up and per document, the default
// character set, the render buffers, the object under a screen point, the
// custom shutdown functions and the resize notifications.
#include <ctype.h>
#include <string.h>

#include "libraries/simple/simple_view_internal.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

using namespace simple_view;

namespace {

void setInt(SimpleLib *lib, const char *key, uint32_t value, int mark) {
  Pal_Properties_setInt(lib->ctx, lib->ctx->properties, key, value, mark);
}

bool containsNoCase(const char *text, const char *part) {
  size_t n = strlen(part);
  for (const char *p = text; *p != '\0'; p++) {
    size_t i = 0;
    while (i < n && p[i] != '\0' && tolower((unsigned char)p[i]) == part[i]) i++;
    if (i == n) return true;
  }
  return false;
}

bool endsWithNoCase(const char *text, const char *tail) {
  size_t a = strlen(text), b = strlen(tail);
  if (b > a) return false;
  for (size_t i = 0; i < b; i++)
    if (tolower((unsigned char)text[a - b + i]) != tail[i]) return false;
  return true;
}

} // namespace

int AppSimple_initPrefs(SimpleLib *lib) {
  if (lib == nullptr || lib->ctx == nullptr || lib->ctx->properties == nullptr) return 0;
  setInt(lib, "EnableAutoDetect", 1, 1);
  setInt(lib, "page.on.demand", 0, 0);
  setInt(lib, "reflow.reject.width", 0, 0);
  setInt(lib, "reflow.reject.height", 0, 0);
  setInt(lib, "EnableImages", 1, 1);
  setInt(lib, "EnableFlash", 0, 1);
  if (lib->config.scriptSetting != 2) setInt(lib, "EnableJS", lib->config.scriptSetting == 0 ? 1 : 0, 1);
  setInt(lib, "HttpProxyEnable", 0, 1);
  setInt(lib, "Quarel_thumbnailsMax", (uint32_t)lib->config.thumbnailsMax, 1);
  if (lib->config.imageCacheBytes != -1) setInt(lib, "Quarel_Image_Cache_Bytes", (uint32_t)lib->config.imageCacheBytes, 1);
  setInt(lib, "Quarel_CacheMaxSize", (uint32_t)lib->config.cacheMaxSize, 1);
  AppSimple_initThumbnailSize(lib, lib->config.flowMode);
  return 0;
}

int AppSimple_subsampleThreshold(uint32_t type, uint32_t rawSize) {
  static const struct {
    uint32_t size;
    int threshold;
  } rows[] = {{4096u * 1024, 1024}, {3584u * 1024, 904}, {3072u * 1024, 808}, {2560u * 1024, 640}};
  int value = -1;
  if ((type == 16 || type == 17) && rawSize >= 0x280000)
    for (const auto &row : rows)
      if (rawSize >= row.size) {
        value = row.threshold;
        break;
      }
  if (type == 25 || type == 18) return 640;
  if ((type == 16 || type == 17) && rawSize == 0) return 640;
  return value;
}

int AppSimple_setDocProperties(SimpleLib *lib, Url *url) {
  if (lib == nullptr || lib->ctx == nullptr || lib->ctx->properties == nullptr) return 0;
  char *text = url != nullptr ? Url_toUtf8String(url, 31) : nullptr;
  const char *t = text != nullptr ? text : "1";
  setInt(lib, "LowMemoryAnimations", lib->config.lowMemoryAnimationsOff != 0 || containsNoCase(t, ".gif") ? 0 : 1, 0);
  static const char *const images[] = {".bmp", ".gif", ".jpg", ".jpeg", ".png", ".wbmp"};
  bool image = false;
  for (const char *e : images) image = image || endsWithNoCase(t, e);
  setInt(lib, "cache.path.size", image ? 0 : 64, 0);
  setInt(lib, "cache.clipmask.size", image ? 0 : 128, 0);
  int threshold = (int)viewProp(lib, "FV_StaticSubsampleThresholdOverride", 0);
  if (threshold == 0) {
    uint16_t *wide = ustrdupchar(t);
    uint32_t type = wide != nullptr ? File_getTypeFromFileExtension(wide, nullptr) : 0;
    Pal_Mem_free(wide);
    uint32_t raw = Heap_isExpandingHeap() ? 0 : (uint32_t)Heap_getRawSize();
    threshold = AppSimple_subsampleThreshold(type, raw);
  }
  if (threshold > 0) setInt(lib, "subsample.threshold", (uint32_t)threshold, 0);
  Pal_Mem_free(text);
  Image_config(lib->ctx);
  return 0;
}

void AppSimple_initEncoding(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->properties == nullptr) return;
  uint16_t *value = Pal_Properties_getString(ctx, ctx->properties, "DefaultCharacterSet", nullptr);
  if (value != nullptr) {
    Pal_Mem_free(value);
    return;
  }
  const uint16_t *name = Uconv_convertLocaleEncodingToString(Pal_getLocaleEncoding());
  if (name != nullptr) Pal_Properties_setString(ctx, ctx->properties, "DefaultCharacterSet", name, 1);
}

int AppSimple_createRenderBuffer(SimpleLib *lib) {
  if (lib == nullptr || lib->renderBuffers != nullptr) return 0;
  intptr_t n = lib->config.renderBuffers;
  if (n <= 0) return 0;
  auto **buffers = (void **)Pal_Mem_calloc((size_t)n, sizeof(void *));
  if (buffers == nullptr) return Error_OutOfMemory;
  for (intptr_t i = 0; i < n; i++) buffers[i] = Pal_Mem_malloc(102400);
  lib->renderBuffers = buffers;
  return 0;
}

void AppSimple_freeRenderBuffer(SimpleLib *lib) {
  if (lib == nullptr || lib->renderBuffers == nullptr) return;
  for (intptr_t i = 0; i < lib->config.renderBuffers; i++) Pal_Mem_free(lib->renderBuffers[i]);
  Pal_Mem_free(lib->renderBuffers);
  lib->renderBuffers = nullptr;
}

/* ---- hit testing -------------------------------------------------------------------------------- */

namespace {

// One search; 1 when it found an object no farther than the best so far.
int findObjectAtPoint(CommonDispman *dispman, UnidispDocView *view, int x, int y, int distance, uint32_t kind,
                      Edr_Object **object, Edr **document, Point *point, uint32_t *best) {
  Edr_Object *obj = nullptr;
  Edr *doc = nullptr;
  Point p = {0, 0};
  BoundingBox box = {0, 0, 0, 0};
  int32_t offset = 0;
  int after = 0;
  int err = CommonDispman_findObjectAtScreenPoint(dispman, &obj, &doc, &p, &box, nullptr, &offset, &after, x, y, kind);
  if (err != 0 || obj == nullptr) {
    viewIgnoreOom(err);
    return 0;
  }
  Point c0 = {box.x0, box.y0}, c1 = {box.x1, box.y1}, s0 = {0, 0}, s1 = {0, 0};
  err = CommonDocView_convertPointDocToScreen(view, doc, &c0, &s0);
  if (err == 0) err = CommonDocView_convertPointDocToScreen(view, doc, &c1, &s1);
  if (err != 0) {
    viewIgnoreOom(err);
    Edr_Obj_releaseHandle(doc, obj);
    return 0;
  }
  int lx = s0.x < s1.x ? s0.x : s1.x, hx = s0.x < s1.x ? s1.x : s0.x;
  int ly = s0.y < s1.y ? s0.y : s1.y, hy = s0.y < s1.y ? s1.y : s0.y;
  int cx = x < lx ? lx : x > hx ? hx : x, cy = y < ly ? ly : y > hy ? hy : y;
  uint32_t d = Wasp_Length(cx, cy, x, y);
  if (d <= (uint32_t)distance && d <= *best) {
    if (*object != nullptr) Edr_Obj_releaseHandle(*document, *object);
    *object = obj;
    *document = doc;
    *point = {cx, cy};
    *best = d;
    return 1;
  }
  Edr_Obj_releaseHandle(doc, obj);
  return 0;
}

} // namespace

void *AppSimple_getObjectAtPosition(SimpleLib *lib, int x, int y, int distance, int flags, int *found, Point *point,
                                    Edr **document, Edr_Object **object) {
  if (found == nullptr || point == nullptr || document == nullptr || object == nullptr) return nullptr;
  *found = 0;
  *point = {0, 0};
  *document = nullptr;
  *object = nullptr;
  uint32_t best = 0xFFFFFFFFu;
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  UnidispDocView *view = doc != nullptr ? SimpleDocument_getDocViewAtPoint(doc, x, y) : nullptr;
  if (view == nullptr) return nullptr;
  CommonDispman *d = lib->dispman;
  bool first = false;
  if (!(flags & 1) && findObjectAtPoint(d, view, x, y, distance, 130, object, document, point, &best)) {
    *found = 1;
    first = true;
  }
  if (!(flags & 2) && !(flags & 4)) {
    Point before = *point;
    if (findObjectAtPoint(d, view, x, y, distance, 3, object, document, point, &best) && first) *point = before;
  }
  if (!(flags & 8) && findObjectAtPoint(d, view, x, y, distance, 2048, object, document, point, &best)) *found |= 8;
  if (!(flags & 16) && findObjectAtPoint(d, view, x, y, distance, 4096, object, document, point, &best)) *found |= 16;
  return nullptr;
}

/* ---- shutdown functions, resize notifications, identification ------------------------------------ */

namespace {
struct ShutdownNode {
  ShutdownNode *next;
  void (*fn)(SimpleLib *lib);
};
} // namespace

void AppSimple_performCustomShutdownFunctions(SimpleLib *lib) {
  if (lib == nullptr) return;
  auto *n = (ShutdownNode *)lib->shutdownEntry;
  lib->shutdownEntry = nullptr;
  while (n != nullptr) {
    ShutdownNode *next = n->next;
    if (n->fn != nullptr) n->fn(lib);
    Pal_Mem_free(n);
    n = next;
  }
}

void AppSimple_handlerCallResizeStart(SimpleLib *lib, void *window, int width, int height, intptr_t value) {
  intptr_t record[4] = {(intptr_t)window, width, height, value};
  Handler_call(lib, Handler_ResizeStart, record);
}

void AppSimple_handlerCallResizeEnd(SimpleLib *lib, void *window, int width, int height, intptr_t value) {
  intptr_t record[4] = {(intptr_t)window, width, height, value};
  Handler_call(lib, Handler_ResizeEnd, record);
}

// The identification feature's slot (2) stays empty in this system: the
// hooks have nothing to start or complete.
void AppSimple_startIdent(SimpleLib *, intptr_t) {}
void handleIdentComplete(Kelda_Context *, SimpleLib *) {}

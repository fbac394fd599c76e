// The splash screen's choices: which picture a screen shows, how picture
// and labels are laid out, and the version label's text.
#include "app/fileviewer/fileviewer_app.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"

namespace {

// A copy of path whose last component tail is replaced by "xga-" + tail;
// null without memory, a plain copy when path does not end in tail.
char *xgaVariant(const char *path, const char *tail) {
  // With tail "splash-screen-portrait.jpg", "a/splash-screen-portrait.jpg" becomes
  // "a/xga-splash-screen-portrait.jpg". The n + 5 bytes hold the path, the four characters of
  // "xga-" and the terminator.
  size_t n = strlen(path), t = strlen(tail);
  // The length test comes first, so path + n - t never points before the start of a short path.
  int ends = n >= t && strcmp(path + n - t, tail) == 0;
  char *out = (char *)Pal_Mem_malloc(n + 5);
  if (out == nullptr) return nullptr;
  if (!ends) {
    memcpy(out, path, n + 1);
    return out;
  }
  memcpy(out, path, n - t);
  memcpy(out + n - t, "xga-", 4);
  memcpy(out + n - t + 4, tail, t + 1);
  return out;
}

char *copy(const char *path) {
  size_t n = strlen(path);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out != nullptr) memcpy(out, path, n + 1);
  return out;
}

} // namespace

// The result is a new buffer that the caller frees with Pal_Mem_free, or null when the chosen path
// is null or memory is short. Only exactly 1024x768 and 768x1024 ask for the "xga-" name; a square
// screen takes the portrait picture.
char *UE2FileViewerApp_splashPicture(const char *portrait, const char *landscape, int width, int height) {
  if (width == 1024 && height == 768 && landscape != nullptr) {
    char *p = xgaVariant(landscape, "splash-screen-landscape.jpg");
    return p != nullptr ? p : copy(landscape);
  }
  if (width == 768 && height == 1024 && portrait != nullptr) {
    char *p = xgaVariant(portrait, "splash-screen-portrait.jpg");
    return p != nullptr ? p : copy(portrait);
  }
  const char *path = width <= height ? portrait : landscape;
  return path != nullptr ? copy(path) : nullptr;
}

void UE2FileViewerApp_splashLayout(int W, int H, int R, int IW, int IH, int l1w, int l1h, int l2w, int mx, int my,
                                   UE2FileViewerApp_SplashLayout *out) {
  if (out == nullptr) return;
  *out = UE2FileViewerApp_SplashLayout{};
  // An unturned screen whose orientation differs from the picture's is treated as rotation 4:
  // 800x480 with a 480x800 picture gives 270 degrees. A square screen or picture is left alone.
  if (R == 1 && ((H < W && IW < IH) || (W < H && IH < IW))) R = 4;
  out->rotation = R;
  // The picture's extent on the screen after turning; rotations 2 and 4 swap its sides.
  int w0 = (R == 2 || R == 4) ? IH : IW, h0 = (R == 2 || R == 4) ? IW : IH;
  out->width = IW;
  out->height = IH;
  out->originX = IW / 2;
  out->originY = IH / 2;
  if (w0 > 0 && h0 > 0 && (W < w0 || H < h0 || (W > w0 && H > h0))) {
    // Whole percentages, the smaller one winning so that the picture fits both ways. A 480x800
    // picture on 600x1024 gives sh 128 and sw 125, so 600x1000 with origin (300, 500).
    int sh = 100 * H / h0, sw = 100 * W / w0;
    int s = sh < sw ? sh : sw;
    // From 85 to 100 percent the picture keeps its own size, so a slightly larger one overhangs
    // the edges.
    if (s < 85 || s > 100) {
      out->scaled = 1;
      out->width = IW * s / 100;
      out->height = IH * s / 100;
      out->originX = IW * s / 200;
      out->originY = IH * s / 200;
    }
  }
  out->x = W / 2;
  out->y = H / 2;
  out->degrees = R == 2 ? 90 : R == 3 ? 180 : R == 4 ? 270 : 0;
  // The version sits in the corner that is lower left for the turned reader, the notice after it.
  // With W 480, H 800, a version label of 100x20 and margins 10 and 5, the default case gives (10,
  // 775) and (120, 775), case 2 gives (25, 10) and (25, 120).
  switch (R) {
  case 2:
    out->versionX = my + l1h;
    out->versionY = mx;
    out->noticeX = my + l1h;
    out->noticeY = l1w + 2 * mx;
    break;
  case 3:
    out->versionX = W - l1w - mx;
    out->versionY = my + l1h;
    out->noticeX = W - l1w - mx - l2w - mx;
    out->noticeY = my + l1h;
    break;
  case 4:
    out->versionX = W - l1h - my;
    out->versionY = H - l1w - mx;
    out->noticeX = W - l1h - my;
    out->noticeY = H - l1w - mx - l2w - mx;
    break;
  default:
    out->versionX = mx;
    out->versionY = H - l1h - my;
    out->noticeX = l1w + 2 * mx;
    out->noticeY = H - l1h - my;
    break;
  }
}

void UE2FileViewerApp_splashVersion(const char *versionText, char out[32]) {
  out[0] = '\0';
  // The first 16 characters are skipped, so a usable string needs at least 17.
  if (versionText == nullptr || strlen(versionText) < 17) return;
  const char *name = versionText + 16;
  const char *first = strchr(name, '@');
  if (first == nullptr) return;
  const char *second = strchr(first + 1, '@');
  size_t nameLength = (size_t)(first - name);
  size_t versionLength = second != nullptr ? (size_t)(second - first - 1) : strlen(first + 1);
  size_t n = 0;
  for (size_t i = 0; i < nameLength && n < 31; i++) out[n++] = name[i];
  if (n < 31) out[n++] = ' ';
  for (size_t i = 0; i < versionLength && n < 31; i++) out[n++] = first[1 + i];
  out[n] = '\0';
}

// Resource names: each input is resolved as a name against fixed roots
// (an application's resource path, a theme package's and a model's root),
// with both choices for plain names. A name under "res://app/",
// "res://model/" or "res://mcf/", or a plain one, must never give a URL
// whose decoded path leaves its root or still holds a ".." segment; names
// with another scheme are taken as they stand and are not checked.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/ctrl_runtime.h"

namespace {

// The path as the file layer reads it: decoded, in 16-bit units.
std::u16string decodedPath(Url *url) {
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return u"";
  std::u16string out;
  for (uint16_t *p = path; *p != 0; p++) out.push_back((char16_t)*p);
  Pal_Mem_free(path);
  return out;
}

std::u16string wide(const char *ascii) {
  std::u16string out;
  for (; *ascii != '\0'; ascii++) out.push_back((char16_t)*ascii);
  return out;
}

void check(const char *base, const char *resourcePath, const char *name, int relative, const char *floor) {
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResource(base, resourcePath, name, relative, &url);
  if (err != 0) {
    if (url != nullptr) abort();
    return;
  }
  bool scheme = strncmp(name, "res://app/", 10) != 0 && strncmp(name, "res://model/", 12) != 0 &&
                strncmp(name, "res://mcf/", 10) != 0 && strchr(name, ':') != nullptr;
  if (!scheme) {
    std::u16string path = decodedPath(url), start = wide(floor);
    if (path.compare(0, start.size(), start) != 0) abort();
    if (path.find(u"/../") != std::u16string::npos ||
        (path.size() >= 3 && path.compare(path.size() - 3, 3, u"/..") == 0))
      abort();
  }
  Url_destroy(url);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 2048) return 0;
  std::string name((const char *)data, size);
  name = name.c_str(); // up to the first NUL
  bool model = name.compare(0, 12, "res://model/") == 0;
  bool mcf = name.compare(0, 10, "res://mcf/") == 0;
  check("file://localhost/model/", "file://localhost/apps/viewer/", name.c_str(), 1,
        model ? "/model/" : mcf ? "/apps/" : "/apps/viewer/");
  bool plainToBase = !model && !mcf && name.compare(0, 10, "res://app/") != 0;
  check("file://localhost/model/", "file://localhost/themes/dark.mcf/", name.c_str(), 0,
        model || plainToBase ? "/model/" : mcf ? "/themes/" : "/themes/dark.mcf/");
  return 0;
}

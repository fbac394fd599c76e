// The run-time context and the resource-name resolver.
#include "ui/model/ctrl_runtime.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

enum Kind { App, Model, Mcf, Plain };

const char AppPrefix[] = "res://app/", ModelPrefix[] = "res://model/", McfPrefix[] = "res://mcf/";

bool startsWith(const char *text, const char *prefix, size_t n) {
  return Ustring_strncasecmp(text, prefix, n) == 0;
}

// True when the n bytes of segment spell "." (dots == 1) or ".." (dots ==
// 2), a dot also written "%2e".
bool isDots(const char *segment, size_t n, int dots) {
  int seen = 0;
  for (size_t i = 0; i < n;) {
    if (segment[i] == '.') {
      i++;
    } else if (segment[i] == '%' && i + 2 < n && segment[i + 1] == '2' &&
               (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
      i += 3;
    } else {
      return false;
    }
    seen++;
  }
  return seen == dots;
}

// rest with its "." and ".." path segments folded, never above its start;
// the query or fragment (from "?" or "#") is kept as it stands. A new
// string or null for memory.
char *fold(const char *given) {
  // Dots and separators written "%2e" and "%2f" are what a file path
  // decodes them to, so they are folded as such.
  size_t n = Pal_strlen(given);
  char *rest = (char *)Pal_Mem_malloc(n + 1);
  if (rest == nullptr) return nullptr;
  size_t m = 0;
  bool inPath = true;
  for (size_t i = 0; i < n; i++) {
    if (given[i] == '?' || given[i] == '#') inPath = false;
    char c = given[i];
    if (inPath && c == '%' && i + 2 < n && given[i + 1] == '2') {
      char d = given[i + 2];
      if (d == 'e' || d == 'E' || d == 'f' || d == 'F') {
        c = d == 'e' || d == 'E' ? '.' : '/';
        i += 2;
      }
    }
    rest[m++] = c;
  }
  rest[m] = '\0';
  n = m;
  size_t pathEnd = 0;
  while (pathEnd < n && rest[pathEnd] != '?' && rest[pathEnd] != '#') pathEnd++;
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) {
    Pal_Mem_free(rest);
    return nullptr;
  }
  size_t o = 0;
  bool leading = pathEnd > 0 && rest[0] == '/';
  if (leading) out[o++] = '/';
  size_t floor = o;
  for (size_t i = leading ? 1 : 0; i <= pathEnd;) {
    size_t j = i;
    while (j < pathEnd && rest[j] != '/') j++;
    size_t len = j - i;
    bool last = j >= pathEnd;
    if (isDots(rest + i, len, 2)) {
      // Back to the start of the previous segment, never below the floor.
      if (o > floor) {
        o--; // the separator after the previous segment
        while (o > floor && out[o - 1] != '/') o--;
      }
    } else if (len > 0 && !isDots(rest + i, len, 1)) {
      memcpy(out + o, rest + i, len);
      o += len;
      if (!last) out[o++] = '/';
    } else if (len == 0 && !last && o > floor && out[o - 1] != '/') {
      out[o++] = '/';
    }
    if (last) break;
    i = j + 1;
  }
  memcpy(out + o, rest + pathEnd, n - pathEnd);
  o += n - pathEnd;
  out[o] = '\0';
  Pal_Mem_free(rest);
  return out;
}

} // namespace

int CtrlRunTimeContext_initialise(Kelda_Context *ctx, intptr_t applicationId, CtrlRunTimeContext **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || out == nullptr) return Error_BadArgument;
  CtrlRunTimeContext *context = (CtrlRunTimeContext *)Pal_Mem_calloc(1, sizeof *context);
  if (context == nullptr) return Error_OutOfMemory;
  context->applicationId = applicationId;
  *out = context;
  return 0;
}

void CtrlRunTimeContext_finalise(CtrlRunTimeContext *context) {
  if (context == nullptr) return;
  Pal_Mem_free(context->path);
  Pal_Mem_free(context);
}

int CtrlRunTimeContext_setPath(CtrlRunTimeContext *context, const char *path) {
  if (context == nullptr) return Error_BadArgument;
  char *copy = nullptr;
  if (path != nullptr && (copy = Ustring_strdup(path)) == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(context->path);
  context->path = copy;
  return 0;
}

int CtrlRunTimeContext_resolveResource(const char *base, const char *resourcePath, const char *name,
                                       int relativeToApplication, Url **url) {
  if (url != nullptr) *url = nullptr;
  if (name == nullptr || url == nullptr) return Error_BadArgument;
  Kind kind = Plain;
  const char *rest = name;
  if (startsWith(name, AppPrefix, sizeof AppPrefix - 1)) {
    kind = App;
    rest = name + sizeof AppPrefix - 1;
  } else if (startsWith(name, ModelPrefix, sizeof ModelPrefix - 1)) {
    kind = Model;
    rest = name + sizeof ModelPrefix - 1;
  } else if (startsWith(name, McfPrefix, sizeof McfPrefix - 1)) {
    kind = Mcf;
    rest = name + sizeof McfPrefix - 1;
  } else if (Pal_strchr(name, ':') != nullptr) {
    return Url_fromFilename(name, url, 1);
  }
  const char *root = kind == Model || (kind == Plain && !relativeToApplication) ? base : resourcePath;
  if (root == nullptr || name[0] == '\0') return Error_BadArgument;

  // The cut of the resource path for "res://mcf/": the folder that holds
  // the theme package, or else the parent of the path's last component.
  size_t rootLength = Pal_strlen(root), cut = rootLength;
  bool cutting = false;
  if (kind == Mcf) {
    const char *mcf = Pal_strstr(root, ".mcf/");
    size_t from = 0;
    if (mcf != nullptr) {
      from = (size_t)(mcf - root);
      cutting = true;
    } else if (rootLength > 1) {
      from = rootLength - 1; // the second-to-last character is the first looked at
      cutting = true;
    }
    if (cutting) {
      cut = 0;
      for (size_t i = from; i-- > 0;)
        if (root[i] == '/') {
          cut = i;
          break;
        }
    }
  }

  char *folded = fold(rest);
  if (folded == nullptr) return Error_OutOfMemory;
  size_t restLength = Pal_strlen(folded);
  // A root written as a bare file path ("/res") is a file URL.
  const char fileScheme[] = "file://";
  bool bare = root[0] == '/';
  char *text = (char *)Pal_Mem_malloc(rootLength + restLength + 2 + (bare ? sizeof fileScheme : 0));
  if (text == nullptr) {
    Pal_Mem_free(folded);
    return Error_OutOfMemory;
  }
  size_t o = 0;
  if (bare) {
    memcpy(text, fileScheme, sizeof fileScheme - 1);
    text += sizeof fileScheme - 1;
  }
  if (cutting) {
    memcpy(text, root, cut);
    o = cut;
    text[o++] = '/';
    // The joined text keeps one separator.
    const char *r = folded;
    while (*r == '/') r++;
    memcpy(text + o, r, Pal_strlen(r));
    o += Pal_strlen(r);
  } else {
    memcpy(text, root, rootLength);
    o = rootLength;
    if (rootLength > 0 && root[rootLength - 1] != '/' && folded[0] != '/') text[o++] = '/';
    memcpy(text + o, folded, restLength);
    o += restLength;
  }
  text[o] = '\0';
  Pal_Mem_free(folded);
  if (bare) text -= sizeof fileScheme - 1;
  Url *made = Url_createFromUtf8(text);
  Pal_Mem_free(text);
  if (made == nullptr) return Error_OutOfMemory;
  if (kind == App || kind == Model) {
    uint16_t *scheme = UrlText_fromUtf8("res");
    int altered = scheme != nullptr ? Url_alterSegment(made, Url_Scheme, scheme) : 0;
    Pal_Mem_free(scheme);
    if (!altered) {
      Url_destroy(made);
      return Error_OutOfMemory;
    }
  }
  *url = made;
  return 0;
}

int CtrlRunTimeContext_resolveResourceModel(Kelda_Context *ctx, const char *name, Url **url) {
  if (url != nullptr) *url = nullptr;
  if (ctx == nullptr || name == nullptr || url == nullptr) return Error_BadArgument;
  // An absolute path names a file in the engine's folder, not one under
  // the model.
  if (name[0] == '/') return Url_fromFilename(name, url, 1);
  const Url *root = nullptr;
  if (UiModel_slot(ctx)->uiModelMan != nullptr) root = UiModel_getModelRoot(UiModelMan_getSystemModel(UiModel_slot(ctx)->uiModelMan));
  char *text = root != nullptr ? Url_toUtf8String(root, Url_All) : nullptr;
  if (text != nullptr) {
    int err = CtrlRunTimeContext_resolveResource(text, nullptr, name, 0, url);
    Pal_Mem_free(text);
    return err;
  }
  *url = Url_createFromUtf8(name);
  return *url != nullptr ? 0 : Error_OutOfMemory;
}

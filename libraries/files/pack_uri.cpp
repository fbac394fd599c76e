// Package Urls; see pack_uri.h.
#include "libraries/files/pack_uri.h"

#include "libraries/files/url.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// Copies a pack Url's authority, unescapes the copy in place and parses it as a Url of its own,
// leaving *packageUrl null on failure.
int PackUri_getAuthorityAsUrl(const struct Url *packUrl, struct Url **packageUrl) {
  if (packageUrl == nullptr) return Error_MissingArgument;
  *packageUrl = nullptr;
  if (packUrl == nullptr) return Error_MissingArgument;
  uint16_t *text = nullptr;
  if (!Url_extractSegment(packUrl, Url_Authority, &text)) return Error_OutOfMemory;
  if (text == nullptr) return Error_MissingArgument;
  // Commas go first, so an escaped one survives as a comma: "a,b%2Cc" becomes "a/b%2Cc", then
  // "a/b,c".
  for (uint16_t *p = text; *p != 0; p++) {
    if (*p == ',') *p = '/';
  }
  (void)UrlText_percentDecode(text); // an escaped NUL stays as written
  int err = 0;
  *packageUrl = Url_create(text);
  if (*packageUrl == nullptr) err = Error_OutOfMemory;
  Pal_Mem_free(text);
  return err;
}

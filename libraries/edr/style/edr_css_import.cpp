// Style sheets read from files and "@import": the file's text decoded by
// the encoding it declares or shows, and imports resolved, limited and
// read synchronously.
#include <string.h>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/encoding_detect.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/edr/style/edr_css_sheet_internal.h"
#include "libraries/styles/css_internal.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

const size_t Block = 2048;
// A style sheet is small: text beyond this many units is not read.
const size_t MaxUnits = (size_t)1 << 22;

int isLocal(const Url *url) {
  int scheme = url ? Url_getScheme(url) : Url_SchemeNone;
  return scheme == Url_SchemeFile || scheme == Url_SchemeRes || scheme == Url_SchemeRam;
}

// Whether the import of url from the sheets of chain stays within the
// limits: depth, no URL twice on the chain, no local file from a remote
// sheet.
int importAllowed(const Css_ImportChain *chain, const Url *url) {
  if (chain->depth + 1 > CSS_MAX_IMPORT_DEPTH) return 0;
  for (const Css_ImportChain *c = chain; c != nullptr; c = c->parent)
    if (c->url && Url_cmpEquivalent(c->url, url)) return 0;
  if (isLocal(url) && chain->url && !isLocal(chain->url)) return 0;
  return 1;
}

// The whole text of the file, decoded to 16-bit units in blocks of at most
// 2048 bytes; a character split by a block is read again with the next.
int readText(Kelda_Context *context, File *file, uint16_t **out, size_t *outLength) {
  *out = nullptr;
  *outLength = 0;
  uint16_t *text = nullptr;
  size_t length = 0, capacity = 0;
  Uconv_Filter filter = nullptr;
  Uconv_FilterState state = {0, 0};
  int err = 0;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t got = 0;
    err = File_read(file, Block, &data, &got);
    if (err) break;
    if (got > Block) got = Block;
    if (got == 0) {
      err = File_readDone(file, 0);
      break;
    }
    if (filter == nullptr) {
      void *charset = nullptr;
      if (File_getInfo(file, File_Info_Charset, &charset) != 0) charset = nullptr;
      filter = EncodingDetect_getBestFilter(context, (const uint16_t *)charset, data, got, Uconv_Encoding_Utf8);
      if (filter == nullptr) filter = Uconv_filterIdentity;
      Uconv_resetFilter(&state, filter);
    }
    if (length + got + 1 > capacity) {
      size_t grown = capacity ? capacity * 2 : 4096;
      while (grown < length + got + 1) grown *= 2;
      uint16_t *p = (uint16_t *)Pal_Mem_realloc(text, grown * sizeof(uint16_t));
      if (p == nullptr) {
        (void)File_readDone(file, 0); // the failure to tell is the memory's
        err = 1;
        break;
      }
      text = p;
      capacity = grown;
    }
    size_t consumed = 0, produced = 0;
    int r = filter(data, got, text + length, (capacity - length - 1) * sizeof(uint16_t), &consumed, &produced,
                   &state, context);
    if (r != 0 && r != Uconv_Err_Incomplete) consumed = got; // undecodable bytes are dropped
    if (consumed > got) consumed = got;
    length += produced / sizeof(uint16_t);
    if (File_readDone(file, consumed) || consumed == 0 || length >= MaxUnits) break;
  }
  if (err) {
    Pal_Mem_free(text);
    return err;
  }
  *out = text;
  *outLength = length;
  return 0;
}

} // namespace

int Css_import(CssParseParams *p, const uint16_t *text, size_t length) {
  if (p->baseUrl == nullptr) return 0; // nothing to resolve against
  Css_String owned;
  Css_stringInitialise(&owned);
  Css_String view = {(uint16_t *)text, (uint16_t *)text + length, 0};
  if (Css_stringAddString(&owned, &view) || Css_stringAllocate(&owned)) {
    Css_stringCleanup(&owned);
    return 1;
  }
  Url *url = Url_resolveDependent(p->context, owned.begin, p->baseUrl);
  Css_stringCleanup(&owned);
  if (url == nullptr || !importAllowed(p->chain, url)) {
    Url_destroy(url);
    return 0;
  }
  if (Edr_checkSendHttpReferrer(p->document, url, p->baseUrl)) Url_setRefererFromUrl(url, p->baseUrl, 0);
  int32_t origin = Edr_StyleSheet_getOrigin(p->sheet);
  int err;
  if (p->importCallback != nullptr) {
    err = p->importCallback(url, p->importData, origin);
  } else {
    Edr_StyleSheet *sheet = nullptr;
    err = Edr_StyleSheet_create(p->context, origin, &sheet);
    if (err) {
      Url_destroy(url);
    } else {
      err = Css_readStyleSheetChain(p->context, p->document, url, sheet, p->chain);
      if (err == 0) err = Edr_addStyleSheetResources(p->document, sheet);
      if (err) Edr_StyleSheet_destroy(sheet);
      else err = Edr_addStyleSheetOnly(p->document, sheet); // destroys the sheet on failure
    }
  }
  return err == 1 || err == 51 ? err : 0;
}

int Css_readStyleSheetChain(Kelda_Context *context, Edr *document, Url *url, Edr_StyleSheet *sheet,
                            const Css_ImportChain *chain) {
  if (url == nullptr) return 8;
  if (document == nullptr || sheet == nullptr) {
    Url_destroy(url);
    return 8;
  }
  Url *source = nullptr;
  if (Edr_getSourceUrl(document, &source) == 0 && source != nullptr &&
      Edr_checkSendHttpReferrer(document, url, source))
    Url_setRefererFromUrl(url, source, 0);
  Url_destroy(source);
  File *file = nullptr;
  int err = File_openCached(url, File_Mode_Read, &file, nullptr, context, nullptr, nullptr, 0);
  if (err) {
    Url_destroy(url);
    return err;
  }
  err = Css_readStyleSheetFhChain(context, document, url, file, sheet, nullptr, nullptr, chain);
  (void)File_close(file); // a read file: what was read stands
  return err;
}

int Css_readStyleSheetFhChain(Kelda_Context *context, Edr *document, Url *url, File *file, Edr_StyleSheet *sheet,
                              Css_ImportCallback importCallback, void *importData, const Css_ImportChain *chain) {
  if (file == nullptr || document == nullptr || sheet == nullptr) {
    Url_destroy(url);
    return 8;
  }
  const Url *finalUrl = nullptr;
  int err = 0;
  // The sheet's imports and pictures are found from where it was read.
  if (File_getUrl(file, &finalUrl) == 0 && finalUrl != nullptr) err = Edr_StyleSheet_setSourceUrl(sheet, finalUrl);
  uint16_t *text = nullptr;
  size_t length = 0;
  if (err == 0) err = readText(context, file, &text, &length);
  if (err == 0) {
    Css_ImportChain here = {url, chain, chain ? chain->depth + 1 : 0};
    err = Css_parseSheet(context, document, url, text, length, sheet, importCallback, importData, &here);
  }
  Pal_Mem_free(text);
  Url_destroy(url);
  return err;
}

int css_readStyleSheet(Kelda_Context *context, Edr *document, Url *url, Edr_StyleSheet *sheet) {
  return Css_readStyleSheetChain(context, document, url, sheet, nullptr);
}

int css_readStyleSheetFh(Kelda_Context *context, Edr *document, Url *url, File *file, Edr_StyleSheet *sheet,
                         Css_ImportCallback importCallback, void *importData) {
  return Css_readStyleSheetFhChain(context, document, url, file, sheet, importCallback, importData, nullptr);
}

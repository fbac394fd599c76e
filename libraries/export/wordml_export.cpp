// The .docx save entry: the package steps, the main document part with its
// page background, and the small XML helpers every writer shares.
#include "libraries/export/wordml_export.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// The export's test seams on one engine: the step of the next save that
// fails (0: none).
const char SeamsKey = 0;
struct Seams {
  // Must stay the first member: the pointers Kelda_Seams_find and Kelda_Seams_make hand back are
  // cast straight to Seams.
  Kelda_Seams header;
  int injected;
};

// 1 (and the seam cleared) when a test asked the next save of ctx's engine
// to fail at where.
bool injectedAt(Kelda_Context *ctx, int where) {
  Seams *seams = (Seams *)Kelda_Seams_find(ctx, &SeamsKey);
  if (seams == nullptr || seams->injected != where) return false;
  // One shot: the request is used up here, so the save after the failed one runs normally.
  seams->injected = 0;
  return true;
}

// Base of the errors a test provokes. The step number is added to it, so step 1 gives 0x7FFF0001
// and step 2 gives 0x7FFF0002, and a test can tell which step failed.
const int InjectedError = 0x7FFF0000;

// Ends in a slash, so what follows the prefix in a relationship type is the bare name, such as
// "header" or "numbering".
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The prefixes declared on each root that Export_writeXmlNamespace serves.
// Export_writeSourceNamespaces reads the same table to leave these prefixes out of what it copies,
// since declaring one twice on an element is not well-formed XML. A new row therefore changes both
// functions, and the array size with them.
const struct {
  const char *prefix;
  const char *uri;
} kNamespaces[7] = {
    {"ve", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"o", "urn:schemas-microsoft-com:office:office"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"v", "urn:schemas-microsoft-com:vml"},
    {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"w10", "urn:schemas-microsoft-com:office:word"},
    {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
};

bool isSurrogateHigh(uint16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isSurrogateLow(uint16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The relationship type's name after the common namespace, or null.
const uint16_t *relTypeName(const Opc_Rel *rel) {
  const uint16_t *type = Opc_Rel_getType(rel);
  if (type == nullptr) return nullptr;
  size_t n = sizeof kRelNs - 1;
  // A type shorter than the prefix is not overrun: its terminating zero differs from the prefix
  // character at that place and ends the comparison.
  for (size_t i = 0; i < n; i++)
    if (type[i] != (uint8_t)kRelNs[i]) return nullptr;
  return type + n;
}

// False for a type outside the common namespace, whatever its last segment says. ignoreCase
// affects the name after the prefix; the prefix itself is compared exactly.
bool relTypeIs(const Opc_Rel *rel, const char *name, bool ignoreCase) {
  const uint16_t *t = relTypeName(rel);
  if (t == nullptr) return false;
  return ignoreCase ? ustrcasecmpchar(t, name) == 0 : ustrcmpchar(t, name) == 0;
}

// Copies the relationship's target part, with its content type and every
// part it reaches; a part copied before is not an error.
int copyPartAndContentType(Opc *source, Opc *target, const Opc_Rel *rel) {
  uint16_t *name = nullptr;
  int err = Opc_Rel_resolveInternalPartName(rel, &name);
  if (err == 0) err = Opc_copyPartRels(source, target, name, 1);
  // Two relationships can lead to the same part, and the second copy then reports Exists. Without
  // this the save would fail on any package with a shared part.
  if (err == Opc_Error_Exists) err = 0;
  // A relationship to a part the package lacks is left dangling, as it was.
  if (err == Opc_Error_NotFound) err = 0;
  Pal_Mem_free(name);
  return err;
}

// The caller frees the result, and gets null when memory runs out.
uint16_t *widen(const char *text) { return ustrdupchar(text); }

/* ---- the page background ---- */

struct Background {
  int kind; // 0 none, 1 image, 3 colour
  // Owned by the struct once set; writeBackground frees it after the traversal, on failure too.
  uint16_t *image;
  uint8_t colour[4];
};

// Callback for Edr_StyleSheet_traverse, filling the Background passed as data. The first matching
// rule that has an image or a colour ends the walk, so later rules are not consulted. Within one
// rule the image wins, as it is looked at first. A matching rule with neither leaves stop alone
// and the walk goes on.
int findBackground(Edr_StyleRule *rule, int *stop, void *data) {
  Background *b = (Background *)data;
  int32_t selector = Edr_StyleRule_getSimpleSelector(rule);
  if (selector != 19 && selector != 4) return 0;
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_BackgroundImage);
  if (p != nullptr) {
    // The getter hands out a copy.
    b->image = Edr_Style_getPropertyString(p);
    if (b->image == nullptr) return Error_OutOfMemory;
    b->kind = 1;
    *stop = 1;
    return 0;
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_BackgroundColor);
  if (p != nullptr && Edr_Style_getPropertyColor(p) != nullptr) {
    // The four bytes are copied because the style sheet is destroyed before they are used.
    memcpy(b->colour, Edr_Style_getPropertyColor(p), 4);
    b->kind = 3;
    *stop = 1;
  }
  return 0;
}

// The id (UTF-8) of the first relationship, depth first from partName's
// relationships, whose internal target is the part named target.
int findRelId(Opc *package, const uint16_t *partName, const uint16_t *target, char **id, int depth) {
  *id = nullptr;
  // Relationships can form cycles, for example two parts naming each other, and nothing here
  // records the parts already visited. The depth limit is what ends such a walk; the caller one
  // level up treats NotFound as "not in this branch" and goes on with its next relationship.
  if (depth > 16) return Opc_Error_NotFound;
  Opc_Rels *rels = nullptr;
  int err = Opc_Rels_open(package, partName, &rels);
  if (err != 0) return err;
  Opc_Rel *rel = nullptr;
  // Stops at the first of three things: an error, an id found here or deeper down, or the end of
  // the relationships, which shows as a null rel with err 0.
  while (err == 0 && *id == nullptr && (err = Opc_Rels_readRel(rels, &rel)) == 0 && rel != nullptr) {
    if (Opc_Rel_getMode(rel) == Opc_Rel_External) continue;
    uint16_t *name = nullptr;
    // A relationship whose target does not resolve is passed over and does not fail the search.
    if (Opc_Rel_resolveInternalPartName(rel, &name) != 0 || name == nullptr) continue;
    if (ustrcmp(name, target) == 0) {
      // The id belongs to the relationships of the part being read at this level. For an image
      // named by the main part, that is the main part's own id for it, not the package's id for
      // the main part.
      err = Export_getUtf8FromUnicode(Opc_Rel_getId(rel), id);
    } else {
      err = findRelId(package, name, target, id, depth + 1);
      if (err == Opc_Error_NotFound) err = 0;
    }
    Pal_Mem_free(name);
  }
  // Reached on success and failure alike, so the open set is let go before the result is decided.
  Opc_Rels_discard(rels);
  if (err == 0 && *id == nullptr) err = Opc_Error_NotFound;
  return err;
}

// Writes at most one w:background element, and nothing when the document has no style sheet, no
// background, or a plain white one. It has to run between the start of w:document and the start of
// w:body, because the element is a child of the root that precedes the body.
int writeBackground(ExportInfo *info, XmlWriter *w) {
  Edr_StyleSheet *sheet = nullptr;
  int err = Edr_getStyleSheet(info->document, nullptr, &sheet);
  if (err != 0 || sheet == nullptr) return err;
  Background b = {};
  err = Edr_StyleSheet_traverse(info->document, findBackground, &b, sheet);
  // Can go already: the Background holds its own copy of the image name and of the colour bytes.
  Edr_StyleSheet_destroy(sheet);
  if (err == 0 && b.kind == 1) {
    char *id = nullptr;
    int e = findRelId(info->sourcePackage, nullptr, b.image, &id, 0);
    // Running out of memory is the one search failure that ends the save. With any other, id stays
    // null and the document is written without its background image.
    if (e == Error_OutOfMemory) err = e;
    if (err == 0 && id != nullptr) {
      err = XmlWriter_startElement(w, "w:background");
      if (err == 0) err = XmlWriter_attribute(w, "w:color", "#FFFFFF");
      if (err == 0) err = XmlWriter_startElement(w, "v:background");
      if (err == 0) err = Export_writeElementWithAttrs(w, "v:fill", 2, "r:id", id, "type", "frame");
      if (err == 0) err = XmlWriter_endElement(w);
      if (err == 0) err = XmlWriter_endElement(w);
    }
    Pal_Mem_free(id);
  } else if (err == 0 && b.kind == 3) {
    // The style colour is r, g, b, a; opaque white is the default page.
    bool white = b.colour[0] == 0xFF && b.colour[1] == 0xFF && b.colour[2] == 0xFF && b.colour[3] == 0xFF;
    if (!white) {
      char hex[8];
      // Two digits per channel, so the bytes 1F 4E 79 become "1F4E79": six characters and the
      // terminator, which fit the eight bytes of hex.
      snprintf(hex, sizeof hex, "%02X%02X%02X", b.colour[0], b.colour[1], b.colour[2]);
      err = Export_writeElementWithAttrs(w, "w:background", 1, "w:color", hex);
    }
  }
  Pal_Mem_free(b.image);
  return err;
}

/* ---- the namespaces of the source part's root ---- */

// Reads up to the end of the first start tag that is not a declaration,
// processing instruction or comment; calls fn(name, value) per attribute.
template <typename F> int eachRootAttribute(const char *text, size_t length, F fn) {
  // fn gets pointers into text with lengths, not terminated strings, and a non-zero result from it
  // ends the scan and is returned. Text that ends too early is no error: the attributes complete
  // by then have been reported and the scan returns 0. For <w:document xmlns:a="u"> fn is called
  // once, with the name xmlns:a and the value u.
  size_t i = 0;
  while (i < length) {
    if (text[i] != '<') {
      i++;
      continue;
    }
    if (i + 1 < length && (text[i + 1] == '?' || text[i + 1] == '!')) {
      i++;
      continue;
    }
    break;
  }
  if (i >= length) return 0;
  i++;
  // Steps over the element name. The slash is a stop as well, so an empty element without
  // attributes ends at the check below.
  while (i < length && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' && text[i] != '>' &&
         text[i] != '/')
    i++;
  while (i < length) {
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) i++;
    if (i >= length || text[i] == '>' || text[i] == '/') return 0;
    size_t nameStart = i;
    while (i < length && text[i] != '=' && text[i] != ' ' && text[i] != '>') i++;
    size_t nameEnd = i;
    // Passes the equals sign and any space around it to reach the opening quote. A tag that closes
    // first has no further value to report.
    while (i < length && text[i] != '"' && text[i] != '\'') {
      if (text[i] == '>') return 0;
      i++;
    }
    if (i >= length) return 0;
    // The value runs to the same kind of quote that opened it, so an apostrophe inside a
    // double-quoted value does not cut it short.
    char quote = text[i++];
    size_t valueStart = i;
    while (i < length && text[i] != quote) i++;
    if (i >= length) return 0;
    int err = fn(text + nameStart, nameEnd - nameStart, text + valueStart, i - valueStart);
    if (err != 0) return err;
    i++;
  }
  return 0;
}

// Makes a terminated string out of a piece of the read buffer, as XmlWriter_attribute takes no
// lengths. The caller frees it.
char *copyN(const char *text, size_t n) {
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c == nullptr) return nullptr;
  memcpy(c, text, n);
  c[n] = 0;
  return c;
}

} // namespace

/* ---- shared helpers ---- */

size_t Export_filterUnicode(const uint16_t *text, size_t count, uint16_t *out) {
  // The output is never longer than the input, so count units are enough for out: a unit is
  // dropped, kept or replaced by one other, and a pair stays two. No terminator is added; the
  // caller places it at the returned length.
  size_t n = 0;
  for (size_t i = 0; i < count; i++) {
    uint16_t c = text[i];
    // These control characters vanish without a substitute, whereas broken surrogates below become
    // U+FFFD.
    if (c < 0x20 && c != 9 && c != 10 && c != 11 && c != 13) continue;
    if (c == 0xFFFE || c == 0xFFFF) continue;
    if (isSurrogateHigh(c)) {
      // A high surrogate is kept only together with the low one after it, and both are taken in
      // one step. D83D DE00 passes unchanged, while D83D followed by 'a' gives FFFD and then 'a'.
      // The bound on i keeps a high surrogate at the very end from reading past count.
      if (i + 1 < count && isSurrogateLow(text[i + 1])) {
        out[n++] = c;
        out[n++] = text[++i];
      } else {
        out[n++] = 0xFFFD;
      }
      continue;
    }
    if (isSurrogateLow(c)) c = 0xFFFD;
    out[n++] = c;
  }
  return n;
}

// On success the caller owns *text and frees it with Pal_Mem_free; on failure it is null. The
// string is filtered first, so the result can be shorter than a plain conversion of the input.
int Export_getUtf8FromUnicode(const uint16_t *string, char **text) {
  if (text != nullptr) *text = nullptr;
  if (string == nullptr || text == nullptr) return Error_MissingArgument;
  size_t count = (size_t)ustrlen(string);
  uint16_t *clean = (uint16_t *)Pal_Mem_malloc((count + 1) * sizeof *clean);
  if (clean == nullptr) return Error_OutOfMemory;
  size_t n = Export_filterUnicode(string, count, clean);
  clean[n] = 0;
  // At most three bytes per unit (a pair gives four for two).
  char *utf8 = (char *)Pal_Mem_malloc(n * 3 + 1);
  if (utf8 == nullptr) {
    Pal_Mem_free(clean);
    return Error_OutOfMemory;
  }
  Ustring_copyUnicodeToUtf8(utf8, clean);
  Pal_Mem_free(clean);
  *text = utf8;
  return 0;
}

// Cleans UTF-8 by going through UTF-16, so that the one filter in Export_filterUnicode serves both
// encodings. Ownership of *out is as for Export_getUtf8FromUnicode.
int Export_getCleanUtf8(const char *text, char **out) {
  if (out != nullptr) *out = nullptr;
  if (text == nullptr || out == nullptr) return Error_MissingArgument;
  size_t units = Ustring_getLengthOfUtf8AsUnicode(text);
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof *wide);
  if (wide == nullptr) return Error_OutOfMemory;
  Ustring_copyUtf8ToUnicode(wide, text);
  int err = Export_getUtf8FromUnicode(wide, out);
  Pal_Mem_free(wide);
  return err;
}

// Call it before starting the root element, as WordML_Export_documentPart does, so that the
// declarations are in place when the prefixes are first used.
int Export_writeXmlNamespace(XmlWriter *writer) {
  if (writer == nullptr) return Error_MissingArgument;
  for (const auto &n : kNamespaces) {
    int err = XmlWriter_namespace(writer, n.uri, n.prefix);
    if (err != 0) return err;
  }
  return 0;
}

// Writes an element with no content. count is the number of name and value pairs, not of strings:
// a count of 2 needs four const char * arguments after it. The compiler checks neither their
// number nor their type, so a wrong count reads arguments that are not there.
int Export_writeElementWithAttrs(XmlWriter *writer, const char *name, int count, ...) {
  if (writer == nullptr || name == nullptr) return Error_MissingArgument;
  if (count < 0) return Error_BadArgument;
  int err = XmlWriter_startElement(writer, name);
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count && err == 0; i++) {
    const char *n = va_arg(args, const char *);
    const char *v = va_arg(args, const char *);
    err = XmlWriter_attribute(writer, n, v);
  }
  va_end(args);
  if (err == 0) err = XmlWriter_endElement(writer);
  return err;
}

// Carries the extra xmlns declarations and the Ignorable attribute of the source part's root over
// to the element just started. The two belong together, since Ignorable lists prefixes that have
// to be declared. It must be called after the root is started and before any child, while
// attributes can still be added.
int Export_writeSourceNamespaces(ExportInfo *info, XmlWriter *writer, const uint16_t *sourcePartName) {
  if (info == nullptr || writer == nullptr) return Error_MissingArgument;
  if (sourcePartName == nullptr) return 0;
  Opc_Part *part = nullptr;
  int err = Opc_Part_open(info->sourcePackage, sourcePartName, &part);
  // A source part that cannot be opened just means there is nothing to carry over; a lack of
  // memory is still reported.
  if (err != 0) return err == Error_OutOfMemory ? err : 0;
  // One read of at most this many bytes, as the wanted attributes sit in the first start tag.
  // Attributes beyond the end of the buffer are not carried over.
  const size_t size = 16384;
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(size);
  size_t length = 0;
  if (buffer == nullptr) err = Error_OutOfMemory;
  else err = Opc_Part_read(part, buffer, size, &length);
  if (Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err == 0) {
    err = eachRootAttribute((const char *)buffer, length, [&](const char *n, size_t nl, const char *v, size_t vl) {
      // The lengths must exceed 6 and 10, so a bare "xmlns:" or ":Ignorable" does not count. The
      // check also keeps n + nl - 10 from pointing before the name. A default xmlns declaration
      // matches neither test and is skipped.
      bool declaration = nl > 6 && memcmp(n, "xmlns:", 6) == 0;
      bool ignorable = nl > 10 && memcmp(n + nl - 10, ":Ignorable", 10) == 0;
      if (!declaration && !ignorable) return 0;
      if (declaration) {
        for (const auto &k : kNamespaces)
          if (strlen(k.prefix) == nl - 6 && memcmp(k.prefix, n + 6, nl - 6) == 0) return 0;
      }
      // Values holding markup are not copied.
      for (size_t i = 0; i < vl; i++)
        if (v[i] == '&' || v[i] == '<') return 0;
      char *name = copyN(n, nl), *value = copyN(v, vl);
      // If one of the two copies fails, the other is still freed below.
      int e = name == nullptr || value == nullptr ? Error_OutOfMemory : XmlWriter_attribute(writer, name, value);
      Pal_Mem_free(name);
      Pal_Mem_free(value);
      return e;
    });
  }
  Pal_Mem_free(buffer);
  return err;
}

// The destroy callback serves as the type tag of the private data: the pointer is handed out only
// when the object was given exactly this callback. Data of another kind gives null, so a caller
// can cast the result without a further check. The object keeps ownership; do not free the record.
void *Export_privateRecord(Edr *doc, Edr_Obj obj, void (*destroy)(void *, Edr_Obj, uint32_t)) {
  void *data = nullptr;
  Edr_PrivData_DestroyFn fn = nullptr;
  if (doc == nullptr || obj == nullptr || Edr_Obj_getPrivData(doc, obj, &data) != 0 || data == nullptr) return nullptr;
  Edr_Obj_getPrivDataCallbacks(doc, obj, nullptr, nullptr, &fn);
  return fn == destroy ? data : nullptr;
}

// Adds the relationship under the lowest rId number that neither set uses. With rId1 in newRels
// and rId2 in sourceRels, the new one becomes rId3. sourceRels may be null, and then newRels alone
// decides.
int Export_addRelFreeInBoth(Opc_Rels *newRels, Opc_Rels *sourceRels, const uint16_t *target, const uint16_t *type,
                            int mode, const Url *url, Opc_Rel **out) {
  if (out != nullptr) *out = nullptr;
  if (newRels == nullptr || target == nullptr || type == nullptr) return Error_MissingArgument;
  uint16_t id[24];
  for (int n = 1; n < 1000000; n++) {
    char text[24];
    snprintf(text, sizeof text, "rId%d", n);
    for (int i = 0;; i++) {
      // The id is plain ASCII, so widening it unit by unit is enough; the terminator is copied
      // before the loop ends.
      id[i] = (uint8_t)text[i];
      if (text[i] == 0) break;
    }
    Opc_Rel *taken = nullptr;
    Opc_Rels_getRelById(newRels, id, &taken);
    if (taken == nullptr && sourceRels != nullptr) Opc_Rels_getRelById(sourceRels, id, &taken);
    if (taken != nullptr) continue;
    if (sourceRels != nullptr) {
      // The id is entered in the source set too, so that a later search finds it taken there as
      // well. A read-only set refuses this, which is tolerated because the check against newRels
      // still covers ids added here.
      int err = Opc_Rels_addRelWithId(sourceRels, id, target, type, mode, url, nullptr);
      if (err != 0 && err != Opc_Error_ReadOnly) return err;
    }
    return Opc_Rels_addRelWithId(newRels, id, target, type, mode, url, out);
  }
  return Opc_Error_NoNewName;
}

/* ---- the main document part ---- */

int WordML_Export_documentPart(ExportInfo *info, Opc_Part *part, Opc_Rels *newRels, Opc_Rels *sourceRels) {
  if (info == nullptr || part == nullptr || newRels == nullptr) return Error_MissingArgument;
  XmlWriter *w = nullptr;
  int err = XmlWriter_createFromOpcPart(info->context, part, &w);
  if (err == 0) err = XmlWriter_startDocument(w, "1.0", "UTF-8", "yes");
  if (err == 0) err = Export_writeXmlNamespace(w);
  if (err == 0) err = XmlWriter_startElement(w, "w:document");
  // Attributes have to follow the start of w:document directly; the background, the first child,
  // comes after them.
  if (err == 0) err = Export_writeSourceNamespaces(info, w, info->mainPartName);
  if (err == 0) err = writeBackground(info, w);
  if (err == 0) err = XmlWriter_startElement(w, "w:body");
  info->writingPartName = info->mainPartName;
  if (err == 0) {
    Edr_Obj root = nullptr;
    err = Edr_getRoot(info->document, &root);
    if (err == 0) err = WordML_Export_blockLevelWriter(info, root, w, newRels, sourceRels);
    if (root != nullptr) Edr_Obj_releaseHandle(info->document, root);
  }
  if (err == 0) err = XmlWriter_endDocument(w);
  if (err == 0) err = XmlWriter_finish(w);
  XmlWriter_destroy(w);
  return err;
}

/* ---- the save ---- */

int ExportInfo_finalise(ExportInfo *info) {
  if (info == nullptr) return 0;
  Url_destroy(info->targetUrl);
  Url_destroy(info->sourceUrl);
  if (Opc_destroy(info->sourcePackage) == Error_OutOfMemory) Error_setIgnoreErrOom();
  // The package goes before the file it was created from, which is closed further down.
  int err = Opc_destroy(info->targetPackage);
  for (int32_t i = 0; i < info->masterCount; i++)
    if (info->masters[i].group != nullptr) Edr_Obj_releaseHandle(info->document, info->masters[i].group);
  Pal_Mem_free(info->masters);
  int closeErr = File_close(info->targetFile);
  if (err == 0) err = closeErr;
  if (File_close(info->sourceFile) == Error_OutOfMemory) Error_setIgnoreErrOom();
  Pal_Mem_free(info);
  return err;
}

namespace {

// The new temporary file beside target.
int temporaryBeside(Kelda_Context *ctx, const Url *target, Url **temp) {
  static const uint16_t prefix[] = {'d', 'o', 'c', 'x', 0};
  return File_getTempUrlBeside(ctx, target, prefix, temp);
}

// The main document's relationships, its parts and the main part itself.
int mainDocument(ExportInfo *info, const Opc_Rel *officeDocument) {
  uint16_t *mainName = nullptr;
  int err = Opc_Rel_resolveInternalPartName(officeDocument, &mainName);
  if (err != 0) return err;
  // Borrowed for the writers called below; this function frees the name itself and resets the
  // field first.
  info->mainPartName = mainName;
  uint16_t *type = widen("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
  err = type == nullptr ? Error_OutOfMemory
                        : Opc_addContentType(info->targetPackage, Opc_ContentType_Override, type, mainName);
  Pal_Mem_free(type);
  Opc_Rels *newRels = nullptr, *sourceRels = nullptr;
  if (err == 0) err = Opc_Rels_create(info->targetPackage, mainName, &newRels);
  if (err == 0) {
    err = Opc_Rels_openWritable(info->sourcePackage, mainName, &sourceRels);
    if (err == Opc_Error_NotFound) err = 0; // a main part without relationships
  }
  bool hadNumbering = false;
  Opc_Rel *rel = nullptr;
  while (err == 0 && sourceRels != nullptr && (err = Opc_Rels_readRel(sourceRels, &rel)) == 0 && rel != nullptr) {
    // External, header and footer relationships are not carried over by this loop. The headers and
    // footers are made anew by Export_Header_create further down.
    if (Opc_Rel_getMode(rel) == Opc_Rel_External) continue;
    if (relTypeIs(rel, "header", true) || relTypeIs(rel, "footer", true)) continue;
    // The numbering part keeps its name and id, but its content is generated when the document
    // holds numbering data. Without such data the source part is copied as it is.
    if (relTypeIs(rel, "numbering", true)) {
      hadNumbering = true;
      uint16_t *name = nullptr;
      err = Opc_Rel_resolveInternalPartName(rel, &name);
      if (err == 0) {
        if (info->numbering != nullptr) err = Export_Numbering_generatePart(info, name);
        else err = copyPartAndContentType(info->sourcePackage, info->targetPackage, rel);
      }
      Pal_Mem_free(name);
    } else {
      err = copyPartAndContentType(info->sourcePackage, info->targetPackage, rel);
    }
    if (err == 0)
      err = Opc_Rels_addRelWithId(newRels, Opc_Rel_getId(rel), Opc_Rel_getTarget(rel), Opc_Rel_getType(rel),
                                  Opc_Rel_getMode(rel), nullptr, nullptr);
  }
  if (err == 0 && !hadNumbering && info->numbering != nullptr && info->numbering->abstractCount +
                                                                        info->numbering->instanceCount > 0) {
    // numbering.xml beside the main part, with an id free in both sets.
    const uint16_t *slash = ustrrchr(mainName, '/');
    // Counts the slash itself. For /word/document.xml the last slash is at index 5, so folder is 6
    // and the name built below is /word/numbering.xml. A main part name without a slash gives 0
    // and the bare file name.
    size_t folder = slash != nullptr ? (size_t)(slash - mainName) + 1 : 0;
    static const char file[] = "numbering.xml";
    // sizeof file includes the terminating zero, so the allocation has room for it and the copy
    // loop below brings it along.
    uint16_t *name = (uint16_t *)Pal_Mem_malloc((folder + sizeof file) * sizeof *name);
    uint16_t *type = widen("http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering");
    uint16_t *target = widen(file);
    if (name == nullptr || type == nullptr || target == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      memcpy(name, mainName, folder * sizeof *name);
      for (size_t i = 0; i < sizeof file; i++) name[folder + i] = (uint8_t)file[i];
      // The target is the bare file name, as relationship targets are resolved against the folder
      // of the part that owns them.
      err = Export_addRelFreeInBoth(newRels, sourceRels, target, type, Opc_Rel_Internal, nullptr, nullptr);
    }
    if (err == 0) err = Export_Numbering_generatePart(info, name);
    Pal_Mem_free(name);
    Pal_Mem_free(type);
    Pal_Mem_free(target);
  }
  if (err == 0) err = Export_Header_create(info, newRels);
  Opc_Part *part = nullptr;
  if (err == 0) err = Opc_Part_create(info->targetPackage, mainName, &part);
  if (err == 0) {
    // Both sets are still open here because the block writer receives them; closing newRels has to
    // wait until the body is done.
    err = WordML_Export_documentPart(info, part, newRels, sourceRels);
    int closeErr = Opc_Part_close(part);
    if (err == 0) err = closeErr;
    else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  if (Opc_Rels_close(sourceRels) == Error_OutOfMemory) Error_setIgnoreErrOom();
  // A failure to close the new set counts as a failed save, because that set is part of the
  // output. For the source set only a lack of memory is noted.
  int closeErr = Opc_Rels_close(newRels);
  if (err == 0) err = closeErr;
  info->mainPartName = nullptr;
  Pal_Mem_free(mainName);
  return err;
}

int packageSteps(ExportInfo *info) {
  Opc_Rels *sourceRels = nullptr, *newRels = nullptr;
  // The null part name stands for the package itself, whose relationships lead to the main
  // document and the other top-level parts.
  int err = Opc_Rels_open(info->sourcePackage, nullptr, &sourceRels);
  if (err == 0) err = Opc_Rels_create(info->targetPackage, nullptr, &newRels);
  Opc_Rel *rel = nullptr;
  bool sawMain = false;
  // The package's relationships keep their ids, types, targets and modes.
  while (err == 0 && (err = Opc_Rels_readRel(sourceRels, &rel)) == 0 && rel != nullptr) {
    err = Opc_Rels_addRelWithId(newRels, Opc_Rel_getId(rel), Opc_Rel_getTarget(rel), Opc_Rel_getType(rel),
                                Opc_Rel_getMode(rel), nullptr, nullptr);
    // An external relationship is recorded but has no part to copy. An error also leaves through
    // this line, and the loop condition then ends the loop.
    if (err != 0 || Opc_Rel_getMode(rel) == Opc_Rel_External) continue;
    // The first officeDocument relationship is written from the document in memory. Any further
    // one is copied like an ordinary part.
    if (relTypeIs(rel, "officeDocument", false) && !sawMain) {
      sawMain = true;
      err = mainDocument(info, rel);
    } else {
      err = copyPartAndContentType(info->sourcePackage, info->targetPackage, rel);
    }
  }
  if (err == 0 && !sawMain) err = Ooxml_Error_NoMainDocument;
  if (Opc_Rels_close(sourceRels) == Error_OutOfMemory) Error_setIgnoreErrOom();
  int closeErr = Opc_Rels_close(newRels);
  if (err == 0) err = closeErr;
  return err;
}

// The master pages the sections name, claimed now: finding them takes the
// document's write lock, which the save cannot take once it reads.
int claimMasterPages(ExportInfo *info) {
  // Headers and footers alternate, so the lowest bit of the index is the kind: 0 for a header, 1
  // for a footer. The order must be kept, as the loop below relies on it.
  static const int32_t properties[6] = {Edr_StyleP_KeldaHeaderEven, Edr_StyleP_KeldaFooterEven,
                                        Edr_StyleP_KeldaHeaderOdd,  Edr_StyleP_KeldaFooterOdd,
                                        Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaFooterFirst};
  Edr *doc = info->document;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(doc, &root);
  Edr_Obj section = nullptr;
  if (err == 0) err = Edr_Obj_getFirstChild(doc, root, &section);
  int32_t capacity = 0;
  while (err == 0 && section != nullptr) {
    Edr_StyleRule *rule = nullptr;
    // Text directly under the root has no rule to look at; rule stays null and the six slots are
    // skipped.
    if (!Edr_Obj_isText(doc, section)) err = Edr_Obj_getStyleRule(doc, section, &rule);
    for (int slot = 0; slot < 6 && err == 0 && rule != nullptr; slot++) {
      const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, properties[slot]);
      if (p == nullptr) continue;
      int32_t number = Edr_Style_getPropertyNumber(p);
      int kind = slot & 1;
      bool known = false;
      for (int32_t i = 0; i < info->masterCount && !known; i++)
        known = info->masters[i].number == number && info->masters[i].kind == kind;
      // Number 0 is not looked up, and a pair of number and kind is claimed once. Header 5 used
      // for both odd and first pages gives one entry, while header 5 and footer 5 give two.
      if (known || number == 0) continue;
      if (info->masterCount == capacity) {
        int32_t bigger = capacity == 0 ? 8 : capacity * 2;
        // Goes through a second pointer so that the old array stays in info->masters when the call
        // fails, where ExportInfo_finalise can still release its groups. Capacity grows 8, 16, 32.
        ExportMaster *m = (ExportMaster *)Pal_Mem_realloc(info->masters, (size_t)bigger * sizeof *m);
        if (m == nullptr) {
          err = Error_OutOfMemory;
          break;
        }
        info->masters = m;
        capacity = bigger;
      }
      ExportMaster *m = &info->masters[info->masterCount];
      m->number = number;
      m->kind = kind;
      m->group = nullptr;
      err = Edr_getMasterPageGroup(doc, number, kind, &m->group);
      // Counted only once the group is held, so ExportInfo_finalise never meets a half-filled
      // entry. The handles stay claimed until then.
      if (err == 0) info->masterCount++;
    }
    Edr_StyleRule_destroy(rule);
    Edr_Obj next = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, section, &next);
    Edr_Obj_releaseHandle(doc, section);
    section = next;
  }
  if (section != nullptr) Edr_Obj_releaseHandle(doc, section);
  if (root != nullptr) Edr_Obj_releaseHandle(doc, root);
  return err;
}

// The .docx record on the root, or null.
Wordml_Document *documentRecord(Edr *doc) {
  Edr_Obj root = nullptr;
  if (Edr_getRoot(doc, &root) != 0 || root == nullptr) return nullptr;
  // The record stays with the root object and is not freed by the save.
  void *record = Export_privateRecord(doc, root, Wordml_Opaque_destroyDocument);
  Edr_Obj_releaseHandle(doc, root);
  return (Wordml_Document *)record;
}

} // namespace

// Arms the next save on this engine: 1 fails it after the package steps, 2 after the files are
// closed but before the rename, and 0 disarms it.
int WordML_Export_Test_injectFailure(Kelda_Context *ctx, int where) {
  Seams *seams = (Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Seams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->injected = where;
  return 0;
}

// Builds the new package in a temporary file beside the target and renames it over the target as
// the last step. A failure before that leaves the target as it was, which also matters when target
// is the file the document came from, since that file is read throughout the save.
int WordML_Export_save(Kelda_Context *context, Edr *document, const Url *target) {
  if (context == nullptr || document == nullptr || target == nullptr) return Error_MissingArgument;
  Wordml_Document *record = documentRecord(document);
  // A package without a theme or settings part still saves: the writers
  // use neither, and the styles only when present.
  if (record == nullptr) return WordML_Export_Error_NotDocx;
  // Zeroed memory matters: ExportInfo_finalise runs even if the first step fails, and tells by
  // null pointers and a zero count what was never acquired.
  ExportInfo *info = (ExportInfo *)Pal_Mem_calloc(1, sizeof *info);
  if (info == nullptr) return Error_OutOfMemory;
  info->document = document;
  info->context = context;
  info->styles = record->styles;
  info->numbering = record->numbering;
  info->settings = record->settings;
  info->theme = record->theme;
  info->package = record->package;
  // Its error is held and not returned at once, so that the lock, the clean-up and the unlock
  // below run in the same order on every path.
  int err = claimMasterPages(info);
  // One read lock over every walk, so that no edit lands between parts.
  Edr_readLockDocument(document);
  bool opc = false;
  if (err == 0) {
    err = Opc_initialise();
    opc = err == 0;
  }
  if (err == 0) err = Edr_getSourceUrl(document, &info->sourceUrl);
  if (err == 0 && info->sourceUrl == nullptr) err = Error_MissingArgument;
  // The source is opened directly, not through the cache: after a save
  // over it, the next save must read the new bytes.
  if (err == 0) err = File_open(info->sourceUrl, File_Mode_Read, &info->sourceFile, nullptr, context);
  if (err == 0) err = Opc_createFromFile(context, info->sourceFile, Opc_Mode_Read, &info->sourcePackage);
  if (err == 0) err = temporaryBeside(context, target, &info->targetUrl);
  if (err == 0) err = File_open(info->targetUrl, File_Mode_Write, &info->targetFile, nullptr, context);
  if (err == 0) err = Opc_createFromFile(context, info->targetFile, Opc_Mode_Write, &info->targetPackage);
  if (err == 0) err = packageSteps(info);
  if (err == 0 && injectedAt(context, 1)) {
    err = InjectedError + 1;
  }
  // Taken out of info before finalising, which would destroy the Url; it is still needed for the
  // rename or the delete.
  Url *temp = info->targetUrl;
  info->targetUrl = nullptr;
  // Finishes the target package and closes both files, so its error decides whether the temporary
  // file is fit for the rename. It also releases handles into the document, and the read lock is
  // held until that is done.
  int finalErr = ExportInfo_finalise(info);
  if (err == 0) err = finalErr;
  else if (finalErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  Edr_readUnlockDocument(document);
  // Comes after the packages are destroyed, and only if Opc_initialise succeeded, to keep the two
  // calls paired.
  if (opc) Opc_finalise();
  if (err == 0 && injectedAt(context, 2)) {
    err = InjectedError + 2;
  }
  if (err == 0) err = File_rename(context, temp, target);
  // Covers failures at each stage, a failed rename included, so no temporary file is left beside
  // the target. temp is null when the save failed before a name was chosen.
  if (err != 0 && temp != nullptr && File_delete(context, temp) == Error_OutOfMemory) Error_setIgnoreErrOom();
  Url_destroy(temp);
  return err;
}


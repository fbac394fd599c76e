// Drawings and pictures. A drawing read from this document's package is
// written again from the markup the reader kept. Other DrawingML pictures
// are written from the document model: their extent, their place and
// wrapping, and their image, found through the relationship that already
// names it or, for a picture inserted by editing or pasted from another
// document, stored as a new part beside the part being written (a pasted
// picture's from the bytes it took with it when it was copied). Kept
// markup pasted from another package may name that package's relationships
// and prefixes: such a picture is written from the model; any other drawing
// is written from its kept markup when that names no relationship and
// declares the prefixes it uses, and otherwise writes nothing but its run.
// A moved picture's kept position is written from the model along each
// axis it moved. VML pictures are written from their kept markup, a size
// or place given by editing put into their shape's style.
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/export/wordml_export.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const char kPicNs[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";
const char kMainNs[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kImageType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

struct Emu {
  char text[24];
  // Rounded to the nearest EMU (halves away from zero), as the reader
  // rounds EMUs to inches: a length saved again keeps its value.
  const char *of(int32_t inches) {
    int64_t magnitude = ((inches < 0 ? -(int64_t)inches : (int64_t)inches) * 914400 + 32768) / 65536;
    int64_t emu = inches < 0 ? -magnitude : magnitude;
    snprintf(text, sizeof text, "%lld", (long long)emu);
    return text;
  }
};

int32_t groupType(Edr *doc, Edr_Obj obj) {
  int32_t type = -1;
  if (obj == nullptr || Edr_Obj_isText(doc, obj) || Edr_Obj_getGroupType(doc, obj, &type) != 0) return -1;
  return type;
}

Wordml_Run *runRecord(Edr *doc, Edr_Obj obj) {
  return (Wordml_Run *)Export_privateRecord(doc, obj, Wordml_Run_destroy);
}

// The URL of the first image object under obj, or null. Image objects
// need not be visible to the public navigation: the walk is the internal
// one, under the read lock the save holds.
int findImageUrl(Edr *doc, Edr_Obj obj, Url **url, int depth) {
  if (depth > 64) return 0;
  int err = 0;
  for (Edr_Obj child = Edr_getFirstObjectInGroup(obj); err == 0 && child != nullptr && *url == nullptr;
       child = Edr_getNextObjectInGroup(child)) {
    if (Edr_Obj_isGroup(doc, child)) err = findImageUrl(doc, child, url, depth + 1);
    else if (Edr_getObjectType(child) == Edr_ObjectType_Image) {
      // Claimed for the public getter, which refuses unclaimed objects.
      err = Edr_Object_claimReference(doc, child);
      if (err == 0) {
        err = Edr_Obj_getImageUrlAttrs(doc, nullptr, child, url, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        Edr_Object_releaseReference(doc, child);
      }
    }
  }
  return err;
}

// The relationship of the source set whose internal target is the part the
// URL's path names.
Opc_Rel *relOfPart(Opc_Rels *rels, const Url *url) {
  if (rels == nullptr) return nullptr;
  Opc_Rel *found = nullptr;
  Opc_Rels_getRelByUrl(rels, url, &found);
  if (found != nullptr) return found;
  if (Url_getScheme(url) != Url_SchemePack) return nullptr;
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return nullptr;
  int saved = Opc_Rels_tell(rels);
  Opc_Rels_rewind(rels);
  Opc_Rel *rel = nullptr;
  while (found == nullptr && Opc_Rels_readRel(rels, &rel) == 0 && rel != nullptr) {
    if (Opc_Rel_getMode(rel) == Opc_Rel_External) continue;
    uint16_t *name = nullptr;
    if (Opc_Rel_resolveInternalPartName(rel, &name) == 0 && name != nullptr && ustrcmp(name, path) == 0) found = rel;
    Pal_Mem_free(name);
  }
  Opc_Rels_seek(rels, saved);
  Pal_Mem_free(path);
  return found;
}

// Writes the image into a new part: the bytes a picture copied from
// another document carries, else a copy of the file at url. The image's
// MIME type becomes the default content type of the extension.
int storeImage(ExportInfo *info, const Url *url, const Wordml_ImageBytes *bytes, const uint16_t *partName,
               const uint16_t *extension) {
  File *file = nullptr;
  int err = bytes != nullptr ? 0 : File_open(url, File_Mode_Read, &file, nullptr, info->context);
  if (err != 0) return err;
  void *mime = bytes != nullptr ? bytes->mimeType : nullptr;
  if (bytes == nullptr && File_getInfo(file, File_Info_MimeType, &mime) != 0) mime = nullptr;
  if (mime != nullptr && extension != nullptr) {
    uint16_t *type = ustrdup((const uint16_t *)mime);
    if (type == nullptr) err = Error_OutOfMemory;
    else err = Opc_addContentType(info->targetPackage, Opc_ContentType_Default, type, extension);
    Pal_Mem_free(type);
  }
  Opc_Part *part = nullptr;
  if (err == 0) err = Opc_Part_create(info->targetPackage, partName, &part);
  if (err == 0 && bytes != nullptr && bytes->length > 0) err = Opc_Part_write(part, bytes->data, bytes->length);
  while (err == 0 && file != nullptr) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    err = File_read(file, 4096, &data, &length);
    if (err == 0 && length == 0) err = File_readDone(file, 0);
    if (err != 0 || length == 0) break;
    err = Opc_Part_write(part, data, length);
    int done = File_readDone(file, length);
    if (err == 0) err = done;
  }
  int closeErr = Opc_Part_close(part);
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  closeErr = File_close(file);
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

// The id (UTF-8) naming the picture's image in the part being written. The
// image of a picture pasted from another package is foreign (its Url in
// that package, and the bytes read from there when the picture was copied,
// if any): it is always stored anew, as a part of the same name here is
// another image.
int imageRelId(ExportInfo *info, Edr_Obj picture, Opc_Rels *newRels, Opc_Rels *sourceRels, const Url *foreign,
               const Wordml_ImageBytes *foreignBytes, char **id) {
  *id = nullptr;
  Url *url = nullptr;
  int err = 0;
  if (foreign != nullptr) {
    url = Url_copy(foreign);
    if (url == nullptr) return Error_OutOfMemory;
  } else {
    err = findImageUrl(info->document, picture, &url, 0);
  }
  if (err == 0 && url == nullptr) err = WordML_Export_Error_NoImage;
  if (err != 0) return err;
  Opc_Rel *rel = foreign != nullptr ? nullptr : relOfPart(sourceRels, url);
  if (rel != nullptr) {
    // The new set has the part's relationships under their own ids.
    Opc_Rel *present = nullptr;
    Opc_Rels_getRelById(newRels, Opc_Rel_getId(rel), &present);
    if (present == nullptr)
      err = Opc_Rels_addRelWithId(newRels, Opc_Rel_getId(rel), Opc_Rel_getTarget(rel), Opc_Rel_getType(rel),
                                  Opc_Rel_getMode(rel), nullptr, nullptr);
    if (err == 0) err = Export_getUtf8FromUnicode(Opc_Rel_getId(rel), id);
    Url_destroy(url);
    return err;
  }
  // An inserted picture: a new part under the writing part's folder, its
  // extension in lower case.
  Url *lower = Url_copy(url);
  uint16_t *extension = nullptr;
  if (lower == nullptr) err = Error_OutOfMemory;
  if (err == 0 && Url_getPathExtension(lower, &extension) == 0 && extension != nullptr) {
    char narrow[16];
    size_t n = 0;
    for (; extension[n] != 0 && n + 1 < sizeof narrow; n++)
      narrow[n] = extension[n] < 0x80 ? (char)(extension[n] >= 'A' && extension[n] <= 'Z' ? extension[n] + 32 : extension[n]) : '_';
    narrow[n] = 0;
    for (size_t i = 0; extension[i] != 0; i++)
      if (extension[i] >= 'A' && extension[i] <= 'Z') extension[i] = (uint16_t)(extension[i] + 32);
    err = Url_setPathExtension(lower, narrow);
  }
  uint16_t *type = ustrdupchar(kImageType);
  if (err == 0 && type == nullptr) err = Error_OutOfMemory;
  // The package layer names the new part; the id is one free in both sets.
  Opc_Rel *named = nullptr, *added = nullptr;
  if (err == 0 && sourceRels != nullptr) err = Opc_Rels_addRel(sourceRels, nullptr, type, Opc_Rel_Internal, lower, &named);
  else if (err == 0) err = Opc_Rels_addRel(newRels, nullptr, type, Opc_Rel_Internal, lower, &added);
  uint16_t *target = nullptr;
  if (err == 0 && named != nullptr) {
    target = ustrdup(Opc_Rel_getTarget(named));
    if (target == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = Export_addRelFreeInBoth(newRels, sourceRels, target, type, Opc_Rel_Internal, lower, &added);
  }
  uint16_t *partName = nullptr;
  if (err == 0) {
    const uint16_t *writing = info->writingPartName;
    const uint16_t *slash = writing != nullptr ? ustrrchr(writing, '/') : nullptr;
    size_t folder = slash != nullptr ? (size_t)(slash - writing) + 1 : 1;
    const uint16_t *relTarget = Opc_Rel_getTarget(added);
    size_t length = (size_t)ustrlen(relTarget);
    partName = (uint16_t *)Pal_Mem_malloc((folder + length + 1) * sizeof *partName);
    if (partName == nullptr) err = Error_OutOfMemory;
    else {
      if (slash != nullptr) memcpy(partName, writing, folder * sizeof *partName);
      else partName[0] = '/';
      memcpy(partName + folder, relTarget, (length + 1) * sizeof *partName);
    }
  }
  if (err == 0) err = storeImage(info, url, foreign != nullptr ? foreignBytes : nullptr, partName, extension);
  if (err == 0) err = Export_getUtf8FromUnicode(Opc_Rel_getId(added), id);
  Pal_Mem_free(partName);
  Pal_Mem_free(target);
  Pal_Mem_free(type);
  Pal_Mem_free(extension);
  Url_destroy(lower);
  Url_destroy(url);
  return err;
}

const char *horizontalFrom(int anchor) {
  switch (anchor) {
  case Edr_StyleV_Page: return "page";
  case Edr_StyleV_Margin: return "margin";
  case Edr_StyleV_Column: return "column";
  case Edr_StyleV_Character: return "character";
  default: return nullptr;
  }
}

const char *verticalFrom(int anchor) {
  switch (anchor) {
  case Edr_StyleV_Page: return "page";
  case Edr_StyleV_Margin: return "margin";
  case Edr_StyleV_Paragraph: return "paragraph";
  case Edr_StyleV_Line: return "line";
  default: return nullptr;
  }
}

const char *wrapSide(int side) {
  switch (side) {
  case Edr_StyleV_BothSides: return "bothSides";
  case Edr_StyleV_LeftSide: return "left";
  case Edr_StyleV_RightSide: return "right";
  case Edr_StyleV_LargestSide: return "largest";
  default: return nullptr;
  }
}

int writePositionElement(XmlWriter *w, const char *name, const char *from, int32_t offset) {
  Emu e;
  int err = XmlWriter_startElement(w, name);
  if (err == 0 && from != nullptr) err = XmlWriter_attribute(w, "relativeFrom", from);
  if (err == 0) err = XmlWriter_startElement(w, "wp:posOffset");
  if (err == 0) {
    const char *text = e.of(offset);
    err = XmlWriter_characters(w, text, strlen(text));
  }
  if (err == 0) err = XmlWriter_endElement(w);
  if (err == 0) err = XmlWriter_endElement(w);
  return err;
}

int writeWrap(XmlWriter *w, int wrapping, int side) {
  const char *name = nullptr;
  bool sided = false;
  if (wrapping == Edr_StyleV_Square) name = "wp:wrapSquare", sided = true;
  else if (wrapping == Edr_StyleV_Tight) name = "wp:wrapTight", sided = true;
  else if (wrapping == Edr_StyleV_Through) name = "wp:wrapThrough", sided = true;
  else if (wrapping == Edr_StyleV_Behind || wrapping == Edr_StyleV_Front) name = "wp:wrapNone";
  else if (wrapping == Edr_StyleV_TopAndBottom) name = "wp:wrapTopAndBottom";
  if (name == nullptr) return 0;
  int err = XmlWriter_startElement(w, name);
  const char *s = sided ? wrapSide(side) : nullptr;
  if (err == 0 && s != nullptr) err = XmlWriter_attribute(w, "wrapText", s);
  // A tight or through wrap needs its polygon: the picture's box.
  if (err == 0 && (wrapping == Edr_StyleV_Tight || wrapping == Edr_StyleV_Through)) {
    err = XmlWriter_startElement(w, "wp:wrapPolygon");
    if (err == 0) err = XmlWriter_attribute(w, "edited", "0");
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:start", 2, "x", "0", "y", "0");
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:lineTo", 2, "x", "0", "y", "21600");
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:lineTo", 2, "x", "21600", "y", "21600");
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:lineTo", 2, "x", "21600", "y", "0");
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:lineTo", 2, "x", "0", "y", "0");
    if (err == 0) err = XmlWriter_endElement(w);
  }
  if (err == 0) err = XmlWriter_endElement(w);
  return err;
}

/* ---- kept markup ---- */

// Replays a drawing's kept markup: every element with its attributes and
// text as read, the picture's extent from the model, and each relationship
// id the markup names carried into the new set. A picture moved since it
// was read has the position of each axis it moved along written from the
// model: its reference and an offset in place of the offset or alignment
// read.
struct Replay {
  ExportInfo *info;
  XmlWriter *writer;
  Opc_Rels *newRels, *sourceRels;
  const char *cx, *cy; // the model's extent, or null to keep the markup's
  // Per axis (0 horizontal, 1 vertical): the model's offset in EMU and its
  // reference (null keeps the markup's), or a null offset to keep the
  // markup's position.
  const char *offset[2], *from[2];
  int depth;
  int inShapeProperties; // depth of pic:spPr, 0 outside
  int inPosition;        // depth of a position written from the model, 0 outside
  int err;
};

// A relationship the markup names: added to the new set with its id when
// the source has it and the new set does not.
int carryRel(Replay *r, const char *id) {
  if (r->sourceRels == nullptr || r->newRels == nullptr || id == nullptr) return 0;
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc((Ustring_getLengthOfUtf8AsUnicode(id) + 1) * sizeof *wide);
  if (wide == nullptr) return Error_OutOfMemory;
  Ustring_copyUtf8ToUnicode(wide, id);
  Opc_Rel *source = nullptr, *present = nullptr;
  Opc_Rels_getRelById(r->sourceRels, wide, &source);
  Opc_Rels_getRelById(r->newRels, wide, &present);
  int err = 0;
  if (source != nullptr && present == nullptr)
    err = Opc_Rels_addRelWithId(r->newRels, wide, Opc_Rel_getTarget(source), Opc_Rel_getType(source),
                                Opc_Rel_getMode(source), nullptr, nullptr);
  if (err == Opc_Error_IdExists) err = 0;
  Pal_Mem_free(wide);
  return err;
}

int replayStart(void *user, const char *, const char *name, const char **attributes) {
  Replay *r = (Replay *)user;
  r->depth++;
  // The offset or alignment of a position written from the model.
  if (r->inPosition != 0) return 0;
  if (strcmp(name, "pic:spPr") == 0 && r->inShapeProperties == 0) r->inShapeProperties = r->depth;
  int err = XmlWriter_startElement(r->writer, name);
  bool extent = r->cx != nullptr && (strcmp(name, "wp:extent") == 0 ||
                                     (r->inShapeProperties != 0 && strcmp(name, "a:ext") == 0));
  int axis = strcmp(name, "wp:positionH") == 0 ? 0 : strcmp(name, "wp:positionV") == 0 ? 1 : -1;
  if (axis >= 0 && r->offset[axis] == nullptr) axis = -1;
  // A moved picture is placed by its positions, not by a simple position.
  bool anchor = (r->offset[0] != nullptr || r->offset[1] != nullptr) && strcmp(name, "wp:anchor") == 0;
  bool referenced = false;
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    const char *value = a[1];
    if (extent && strcmp(a[0], "cx") == 0) value = r->cx;
    else if (extent && strcmp(a[0], "cy") == 0) value = r->cy;
    else if (anchor && strcmp(a[0], "simplePos") == 0) value = "0";
    else if (axis >= 0 && strcmp(a[0], "relativeFrom") == 0) {
      referenced = true;
      if (r->from[axis] != nullptr) value = r->from[axis];
    }
    char *clean = nullptr;
    err = Export_getCleanUtf8(value != nullptr ? value : "", &clean);
    if (err == 0) err = XmlWriter_attribute(r->writer, a[0], clean);
    Pal_Mem_free(clean);
    if (err == 0 && strncmp(a[0], "r:", 2) == 0) err = carryRel(r, a[1]);
  }
  if (axis >= 0) {
    if (err == 0 && !referenced && r->from[axis] != nullptr)
      err = XmlWriter_attribute(r->writer, "relativeFrom", r->from[axis]);
    if (err == 0) err = XmlWriter_startElement(r->writer, "wp:posOffset");
    if (err == 0) err = XmlWriter_characters(r->writer, r->offset[axis], strlen(r->offset[axis]));
    if (err == 0) err = XmlWriter_endElement(r->writer);
    r->inPosition = r->depth;
  }
  return err;
}

int replayEnd(void *user) {
  Replay *r = (Replay *)user;
  if (r->inPosition != 0 && r->depth > r->inPosition) {
    r->depth--;
    return 0;
  }
  if (r->inPosition == r->depth) r->inPosition = 0;
  if (r->inShapeProperties == r->depth) r->inShapeProperties = 0;
  r->depth--;
  return XmlWriter_endElement(r->writer);
}

int replayChars(void *user, const char *bytes, int length) {
  Replay *r = (Replay *)user;
  if (length <= 0 || r->inPosition != 0) return 0;
  char *copy = (char *)Pal_Mem_malloc((size_t)length + 1);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, bytes, (size_t)length);
  copy[length] = 0;
  char *clean = nullptr;
  int err = Export_getCleanUtf8(copy, &clean);
  if (err == 0) err = XmlWriter_characters(r->writer, clean, strlen(clean));
  Pal_Mem_free(clean);
  Pal_Mem_free(copy);
  return err;
}

/* ---- kept markup from another package ---- */

// The prefixes the written document part declares at its root, whatever
// the package: markup pasted from elsewhere may use them undeclared.
const char *const kRootPrefixes[] = {"w", "wp", "v", "o", "w10", "ve", "xml"};

// Whether kept markup can be written into another package as it stands:
// it names no relationship (its ids are the other package's), and every
// prefix its elements and attributes use is declared in the markup itself
// or at every part's root. Declarations are scoped by depth.
struct SelfContained {
  enum { MaxDepth = 64, MaxDeclared = 64 };
  char *declared[MaxDeclared];
  int depthOf[MaxDeclared];
  int count;
  int depth;
  bool ok;
};

bool prefixKnown(SelfContained *c, const char *name, size_t length) {
  for (const char *p : kRootPrefixes)
    if (strlen(p) == length && memcmp(p, name, length) == 0) return true;
  for (int i = 0; i < c->count; i++)
    if (strlen(c->declared[i]) == length && memcmp(c->declared[i], name, length) == 0) return true;
  return false;
}

// Whether the qualified name's prefix (none: fine) is known.
bool nameKnown(SelfContained *c, const char *name) {
  const char *colon = strchr(name, ':');
  return colon == nullptr || prefixKnown(c, name, (size_t)(colon - name));
}

int containedStart(void *user, const char *, const char *name, const char **attributes) {
  SelfContained *c = (SelfContained *)user;
  c->depth++;
  if (!c->ok) return 0;
  if (c->depth > SelfContained::MaxDepth) {
    c->ok = false;
    return 0;
  }
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    if (strncmp(a[0], "xmlns:", 6) != 0) continue;
    if (c->count == SelfContained::MaxDeclared) {
      c->ok = false;
      return 0;
    }
    char *prefix = Ustring_strdup(a[0] + 6);
    if (prefix == nullptr) return Error_OutOfMemory;
    c->declared[c->count] = prefix;
    c->depthOf[c->count++] = c->depth;
  }
  c->ok = nameKnown(c, name);
  for (const char **a = attributes; c->ok && a != nullptr && a[0] != nullptr; a += 2) {
    if (strncmp(a[0], "xmlns", 5) == 0) continue;
    if (strncmp(a[0], "r:", 2) == 0) c->ok = false;
    else c->ok = nameKnown(c, a[0]);
    // The prefixes an Ignorable list names must be declared too.
    const char *colon = strchr(a[0], ':');
    if (c->ok && colon != nullptr && strcmp(colon + 1, "Ignorable") == 0 && a[1] != nullptr) {
      for (const char *t = a[1]; c->ok && *t != 0;) {
        size_t n = strcspn(t, " \t\r\n");
        if (n > 0) c->ok = prefixKnown(c, t, n);
        t += n;
        if (*t != 0) t++;
      }
    }
  }
  return 0;
}

int containedEnd(void *user) {
  SelfContained *c = (SelfContained *)user;
  while (c->count > 0 && c->depthOf[c->count - 1] == c->depth) Pal_Mem_free(c->declared[--c->count]);
  c->depth--;
  return 0;
}

int isSelfContained(XmlTree *tree, bool *ok) {
  SelfContained c = {};
  c.ok = true;
  int err = XmlTree_iterate(tree, containedStart, containedEnd, nullptr, &c);
  while (c.count > 0) Pal_Mem_free(c.declared[--c.count]);
  *ok = err == 0 && c.ok;
  return err;
}

// The run's record gives the place its picture was read at.
int writeKept(ExportInfo *info, XmlTree *tree, const Wordml_Run *run, Edr_Obj picture, XmlWriter *w,
              Opc_Rels *newRels, Opc_Rels *sourceRels) {
  Replay r = {};
  r.info = info;
  r.writer = w;
  r.newRels = newRels;
  r.sourceRels = sourceRels;
  Emu ecx, ecy, eleft, etop;
  int32_t width = 0, height = 0;
  if (picture != nullptr && Edr_Obj_getPictureSize(info->document, picture, &width, &height) == 0 && width > 0 &&
      height > 0) {
    r.cx = ecx.of(width);
    r.cy = ecy.of(height);
  }
  int vertical = 0, horizontal = 0;
  int32_t top = 0, left = 0;
  if (picture != nullptr && run != nullptr && run->readPlaced &&
      Edr_Obj_getPicturePosition(info->document, picture, &vertical, &horizontal, &top, &left) == 0) {
    if (horizontal != run->readHorizontal || left != run->readLeft) {
      r.offset[0] = eleft.of(left);
      r.from[0] = horizontal != run->readHorizontal ? horizontalFrom(horizontal) : nullptr;
    }
    if (vertical != run->readVertical || top != run->readTop) {
      r.offset[1] = etop.of(top);
      r.from[1] = vertical != run->readVertical ? verticalFrom(vertical) : nullptr;
    }
  }
  return XmlTree_iterate(tree, replayStart, replayEnd, replayChars, &r);
}

} // namespace

int WordML_Export_Drawing(ExportInfo *info, Edr_Obj group, int32_t groupType, XmlWriter *w, Opc_Rels *newRels,
                          Opc_Rels *sourceRels) {
  if (info == nullptr || w == nullptr) return Error_MissingArgument;
  if (group == nullptr) return Error_BadArgument;
  Edr *doc = info->document;
  Wordml_Run *run = runRecord(doc, group);
  int err = run != nullptr ? Export_RunPr_writeKept(&run->rPr, run->rPrKept, w) : 0;
  Edr_Obj picture = nullptr;
  (void)Edr_Obj_getFirstChild(doc, group, &picture); // null when there is none
  bool foreign = false;
  if (err == 0 && run != nullptr && run->tree != nullptr) {
    foreign = run->package != nullptr && info->package != nullptr && ustrcmp(run->package, info->package) != 0;
    if (!foreign) {
      // Read from the file: written again as read, with the model's extent
      // and, once moved, its place.
      err = writeKept(info, (XmlTree *)run->tree, run, groupType == Wordml_Group_DrawingPicture ? picture : nullptr,
                      w, newRels, sourceRels);
    }
    // Pasted from another package: a picture is written from the model
    // with its image copied; anything else, or a picture whose image is
    // unknown, is written as kept when its markup stands on its own, and
    // otherwise writes nothing.
    bool fromModel = foreign && run->image != nullptr && groupType == Wordml_Group_DrawingPicture;
    if (err == 0 && foreign && !fromModel) {
      bool contained = false;
      err = isSelfContained((XmlTree *)run->tree, &contained);
      if (err == 0 && contained)
        err = writeKept(info, (XmlTree *)run->tree, run,
                        groupType == Wordml_Group_DrawingPicture ? picture : nullptr, w, nullptr, nullptr);
    }
    if (!fromModel) {
      if (picture != nullptr) Edr_Obj_releaseHandle(doc, picture);
      return err;
    }
  }
  // Only pictures can be written without kept markup.
  if (err != 0 || groupType != Wordml_Group_DrawingPicture || picture == nullptr) {
    if (picture != nullptr) Edr_Obj_releaseHandle(doc, picture);
    return err;
  }
  char *rid = nullptr;
  err = imageRelId(info, picture, newRels, sourceRels, foreign ? run->image : nullptr,
                   foreign ? run->imageBytes : nullptr, &rid);
  if (err == WordML_Export_Error_NoImage) {
    // A picture whose image is gone writes nothing.
    Edr_Obj_releaseHandle(doc, picture);
    return 0;
  }
  int32_t width = 0, height = 0;
  int wrapping = 0, side = 0, vertical = 0, horizontal = 0;
  int32_t z = 0, top = 0, left = 0;
  if (err == 0) err = Edr_Obj_getPictureSize(doc, picture, &width, &height);
  if (err == 0) err = Edr_Obj_getPictureTextWrap(doc, picture, &wrapping, &side, &z);
  Emu ecx, ecy;
  const char *cx = ecx.of(width), *cy = ecy.of(height);
  int32_t number = 0;
  Edr_Obj_getGroupId(doc, group, &number);
  if (number <= 0) number = ++info->drawingCounter;
  char idText[16];
  snprintf(idText, sizeof idText, "%d", number);
  char *name = nullptr;
  Edr_Obj_getGroupNameStringChar(doc, group, &name);
  char *cleanName = nullptr;
  if (err == 0 && name != nullptr) err = Export_getCleanUtf8(name, &cleanName);
  const char *shown = cleanName != nullptr && cleanName[0] != 0 ? cleanName : "Picture";
  bool inlined = wrapping == Edr_StyleV_Inline || wrapping == 0;
  if (err == 0) err = XmlWriter_startElement(w, "w:drawing");
  if (err == 0 && inlined) {
    err = XmlWriter_startElement(w, "wp:inline");
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:extent", 2, "cx", cx, "cy", cy);
  } else if (err == 0) {
    char zText[16];
    snprintf(zText, sizeof zText, "%d", z);
    err = XmlWriter_startElement(w, "wp:anchor");
    const char *pairs[] = {"simplePos", "0", "relativeHeight", zText, "behindDoc",
                           wrapping == Edr_StyleV_Behind ? "1" : "0", "locked", "0", "layoutInCell", "1",
                           "allowOverlap", "1", nullptr};
    if (err == 0) err = XmlWriter_attributes(w, pairs);
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:simplePos", 2, "x", "0", "y", "0");
    if (err == 0) err = Edr_Obj_getPicturePosition(doc, picture, &vertical, &horizontal, &top, &left);
    if (err == 0) err = writePositionElement(w, "wp:positionH", horizontalFrom(horizontal), left);
    if (err == 0) err = writePositionElement(w, "wp:positionV", verticalFrom(vertical), top);
    if (err == 0) err = Export_writeElementWithAttrs(w, "wp:extent", 2, "cx", cx, "cy", cy);
    if (err == 0) err = writeWrap(w, wrapping, side);
  }
  if (err == 0) err = Export_writeElementWithAttrs(w, "wp:docPr", 2, "id", idText, "name", shown);
  // The graphic.
  if (err == 0) err = XmlWriter_startElement(w, "a:graphic");
  if (err == 0) err = XmlWriter_attribute(w, "xmlns:a", kMainNs);
  if (err == 0) err = XmlWriter_startElement(w, "a:graphicData");
  if (err == 0) err = XmlWriter_attribute(w, "uri", kPicNs);
  if (err == 0) err = XmlWriter_startElement(w, "pic:pic");
  if (err == 0) err = XmlWriter_attribute(w, "xmlns:pic", kPicNs);
  if (err == 0) err = XmlWriter_startElement(w, "pic:nvPicPr");
  if (err == 0) err = Export_writeElementWithAttrs(w, "pic:cNvPr", 2, "id", idText, "name", shown);
  if (err == 0) err = Export_writeElementWithAttrs(w, "pic:cNvPicPr", 0);
  if (err == 0) err = XmlWriter_endElement(w);
  if (err == 0) err = XmlWriter_startElement(w, "pic:blipFill");
  if (err == 0) err = Export_writeElementWithAttrs(w, "a:blip", 2, "r:embed", rid, "cstate", "print");
  if (err == 0) err = XmlWriter_text(w, "<a:stretch><a:fillRect/></a:stretch>");
  if (err == 0) err = XmlWriter_endElement(w);
  if (err == 0) err = XmlWriter_startElement(w, "pic:spPr");
  if (err == 0) err = XmlWriter_startElement(w, "a:xfrm");
  if (err == 0) err = XmlWriter_text(w, "<a:off x=\"0\" y=\"0\"/>");
  if (err == 0) err = Export_writeElementWithAttrs(w, "a:ext", 2, "cx", cx, "cy", cy);
  if (err == 0) err = XmlWriter_endElement(w);
  if (err == 0) err = XmlWriter_text(w, "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>");
  for (int i = 0; i < 6 && err == 0; i++) err = XmlWriter_endElement(w); // spPr, pic, graphicData, graphic, inline/anchor, drawing
  Pal_Mem_free(name);
  Pal_Mem_free(cleanName);
  Pal_Mem_free(rid);
  Edr_Obj_releaseHandle(doc, picture);
  return err;
}

namespace {

// The text boxes under obj, in document order, not looking inside them:
// claimed handles appended to boxes.
struct TextBoxes {
  Edr_Obj *items;
  int count, capacity;
};

int collectTextBoxes(Edr *doc, Edr_Obj obj, TextBoxes *boxes, int depth) {
  if (depth > 64) return 0;
  Edr_Obj child = nullptr;
  (void)Edr_Obj_getFirstChild(doc, obj, &child); // null when there is none
  int err = 0;
  while (child != nullptr && err == 0) {
    if (groupType(doc, child) == Wordml_Group_TextBox) {
      if (boxes->count == boxes->capacity) {
        int capacity = boxes->capacity == 0 ? 4 : boxes->capacity * 2;
        Edr_Obj *bigger = (Edr_Obj *)Pal_Mem_realloc(boxes->items, (size_t)capacity * sizeof *bigger);
        if (bigger == nullptr) err = Error_OutOfMemory;
        else {
          boxes->items = bigger;
          boxes->capacity = capacity;
        }
      }
      if (err == 0) err = Edr_Obj_claimHandle(doc, child, &boxes->items[boxes->count]);
      if (err == 0) boxes->count++;
    } else if (!Edr_Obj_isText(doc, child)) {
      err = collectTextBoxes(doc, child, boxes, depth + 1);
    }
    Edr_Obj next = nullptr;
    if (err == 0) (void)Edr_Obj_getNextSibling(doc, child, &next); // null when there is none
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  return err;
}

/* ---- VML geometry ---- */

// The size and place an edit gave a VML picture. The editing calls act on
// the run's first child, which the reader leaves without either: a size or
// an anchor found there is an edit, to be written into the style of the
// picture's shape; nothing found leaves the style as read.
struct VmlGeometry {
  bool sized, placed;
  int32_t width, height, top, left;
  int vertical, horizontal;
};

// The only failure is a lack of memory; no attributes mean no edit.
int editedGeometry(Edr *doc, Edr_Obj run, VmlGeometry *g) {
  *g = {};
  Edr_Obj first = nullptr;
  int err = Edr_Obj_getFirstChild(doc, run, &first);
  if (err != 0 || first == nullptr) return err == Error_OutOfMemory ? err : 0;
  if (!Edr_Obj_isText(doc, first)) {
    err = Edr_Obj_getPictureSize(doc, first, &g->width, &g->height);
    g->sized = err == 0 && g->width > 0 && g->height > 0;
    if (err != Error_OutOfMemory)
      err = Edr_Obj_getPicturePosition(doc, first, &g->vertical, &g->horizontal, &g->top, &g->left);
    g->placed = err == 0 && (g->vertical != 0 || g->horizontal != 0);
  }
  Edr_Obj_releaseHandle(doc, first);
  return err == Error_OutOfMemory ? err : 0;
}

// Whether a qualified name is one of the VML elements drawn as a shape.
bool isVmlShape(const char *name) {
  const char *colon = strrchr(name, ':');
  const char *local = colon != nullptr ? colon + 1 : name;
  static const char *const shapes[] = {"shape", "rect", "roundrect", "oval", "line", "polyline",
                                       "arc", "curve", "image", "group"};
  for (const char *s : shapes)
    if (strcmp(local, s) == 0) return true;
  return false;
}

// A length in 1/65536 inch as points, to the hundredth: "-12.5pt".
void pointsText(int32_t inches, char *text, size_t size) {
  int64_t hundredths = (int64_t)inches * 7200;
  hundredths = hundredths >= 0 ? (hundredths + 32768) / 65536 : -((-hundredths + 32768) / 65536);
  const char *sign = hundredths < 0 ? "-" : "";
  int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  int64_t whole = magnitude / 100, part = magnitude % 100;
  if (part == 0) snprintf(text, size, "%s%lldpt", sign, (long long)whole);
  else if (part % 10 == 0) snprintf(text, size, "%s%lld.%lldpt", sign, (long long)whole, (long long)(part / 10));
  else snprintf(text, size, "%s%lld.%02lldpt", sign, (long long)whole, (long long)part);
}

const char *vmlHorizontalFrom(int anchor) {
  switch (anchor) {
  case Edr_StyleV_Page: return "page";
  case Edr_StyleV_Margin: return "margin";
  case Edr_StyleV_Column: return "text";
  case Edr_StyleV_Character: return "char";
  default: return nullptr;
  }
}

const char *vmlVerticalFrom(int anchor) {
  switch (anchor) {
  case Edr_StyleV_Page: return "page";
  case Edr_StyleV_Margin: return "margin";
  case Edr_StyleV_Paragraph: return "text";
  case Edr_StyleV_Line: return "line";
  default: return nullptr;
  }
}

struct Text {
  char *bytes;
  size_t length, capacity;
  int append(const char *s, size_t n) {
    if (length + n + 1 > capacity) {
      size_t grown = (length + n + 1) * 2;
      char *bigger = (char *)Pal_Mem_realloc(bytes, grown);
      if (bigger == nullptr) return Error_OutOfMemory;
      bytes = bigger;
      capacity = grown;
    }
    memcpy(bytes + length, s, n);
    length += n;
    bytes[length] = 0;
    return 0;
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The style as read with the edited declarations in place of those it
// had, and those it lacked appended; every other declaration is kept as
// it was written.
int editedStyle(const char *style, const VmlGeometry *g, char **out) {
  *out = nullptr;
  char width[32], height[32], top[32], left[32];
  pointsText(g->width, width, sizeof width);
  pointsText(g->height, height, sizeof height);
  pointsText(g->top, top, sizeof top);
  pointsText(g->left, left, sizeof left);
  struct Declaration {
    const char *name, *value;
    bool done;
  } edits[] = {{"width", g->sized ? width : nullptr, false},
               {"height", g->sized ? height : nullptr, false},
               {"margin-left", g->placed ? left : nullptr, false},
               {"margin-top", g->placed ? top : nullptr, false},
               {"mso-position-horizontal-relative", g->placed ? vmlHorizontalFrom(g->horizontal) : nullptr, false},
               {"mso-position-vertical-relative", g->placed ? vmlVerticalFrom(g->vertical) : nullptr, false}};
  Text t = {};
  int err = t.append("", 0);
  for (const char *p = style != nullptr ? style : ""; err == 0 && *p != 0;) {
    const char *end = strchr(p, ';');
    if (end == nullptr) end = p + strlen(p);
    const char *n0 = p, *n1 = (const char *)memchr(p, ':', (size_t)(end - p));
    while (n0 < end && isBlank(*n0)) n0++;
    if (n1 == nullptr) n1 = end;
    while (n1 > n0 && isBlank(n1[-1])) n1--;
    Declaration *edit = nullptr;
    size_t nameLength = (size_t)(n1 - n0);
    for (Declaration &d : edits)
      if (d.value != nullptr && !d.done && strlen(d.name) == nameLength && memcmp(d.name, n0, nameLength) == 0)
        edit = &d;
    if (n0 < end) {
      if (t.length > 0) err = t.append(";", 1);
      if (err == 0 && edit != nullptr) {
        err = t.append(edit->name, strlen(edit->name));
        if (err == 0) err = t.append(":", 1);
        if (err == 0) err = t.append(edit->value, strlen(edit->value));
        edit->done = true;
      } else if (err == 0) {
        err = t.append(p, (size_t)(end - p));
      }
    }
    p = *end == ';' ? end + 1 : end;
  }
  for (Declaration &d : edits) {
    if (err != 0 || d.value == nullptr || d.done) continue;
    if (t.length > 0) err = t.append(";", 1);
    if (err == 0) err = t.append(d.name, strlen(d.name));
    if (err == 0) err = t.append(":", 1);
    if (err == 0) err = t.append(d.value, strlen(d.value));
  }
  if (err != 0) {
    Pal_Mem_free(t.bytes);
    return err;
  }
  *out = t.bytes;
  return 0;
}

// Writes the attributes of the picture's shape with the edited geometry in
// its style.
int writeShapeAttributes(XmlWriter *w, const char **a, const VmlGeometry *g) {
  const char *style = nullptr;
  int err = 0;
  for (const char **p = a; err == 0 && p != nullptr && p[0] != nullptr; p += 2) {
    if (strcmp(p[0], "style") == 0) {
      style = p[1] != nullptr ? p[1] : "";
      char *edited = nullptr;
      err = editedStyle(style, g, &edited);
      if (err == 0) err = XmlWriter_attribute(w, "style", edited);
      Pal_Mem_free(edited);
    } else {
      err = XmlWriter_attribute(w, p[0], p[1] != nullptr ? p[1] : "");
    }
  }
  if (err == 0 && style == nullptr) {
    char *edited = nullptr;
    err = editedStyle("", g, &edited);
    if (err == 0) err = XmlWriter_attribute(w, "style", edited);
    Pal_Mem_free(edited);
  }
  return err;
}

} // namespace

int WordML_Export_Picture(ExportInfo *info, Edr_Obj group, XmlWriter *w, Opc_Rels *newRels, Opc_Rels *sourceRels) {
  if (info == nullptr || w == nullptr) return Error_MissingArgument;
  if (group == nullptr) return Error_BadArgument;
  Edr *doc = info->document;
  Wordml_Run *run = runRecord(doc, group);
  int err = run != nullptr ? Export_RunPr_writeKept(&run->rPr, run->rPrKept, w) : 0;
  if (err != 0 || run == nullptr || run->tree == nullptr) return err;
  // The kept markup as read; each v:textbox gets the next text box of the
  // document back as its w:txbxContent, so edits of its text are saved.
  // A size or place given by editing goes into the style of the shape,
  // when the picture draws one shape.
  struct Copy {
    ExportInfo *info;
    XmlWriter *writer;
    Opc_Rels *newRels, *sourceRels;
    TextBoxes boxes;
    int next;
    VmlGeometry geometry;
    int depth, shapes;
  } copy = {info, w, newRels, sourceRels, {}, 0, {}, 0, 0};
  err = editedGeometry(doc, group, &copy.geometry);
  if (err == 0 && (copy.geometry.sized || copy.geometry.placed))
    err = XmlTree_iterate(
        (XmlTree *)run->tree,
        [](void *user, const char *, const char *name, const char **) {
          Copy *c = (Copy *)user;
          if (++c->depth == 2 && isVmlShape(name)) c->shapes++;
          return 0;
        },
        [](void *user) {
          ((Copy *)user)->depth--;
          return 0;
        },
        nullptr, &copy);
  if (copy.shapes != 1) copy.geometry = {};
  copy.depth = 0;
  if (err == 0) err = collectTextBoxes(doc, group, &copy.boxes, 0);
  if (err == 0)
    err = XmlTree_iterate(
        (XmlTree *)run->tree,
        [](void *user, const char *, const char *name, const char **a) {
          Copy *c = (Copy *)user;
          int e = XmlWriter_startElement(c->writer, name);
          bool edited = ++c->depth == 2 && (c->geometry.sized || c->geometry.placed) && isVmlShape(name);
          if (e == 0 && edited) e = writeShapeAttributes(c->writer, a, &c->geometry);
          else if (e == 0 && a != nullptr) e = XmlWriter_attributes(c->writer, a);
          const char *colon = strrchr(name, ':');
          if (e == 0 && strcmp(colon != nullptr ? colon + 1 : name, "textbox") == 0 && c->next < c->boxes.count)
            e = WordML_Export_blockLevelWriter(c->info, c->boxes.items[c->next++], c->writer, c->newRels,
                                               c->sourceRels);
          return e;
        },
        [](void *user) {
          ((Copy *)user)->depth--;
          return XmlWriter_endElement(((Copy *)user)->writer);
        },
        [](void *user, const char *bytes, int length) {
          return XmlWriter_characters(((Copy *)user)->writer, bytes, (size_t)length);
        },
        &copy);
  for (int i = 0; i < copy.boxes.count; i++) Edr_Obj_releaseHandle(doc, copy.boxes.items[i]);
  Pal_Mem_free(copy.boxes.items);
  return err;
}

namespace {

// Whether group is the group of a header or footer master page: a section
// of its own, outside the document's tree, whose text is typed into.
bool isHeaderOrFooter(Edr *document, Edr_Obj group) {
  struct Find {
    Edr_Obj group;
    bool found;
  } find = {group, false};
  for (int kind = 0; kind <= 1 && !find.found; kind++)
    (void)Edr_iterateMasterPages(document, kind, [](Edr *, Edr_Obj g, int *stop, void *data) {
      Find *f = (Find *)data;
      if (g == f->group) f->found = true, *stop = 1;
      return 0;
    }, &find); // the walk itself cannot fail
  return find.found;
}

} // namespace

int EdrParser_WordMl_isSelectable(Edr *document, Edr_Obj object, int *selectable) {
  if (document == nullptr || selectable == nullptr) return Error_MissingArgument;
  if (object == nullptr) return Error_BadArgument;
  if (!Edr_Obj_isGroup(document, object)) return 0;
  int32_t type = 0;
  int err = Edr_Obj_getGroupType(document, object, &type);
  if (err != 0) return err;
  switch (type) {
  case Wordml_Group_ColumnBreak:
  case Wordml_Group_PageBreak:
  case Wordml_Group_TextGroup:
  case Wordml_Group_DrawingCanvas:
  case Wordml_Group_DrawingChart:
  case Wordml_Group_DrawingDiagram:
  case Wordml_Group_DrawingPicture:
  case Wordml_Group_Picture:
    *selectable = 1;
    break;
  case Wordml_Group_Section:
    *selectable = Edr_Obj_hasParent(document, object) || isHeaderOrFooter(document, object) ? 1 : 0;
    break;
  default:
    break;
  }
  return 0;
}

int EdrParser_WordMl_TextObj_isEditable(Edr *document, Edr_Obj object, int *editable) {
  if (document == nullptr || editable == nullptr) return Error_MissingArgument;
  if (object == nullptr || !Edr_Obj_isText(document, object)) return Error_BadArgument;
  Edr_Obj parent = nullptr;
  (void)Edr_Obj_getParent(document, object, &parent); // null when there is none
  if (parent == nullptr) return Error_BadArgument;
  int32_t type = groupType(document, parent);
  Edr_Obj_releaseHandle(document, parent);
  *editable = type == Wordml_Group_TextGroup || type == Wordml_Group_ColumnBreak || type == Wordml_Group_PageBreak;
  return 0;
}

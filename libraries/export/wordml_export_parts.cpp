// The parts written beside the main document: the numbering part from the
// reader's numbering data, and one part per header or footer the sections
// use, with the relationships and content types they need.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/export/wordml_export.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// The returned pointer is the struct's own buffer, so a second call on the same Num overwrites the
// first text. One Num serves a run of attributes because each text is handed on before the next is
// made. The longest value, -2147483648, takes 12 of the 16 bytes with its terminator.
struct Num {
  char text[16];
  const char *of(int32_t v) { return Export_Schema_MapSt_decimalNumber(v, text, sizeof text); }
};

// Hands the value on as it is, which suits numbers and the fixed names of the maps. Text that
// comes from the document goes through textElement, which cleans it first.
int valElement(XmlWriter *w, const char *name, const char *value) {
  return Export_writeElementWithAttrs(w, name, 1, "w:val", value);
}

// An element with w:val of text taken from the document, when present.
int textElement(XmlWriter *w, const char *name, const char *value) {
  // A missing optional text counts as success and writes nothing, so callers can pass fields that
  // may be null without testing them.
  if (value == nullptr) return 0;
  char *clean = nullptr;
  int err = Export_getCleanUtf8(value, &clean);
  if (err == 0) err = valElement(w, name, clean);
  Pal_Mem_free(clean);
  return err;
}

// The package call takes the type as a 16-bit string, so the literal is widened into a temporary
// copy that is freed here whether or not the call succeeds.
int addOverride(Opc *package, const char *contentType, const uint16_t *partName) {
  uint16_t *type = ustrdupchar(contentType);
  if (type == nullptr) return Error_OutOfMemory;
  int err = Opc_addContentType(package, Opc_ContentType_Override, type, partName);
  Pal_Mem_free(type);
  return err;
}

// The cast is unchecked: T and the destroy function have to belong together, as Wordml_Header does
// with Wordml_Header_destroy. A mismatched pair would compile and read the record as the wrong
// type.
template <typename T> T *recordOf(Edr *doc, Edr_Obj obj, Edr_PrivData_DestroyFn destroy) {
  return (T *)Export_privateRecord(doc, obj, destroy);
}

} // namespace

// Writes one level for both users: the nine levels of an abstract list and the level inside an
// instance's override. The children come out in the schema's order, from w:start down to w:rPr, so
// a new one has to be placed by that sequence and not at the end.
int Export_Numbering_writeLvl(int index, const Numbering_Lvl *l, XmlWriter *w) {
  if (l == nullptr || w == nullptr) return Error_MissingArgument;
  Num a;
  int err = XmlWriter_startElement(w, "w:lvl");
  if (err == 0) err = XmlWriter_attribute(w, "w:ilvl", a.of(index));
  // The attributes, this one and w:tentative, have to be written before w:start, since the start
  // tag can take no more once a child follows.
  if (err == 0 && l->tplc != nullptr) {
    char *clean = nullptr;
    err = Export_getCleanUtf8(l->tplc, &clean);
    if (err == 0) err = XmlWriter_attribute(w, "w:tplc", clean);
    Pal_Mem_free(clean);
  }
  if (err == 0 && (l->flags & Numbering_Lvl_Tentative)) err = XmlWriter_attribute(w, "w:tentative", "1");
  if (err == 0) err = valElement(w, "w:start", a.of(l->start));
  if (err == 0) {
    const char *format = Export_Schema_MapSt_numberFormat(l->format);
    // The element is kept even for a format without a name, falling back to "decimal", so the
    // level still states a format.
    err = valElement(w, "w:numFmt", format != nullptr ? format : "decimal");
  }
  // -1 stands for no restart setting. 0 is a real value and is written: in WordprocessingML it
  // means that the level never restarts.
  if (err == 0 && l->restart != -1) err = valElement(w, "w:lvlRestart", a.of(l->restart));
  if (err == 0) err = textElement(w, "w:pStyle", l->pStyle);
  if (err == 0 && (l->flags & Numbering_Lvl_Legal)) err = valElement(w, "w:isLgl", "1");
  // Suffix 0 maps to "tab", which is what an absent w:suff means, so it is left out. 1 writes
  // "space", 2 writes "nothing", and a value beyond the map writes no element.
  if (err == 0 && l->suffix != 0) {
    const char *suffix = Export_Schema_MapSt_levelSuffix(l->suffix);
    if (suffix != nullptr) err = valElement(w, "w:suff", suffix);
  }
  if (err == 0) err = textElement(w, "w:lvlText", l->lvlText);
  if (err == 0 && (l->flags & Numbering_Lvl_Legacy)) {
    err = XmlWriter_startElement(w, "w:legacy");
    if (err == 0) err = XmlWriter_attribute(w, "w:legacy", "1");
    if (err == 0 && (l->flags & Numbering_Lvl_LegacySpace)) err = XmlWriter_attribute(w, "w:legacySpace", a.of(l->legacySpace));
    if (err == 0 && (l->flags & Numbering_Lvl_LegacyIndent))
      err = XmlWriter_attribute(w, "w:legacyIndent", a.of(l->legacyIndent));
    if (err == 0) err = XmlWriter_endElement(w);
  }
  // The map has names for 0 to 3, so 2 writes "right" while 4 writes nothing. Other values outside
  // the map also end without an element, through the null test.
  if (err == 0 && l->jc != 4) {
    const char *jc = Export_Schema_MapSt_jc(l->jc);
    if (jc != nullptr) err = valElement(w, "w:lvlJc", jc);
  }
  // No mark or section is passed, so w:pPr holds paragraph settings alone. It is written even when
  // nothing is set, whereas Export_RunPr_write leaves w:rPr out when it would be empty.
  if (err == 0) err = Export_ParagraphPr_write(&l->pPr, nullptr, nullptr, w);
  if (err == 0) err = Export_RunPr_write(&l->rPr, w);
  if (err == 0) err = XmlWriter_endElement(w);
  return err;
}

// Writes all abstract lists before the instances, as the schema requires. Abstracts and instances
// are tied together by the abstract id text, not by position, so entries can be skipped without
// renumbering the rest.
int Export_Numbering_write(const Numbering *n, XmlWriter *w) {
  if (n == nullptr || w == nullptr) return Error_MissingArgument;
  int err = XmlWriter_startDocument(w, "1.0", "UTF-8", "yes");
  if (err == 0) err = Export_writeXmlNamespace(w);
  // A list that said whether it restarts after a section break says it
  // again, in the later version's namespace, which older readers ignore.
  bool restarts = false;
  // restartAfterBreak has three states: negative for not stated, 0 for no, and positive for yes.
  // The whole table is scanned first because the namespace and the Ignorable attribute belong on
  // the root, which is written before any list.
  for (int32_t i = 0; i < n->abstractCount; i++) restarts = restarts || n->abstracts[i].restartAfterBreak >= 0;
  if (err == 0 && restarts) err = XmlWriter_namespace(w, "http://schemas.microsoft.com/office/word/2012/wordml", "w15");
  if (err == 0) err = XmlWriter_startElement(w, "w:numbering");
  if (err == 0 && restarts) err = XmlWriter_attribute(w, "ve:Ignorable", "w15");
  for (int32_t i = 0; i < n->abstractCount && err == 0; i++) {
    const Numbering_AbstractNum *a = &n->abstracts[i];
    // Without an id no instance could refer to this list. The instance loop passes over an
    // instance whose abstract has no id in the same way, so no w:num is left pointing at a list
    // dropped here.
    if (a->abstractId == nullptr) continue;
    char *id = nullptr;
    err = Export_getCleanUtf8(a->abstractId, &id);
    if (err == 0) err = XmlWriter_startElement(w, "w:abstractNum");
    if (err == 0) err = XmlWriter_attribute(w, "w:abstractNumId", id);
    if (err == 0 && a->restartAfterBreak >= 0)
      err = XmlWriter_attribute(w, "w15:restartNumberingAfterBreak", a->restartAfterBreak ? "1" : "0");
    Pal_Mem_free(id);
    if (err == 0) err = textElement(w, "w:nsid", a->nsid);
    if (err == 0) {
      const char *type = Export_Schema_MapSt_multiLevelType(a->multiLevelType);
      if (type != nullptr) err = valElement(w, "w:multiLevelType", type);
    }
    if (err == 0) err = textElement(w, "w:tmpl", a->tmpl);
    if (err == 0) err = textElement(w, "w:name", a->name);
    if (err == 0) err = textElement(w, "w:styleLink", a->styleLink);
    if (err == 0) err = textElement(w, "w:numStyleLink", a->numStyleLink);
    // A list that names a numbering style through w:numStyleLink takes its levels from that style,
    // so its own are not written. Otherwise up to nine levels go out, and null entries are passed
    // over without moving the index of the others.
    for (int l = 0; l < 9 && err == 0 && a->numStyleLink == nullptr; l++)
      if (a->levels[l] != nullptr) err = Export_Numbering_writeLvl(l, a->levels[l], w);
    if (err == 0) err = XmlWriter_endElement(w);
  }
  for (int32_t i = 0; i < n->instanceCount && err == 0; i++) {
    const Numbering_Instance *inst = &n->instances[i];
    // The resolved abstract wins over the instance's stored id. The stored id is used just when no
    // abstract was linked.
    const char *abstractId = inst->abstract != nullptr ? inst->abstract->abstractId : inst->abstractId;
    if (abstractId == nullptr) continue;
    Num a;
    err = XmlWriter_startElement(w, "w:num");
    if (err == 0) err = XmlWriter_attribute(w, "w:numId", a.of(inst->numId));
    if (err == 0) err = textElement(w, "w:abstractNumId", abstractId);
    for (int l = 0; l < 9 && err == 0; l++) {
      const Numbering_LvlOverride *o = &inst->overrides[l];
      if (o->flags == 0) continue;
      // Flags without bit 1 announce a replacement level. If that level is null, for example flags
      // 2 with no level, the override is skipped, since Export_Numbering_writeLvl would return
      // Error_MissingArgument and end the whole part.
      if (!(o->flags & 1) && o->level == nullptr) continue;
      err = XmlWriter_startElement(w, "w:lvlOverride");
      if (err == 0) err = XmlWriter_attribute(w, "w:ilvl", a.of(l));
      if (err == 0 && (o->flags & 1)) err = valElement(w, "w:startOverride", a.of(o->start));
      else if (err == 0) err = Export_Numbering_writeLvl(l, o->level, w);
      if (err == 0) err = XmlWriter_endElement(w);
    }
    if (err == 0) err = XmlWriter_endElement(w);
  }
  if (err == 0) err = XmlWriter_endDocument(w);
  return err;
}

// Creates the part, writes it and registers its content type. A null info->numbering is an error
// here and not an empty part, so a caller has to know that there is numbering before calling.
int Export_Numbering_generatePart(ExportInfo *info, const uint16_t *partName) {
  if (info == nullptr || partName == nullptr) return Error_MissingArgument;
  if (info->numbering == nullptr) return Error_MissingArgument;
  Opc_Part *part = nullptr;
  int err = Opc_Part_create(info->targetPackage, partName, &part);
  if (err != 0) return err;
  XmlWriter *w = nullptr;
  err = XmlWriter_createFromOpcPart(info->context, part, &w);
  if (err == 0) err = Export_Numbering_write(info->numbering, w);
  if (err == 0) err = XmlWriter_finish(w);
  // The writer works on the part, so it is destroyed before the part is closed. Finishing it
  // beforehand is what lets a late write error reach err, since the destroy call reports nothing.
  XmlWriter_destroy(w);
  if (err == 0)
    err = addOverride(info->targetPackage, "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml",
                      partName);
  int closeErr = Opc_Part_close(part);
  // The first error is the one returned. A failed close matters to the result only when everything
  // before it worked; otherwise just an out-of-memory failure is noted.
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

/* ---- headers and footers ---- */

namespace {

// The order is that of SectionPr's relIds: the lowest bit of a slot tells footer from header, and
// slot / 2 gives even, default or first page. Slot 3 is therefore the default footer.
// Export_SectionPr_write decodes slots the same way, so both must change together.
const int32_t kSlotProperties[6] = {Edr_StyleP_KeldaHeaderEven, Edr_StyleP_KeldaFooterEven, Edr_StyleP_KeldaHeaderOdd,
                                    Edr_StyleP_KeldaFooterOdd,  Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaFooterFirst};

// kind is 0 for a header and 1 for a footer, matching slot & 1 in the caller. The first match is
// returned as held in info->masters and callers here do not release it; null means no such master.
Edr_Obj masterGroup(ExportInfo *info, int32_t number, int kind) {
  for (int32_t i = 0; i < info->masterCount; i++)
    if (info->masters[i].number == number && info->masters[i].kind == kind) return info->masters[i].group;
  return nullptr;
}

// The relationship target of partName seen from the main part: its file
// name when both share a folder, else the absolute name.
uint16_t *targetFromMain(const uint16_t *mainName, const uint16_t *partName) {
  const uint16_t *ms = mainName != nullptr ? ustrrchr(mainName, '/') : nullptr;
  const uint16_t *ps = ustrrchr(partName, '/');
  // Both folders must have the same length and the same characters. With "/word/document.xml" and
  // "/word/header1.xml" both last slashes are at offset 5 and the first five characters agree, so
  // the target is "header1.xml". The caller frees the copy.
  if (ms != nullptr && ps != nullptr && ms - mainName == ps - partName &&
      memcmp(mainName, partName, (size_t)(ps - partName) * sizeof *partName) == 0)
    return ustrdup(ps + 1);
  return ustrdup(partName);
}

// The header's own relationships and the parts they reach, then the part.
int writeHeaderPart(ExportInfo *info, Edr_Obj group, const uint16_t *partName, bool footer) {
  Opc_Rels *sourceRels = nullptr, *newRels = nullptr;
  // Failing to open the source relationships does not stop the save. The pointer is reset to null,
  // which makes the copy loop pass and tells the block writer that there is no source set.
  int err = Opc_Rels_openWritable(info->sourcePackage, partName, &sourceRels);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0) {
    sourceRels = nullptr;
    err = 0;
  }
  // Always a set of its own: a new picture or link needs one.
  err = Opc_Rels_create(info->targetPackage, partName, &newRels);
  Opc_Rel *rel = nullptr;
  while (err == 0 && sourceRels != nullptr && Opc_Rels_readRel(sourceRels, &rel) == 0 && rel != nullptr) {
    // An external target lies outside the package, so there is no part to copy for it.
    if (Opc_Rel_getMode(rel) == Opc_Rel_External) continue;
    // The source id is kept so that content which still carries the old r:id finds the same target
    // in the new set.
    err = Opc_Rels_addRelWithId(newRels, Opc_Rel_getId(rel), Opc_Rel_getTarget(rel), Opc_Rel_getType(rel),
                                Opc_Rel_getMode(rel), nullptr, nullptr);
    uint16_t *name = nullptr;
    if (err == 0 && Ooxml_Opc_getAbsoluteRelTarget(rel, &name) == 0 && name != nullptr) {
      err = Opc_copyPartRels(info->sourcePackage, info->targetPackage, name, 1);
      // Two headers may share a picture, so a part that is already in the target is fine. A
      // relationship whose part is absent from the source is tolerated too.
      if (err == Opc_Error_Exists || err == Opc_Error_NotFound) err = 0;
    }
    Pal_Mem_free(name);
  }
  Opc_Part *part = nullptr;
  if (err == 0) err = Opc_Part_create(info->targetPackage, partName, &part);
  XmlWriter *w = nullptr;
  if (err == 0) err = XmlWriter_createFromOpcPart(info->context, part, &w);
  if (err == 0) err = XmlWriter_startDocument(w, "1.0", "UTF-8", "yes");
  if (err == 0) err = Export_writeXmlNamespace(w);
  if (err == 0) err = XmlWriter_startElement(w, footer ? "w:ftr" : "w:hdr");
  if (err == 0) err = Export_writeSourceNamespaces(info, w, partName);
  // The name is swapped for the duration of the block writer and put back even after an error, so
  // work on the surrounding part continues under its own name.
  const uint16_t *writing = info->writingPartName;
  info->writingPartName = partName;
  if (err == 0) err = WordML_Export_blockLevelWriter(info, group, w, newRels, sourceRels);
  info->writingPartName = writing;
  if (err == 0) err = XmlWriter_endDocument(w);
  if (err == 0) err = XmlWriter_finish(w);
  XmlWriter_destroy(w);
  // The set is written only when something is in it.
  int closeErr = 0;
  if (Opc_Rels_tellSize(newRels) > 0) closeErr = Opc_Rels_close(newRels);
  else Opc_Rels_discard(newRels);
  if (err == 0) err = closeErr;
  if (Opc_Rels_close(sourceRels) == Error_OutOfMemory) Error_setIgnoreErrOom();
  closeErr = Opc_Part_close(part);
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

// Brings a section's six references into line with what is really written: it writes the parts
// still needed and clears the slots that lead nowhere. sp is changed in place, so this has to run
// before w:sectPr is written from it. A section without a style rule keeps its references
// untouched.
int sectionHeaders(ExportInfo *info, Opc_Rels *newRels, Edr_Obj section, SectionPr *sp) {
  Edr *doc = info->document;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getStyleRule(doc, section, &rule);
  if (err != 0 || rule == nullptr) return err;
  int32_t keys[6] = {};
  for (int slot = 0; slot < 6; slot++) {
    const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, kSlotProperties[slot]);
    keys[slot] = p != nullptr ? Edr_Style_getPropertyNumber(p) : 0;
  }
  Edr_StyleRule_destroy(rule);
  // With keys {5, 0, 5, 8, 0, 8}, slot 0 repeats slot 2 and slot 5 repeats slot 3, so both are
  // dropped here. Slots 1 and 4 fall out below because their key is 0, which leaves the default
  // header 5 and the default footer 8.
  bool drop[6] = {};
  // Even and first pages that only repeat the default.
  if (keys[0] == keys[2]) drop[0] = true;
  if (keys[1] == keys[3]) drop[1] = true;
  if (keys[4] == keys[2]) drop[4] = true;
  if (keys[5] == keys[3]) drop[5] = true;
  uint16_t *type = nullptr;
  for (int slot = 0; slot < 6 && err == 0; slot++) {
    if (keys[slot] == 0 || sp->relIds[slot] == nullptr) drop[slot] = true;
    if (drop[slot]) {
      err = SectionPr_setHeaderFooterRelIds(sp, nullptr, slot);
      continue;
    }
    uint16_t *id = ustrdupchar(sp->relIds[slot]);
    if (id == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    Opc_Rel *existing = nullptr;
    Opc_Rels_getRelById(newRels, id, &existing);
    // A part already written for an earlier section keeps the reference.
    Edr_Obj group = existing == nullptr ? masterGroup(info, keys[slot], slot & 1) : nullptr;
    Wordml_Header *header = group != nullptr ? recordOf<Wordml_Header>(doc, group, Wordml_Header_destroy) : nullptr;
    // Without a record or a part name there is nothing to write, so the reference is cleared
    // instead of naming a relationship that does not exist.
    if (existing == nullptr && (header == nullptr || header->partName == nullptr)) {
      err = SectionPr_setHeaderFooterRelIds(sp, nullptr, slot);
    } else if (existing == nullptr) {
      bool footer = slot & 1;
      err = addOverride(info->targetPackage,
                        footer ? "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"
                               : "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml",
                        header->partName);
      type = ustrdupchar(footer ? "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer"
                                : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header");
      // newRels belongs to the main part, so the target is expressed relative to that part's
      // folder. The relationship reuses the section's own id, which keeps the reference in
      // w:sectPr valid.
      uint16_t *target = targetFromMain(info->mainPartName, header->partName);
      if (err == 0 && (type == nullptr || target == nullptr)) err = Error_OutOfMemory;
      if (err == 0) err = Opc_Rels_addRelWithId(newRels, id, target, type, Opc_Rel_Internal, nullptr, nullptr);
      if (err == 0) err = writeHeaderPart(info, group, header->partName, footer);
      Pal_Mem_free(target);
      Pal_Mem_free(type);
      type = nullptr;
    }
    Pal_Mem_free(id);
  }
  return err;
}

} // namespace

// Walks the root's children in order. current keeps the last section properties seen, so a child
// without a record of its own is handled with those of the section before it. Text children are
// passed over.
int Export_Header_create(ExportInfo *info, Opc_Rels *newRels) {
  if (info == nullptr || newRels == nullptr || info->document == nullptr) return Error_MissingArgument;
  Edr *doc = info->document;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(doc, &root);
  Edr_Obj section = nullptr;
  if (err == 0) err = Edr_Obj_getFirstChild(doc, root, &section);
  SectionPr *current = nullptr;
  while (err == 0 && section != nullptr) {
    Wordml_Section *record = recordOf<Wordml_Section>(doc, section, Wordml_Section_destroy);
    if (record != nullptr) current = &record->sectPr;
    if (current != nullptr && !Edr_Obj_isText(doc, section)) err = sectionHeaders(info, newRels, section, current);
    // The sibling is looked up while the current handle is still held. After an error next stays
    // null, so the current handle is still released and the loop ends.
    Edr_Obj next = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, section, &next);
    Edr_Obj_releaseHandle(doc, section);
    section = next;
  }
  if (section != nullptr) Edr_Obj_releaseHandle(doc, section);
  if (root != nullptr) Edr_Obj_releaseHandle(doc, root);
  return err;
}

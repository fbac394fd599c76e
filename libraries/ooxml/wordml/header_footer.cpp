/*
 * Turns a section's header and footer references into numbered master pages and stores their
 * numbers in the section's style rule. A HeaderFooter record, which Wordml_translateDoc makes once
 * for a load, hands out the numbers across sections. For each reference
 * HeaderFooter_createMasterPages checks that the part can be had, creates a styled group and
 * parses the part into it. A flag on the record, raised during that parse, keeps a section inside
 * a header from starting the same work again. The last function is a separate search callback for
 * the style sheet.
 */
#include "libraries/ooxml/wordml/header_footer.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Indexed by slot, in the order SectionPr's relIds are used: even, odd, first page, each as header
// then footer. An odd slot number is thus a footer, and code below relies on this with slot & 1.
const int32_t kSlotProperties[6] = {Edr_StyleP_KeldaHeaderEven, Edr_StyleP_KeldaFooterEven, Edr_StyleP_KeldaHeaderOdd,
                                    Edr_StyleP_KeldaFooterOdd,  Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaFooterFirst};

// Widens each byte to one unit, terminator included, without decoding. The caller frees the copy;
// null means out of memory.
uint16_t *widen(const char *text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof *wide);
  if (wide == nullptr) return nullptr;
  for (size_t i = 0; i <= n; i++) wide[i] = (uint8_t)text[i];
  return wide;
}

// Looks the id up among the main part's relationships, notes the part's name on the group and
// parses the part into it. Callers run missingPart first, because here a part that cannot be found
// is an error that ends the load.
int readPart(HeaderFooter *hf, const char *id, Edr_Obj group) {
  Wordml_Context *tc = hf->context;
  if (tc->mainRels == nullptr) return Opc_Error_NotFound;
  uint16_t *wideId = widen(id);
  if (wideId == nullptr) return Error_OutOfMemory;
  Opc_Rel *rel = nullptr;
  int err = Opc_Rels_getRelById(tc->mainRels, wideId, &rel);
  Pal_Mem_free(wideId);
  if (err == 0 && rel == nullptr) err = Opc_Error_NotFound;
  uint16_t *name = nullptr;
  if (err == 0) err = Ooxml_Opc_getAbsoluteRelTarget(rel, &name);
  if (err == 0) err = Opaque_Edr_Header(tc->document, group, name);
  Opc_Part *part = nullptr;
  if (err == 0) err = Opc_Part_open(tc->package, name, &part);
  if (err == 0) {
    // Stays raised only during the parse, and is lowered after a failure too; left up, it would
    // make later sections go without master pages.
    hf->reading = 1;
    err = Document_parsePartNamed(tc, part, name, group, 1);
    hf->reading = 0;
    if (Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Pal_Mem_free(name);
  return err;
}

// Whether the relationship id names no header or footer the package holds:
// no such relationship, a target outside the package (external, or a path
// leading out of it) or a part the package lacks. Such a header or footer
// is not read (the page goes without it), and one line says so. Out of
// memory is left to the read that follows, which says so.
bool missingPart(HeaderFooter *hf, const char *id) {
  Wordml_Context *tc = hf->context;
  // Sections naming the same missing part say so once.
  bool said = Pal_strncmp(hf->saidMissing, id, sizeof hf->saidMissing - 1) == 0;
  if (!said) {
    Pal_strncpy(hf->saidMissing, id, sizeof hf->saidMissing - 1);
    hf->saidMissing[sizeof hf->saidMissing - 1] = 0;
  }
  uint16_t *wideId = widen(id);
  if (wideId == nullptr) return false;
  Opc_Rel *rel = nullptr;
  int err = tc->mainRels != nullptr ? Opc_Rels_getRelById(tc->mainRels, wideId, &rel) : Opc_Error_NotFound;
  Pal_Mem_free(wideId);
  if (err == Error_OutOfMemory) return false;
  if (err != 0 || rel == nullptr) {
    if (!said) Pal_Debug_report("Wordml: the header or footer %s names no relationship: the pages go without it\n", id);
    return true;
  }
  if (Opc_Rel_getMode(rel) == Opc_Rel_External) {
    if (!said) Pal_Debug_report("Wordml: the header or footer %s lies outside the package: the pages go without it\n", id);
    return true;
  }
  uint16_t *name = nullptr;
  err = Ooxml_Opc_getAbsoluteRelTarget(rel, &name);
  Opc_Part *part = nullptr;
  // Opened only to learn whether the package has the part, and closed at once; readPart opens it
  // again to read it.
  if (err == 0) err = Opc_Part_open(tc->package, name, &part);
  if (part != nullptr && Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0 && err != Error_OutOfMemory && !said) {
    if (name != nullptr)
      Pal_Debug_report("Wordml: the header or footer part %S is not in the package: the pages go without it\n", name);
    else
      Pal_Debug_report("Wordml: the header or footer %s names no part: the pages go without it\n", id);
  }
  Pal_Mem_free(name);
  return err != 0 && err != Error_OutOfMemory;
}

} // namespace

int HeaderFooter_create(Wordml_Context *context, HeaderFooter **out) {
  if (context == nullptr || out == nullptr) return Error_MissingArgument;
  HeaderFooter *hf = (HeaderFooter *)Pal_Mem_calloc(1, sizeof *hf);
  if (hf == nullptr) return Error_OutOfMemory;
  hf->context = context;
  // Numbering starts at 1 because 0 means no master page in the slot arrays.
  hf->next = 1;
  *out = hf;
  return 0;
}

// Releases its handle through the context's document, so both must still exist.
void HeaderFooter_destroy(HeaderFooter *record) {
  if (record == nullptr) return;
  if (record->current != nullptr) Edr_Obj_releaseHandle(record->context->document, record->current);
  Pal_Mem_free(record);
}

// Gives the master page group its type and a style holding its distance from the page edge. On
// success the caller owns the handle in *group and must release it; on failure *group is null and
// nothing is left to release.
int createHeaderOrFooter(Wordml_Context *tc, int32_t number, int isFooter, const SectionPr *sp, Edr_Obj *group) {
  if (tc == nullptr || sp == nullptr || group == nullptr) return Error_MissingArgument;
  *group = nullptr;
  Edr *doc = tc->document;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  // Section distances are in twips: 720 / 1440 gives half an inch, as bottom margin for a footer
  // or top margin for a header.
  if (err == 0)
    err = isFooter ? Wordml_addLengthProperty(rule, Edr_StyleP_MarginBottom, Wordml_toInches(sp->footer, 1440))
                   : Wordml_addLengthProperty(rule, Edr_StyleP_MarginTop, Wordml_toInches(sp->header, 1440));
  if (err == 0 && (sp->mask & SectionPr_Left))
    err = Wordml_addLengthProperty(rule, Edr_StyleP_KeldaTabstopOffset, Wordml_toInches(sp->left, 1440));
  int32_t name = 0;
  if (err == 0) err = Wordml_Stsh_addRuleUnique(tc->stsh, &rule, &name);
  Edr_StyleRule_destroy(rule);
  Edr_Obj g = nullptr;
  if (err == 0) err = Edr_getMasterPageGroup(doc, number, isFooter ? 1 : 0, &g);
  if (err == 0) err = Edr_Obj_setGroupType(doc, g, Wordml_Group_Section);
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, g, name);
  if (err != 0) {
    if (g != nullptr) Edr_Obj_releaseHandle(doc, g);
    return err;
  }
  *group = g;
  return 0;
}

// Adds the numbers to a rule the caller holds. A slot of 0 is skipped, and a failure leaves the
// properties added so far in the rule.
int HeaderFooter_createStyles(Edr_StyleRule *rule, const int32_t *numbers) {
  if (rule == nullptr || numbers == nullptr) return Error_MissingArgument;
  for (int slot = 0; slot < 6; slot++) {
    if (numbers[slot] == 0) continue;
    Edr_Style_Property p;
    Edr_Style_setPropertyNumber(&p, kSlotProperties[slot], numbers[slot]);
    int err = Edr_StyleRule_addProperty(rule, &p);
    if (err != 0) return err;
  }
  return 0;
}

int HeaderFooter_createMasterPages(HeaderFooter *hf, Edr_Obj section, const SectionPr *sp, int) {
  if (hf == nullptr || sp == nullptr) return Error_MissingArgument;
  if (section == nullptr) return Error_BadArgument;
  // A header part holding a section of its own makes no master pages, or a
  // header naming itself would be read without end.
  if (hf->reading) return 0;
  Wordml_Context *tc = hf->context;
  Edr *doc = tc->document;
  int32_t numbers[6] = {};
  for (int slot = 0; slot < 6; slot++) {
    if (sp->relIds[slot] == nullptr || missingPart(hf, sp->relIds[slot])) continue;
    // Once the numbers run out, the remaining slots get no page of their own, but the load goes
    // on.
    if (hf->next > HeaderFooter_MaxMasterPages) break;
    int32_t number = hf->next++;
    numbers[slot] = number;
    Edr_Obj group = nullptr;
    int err = createHeaderOrFooter(tc, number, slot & 1, sp, &group);
    // Set only while the part is read. The pointer is borrowed from the caller, so it must not
    // outlast this call.
    hf->section = sp;
    if (err == 0) err = readPart(hf, sp->relIds[slot], group);
    hf->section = nullptr;
    if (group != nullptr) {
      if (err == 0) Edr_Obj_excludeFromSearch(doc, group);
      Edr_Obj_releaseHandle(doc, group);
    }
    if (err != 0) return err;
  }
  // The mask tells whether the section states the setting, the value whether it is on; both are
  // needed.
  bool titlePage = (sp->mask & SectionPr_TitlePage) && (sp->value & SectionPr_TitlePage);
  // These fallbacks replace numbers already given, so a first or even page part that is not in use
  // has still been read. With only an odd header, numbered 1, no title page and no even and odd
  // setting, the slots end as 1, 0, 1, 0, 1, 0. With a title page, an empty first slot stays 0 and
  // sets no property.
  if (!titlePage) {
    numbers[4] = numbers[2];
    numbers[5] = numbers[3];
  }
  if (tc->settings == nullptr || !Settings_getEvenAndOddHeaders(tc->settings)) {
    numbers[0] = numbers[2];
    numbers[1] = numbers[3];
  }
  int32_t key = 0;
  Edr_Obj_getGroupStyleByIndex(doc, section, 0, &key);
  // Without a style key there is no rule to carry the numbers.
  if (key == 0) return 0;
  for (int slot = 0; slot < 6; slot++) {
    if (numbers[slot] == 0) continue;
    Edr_Style_Property p;
    Edr_Style_setPropertyNumber(&p, kSlotProperties[slot], numbers[slot]);
    // Finds the section's existing rule by its key and adds the property there, so the section
    // keeps its style key.
    int err = Wordml_Stsh_searchRuleWithCallback(
        tc->stsh, key, [](Edr_StyleRule *rule, Edr_Style_Property *q) { return Wordml_addPropertyToStyleRule(rule, q); }, &p);
    Edr_Style_destroyProperty(&p);
    if (err != 0) return err;
  }
  return 0;
}

// Stops the search at the first rule whose page number property is present with value 0, and hands
// back its selector if key is given. The result is 0 either way; a match shows only in *stop.
int StyleSheet_Cb_findUnknownPageFormatRule(Edr_StyleRule *rule, int *stop, void *key) {
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaInsertPageNumber);
  if (p == nullptr || Edr_Style_getPropertyValue(p) != 0) return 0;
  *stop = 1;
  if (key != nullptr) *(int32_t *)key = Edr_StyleRule_getSimpleSelector(rule);
  return 0;
}

// The translation driver: reads a .docx package's parts in order, installs
// the document-wide rules, reads the main story and leaves the document
// record and the save and edit hooks on the root group.
#include <string.h>

#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/word/word_edit_context.h"
#include "libraries/export/wordml_export.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/header_footer.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

const char kRelBase[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char kMainType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char kThemeType[] = "application/vnd.openxmlformats-officedocument.theme+xml";
const char kSettingsType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
const char kStylesType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
const char kNumberingType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";

// The 25 group names, sorted; group type n is the n-th.
const char kGroupNames[] =
    "anchorGroup\0anchorGroupEnd\0columnBreak\0columnSection\0document\0drawingCanvas\0drawingChart\0"
    "drawingDiagram\0drawingPicture\0fieldBegin\0fieldEnd\0hyperlink\0inlinePictureAdaptor\0pageBreak\0"
    "pageNumber\0paragraph\0paragraphFrame\0picture\0section\0table\0tableCell\0tableRow\0tableRowGroup\0"
    "textBox\0textGroup\0";

// Compares unit by unit, case included. A wide string that ends early differs at its terminator,
// so nothing past it is read, and the last check turns away one that goes on longer. A null wide
// string equals nothing.
bool equalsAscii(const uint16_t *wide, const char *narrow) {
  if (wide == nullptr) return false;
  size_t i = 0;
  for (; narrow[i] != 0; i++)
    if (wide[i] != (uint8_t)narrow[i]) return false;
  return wide[i] == 0;
}

// Looks among the main part's relationships, so tc->mainRels must be open. With no match it
// returns 0 and leaves *name null, so callers have to test both; a name found is theirs to free.
int findRel(Wordml_Context *tc, const char *suffix, const char *contentType, uint16_t **name) {
  char type[160];
  size_t a = strlen(kRelBase), b = strlen(suffix);
  // The terminator counts too: the base is 68 characters long, so a suffix may have up to 91 (68 +
  // 91 + 1 = 160).
  if (a + b + 1 > sizeof type) return Error_BadArgument;
  memcpy(type, kRelBase, a);
  memcpy(type + a, suffix, b + 1);
  return relsFindPartName(tc->package, tc->mainRels, type, contentType, name);
}

// Closing does not change the caller's result: running out of memory here is only passed to
// Error_setIgnoreErrOom, and other close errors are dropped. Null is accepted, for readers run
// without a part.
void closePart(Opc_Part *part) {
  if (part != nullptr && Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Opens the part, hands it to read and closes it whatever read returned, so a reader must not keep
// the part. A null name still calls read, with a null part: the settings and styles readers are
// run this way when the package names no such part.
template <typename Read>
int withPart(Wordml_Context *tc, const uint16_t *name, Read read) {
  Opc_Part *part = nullptr;
  if (name != nullptr) {
    int err = Opc_Part_open(tc->package, name, &part);
    if (err != 0) return err;
  }
  int err = read(part);
  closePart(part);
  return err;
}

// The sheet takes the rule; one it could not take is destroyed.
int addSelectorRule(Wordml_Context *tc, int32_t selector, Edr_StyleRule *rule) {
  int err = WordMl_Stst_addRuleWithSelector(tc->stsh, &rule, selector);
  Edr_StyleRule_destroy(rule);
  return err;
}

} // namespace

int Wordml_initialise(void) { return 0; }
int Wordml_finalise(int x) { return x; }

// Walks the relationships from the start and gives the first internal one whose type and whose
// target's content type both match exactly. No match is not an error: the result is 0 with
// *partName null. A name returned belongs to the caller, who frees it with Pal_Mem_free.
int relsFindPartName(Opc *package, Opc_Rels *rels, const char *relationshipType, const char *contentType,
                     uint16_t **partName) {
  if (package == nullptr || rels == nullptr || relationshipType == nullptr || contentType == nullptr ||
      partName == nullptr)
    return Error_MissingArgument;
  *partName = nullptr;
  // The same relationships are searched several times during a load, so each search has to begin
  // at the first one again.
  int err = Opc_Rels_rewind(rels);
  while (err == 0) {
    Opc_Rel *rel = nullptr;
    err = Opc_Rels_readRel(rels, &rel);
    if (err != 0 || rel == nullptr) break;
    if (!equalsAscii(Opc_Rel_getType(rel), relationshipType)) continue;
    // A part kept outside the package is not one of its parts.
    if (Opc_Rel_getMode(rel) == Opc_Rel_External) continue;
    uint16_t *name = nullptr;
    err = Ooxml_Opc_getAbsoluteRelTarget(rel, &name);
    // A target that yields no path is skipped like a mismatch, so it cannot keep a later
    // relationship from being found.
    if (err == Ooxml_Error_NoPath) {
      err = 0;
      continue;
    }
    if (err != 0) break;
    uint16_t *type = nullptr;
    err = Opc_getContentType(package, name, &type);
    bool match = err == 0 && equalsAscii(type, contentType);
    Pal_Mem_free(type);
    // A target without a content type is passed over, match being false already. Any other error
    // ends the loop and is returned, after the name is freed below.
    if (err == Opc_Error_NotFound) err = 0;
    if (match) {
      *partName = name;
      return 0;
    }
    Pal_Mem_free(name);
  }
  return err;
}

// Installs the group names and one style rule for each group type listed, then marks the root as
// the document group. It has to run after the settings are read, since the default tab stop comes
// from them, and before the main story, whose groups carry the types these rules select.
int Wordml_Document_Init(Wordml_Context *tc) {
  if (tc == nullptr || tc->document == nullptr) return Error_MissingArgument;
  Edr *doc = tc->document;
  Ustrdict *names = Ustrdict_createExt(kGroupNames, 1);
  if (names == nullptr) return Error_OutOfMemory;
  int err = Edr_setStringDictionary(doc, names);
  if (err != 0) return err;
  // One property of one group type's rule. Entries with the same selector must stand next to each
  // other, because the loop below starts a new rule whenever the selector changes.
  struct Entry {
    int32_t selector;
    int32_t property;
    int kind; // 0 keyword, 1 length, 2 colour
    int32_t value;
  };
  // In twips, 1440 to the inch, with 720 when there are no settings. The table turns it into 16.16
  // fixed-point inches: 720 * 65536 / 1440 = 32768, half an inch. The product is taken in 64 bits
  // because a stop above 32767 twips would overflow 32.
  int32_t tabStop = tc->settings != nullptr ? Settings_getDefaultTabStop(tc->settings) : 720;
  const Entry entries[] = {
      {Wordml_Group_ColumnBreak, Edr_StyleP_KeldaBreak, 0, Edr_StyleV_BreakColumn},
      {Wordml_Group_ColumnSection, Edr_StyleP_Display, 0, Edr_StyleV_KeldaMultiColumn},
      {Wordml_Group_Document, Edr_StyleP_Display, 0, Edr_StyleV_Block},
      {Wordml_Group_PageBreak, Edr_StyleP_KeldaBreak, 0, Edr_StyleV_BreakPage},
      {Wordml_Group_Paragraph, Edr_StyleP_Display, 0, Edr_StyleV_Block},
      {Wordml_Group_Paragraph, Edr_StyleP_KeldaTabstopWidth, 1, (int32_t)((int64_t)tabStop * 65536 / 1440)},
      {Wordml_Group_Paragraph, Edr_StyleP_WhiteSpace, 0, Edr_StyleV_Wrap},
      {Wordml_Group_Section, Edr_StyleP_Display, 0, Edr_StyleV_Block},
      {Wordml_Group_Section, Edr_StyleP_BackgroundColor, 2, (int32_t)0xFFFFFFFFu},
      {Wordml_Group_Table, Edr_StyleP_Display, 0, Edr_StyleV_Table},
      {Wordml_Group_Table, Edr_StyleP_TableLayout, 0, Edr_StyleV_KeldaWordTableLayout},
      {Wordml_Group_TableCell, Edr_StyleP_Display, 0, 0},
      {Wordml_Group_TableRow, Edr_StyleP_Display, 0, Edr_StyleV_TableRow},
      {Wordml_Group_TableRowGroup, Edr_StyleP_Display, 0, Edr_StyleV_TableRowGroup},
      {Wordml_Group_TextBox, Edr_StyleP_Overflow, 0, Edr_StyleV_Hidden},
      {Wordml_Group_TextBox, Edr_StyleP_Color, 2, (int32_t)0xFF000000u},
      {Wordml_Group_TextBox, Edr_StyleP_Display, 0, Edr_StyleV_Block},
      {Wordml_Group_TextBox, Edr_StyleP_KeldaTextBoxVerticalAlignment, 0, Edr_StyleV_Top},
      {Wordml_Group_TextBox, Edr_StyleP_TextIndent, 1, 0},
  };
  size_t count = sizeof entries / sizeof entries[0];
  // The outer loop makes a rule; the inner one fills it and is the only place where i advances.
  // The three Paragraph entries, for example, become one rule with three properties. When creating
  // the rule fails, it is err that ends the outer loop, as i has not moved.
  for (size_t i = 0; i < count && err == 0;) {
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    int32_t selector = entries[i].selector;
    for (; err == 0 && i < count && entries[i].selector == selector; i++) {
      const Entry &e = entries[i];
      if (e.kind == 0) err = Wordml_addKeywordProperty(rule, e.property, (uint16_t)e.value);
      else if (e.kind == 1) err = Wordml_addLengthProperty(rule, e.property, e.value);
      else err = Wordml_addColorProperty(rule, e.property, (uint32_t)e.value);
    }
    // A rule goes to the sheet complete or not at all: one left half filled by a failed property
    // is destroyed here.
    if (err == 0) err = addSelectorRule(tc, selector, rule);
    else Edr_StyleRule_destroy(rule);
  }
  if (err == 0) err = Edr_Obj_setGroupType(doc, tc->rootGroup, Wordml_Group_Document);
  return err;
}

// The steps are chained on err: after the first failure the later ones are skipped and control
// falls through to the cleanup at the end, which has to free whatever tc holds by then. What the
// document needs after loading moves from tc to the record; the rest goes with tc.
int Wordml_translateDoc(Ooxml_Context *ooxml) {
  if (ooxml == nullptr || ooxml->document == nullptr || ooxml->translationData == nullptr) return Error_MissingArgument;
  Wordml_Context *tc = (Wordml_Context *)Pal_Mem_calloc(1, sizeof *tc);
  if (tc == nullptr) return Error_OutOfMemory;
  tc->context = ooxml->context;
  tc->document = ooxml->document;
  // The caller passes the root group in translationData. The main story is read into it, and the
  // document record is attached to it afterwards.
  tc->rootGroup = (Edr_Obj)ooxml->translationData;
  tc->ooxml = ooxml;
  tc->package = ooxml->package;
  Edr *doc = tc->document;
  uint16_t *mainName = nullptr;
  Opc_Rels *packageRels = nullptr;
  Wordml_Document *record = nullptr;
  int err = Edr_Class_set(doc, 1);
  if (err == 0) err = Edr_Class_set(doc, 2);
  if (err == 0) err = Edr_Class_set(doc, 16);
  if (err == 0) err = Edr_setDocType(doc, Wordml_DocType);
  if (err == 0) err = HeaderFooter_create(tc, (HeaderFooter **)&tc->headerFooter);
  if (err == 0) err = Wordml_Stsh_create(tc->context, doc, &tc->stsh);
  // Opened without a part name, these relationships serve only to find the main part. The theme,
  // settings, styles and numbering are found through the main part's own.
  if (err == 0) err = Opc_Rels_open(tc->package, nullptr, &packageRels);
  if (err == 0) {
    char type[160];
    strcpy(type, kRelBase);
    strcat(type, "officeDocument");
    err = relsFindPartName(tc->package, packageRels, type, kMainType, &mainName);
    // Without its main part (the relationship names none the package
    // holds, an external one or one outside the package) there is no
    // document to show: the load fails rather than show nothing.
    if (err == 0 && mainName == nullptr) err = Ooxml_Error_NoMainDocument;
  }
  if (err == 0 && mainName != nullptr) {
    err = Opc_Rels_open(tc->package, mainName, &tc->mainRels);
    if (err == Opc_Error_NotFound) err = 0; // a main part without relationships: defaults throughout
    // Reused for each part in turn. It is freed and set back to null between steps, so that a
    // lookup skipped for want of relationships leaves null and not the previous part's freed name.
    uint16_t *name = nullptr;
    // The DrawingML view of the theme.
    if (err == 0 && tc->mainRels != nullptr) err = findRel(tc, "theme", kThemeType, &name);
    if (err == 0 && name != nullptr) {
      tc->drawingmlTheme = (Drawingml_Theme *)Pal_Mem_calloc(1, sizeof *tc->drawingmlTheme);
      if (tc->drawingmlTheme == nullptr) err = Error_OutOfMemory;
      else if (Drawingml_Theme_initialise(tc->drawingmlTheme, ooxml, name) == 0) err = Error_OutOfMemory;
      else err = Drawingml_Theme_parse(tc->drawingmlTheme);
    }
    Pal_Mem_free(name);
    name = nullptr;
    if (err == 0 && tc->mainRels != nullptr) err = findRel(tc, "settings", kSettingsType, &name);
    if (err == 0)
      err = withPart(tc, name, [tc](Opc_Part *part) { return Settings_createFromPart(tc, part, &tc->settings); });
    Pal_Mem_free(name);
    name = nullptr;
    // The same theme part is read a second time, now into the record the document keeps. Unlike
    // settings and styles, its reader is not run without a part, so tc->theme stays null then, as
    // tc->numbering does below.
    if (err == 0 && tc->mainRels != nullptr) err = findRel(tc, "theme", kThemeType, &name);
    if (err == 0 && name != nullptr)
      err = withPart(tc, name, [tc](Opc_Part *part) { return Theme_createFromPart(tc, part, &tc->theme); });
    Pal_Mem_free(name);
    name = nullptr;
    if (err == 0 && tc->mainRels != nullptr) err = findRel(tc, "styles", kStylesType, &name);
    if (err == 0) err = withPart(tc, name, [tc](Opc_Part *part) { return Styles_createFromPart(tc, part, &tc->styles); });
    Pal_Mem_free(name);
    name = nullptr;
    if (err == 0 && tc->mainRels != nullptr) err = findRel(tc, "numbering", kNumberingType, &name);
    if (err == 0 && name != nullptr)
      err = withPart(tc, name, [tc](Opc_Part *part) { return Numbering_createFromPart(tc, part, &tc->numbering); });
    Pal_Mem_free(name);
    if (err == 0) err = Wordml_Document_Init(tc);
    // The main story comes after the other parts because its reader takes their records from tc:
    // endTblPr, for one, resolves a table's properties through tc->styles.
    if (err == 0)
      err = withPart(tc, mainName, [tc, mainName](Opc_Part *part) {
        return Document_parsePartNamed(tc, part, mainName, tc->rootGroup, 0);
      });
    // The record and the hooks.
    if (err == 0) err = Wordml_Document_create(&record);
    if (err == 0) {
      // The package's name tells drawings pasted from elsewhere apart.
      err = Wordml_packageName(tc->package, &record->package);
      // Only running out of memory stops the load here; a package whose name cannot be had still
      // opens, just without that name on the record.
      if (err != 0 && err != Error_OutOfMemory) err = 0;
      if (err != 0) {
        Wordml_Document_destroy(record);
        record = nullptr;
      }
    }
    // Ownership moves here. The record takes the four pointers and tc's are cleared, or the
    // cleanup below would destroy them while the record still uses them. After an earlier error
    // they are still tc's and are freed there.
    if (err == 0) {
      record->numbering = tc->numbering;
      record->styles = tc->styles;
      record->settings = tc->settings;
      record->theme = tc->theme;
      tc->numbering = nullptr;
      tc->styles = nullptr;
      tc->settings = nullptr;
      tc->theme = nullptr;
      record->styleSheet = tc->stsh->sheet;
      record->styleCounter = tc->stsh->counter;
      err = Word_Edit_create(doc, &record->edit);
      if (err == 0) {
        Opaque_Edr_registerHandler(record->edit);
        Wordml_Edit_registerListHandler(record->edit);
        err = Edr_Obj_setPrivData(doc, tc->rootGroup, record, nullptr, nullptr, Wordml_Opaque_destroyDocument);
      }
      // The root group did not take the record, so it has to be destroyed by hand; once attached,
      // it must go through the group's private data instead.
      if (err != 0) {
        Wordml_Document_destroy(record);
      } else {
        err = Edr_setSaveAsCallback(doc, WordML_Export_save);
        if (err == 0) {
          // When the edit callbacks cannot be added, the save hook is withdrawn as well, since the
          // record is about to be removed from the root.
          err = WordML_Edit_addDocumentCallbacks(doc);
          if (err != 0 && Edr_setSaveAsCallback(doc, nullptr) == Error_OutOfMemory) Error_setIgnoreErrOom();
        }
        // The document owns the record from here: removing it runs its
        // destructor once.
        if (err != 0) Edr_Obj_clearPrivData(doc, tc->rootGroup);
      }
    }
  }
  if (Opc_Rels_close(packageRels) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (Opc_Rels_close(tc->mainRels) == Error_OutOfMemory) Error_setIgnoreErrOom();
  // After a successful load the numbering, styles, settings and theme pointers are null here, so
  // these calls rely on null being accepted. HeaderFooter_destroy reaches the document through tc
  // and must therefore run before tc is freed.
  Numbering_destroy(tc->numbering);
  HeaderFooter_destroy((HeaderFooter *)tc->headerFooter);
  Styles_destroy(tc->styles);
  Settings_destroy(tc->settings);
  Theme_destroy(tc->theme);
  if (tc->drawingmlTheme != nullptr) {
    Drawingml_Theme_finalise(tc->drawingmlTheme);
    Pal_Mem_free(tc->drawingmlTheme);
  }
  Wordml_Stsh_destroy(tc->stsh);
  Pal_Mem_free(mainName);
  Pal_Mem_free(tc);
  // A part the XML layer refuses (malformed, or carrying a document type
  // declaration) keeps its own code; every other failure is the reader's.
  if (err == 0 || err == Error_OutOfMemory || err == Error_Shutdown || err == Ooxml_Error_Parse ||
      err == Ooxml_Error_NoMainDocument)
    return err;
  // An Opc_Error_NotFound from opening the styles part, for example, reaches the caller as this
  // code.
  return Wordml_Error_Translation;
}

// Paragraphs and runs of the story-part reader: the paragraph's and run's
// properties, text, tabs, breaks and symbols, list numbers, the spacing
// against the previous paragraph, and the breaks lifted to run level.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <stdlib.h>
#include <string.h>

namespace document_reader {

namespace {

// Builds paragraph and run objects as their elements open and close. A start handler pushes a
// block, property handlers point the parser at that block's property sets, and an end handler pops
// the block, resolves its formatting through the styles and inserts its object under the block
// below. Runs therefore reach their paragraph before the paragraph reaches its section, cell or
// other holder. Character data is gathered in p->para.text and delivered by Document_flushText.
// p->para.previous and previousPPr carry the last inserted paragraph forward, because its spacing
// can still change when the next one closes.
enum { TabJc_Left = 0, TabJc_Num = 5, TabJc_Clear = 6 };

// The tab stops a list number stands on. A level carried over from the old
// numbering (legacy) puts the text at the larger of its indent and space:
// unless the paragraph's own left indent already reaches that far, tab
// stops before it are cleared, a number stop is set there and the number
// ends with a tab whatever its suffix. Otherwise a number followed by a tab
// takes the paragraph's first tab stop (as a number stop when the settings
// ask so), or the default tab stop when the paragraph has none and the
// settings ask so.
int numberTabStops(Wordml_Context *tc, const Numbering_Lvl *l, ParagraphPr *resolved, int32_t *suffix) {
  // Goes false when the paragraph's left indent already reaches the legacy position. The existing
  // tab stops are then left alone, even if the number ends with a tab.
  bool tabRule = true;
  if (l != nullptr && (l->flags & Numbering_Lvl_Legacy) &&
      (l->flags & (Numbering_Lvl_LegacyIndent | Numbering_Lvl_LegacySpace))) {
    bool indent = l->flags & Numbering_Lvl_LegacyIndent, space = l->flags & Numbering_Lvl_LegacySpace;
    // With both flags set, an indent of 360 and a space of 120 give 360. With the space flag alone
    // the same level gives 120, whatever its indent holds.
    int32_t position = indent && space ? (l->legacyIndent > l->legacySpace ? l->legacyIndent : l->legacySpace)
                       : indent        ? l->legacyIndent
                                       : l->legacySpace;
    if (ParagraphPr_isSet(resolved, ParagraphPr_Left) && resolved->left >= position) {
      tabRule = false;
    } else {
      // Stops at the first tab at or past the position, so it relies on the tabs being in
      // ascending order. With stops at 200 and 400 and a position of 360, the one at 200 is
      // cleared, the one at 400 stays and a number stop is added at 360. The suffix becomes 0 so
      // that the caller writes a tab to reach it.
      for (int32_t i = 0; i < resolved->tabCount && resolved->tabs[i].position < position; i++)
        resolved->tabs[i].alignment = TabJc_Clear;
      *suffix = 0;
      return ParagraphPr_addTab(resolved, position, 0, TabJc_Num);
    }
  }
  if (*suffix != 0 || !tabRule) return 0;
  bool numberStop = tc->settings != nullptr && Settings_Compat_get(tc->settings, Settings_Compat_NoIndentAsNumberingTab);
  if (ParagraphPr_isSet(resolved, ParagraphPr_Tabs) && resolved->tabCount > 0) {
    // Only the first stop still in force is changed. Cleared entries are passed over, since
    // turning one into a live stop would bring back a position the paragraph had removed.
    for (int32_t i = 0; i < resolved->tabCount; i++) {
      if (resolved->tabs[i].alignment == TabJc_Clear) continue;
      resolved->tabs[i].alignment = numberStop ? TabJc_Num : TabJc_Left;
      break;
    }
    return 0;
  }
  if (!numberStop) return 0;
  // A default tab stop of zero or less can't place the text, so 720 is used in its stead.
  int32_t stop = Settings_getDefaultTabStop(tc->settings);
  return ParagraphPr_addTab(resolved, stop > 0 ? stop : 720, 0, TabJc_Left);
}

// Advances the paragraph's list level and stores the number in rule as a list-style rule with its
// own text and formatting. A paragraph without usable numbering returns 0 and leaves rule as it
// was. It can change the tab stops in resolved, so it has to run before resolved is turned into
// style properties.
int Document_addParagraphNumberText(Parse *p, Block *para, ParagraphPr *resolved, Edr_StyleRule *rule) {
  Wordml_Context *tc = p->tc;
  int32_t numId = 0, level = 0;
  ParagraphPr_getNumPr(resolved, &numId, &level);
  // Levels run from 0 to 8. Anything outside that range, or a negative numId, is treated as no
  // numbering and not as an error.
  if (tc->numbering == nullptr || numId < 0 || level < 0 || level > 8) return 0;
  if (!ParagraphPr_isSet(resolved, ParagraphPr_NumId)) return 0;
  Numbering_Instance *instance = Numbering_getInstance(tc->numbering, numId);
  if (instance == nullptr || Numbering_Instance_getLvl(instance, level) == nullptr) return 0;
  // The counter moves before the text is fetched, so that the text shows this paragraph's number
  // and not the one before it.
  Numbering_Instance_updateValue(instance, level);
  uint16_t *text = nullptr;
  // A number that can't be produced doesn't stop the reading: the paragraph goes on without one.
  if (Numbering_Instance_getNumberedText(instance, level, &text) != 0 || text == nullptr) {
    Pal_Mem_free(text);
    return 0;
  }
  size_t length = 0;
  while (text[length] != 0) length++;
  int32_t suffix = Numbering_Instance_getLevelSuffix(instance, level);
  int err = numberTabStops(tc, Numbering_Instance_getLvl(instance, level), resolved, &suffix);
  if (err != 0) {
    Pal_Mem_free(text);
    return err;
  }
  // tab 0, space 1, nothing 2
  uint16_t *number = (uint16_t *)Pal_Mem_realloc(text, (length + 2) * sizeof *text);
  // A failed realloc leaves the old buffer allocated, so it still has to be freed here. The two
  // extra units are for the suffix character and the terminator.
  if (number == nullptr) {
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  // The text "1." has length 2 and a buffer of 4 units: a tab goes to index 2 and the closing zero
  // to index 3. Suffix 2 adds no character.
  if (suffix == 0) number[length++] = 9;
  else if (suffix == 1) number[length++] = ' ';
  number[length] = 0;
  RunPr runPr;
  RunPr_initialise(&runPr);
  // The number starts from the paragraph mark's formatting, completed by the styles. Underline and
  // right-to-left are then taken off, and only after that is the level's own formatting applied,
  // so a level that asks for underline still gets it.
  err = RunPr_applyTo(&para->markRPr, &runPr);
  if (err == 0 && tc->styles != nullptr) err = Styles_Hierarchy_applyRunPr(tc->document, tc->styles, resolved, nullptr, &runPr);
  RunPr_unset(&runPr, RunPr_Underline);
  RunPr_unset(&runPr, RunPr_Rtl);
  // Para_Hidden is set by Document_rEnd when a run's resolved formatting carries Vanish. In such a
  // paragraph the number drops the Vanish it took from the mark or the styles, though the level
  // may still set its own.
  if (para->flags & Para_Hidden) RunPr_unset(&runPr, RunPr_Vanish);
  RunPr *levelRPr = Numbering_Instance_getRunPr(instance, level);
  if (err == 0 && levelRPr != nullptr) err = RunPr_applyTo(levelRPr, &runPr);
  Edr_StyleRule *numberRule = nullptr;
  if (err == 0) {
    // Only running out of memory counts as a failure. After another error the rule may be null,
    // and an empty one is made below because the number's text needs a rule to sit in.
    int e = RunPr_Edr_transformToStyleRule(tc->theme, &runPr, &numberRule);
    if (e == Error_OutOfMemory) err = e;
  }
  if (err == 0 && numberRule == nullptr) err = Edr_StyleRule_create(&numberRule);
  if (err == 0) {
    Edr_Style_Property prop;
    Edr_Style_setPropertyString(&prop, Edr_StyleP_Content, number, (int32_t)length);
    // The property now owns the buffer. Clearing the pointer keeps the free at the end of the
    // method from releasing it a second time.
    number = nullptr;
    err = Edr_StyleRule_addProperty(numberRule, &prop);
    Edr_Style_destroyProperty(&prop);
  }
  // A centred or right-aligned number stands on the first line's start by
  // its middle or its end.
  const Numbering_Lvl *definition = Numbering_Instance_getLvl(instance, level);
  // Here jc 0 is centred and 2 is right-aligned. Other values get no alignment property.
  if (err == 0 && definition != nullptr && (definition->jc == 0 || definition->jc == 2))
    err = Wordml_addKeywordProperty(numberRule, Edr_StyleP_TextAlign,
                                    definition->jc == 0 ? Edr_StyleV_Center : Edr_StyleV_Right);
  if (err == 0) {
    Edr_Style_Property prop;
    Edr_Style_setPropertyRule(&prop, Edr_StyleP_ListStyleType, numberRule);
    // Ownership passes to the property, as with the text above. If an earlier step failed, the
    // pointer is still set and the destroy below frees the rule.
    numberRule = nullptr;
    err = Edr_StyleRule_addProperty(rule, &prop);
    Edr_Style_destroyProperty(&prop);
  }
  if (err == 0) err = Wordml_addKeywordProperty(rule, Edr_StyleP_Display, Edr_StyleV_ListItem);
  if (err == 0 && suffix == 2) err = Wordml_addKeywordProperty(rule, Edr_StyleP_ListStylePosition, Edr_StyleV_Outside);
  Edr_StyleRule_destroy(numberRule);
  Pal_Mem_free(number);
  RunPr_finalise(&runPr);
  Numbering_Instance_useDone(instance, level);
  return err;
}

// Adds one property to the paragraph before the current one, which is already in the document with
// its style set. It takes that paragraph's rule, adds the property, registers the result in the
// style sheet and points the paragraph at the registered name.
int Document_updateParagraphSpacingEdr(Parse *p, Edr_Style_Property *property) {
  Edr *doc = p->tc->document;
  int32_t name = 0;
  Edr_Obj_getGroupStyleByIndex(doc, p->para.previous, 0, &name);
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getStyleRule(doc, p->para.previous, &rule);
  if (err != 0) return err;
  // A previous paragraph without a rule starts from an empty one, so that the property still has
  // somewhere to go.
  if (rule == nullptr) err = Edr_StyleRule_create(&rule);
  int added = 0;
  if (err == 0) err = Edr_StyleRule_addPropertyUnique(rule, property, &added);
  int32_t newName = 0;
  if (err == 0) err = Wordml_Stsh_addRuleUnique(p->tc->stsh, &rule, &newName);
  if (err == 0) {
    int32_t ids[2] = {newName, 0};
    err = Edr_Obj_setGroupStyles(doc, p->para.previous, ids, 2);
  }
  // The name is counted only once the paragraph really uses it, so a failed update leaves no extra
  // reference.
  if (err == 0) Wordml_Stsh_incRefCount(p->tc->stsh, newName);
  Edr_StyleRule_destroy(rule);
  (void)name;
  return err;
}

// Settles the space between this paragraph and the one before it, first by the list rule and then
// by the general one. A property that comes back with a type is a change to the previous
// paragraph. It must run while previousPPr still describes that paragraph, that is, before
// Document_pEnd replaces it.
int spacing(Parse *p, ParagraphPr *resolved) {
  if (p->para.previous == nullptr) return 0;
  Edr_Style_Property property;
  Edr_Style_initialiseProperty(&property);
  ParagraphPr_Edr_updateListSpacing(resolved, &p->para.previousPPr, &property);
  int err = 0;
  if (Edr_Style_getPropertyType(&property) != 0) err = Document_updateParagraphSpacingEdr(p, &property);
  // The property is emptied between the two passes. A type left from the first would make the test
  // after the second apply the list change again.
  Edr_Style_destroyProperty(&property);
  Edr_Style_initialiseProperty(&property);
  ParagraphPr_Edr_updateSpacing(resolved, &p->para.previousPPr, &property);
  if (err == 0 && Edr_Style_getPropertyType(&property) != 0) err = Document_updateParagraphSpacingEdr(p, &property);
  Edr_Style_destroyProperty(&property);
  return err;
}

} // namespace

// Opens a paragraph block when the parent is one of the containers that can hold paragraphs. The
// check comes before the push, so a misplaced w:p leaves the block stack unchanged.
int startParagraph(Parse *p, const char **a) {
  OoxmlTagId parent = parentTag(p);
  if (!isOneOf(parent, {W_body, W_hdr, W_ftr, W_tc, W_txbxContent, W_sdtContent})) return Wordml_Error_Misplaced;
  Block *b = nullptr;
  int err = pushGroupBlock(p, Block_Paragraph, Wordml_Group_Paragraph, &b);
  // The revision ids go with the paragraph's direct properties, so that its
  // record keeps them for saving, w:pPr or not.
  const char *rsidR = att(p, W_rsidR, a), *rsidRPr = att(p, W_rsidRPr, a);
  const char *rsidRDefault = att(p, W_rsidRDefault, a), *rsidP = att(p, W_rsidP, a);
  const char *rsidDel = attByLocalName(p, "rsidDel", a);
  // b is used only past this point, where the push is known to have worked.
  if (err != 0 || (rsidR == nullptr && rsidRPr == nullptr && rsidRDefault == nullptr && rsidP == nullptr &&
                   rsidDel == nullptr))
    return err;
  if (rsidR != nullptr) err = ParagraphPr_setRsidR(&b->pPr, rsidR);
  if (err == 0 && rsidRPr != nullptr) err = ParagraphPr_setRsidRPr(&b->pPr, rsidRPr);
  if (err == 0 && rsidRDefault != nullptr) err = ParagraphPr_setRsidRDefault(&b->pPr, rsidRDefault);
  if (err == 0 && rsidP != nullptr) err = ParagraphPr_setRsidP(&b->pPr, rsidP);
  if (err == 0 && rsidDel != nullptr) err = ParagraphPr_setRsidDel(&b->pPr, rsidDel);
  // The ids stay in b->pPr as well, so when a w:pPr follows, the call in Document_pPrEnd passes
  // them again together with the parsed properties.
  if (err == 0) err = Opaque_Edr_Paragraph(p->tc->document, b->obj, &b->pPr, nullptr, 0);
  return err;
}

// Opens a run block, stores its revision ids and works out from its ancestors whether it was
// inserted or deleted. Document_rEnd acts on those flags once the run's content is known.
int startRun(Parse *p, const char **a) {
  Block *b = nullptr;
  int err = pushGroupBlock(p, Block_Run, Wordml_Group_TextGroup, &b);
  // The run's revision ids are kept on its record for saving.
  const char *rsidR = att(p, W_rsidR, a), *rsidRPr = att(p, W_rsidRPr, a), *rsidDel = attByLocalName(p, "rsidDel", a);
  if (err == 0 && (rsidR != nullptr || rsidRPr != nullptr || rsidDel != nullptr)) {
    // Called with no properties just to have a record on the run, which is then fetched to take
    // the ids. The run's w:rPr hasn't been read yet at this point.
    err = Opaque_Edr_Run(p->tc->document, b->obj, nullptr, nullptr, 0);
    Wordml_Run *record = nullptr;
    if (err == 0) Edr_Obj_getPrivData(p->tc->document, b->obj, (void **)&record);
    if (err == 0 && record != nullptr) {
      err = Opaque_Edr_copyString(rsidR, &record->rsidR);
      if (err == 0) err = Opaque_Edr_copyString(rsidRPr, &record->rsidRPr);
      if (err == 0) err = Opaque_Edr_copyString(rsidDel, &record->rsidDel);
    }
  }
  if (err == 0) {
    // Looks through at most eight ancestors, nearest first, and stops at the paragraph or the
    // root. For a run in w:ins in w:p, step 0 finds w:ins and step 1 ends the search. A run inside
    // both w:ins and w:del gets both flags.
    for (int n = 0; n < 8; n++) {
      OoxmlTagId t = Wordml_Reader_parent(&p->reader, n);
      if (t == W_del) b->deleted = 1;
      if (t == W_ins) b->inserted = 1;
      if (t == W_p || t == 0) break;
    }
    // Text inside an open move source is treated like deleted text.
    if (p->rev.moveFromCount > 0) b->deleted = 1;
  }
  return err;
}

// Makes the paragraph's direct properties the target of the property parser. The target stays open
// until Document_pPrEnd closes it.
int startPPr(Parse *p) {
  Block *b = top(p);
  if (parentTag(p) != W_p || b == nullptr || b->type != Block_Paragraph) return Wordml_Error_Misplaced;
  Document_readParagraphPr(p, &b->pPr);
  return 0;
}

// The same element describes a run when it stands in w:r and the paragraph mark when it stands in
// w:pPr. The parent tag and the block on top must agree, or the properties would land in the wrong
// set.
int startRPr(Parse *p) {
  OoxmlTagId parent = parentTag(p);
  Block *b = top(p);
  if (parent == W_r && b != nullptr && b->type == Block_Run) Document_readRunPr(p, &b->rPr);
  else if (parent == W_pPr && b != nullptr && b->type == Block_Paragraph) Document_readRunPr(p, &b->markRPr);
  else return Wordml_Error_Misplaced;
  return 0;
}

// Closes the property target before checking the block, so that it doesn't stay open when the
// element is refused.
int Document_pPrEnd(Parse *p) {
  Block *b = top(p);
  Document_readParagraphPr(p, nullptr);
  if (b == nullptr || b->type != Block_Paragraph) return Wordml_Error_Misplaced;
  int err = Opaque_Edr_Paragraph(p->tc->document, b->obj, &b->pPr, nullptr, 0);
  // The mark's kept markup is handed over here too and not in Document_rPrEnd: the mark's w:rPr
  // closes inside w:pPr, and one call passes both trees to the record.
  if (err == 0 && (b->pPrKept != nullptr || b->markRPrKept != nullptr)) {
    err = Opaque_Edr_ParagraphKept(p->tc->document, b->obj, b->pPrKept, b->markRPrKept);
    b->pPrKept = b->markRPrKept = nullptr; // the record owns them
  }
  return err;
}

// Closes the run property target and stores what was read, on the run's record or, for the mark,
// on the paragraph's.
int Document_rPrEnd(Parse *p, OoxmlTagId parent) {
  Document_readRunPr(p, nullptr);
  Block *b = top(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  if (parent == W_r && b->type == Block_Run) {
    int err = Opaque_Edr_Run(p->tc->document, b->obj, &b->rPr, nullptr, 0);
    if (err == 0 && b->rPrKept != nullptr) {
      err = Opaque_Edr_RunKept(p->tc->document, b->obj, b->rPrKept);
      b->rPrKept = nullptr; // the record owns it
    }
    return err;
  }
  if (parent == W_pPr && b->type == Block_Paragraph) {
    Wordml_Paragraph *rec = nullptr;
    // The mark's w:rPr ends before the w:pPr around it, so the paragraph may have no record yet.
    // This call, with no properties, provides one for the mark's formatting.
    int err = Opaque_Edr_Paragraph(p->tc->document, b->obj, nullptr, nullptr, 0);
    if (err == 0) {
      Edr_Obj_getPrivData(p->tc->document, b->obj, (void **)&rec);
      if (rec != nullptr) err = Wordml_Paragraph_addRpr(rec, &b->markRPr);
    }
    // Opaque_Edr_Paragraph always sets the continuation value.
    return err;
  }
  return Wordml_Error_Misplaced;
}

// Gives the run only when it is the innermost block. Callers take null to mean that the element
// stands outside a run.
Block *runBlock(Parse *p) {
  Block *b = top(p);
  return b != nullptr && b->type == Block_Run ? b : nullptr;
}

// A w:tab inside w:tabs defines a tab stop and was dealt with as a property, so it adds no text.
// Inside w:r it is a tab character.
int Document_tabEnd(Parse *p, OoxmlTagId parent) {
  if (parent == W_tabs) return 0;
  Block *r = runBlock(p);
  if (parent != W_r || r == nullptr) return Wordml_Error_Misplaced;
  static const uint16_t tab = 9;
  return appendChars(p, r->obj, &tab, 1);
}

int Document_crEnd(Parse *p, OoxmlTagId parent) {
  Block *r = runBlock(p);
  if (parent != W_r || r == nullptr || peekOfType(p, Block_Paragraph) == nullptr) return Wordml_Error_Misplaced;
  static const uint16_t cr = 13;
  return appendChars(p, r->obj, &cr, 1);
}

// Turns w:br into a character in the run: 11 for a line break, which is also the default without a
// type, 12 for a page and 14 for a column. The last two get a group of their own inside the run,
// which Document_pEnd later lifts to run level. An unknown type adds nothing.
int Document_brEnd(Parse *p, OoxmlTagId parent, const char *type) {
  Block *r = runBlock(p);
  Block *para = peekOfType(p, Block_Paragraph);
  if (parent != W_r || r == nullptr || para == nullptr) return Wordml_Error_Misplaced;
  if (type == nullptr || strcmp(type, "textWrapping") == 0) {
    static const uint16_t lineBreak = 11;
    return appendChars(p, r->obj, &lineBreak, 1);
  }
  if (strcmp(type, "page") == 0) {
    // A page break inside a table or a text box is dropped without an error.
    if (peekOfType(p, Block_Table) != nullptr || peekOfType(p, Block_TextBox) != nullptr) return 0;
    para->flags |= Para_PageBreak;
    return appendGroupWithChar(p, r->obj, Wordml_Group_PageBreak, 12);
  }
  if (strcmp(type, "column") == 0) return appendGroupWithChar(p, r->obj, Wordml_Group_ColumnBreak, 14);
  return 0;
}

// Closes a run: resolves its formatting, attaches its revision marks and wrappers, and inserts it
// at the end of the block below it. A run without content isn't inserted, but it can still supply
// a record to an open field and move that field on.
int Document_rEnd(Parse *p) {
  Block *r = runBlock(p);
  if (r == nullptr) return Wordml_Error_Misplaced;
  // After the pop, top(p) is the block that will hold the run. The run no longer belongs to the
  // stack, so the exits below have to destroy it themselves.
  pop(p);
  Wordml_Context *tc = p->tc;
  Edr *doc = tc->document;
  Field *field = openField(p);
  int err = 0;
  Edr_Obj first = nullptr;
  Edr_Obj_getFirstChild(doc, r->obj, &first);
  Block *para = peekOfType(p, Block_Paragraph);
  Block *owner = top(p);
  if (first == nullptr && field != nullptr && field->state == Field_State_Begin &&
      (field->codeRuns[0] == nullptr || field->codeRuns[1] == nullptr)) {
    // The begin character's run, then the instruction's first: what they
    // were read with goes back with the field.
    Wordml_Run *record = nullptr, *copy = nullptr;
    // Slot 0 is filled first and slot 1 by the next empty run. Once both are taken, later
    // instruction runs are not recorded. A run without a record gets a new one, so the slot is
    // filled either way.
    Edr_Obj_getPrivData(doc, r->obj, (void **)&record);
    err = record != nullptr ? Wordml_Run_copy(record, (void **)&copy, doc, r->obj) : Wordml_Run_create(&copy);
    if (err == 0) field->codeRuns[field->codeRuns[0] == nullptr ? 0 : 1] = copy;
    if (err != 0) {
      Block_destroy(r);
      return err;
    }
  }
  if (first != nullptr) {
    Edr_Obj_releaseHandle(doc, first);
    if (para == nullptr || owner == nullptr) {
      Block_destroy(r);
      return Wordml_Error_Misplaced;
    }
    // The phase becomes 2 only when the separator's own run has ended, so that run isn't taken for
    // part of the result. Runs in an open field that are not its result are inserted without
    // resolved formatting.
    bool result = field != nullptr && field->state == Field_State_Separate && field->phase == 2;
    bool formatted = field == nullptr || result;
    int32_t type = 0;
    Edr_Obj_getGroupType(doc, r->obj, &type);
    if (formatted && (type == Wordml_Group_TextGroup || type == Wordml_Group_ColumnBreak || type == Wordml_Group_PageBreak)) {
      RunPr resolved;
      RunPr_initialise(&resolved);
      RunPr cellRunPr;
      RunPr_initialise(&cellRunPr);
      Block *tb = peekOfType(p, Block_Table);
      err = RunPr_applyTo(&r->rPr, &resolved);
      // Deleted text is shown struck through, which changes only the resolved copy. The run's own
      // properties stay as read.
      if (r->deleted) {
        RunPr_set(&resolved, RunPr_Strike);
        RunPr_setValue(&resolved, RunPr_Strike, 1);
      }
      if (err == 0 && tb != nullptr && tc->styles != nullptr)
        err = Table_Cell_applyRunPr(&tb->table->tblPr, &tb->table->trPr, &tb->table->tcPr, &para->pPr, tc->styles,
                                    &cellRunPr);
      if (err == 0 && tc->styles != nullptr)
        err = Styles_Hierarchy_applyRunPr(doc, tc->styles, &para->pPr, tb != nullptr ? &cellRunPr : nullptr, &resolved);
      // The first run that yields a size sets it for the whole paragraph, and Document_pEnd uses
      // it for indents measured in characters. Right-to-left and complex-script runs give their
      // complex-script size when they have one.
      if (err == 0 && para->fontSize == 0) {
        if ((RunPr_isOn(&resolved, RunPr_Rtl) || RunPr_isOn(&resolved, RunPr_Cs)) && RunPr_isSet(&resolved, RunPr_SizeCs))
          para->fontSize = resolved.sizeCs;
        else if (RunPr_isSet(&resolved, RunPr_Size))
          para->fontSize = resolved.size;
      }
      // The symbol's font replaces the ASCII font after the styles have been applied, and the
      // theme font is removed so that it can't compete with it.
      if (err == 0 && r->symFont != nullptr) {
        err = RunPr_setFontAscii(&resolved, r->symFont);
        RunPr_unset(&resolved, RunPr_ThemeAscii);
      }
      if (RunPr_isSet(&resolved, RunPr_Vanish)) para->flags |= Para_Hidden;
      Edr_StyleRule *rule = nullptr;
      if (err == 0) {
        int e = RunPr_Edr_transformToStyleRule(tc->theme, &resolved, &rule);
        if (e == Error_OutOfMemory) err = e;
      }
      if (err == 0) err = addStyle(p, r->obj, &rule, nullptr);
      Edr_StyleRule_destroy(rule);
      if (err == 0 && result && type == Wordml_Group_TextGroup) err = resultRun(p, field, r->obj);
      RunPr_finalise(&cellRunPr);
      RunPr_finalise(&resolved);
    }
    // Deleted text stays, marked as a deletion for saving.
    if (err == 0 && r->deleted) err = Opaque_Edr_RunDeleted(doc, r->obj, p->rev.delId, p->rev.delAuthor, p->rev.delDate);
    // So does an insertion, saved inside its w:ins again.
    if (err == 0 && r->inserted) err = Opaque_Edr_RunInserted(doc, r->obj, p->rev.insId, p->rev.insAuthor, p->rev.insDate);
    // And the inline elements it stood in.
    if (err == 0) err = keepWrappers(p, r->obj, para);
    // The run goes in only after its style, revision marks and wrappers are set. The owner may be
    // a hyperlink and not the paragraph itself.
    if (err == 0) err = Edr_insertObject(doc, owner->obj, Edr_InsertPosition_LastChild, r->obj, nullptr);
  }
  Block_destroy(r);
  // The innermost field moves on: its instruction, its result, or closed
  // after its last run.
  if (field != nullptr && field->state == Field_State_Begin) field->phase = 1;
  else if (field != nullptr && field->state == Field_State_Separate) field->phase = 2;
  else if (field != nullptr && field->state == Field_State_End) popField(p);
  return err;
}

// Adds a symbol given by its hexadecimal code, so "00B7" becomes 183. The font is remembered on
// the run and applied in Document_rEnd to the whole run, so with several symbols in one run the
// last font named wins.
int Document_symEnd(Parse *p, const char **a) {
  Block *r = runBlock(p);
  if (r == nullptr || peekOfType(p, Block_Paragraph) == nullptr) return Wordml_Error_Misplaced;
  const char *ch = att(p, W_char, a), *font = att(p, W_font, a);
  uint16_t c = ch != nullptr ? (uint16_t)strtol(ch, nullptr, 16) : 0;
  if (font != nullptr) {
    int err = Wordml_setString(&r->symFont, font);
    if (err != 0) return err;
  }
  // A missing or unreadable code gives 0 and adds no character, though a font named with it has
  // already been stored.
  if (c == 0) return 0;
  return Edr_Primitive_text(p->tc->document, r->obj, Edr_InsertPosition_LastChild, nullptr, &c, 1);
}

// Notes on both run and paragraph that a page ended here when the document was last laid out. In
// Document_pEnd this lets a paragraph with an explicit page break be split.
int Document_lastRenPgBreakEnd(Parse *p) {
  Block *r = runBlock(p);
  Block *para = peekOfType(p, Block_Paragraph);
  if (r == nullptr || para == nullptr) return Wordml_Error_Misplaced;
  para->flags |= Para_RenderedBreak;
  return Opaque_Edr_Run(p->tc->document, r->obj, nullptr, nullptr, 1);
}

namespace {

// Returns -1 for null and for an object that isn't a group.
int32_t groupTypeOf(Edr *doc, Edr_Obj obj) {
  int32_t t = -1;
  if (obj != nullptr && Edr_Obj_isGroup(doc, obj)) Edr_Obj_getGroupType(doc, obj, &t);
  return t;
}

bool isBreakType(int32_t t) { return t == Wordml_Group_PageBreak || t == Wordml_Group_ColumnBreak; }

// Selects the page and column breaks still nested inside a run (walked
// under the read lock).
int breakFilter(Edr *, Edr_Obj obj, int *, int *, void *, int *include) {
  *include = 0;
  // A break directly under a paragraph or hyperlink already stands at run level and is left out,
  // so only breaks still inside a run are lifted.
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group || !isBreakType(Edr_getGroupData(obj)->type)) return 0;
  Edr_Obj parent = Edr_getParentObject(obj);
  *include = parent != nullptr && Edr_getObjectType(parent) == Edr_ObjectType_Group &&
             Edr_getGroupData(parent)->type != Wordml_Group_Paragraph &&
             Edr_getGroupData(parent)->type != Wordml_Group_Hyperlink;
  return 0;
}

// A copy of group without its children (attributes, styles and record
// kept), inserted after it; claimed in *out.
int cloneAfter(Edr *doc, Edr_Obj group, Edr_Obj *out) {
  *out = nullptr;
  // If the insertion fails, the copy belongs to no document tree and is destroyed here, and *out
  // stays null.
  Edr_Obj copy = nullptr;
  int err = Edr_Obj_cloneCreate(doc, group, 0, doc, &copy);
  if (err == 0) err = Edr_insertObject(doc, group, Edr_InsertPosition_After, copy, nullptr);
  if (err != 0) {
    if (copy != nullptr) Edr_Obj_destroy(doc, copy);
    return err;
  }
  *out = copy;
  return 0;
}

// Lifts a break out of the run that holds it: the break becomes a run of its
// own with the run's formatting and record, between the run's text before
// and after it.
int moveBreakGroup(Edr *doc, Edr_Obj brk, void *) {
  // For a run holding text, a break and more text, the run keeps the first text, holder becomes
  // the break and rest takes the second text. If the break comes first, the original run ends up
  // empty and is removed.
  Edr_Obj run = nullptr, character = nullptr, before = nullptr, after = nullptr, holder = nullptr, rest = nullptr;
  int err = Edr_Obj_getParent(doc, brk, &run);
  int32_t type = groupTypeOf(doc, brk);
  if (err == 0 && run != nullptr) {
    Edr_Obj_getFirstChild(doc, brk, &character);
    Edr_Obj_getPreviousSibling(doc, brk, &before);
    Edr_Obj_getNextSibling(doc, brk, &after);
    if (before == nullptr && after == nullptr) {
      // The break is all the run holds: the run becomes the break.
      err = Edr_Obj_claimHandle(doc, run, &holder);
    } else {
      // The break's run is placed right after the original and the run for the rest right after
      // that, which keeps the reading order.
      err = cloneAfter(doc, run, &holder);
      if (err == 0 && after != nullptr) err = cloneAfter(doc, holder, &rest);
      if (err == 0 && after != nullptr) err = Edr_insertObject(doc, rest, Edr_InsertPosition_LastChild, after, nullptr);
    }
    if (err == 0) err = Edr_Obj_setGroupType(doc, holder, type);
    // The character has to leave the old break group before that group is destroyed below, or it
    // would go with it.
    if (err == 0 && character != nullptr) err = Edr_insertObject(doc, holder, Edr_InsertPosition_LastChild, character, nullptr);
    if (err == 0) {
      Edr_Obj kill = nullptr;
      // Destroying uses up a claim, so a separate one is taken and the handles held for the
      // release loop stay balanced.
      err = Edr_Obj_claimHandle(doc, brk, &kill);
      if (err == 0) err = Edr_Obj_destroy(doc, kill);
    }
    // A run left empty (the break was its first child) goes.
    if (err == 0 && before == nullptr && holder != run) {
      Edr_Obj kill = nullptr;
      err = Edr_Obj_claimHandle(doc, run, &kill);
      if (err == 0) err = Edr_Obj_destroy(doc, kill);
    }
  }
  // Every handle is released here on success and on failure alike. When the run itself became the
  // break, run and holder are two claims on one object and both are given back.
  Edr_Obj held[] = {run, character, before, after, holder, rest};
  for (Edr_Obj o : held)
    if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  return err;
}

int isPictureType(int32_t t) {
  // The range test depends on the drawing group types being numbered without gaps from
  // DrawingCanvas to DrawingPicture.
  return t == Wordml_Group_Picture || (t >= Wordml_Group_DrawingCanvas && t <= Wordml_Group_DrawingPicture);
}

// The first object under group (depth first) of which want says yes, or
// null; no claim (the caller holds the document lock).
Edr_Obj firstOfKind(Edr_Obj group, bool (*want)(int32_t)) {
  // A group is tested before its descendants, so the outermost match on the first matching branch
  // is returned.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(group); c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
    if (want(Edr_getGroupData(c)->type)) return c;
    Edr_Obj found = firstOfKind(c, want);
    if (found != nullptr) return found;
  }
  return nullptr;
}

bool wantPicture(int32_t t) { return isPictureType(t); }

bool wantPageBreak(int32_t t) { return t == Wordml_Group_PageBreak; }

int paragraphHasPicture(Edr *doc, Edr_Obj paragraph) {
  // The search takes no claims on what it visits, so the lock has to cover the whole walk.
  Edr_readLockDocument(doc);
  int found = firstOfKind(paragraph, wantPicture) != nullptr;
  Edr_readUnlockDocument(doc);
  return found;
}

// The child of paragraph holding its first page break (the break itself
// when it is a child), claimed; null when there is none.
Edr_Obj findFirstPageBreak(Edr *doc, Edr_Obj paragraph) {
  // For a break inside a hyperlink this returns the hyperlink, because the paragraph is split
  // between its direct children.
  Edr_Obj out = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj brk = firstOfKind(paragraph, wantPageBreak);
  while (brk != nullptr && Edr_getParentObject(brk) != paragraph) brk = Edr_getParentObject(brk);
  // The claim is taken before the lock is released, so the object can't disappear between the two.
  if (brk != nullptr && Edr_Object_claimReference(doc, brk) == 0) out = brk;
  Edr_readUnlockDocument(doc);
  return out;
}

// Ends the paragraph after each page break: what follows a break moves to
// a copy of the paragraph marked as its continuation. *last gets the last
// paragraph made (claimed), or null when none was.
int splitAtPageBreaks(Parse *p, Edr_Obj paragraph, Edr_Obj *last) {
  Edr *doc = p->tc->document;
  *last = nullptr;
  Edr_Obj current = nullptr;
  int err = Edr_Obj_claimHandle(doc, paragraph, &current);
  // Each turn splits off what follows the first break and goes on with the copy, where a further
  // break is found next. With nothing after the break no copy is made and the loop ends, so a
  // break at the very end adds no empty paragraph.
  while (err == 0) {
    Edr_Obj child = findFirstPageBreak(doc, current), next = nullptr, copy = nullptr;
    if (child != nullptr) Edr_Obj_getNextSibling(doc, child, &next);
    if (next != nullptr) err = cloneAfter(doc, current, &copy);
    if (err == 0 && copy != nullptr) err = Edr_insertObject(doc, copy, Edr_InsertPosition_LastChild, next, nullptr);
    // The last argument marks the copy as a continuation of the paragraph before it.
    if (err == 0 && copy != nullptr) err = Opaque_Edr_Paragraph(doc, copy, nullptr, nullptr, 1);
    if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
    if (next != nullptr) Edr_Obj_releaseHandle(doc, next);
    if (copy == nullptr) break;
    Edr_Obj_releaseHandle(doc, current);
    current = copy;
  }
  // Only a newly made paragraph is handed to the caller with its claim. Otherwise the claim taken
  // at the start, or the one on the copy reached before an error, is released.
  if (err == 0 && current != paragraph) *last = current;
  else Edr_Obj_releaseHandle(doc, current);
  return err;
}

} // namespace

// Closes a paragraph: ends the section if this was its last paragraph, or else adds the paragraph
// mark, then resolves properties, numbering, indents and spacing into a style, inserts the
// paragraph and lifts its breaks. The paragraph becomes the previous one for the next call.
int Document_pEnd(Parse *p, const char **pAttributes) {
  (void)pAttributes;
  Block *b = top(p);
  if (b == nullptr || b->type != Block_Paragraph) return Wordml_Error_Misplaced;
  pop(p);
  Wordml_Context *tc = p->tc;
  Edr *doc = tc->document;
  int err = 0;
  Edr_Obj parent = nullptr; // claimed
  Block *below = top(p);
  // The flag counts only when the block directly below is a section, so a paragraph in a cell or
  // text box can't end one.
  bool sectionEnd = (b->flags & Para_SectionEnd) && below != nullptr && below->type == Block_Section;
  if (sectionEnd) {
    Block *old = pop(p);
    // A section shown from the body's start stands in the document already;
    // its first page is laid out with the rest.
    if (old->flags & Section_Shown) Document_stopShowing(p);
    else err = Edr_insertObject(doc, p->parent, Edr_InsertPosition_LastChild, old->obj, nullptr);
    Block *next = nullptr;
    // The new section is on the stack before this paragraph is inserted, so the paragraph's
    // destination is claimed from the old section and not read from the top of the stack.
    if (err == 0) err = pushGroupBlock(p, Block_Section, Wordml_Group_Section, &next);
    if (err == 0) err = SectionPr_applyHdrFtrRef(&old->sectPr, &next->sectPr);
    // The claim must be taken before the old block is destroyed, because the paragraph still has
    // to go into that section.
    if (err == 0) err = Edr_Obj_claimHandle(doc, old->obj, &parent);
    Block_destroy(old);
  } else if (below != nullptr) {
    // The paragraph mark.
    RunPr mark;
    RunPr_initialise(&mark);
    err = RunPr_applyTo(&b->markRPr, &mark);
    if (err == 0 && tc->styles != nullptr) err = Styles_Hierarchy_applyRunPr(doc, tc->styles, &b->pPr, nullptr, &mark);
    Edr_Obj group = nullptr;
    // The mark gets a text group of its own, with the mark's formatting. It also gives a paragraph
    // without runs a child, so it passes the check for content below.
    if (err == 0) err = Edr_Primitive_group(doc, b->obj, Edr_InsertPosition_LastChild, Wordml_Group_TextGroup, &group);
    static const uint16_t paragraphMark = 0x2029;
    if (err == 0) err = appendChars(p, group, &paragraphMark, 1);
    Edr_StyleRule *rule = nullptr;
    if (err == 0) {
      int e = RunPr_Edr_transformToStyleRule(tc->theme, &mark, &rule);
      if (e == Error_OutOfMemory) err = e;
    }
    if (err == 0) err = addStyle(p, group, &rule, nullptr);
    Edr_StyleRule_destroy(rule);
    if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
    RunPr_finalise(&mark);
    if (err == 0) err = Edr_Obj_claimHandle(doc, below->obj, &parent);
  } else {
    err = Wordml_Error_Misplaced;
  }
  Edr_Obj first = nullptr;
  if (err == 0) Edr_Obj_getFirstChild(doc, b->obj, &first);
  // No mark is added at a section's end, so a section-ending paragraph without runs has no child
  // here. It is dropped and doesn't become the previous paragraph.
  if (err != 0 || first == nullptr) {
    if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
    Block_destroy(b);
    return err;
  }
  Edr_Obj_releaseHandle(doc, first);
  ParagraphPr resolved;
  ParagraphPr_initialise(doc, &resolved);
  err = ParagraphPr_applyTo(&b->pPr, &resolved);
  Block *tb = peekOfType(p, Block_Table);
  ParagraphPr cellPPr;
  ParagraphPr_initialise(doc, &cellPPr);
  if (err == 0 && tb != nullptr && tc->styles != nullptr) err = Table_Cell_applyParagraphPr(tb->table, tc->styles, &cellPPr);
  if (err == 0 && tc->styles != nullptr)
    err = Styles_Hierarchy_applyParagraphPr(doc, tc->styles, tc->numbering, tb != nullptr ? &cellPPr : nullptr, &resolved);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  // Numbering comes before the transformation below because it may add or clear tab stops in
  // resolved.
  if (err == 0) err = Document_addParagraphNumberText(p, b, &resolved, rule);
  // Indents in hundredths of a character.
  if (err == 0) {
    // The size is in half-points, 144 to the inch, and the unit is one character's width in
    // 65536ths of an inch. Size 24 gives 10922, so an indent of 200 hundredths becomes 21844,
    // about a third of an inch. The 64-bit product avoids overflow before the division.
    int32_t size = b->fontSize;
    if (size == 0 && tc->styles != nullptr && RunPr_isSet(&tc->styles->defaultRPr, RunPr_Size)) size = tc->styles->defaultRPr.size;
    uint32_t unit = (uint32_t)size * 65536u / 144u;
    if (ParagraphPr_isSet(&resolved, ParagraphPr_FirstLineChars))
      resolved.firstLineChars = (int32_t)((int64_t)unit * resolved.firstLineChars / 100);
    if (ParagraphPr_isSet(&resolved, ParagraphPr_HangingChars))
      resolved.hangingChars = (int32_t)((int64_t)unit * resolved.hangingChars / 100);
  }
  // Spacing is compared before resolved becomes a style rule, while previousPPr still holds the
  // paragraph before.
  if (err == 0) err = spacing(p, &resolved);
  if (err == 0) err = ParagraphPr_Edr_transformToStyleRule(&resolved, &rule);
  if (err == 0) {
    int32_t parentType = 0;
    Edr_Obj_getGroupType(doc, parent, &parentType);
    // Suppression is on in headers, and also in tables and cells unless the compatibility setting
    // for line height in tables is set.
    int suppress = p->headerMode;
    if ((parentType == Wordml_Group_Table || parentType == Wordml_Group_TableCell) && tc->settings != nullptr &&
        !Settings_Compat_get(tc->settings, Settings_Compat_AdjustLineHeightInTable))
      suppress = 1;
    err = ParagraphPr_Edr_addSnapToGrid(&resolved, rule, suppress);
    if (err == 0 && parentTag(p) == W_txbxContent) err = Wordml_addLengthProperty(rule, Edr_StyleP_KeldaTabstopOffset, 0);
  }
  int32_t name = 0;
  if (err == 0) err = addStyle(p, b->obj, &rule, &name);
  Edr_StyleRule_destroy(rule);
  if (err == 0 && name != 0) Wordml_Stsh_incRefCount(tc->stsh, name);
  // The paragraph has to be in its parent before breaks are handled, since splitting inserts
  // copies right after it.
  if (err == 0) err = Edr_insertObject(doc, parent, Edr_InsertPosition_LastChild, b->obj, nullptr);
  // Breaks stand at run level, each a run of its own.
  if (err == 0) err = Edr_traverseHandleWriteable(doc, breakFilter, moveBreakGroup, nullptr, 1, b->obj);
  Edr_Obj continued = nullptr;
  // An explicit page break alone doesn't split the paragraph: it also needs a rendered break or a
  // picture.
  if (err == 0 && (b->flags & Para_PageBreak) &&
      ((b->flags & Para_RenderedBreak) || paragraphHasPicture(doc, b->obj)))
    err = splitAtPageBreaks(p, b->obj, &continued);
  // When the paragraph was split, its last part is the neighbour of the next paragraph, and its
  // claim moves straight into previous. The resolved properties are copied into a freshly
  // initialised set, so no value from an older paragraph remains.
  if (err == 0) {
    if (p->para.previous != nullptr) Edr_Obj_releaseHandle(doc, p->para.previous);
    p->para.previous = nullptr;
    if (continued != nullptr) p->para.previous = continued;
    else err = Edr_Obj_claimHandle(doc, b->obj, &p->para.previous);
    ParagraphPr_finalise(&p->para.previousPPr);
    ParagraphPr_initialise(doc, &p->para.previousPPr);
    if (err == 0) err = ParagraphPr_applyTo(&resolved, &p->para.previousPPr);
  }
  ParagraphPr_finalise(&cellPPr);
  ParagraphPr_finalise(&resolved);
  Edr_Obj_releaseHandle(doc, parent);
  Block_destroy(b);
  return err;
}

// A w:noBreakHyphen or w:softHyphen in a run: a non-breaking hyphen
// (U+2011) or a soft hyphen (U+00AD) joins the run's text; the writer turns
// each back into its element.
int addHyphen(Parse *p, bool soft) {
  // Outside a run the hyphen is ignored without an error.
  Block *r = runBlock(p);
  if (r == nullptr) return 0;
  const char *utf8 = soft ? "\xC2\xAD" : "\xE2\x80\x91";
  return Document_addPrimitiveText(p->tc, utf8, (int)strlen(utf8), r->obj);
}


// Has to run before the first paragraph closes, because Document_pEnd finalises previousPPr before
// refilling it.
void Document_paragraphsInitialise(Parse *p) { ParagraphPr_initialise(p->tc->document, &p->para.previousPPr); }

// Releases the claim on the last paragraph and frees the text buffer, both of which outlive single
// paragraphs.
void Document_paragraphsFinalise(Parse *p) {
  if (p->para.previous != nullptr) Edr_Obj_releaseHandle(p->tc->document, p->para.previous);
  p->para.previous = nullptr;
  ParagraphPr_finalise(&p->para.previousPPr);
  Pal_Mem_free(p->para.text);
  p->para.text = nullptr;
}

// Kind 0 means that character data is ignored, 2 that it is a field instruction, and another value
// that it is run text.
void Document_collect(Parse *p, int kind) { p->para.collecting = kind; }

int Document_collectText(Parse *p, const char *text, int length) {
  if (p->para.collecting == 0 || length <= 0) return 0;
  // Growing to twice the need keeps text arriving in small pieces from reallocating each time. Ten
  // bytes into an empty buffer need 11 and allocate 22.
  if (p->para.textLength + (size_t)length + 1 > p->para.textCapacity) {
    size_t capacity = (p->para.textLength + (size_t)length + 1) * 2;
    char *bigger = (char *)Pal_Mem_realloc(p->para.text, capacity);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->para.text = bigger;
    p->para.textCapacity = capacity;
  }
  memcpy(p->para.text + p->para.textLength, text, (size_t)length);
  p->para.textLength += (size_t)length;
  return 0;
}

// Delivers the gathered text to the open field or run. Collecting and length are reset before
// anything can fail, so the same text can't be delivered twice, and the buffer is kept for the
// next element.
int Document_flushText(Parse *p) {
  int collecting = p->para.collecting;
  p->para.collecting = 0;
  if (p->para.textLength == 0) return 0;
  size_t length = p->para.textLength;
  p->para.textLength = 0;
  if (collecting == 2) {
    Field *f = openField(p);
    if (f == nullptr || f->state == Field_State_Separate) {
      // An instruction after the separator shows as text.
      Block *b = top(p);
      if (f == nullptr || b == nullptr || b->type != Block_Run) return 0;
      return Document_addPrimitiveText(p->tc, p->para.text, (int)length, b->obj);
    }
    // Past this test the field is still reading its instruction. In another state the text is
    // dropped.
    if (f->state != Field_State_Begin) return 0;
    // An instruction may be spread over several runs, so the pieces are joined: 5 bytes followed
    // by 3 need 9 with the terminator. If the realloc fails, the field keeps its old, still valid
    // string.
    char *bigger = (char *)Pal_Mem_realloc(f->instruction, f->length + length + 1);
    if (bigger == nullptr) return Error_OutOfMemory;
    memcpy(bigger + f->length, p->para.text, length);
    f->length += length;
    bigger[f->length] = 0;
    f->instruction = bigger;
    return 0;
  }
  Block *b = top(p);
  // Text gathered while no run is on top has nowhere to go and is dropped.
  if (b == nullptr || b->type != Block_Run) return 0;
  return Document_addPrimitiveText(p->tc, p->para.text, (int)length, b->obj);
}


} // namespace document_reader

// Selecting, copying and pasting documents loaded by the readers of the
// corpus (skipped when the corpus is absent).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/text/txt_reader.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/word/word_list_edit.h"
#include "libraries/word/word_sprm.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_reader.h"

using namespace edit_test;

class CorpusEdit : public EditTest {};

namespace {

#ifndef KELDA_CORPUS_DIR
#define KELDA_CORPUS_DIR ""
#endif

std::string corpus(const char *name) { return std::string(KELDA_CORPUS_DIR) + "/" + name; }

// Translates the file through the agent into doc.
int load(Kelda_Context *ctx, AgentList_FillFn fill, const std::string &path, Edr *doc, Edr_Obj root) {
  std::string text = "file://root" + path;
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  // Zeroed so that the finalise and evaluateContent tests below read null, not garbage, if fill
  // fails before setting them.
  DocumentAgent agent = {};
  File *file = nullptr;
  // Each later step runs only while err is 0, but finalise and the url's release are reached
  // whatever happened.
  int err = fill(ctx, &agent);
  if (err == 0) err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  if (err == 0 && agent.evaluateContent != nullptr) {
    // The agent notes the package's kind as it judges the content.
    int score = 0;
    // Stays 0 when the agent names no type, and the document then keeps the fileType it had.
    uint32_t type = 0;
    (void)agent.evaluateContent(ctx, &agent, file, &score, &type);
    // As the dispatcher does: the judged type becomes the document's.
    if (type != 0) doc->fileType = (int32_t)type;
  }
  if (err == 0) err = agent.translate(ctx, &agent, nullptr, file, doc, root); // closes the file
  if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
  Url_destroy(url);
  return err;
}

// The first and last text objects under group (no lock: the test thread
// is alone).
void textEnds(Edr_Obj group, Edr_Obj *first, Edr_Obj *last) {
  // Walks depth first in document order. Callers pass both pointers in as null: first is set once,
  // last is overwritten by each text met, and both stay null when there is no text.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(group); c != nullptr; c = c->next) {
    if (Edr_getObjectType(c) == Edr_ObjectType_Text) {
      if (*first == nullptr) *first = c;
      *last = c;
    } else if (Edr_getObjectType(c) == Edr_ObjectType_Group) {
      textEnds(c, first, last);
    }
  }
}

// Marks come out as '~' with no '|' between paragraphs, as the whole tree is read as one string.
// Comparing two results shows changes of text, not of style.
std::string treeText(Edr *doc) {
  Edr_readLockDocument(doc);
  std::string s = textOf(Edr_getRootGroup(doc));
  Edr_readUnlockDocument(doc);
  return s;
}

} // namespace

// The body of each document is selected whole and copied: the source and
// its history stay as they were. Pasted into an empty document it gives
// the same text; undo empties that document again.
TEST_F(CorpusEdit, SelectAllCopyAndPasteIntoAnEmptyDocument) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  struct Case {
    const char *file;
    AgentList_FillFn fill;
    bool ownHooks; // the reader installs its editing hooks
  } cases[] = {
      {"doc/Lists.doc", MSWord_initialise, true},
      {"doc/simple-table.doc", MSWord_initialise, true},
      {"docx/sample.docx", DA_Ooxml_initialise, false},
      {"txt/_ude_1.txt", DA_Txt_initialise, false},
  };
  for (const Case &c : cases) {
    // A single missing file is passed over, so a partial corpus still tests what it has.
    if (access(corpus(c.file).c_str(), R_OK) != 0) continue;
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(ctx, c.fill, corpus(c.file), doc, root), 0) << c.file;
      // Documents marked as not bringing hooks get the fixture's, which let everything be edited;
      // for the others the fixture's are only a fallback when the reader set no isObjEditable.
      if (!c.ownHooks || doc->editCallbacks.isObjEditable == nullptr) installHooks(doc);
      Edr_Obj body = Edr_Object_getSectionGroup(doc, 0);
      ASSERT_NE(body, nullptr) << c.file;
      Edr_Obj first = nullptr, last = nullptr;
      textEnds(body, &first, &last);
      ASSERT_NE(first, nullptr) << c.file;
      // The end offset is the last text's length, one past its last character, so the selection
      // takes in that character too.
      ASSERT_EQ(selectRange(doc, first, 0, last, (int32_t)Edr_getTextData(last)->length), 0) << c.file;
      std::string selectedText = selected(doc);
      // Without a lower bound an empty selection would make the later comparison of pasted and
      // copied text hold for nothing.
      EXPECT_GT(selectedText.size(), 20u) << c.file;
      std::string before = treeText(doc);
      Edr *snippet = nullptr;
      ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 0), 0) << c.file;
      EXPECT_EQ(treeText(doc), before) << c.file;
      EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), 0) << c.file;

      Edr *target = nullptr;
      Edr_Obj targetRoot = nullptr;
      ASSERT_EQ(Edr_create(ctx, &target, &targetRoot), 0);
      {
        // An empty paragraph text yields no runs, only the mark, so runs[0][0] is the mark's text
        // and the caret below sits in front of it. Building Paras also installs the editing hooks
        // the paste works under.
        Paras empty(target, targetRoot, {""});
        ASSERT_EQ(selectRange(target, empty.runs[0][0], 0, empty.runs[0][0], 0), 0);
        int pasted = 0;
        ASSERT_EQ(Edr_Sel_pasteClip(target, snippet, 0, 0, 0, 0, &pasted), 0) << c.file;
        EXPECT_EQ(pasted, 1) << c.file;
        // The pasted content is selected: it reads as the source did.
        EXPECT_EQ(selected(target), selectedText) << c.file;
        // Going straight to version 0 undoes the paste however many versions it was recorded as.
        ASSERT_EQ(Edr_ChangeSet_switchToVersion(target, 0), 0) << c.file;
        EXPECT_EQ(empty.text(), "~") << c.file;
      }
      // The handle on the root that Edr_create gave out is released while its document still
      // exists.
      Edr_Obj_releaseHandle(target, targetRoot);
      Edr_destroy(target);
      Edr_destroy(snippet);

      // Typing at the start of the body, then undoing it.
      ASSERT_EQ(selectRange(doc, first, 0, first, 0), 0);
      ASSERT_EQ(setText(doc, u"TYPED "), 0) << c.file;
      EXPECT_NE(treeText(doc).find("TYPED "), std::string::npos) << c.file;
      // With KELDA_EDIT_PNG naming a directory, the edited page is also drawn there for viewing:
      // "doc/Lists.doc" becomes "Lists.doc.png". Unset, the test draws nothing.
      const char *dir = getenv("KELDA_EDIT_PNG");
      if (dir != nullptr) {
        body->flags |= Edr_Flag_Changed;
        if (FlowDoc_layout(doc) == 0) {
          std::string name = std::string(dir) + "/" + std::string(c.file).substr(std::string(c.file).find('/') + 1) + ".png";
          EXPECT_EQ(FlowDraw_page(ctx, doc, 0, name.c_str()), 0);
        }
      }
      ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0) << c.file;
      EXPECT_EQ(treeText(doc), before) << c.file;
    });
  }
}


namespace {

// The paragraphs of a .doc (claimed: release them with releaseAll) with
// their list (lsid, level) and the text of their number group.
struct DocParagraph {
  Edr_Obj paragraph;
  int32_t lsid;
  int level;
  std::string number;
};

// Appends the groups of type 16 in document order, keeping the claim on each for the caller. It
// does not look inside them, so a paragraph nested in another is not listed; groups of other types
// are searched through.
void collectParagraphs(Edr *doc, Edr_Obj group, std::vector<DocParagraph> &out) {
  Edr_Obj c = nullptr;
  Edr_Obj_getFirstChild(doc, group, &c);
  while (c != nullptr) {
    int32_t type = -1;
    bool kept = false;
    if (Edr_Obj_isGroup(doc, c)) {
      Edr_Obj_getGroupType(doc, c, &type);
      if (type == 16) {
        out.push_back({c, 0, 0, ""});
        kept = true;
      } else {
        collectParagraphs(doc, c, out);
      }
    }
    // The sibling is fetched while c is still claimed, as releasing c first could leave nothing to
    // ask.
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, c, &next);
    if (!kept) Edr_Obj_releaseHandle(doc, c);
    c = next;
  }
}

// Takes a snapshot: lsid, level and number are copied out and do not follow later edits, so
// callers collect again after a change. The caller owns the claims in the result.
std::vector<DocParagraph> docParagraphs(Edr *doc) {
  std::vector<DocParagraph> out;
  Edr_Obj root = nullptr;
  Edr_getRoot(doc, &root);
  collectParagraphs(doc, root, out);
  Edr_Obj_releaseHandle(doc, root);
  for (DocParagraph &p : out) {
    Export_Lst *list = nullptr;
    Export_Lvl *level = nullptr;
    getLstLvlAndLevel(doc, p.paragraph, &list, &level, &p.level);
    // 0 stands for a paragraph in no list.
    p.lsid = list != nullptr ? list->lsid : 0;
    Edr_readLockDocument(doc);
    Edr_Obj first = Edr_getFirstObjectInGroup(p.paragraph);
    // The number is the text of the first child group, taken only when the paragraph has a list;
    // otherwise the first span of a plain paragraph would pass for a number.
    if (first != nullptr && Edr_getObjectType(first) == Edr_ObjectType_Group && list != nullptr) p.number = textOf(first);
    Edr_readUnlockDocument(doc);
  }
  return out;
}

void releaseAll(Edr *doc, std::vector<DocParagraph> &ps) {
  // Clearing the vector afterwards keeps a second call from releasing the same claims again.
  for (DocParagraph &p : ps) Edr_Obj_releaseHandle(doc, p.paragraph);
  ps.clear();
}

// The number texts of the paragraphs of lsid, joined by '|'.
std::string numbersOf(Edr *doc, int32_t lsid) {
  // Collected anew on each call, so the result shows the numbers as they stand after the latest
  // edit.
  std::vector<DocParagraph> ps = docParagraphs(doc);
  std::string out;
  for (DocParagraph &p : ps)
    if (p.lsid == lsid) out += (out.empty() ? "" : "|") + p.number;
  releaseAll(doc, ps);
  return out;
}

// The paragraph whose text (after its number) starts with prefix, with its
// list; claimed.
DocParagraph findParagraph(Edr *doc, const std::string &prefix) {
  // Collects all paragraphs and returns the first match in document order, which matters because
  // "OL 2" is also the start of "OL 2.1". Without a match, paragraph is null and lsid 0.
  std::vector<DocParagraph> ps = docParagraphs(doc);
  DocParagraph found = {nullptr, 0, 0, ""};
  for (DocParagraph &p : ps) {
    // The number is part of the paragraph's text and is cut off first: "1.\tOrdered list 1~" with
    // the number "1.\t" is compared from "O". Both strings come from textOf, so their lengths
    // agree even where a bullet shows as '?'.
    std::string text = textOf(p.paragraph).substr(p.number.size());
    if (found.paragraph == nullptr && text.compare(0, prefix.size(), prefix) == 0) {
      found = p;
      // A second claim for the result, since releaseAll below drops the one the collection holds.
      Edr_Obj_claimHandle(doc, p.paragraph, &found.paragraph);
    }
  }
  releaseAll(doc, ps);
  return found;
}

// Gives 0 both for a paragraph in no list and for one that is not found.
int32_t lsidOf(Edr *doc, const std::string &prefix) {
  DocParagraph p = findParagraph(doc, prefix);
  if (p.paragraph != nullptr) Edr_Obj_releaseHandle(doc, p.paragraph);
  return p.lsid;
}

int undo(Edr *doc) { return Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1); }

// Lists.doc through the .doc reader's list handler: re-levelling,
// restarting, re-bulleting, removing and starting lists renumber the
// number texts the paragraphs show.
TEST_F(CorpusEdit, DocListsRenumberAndRelevel) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  // Each case changes one paragraph; list is what the paragraphs still carrying its old lsid show
  // afterwards, target_number what the paragraph itself shows.
  struct Case {
    const char *name, *target;
    std::function<int(Word_Edit *, Edr_Obj)> edit;
    const char *list;   // the target's old list, numbers after the edit
    const char *target_number; // what the target shows after, "" for no number
  } cases[] = {
      {"second item one level deeper", "OL 2",
       [](Word_Edit *e, Edr_Obj p) { return e->setIndent(e, p, 0, 1); }, "1.\t|a.\t|2.\t", "a.\t"},
      {"restart at the second item", "OL 2",
       [](Word_Edit *e, Edr_Obj p) {
         // Restarting at 7 takes the item and those after it out of the old list: only "1." is
         // left under the old lsid, while the target shows "7.".
         ListProperty s = {2, Edr_StyleV_Decimal, 1, 7, 0, 0};
         return e->setListProp(e, p, &s);
       },
       "1.\t", "7.\t"},
      {"removing the second item", "OL 2",
       [](Word_Edit *e, Edr_Obj p) {
         // Kind 3 removes the list from the paragraph. The third item moves up, so the old list
         // shows 1 and 2.
         ListProperty s = {3, 0, 0, 0, 0, 0};
         return e->setListProp(e, p, &s);
       },
       "1.\t|2.\t", ""},
      {"bulleting the first item", "Ordered list 1",
       [](Word_Edit *e, Edr_Obj p) {
         // Kind 1 asks for a bullet. The item leaves the old list, whose other two items are
         // counted from 1 again; the bullet reads '?' because the dump shows characters beyond
         // ASCII that way.
         ListProperty s = {1, Edr_StyleV_Disc, 0, 0, 0, 0};
         return e->setListProp(e, p, &s);
       },
       "1.\t|2.\t", "?\t"},
      {"upper roman for the list", "OL 2",
       [](Word_Edit *e, Edr_Obj p) {
         // Without a restart the new style goes to the whole list and the count goes on, so the
         // target stays second as "II.".
         ListProperty s = {2, Edr_StyleV_UpperRoman, 0, 0, 0, 0};
         return e->setListProp(e, p, &s);
       },
       "I.\t|II.\t|III.\t", "II.\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      // Loaded again for every case, so that no edit builds on the one before.
      ASSERT_EQ(load(ctx, MSWord_initialise, corpus("doc/Lists.doc"), doc, root), 0);
      Word_Edit *edit = nullptr;
      ASSERT_EQ(MSWord_Edit_getEditContext(doc, &edit), 0);
      // Holds the lsid from before the edit; the old list is looked up by it even when the
      // paragraph has moved to another.
      DocParagraph t = findParagraph(doc, c.target);
      ASSERT_NE(t.paragraph, nullptr);
      // The multi-level list and the other lists are left alone.
      std::string others = numbersOf(doc, lsidOf(doc, "OL 2.1"));
      ASSERT_EQ(c.edit(edit, t.paragraph), 0);
      EXPECT_EQ(numbersOf(doc, t.lsid), c.list);
      // Searched for again because t.number is still the text from before the edit. This makes a
      // second claim, so both are released below.
      DocParagraph after = findParagraph(doc, c.target);
      EXPECT_EQ(after.number, c.target_number);
      EXPECT_EQ(numbersOf(doc, lsidOf(doc, "OL 2.1")), others);
      Edr_Obj_releaseHandle(doc, after.paragraph);
      Edr_Obj_releaseHandle(doc, t.paragraph);
    });
  }
}

// What the list handler reports: a number's style and current value, a
// two-level number as Auto, a bullet's shape.
TEST_F(CorpusEdit, DocListProperties) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(ctx, MSWord_initialise, corpus("doc/Lists.doc"), doc, root), 0);
    struct Case {
      const char *target;
      // The start value expected is the item's current number, hence 3 for the third item. The
      // heading is in no list: kind 0, with style and start at -1.
      int32_t kind, style, start;
    } cases[] = {{"OL 3", 2, Edr_StyleV_Decimal, 3}, {"OL 2.2.1", 2, Edr_StyleV_Auto, 1}, {"Heading Level", 0, -1, -1}};
    for (const Case &c : cases) {
      DocParagraph t = findParagraph(doc, c.target);
      ASSERT_NE(t.paragraph, nullptr) << c.target;
      int32_t r[6] = {-1, -1, -1, -1, -1, -1};
      ASSERT_EQ(Edr_Document_Edit_getListProperty(doc, t.paragraph, r), 0) << c.target;
      EXPECT_EQ(r[0], c.kind) << c.target;
      EXPECT_EQ(r[1], c.style) << c.target;
      EXPECT_EQ(r[3], c.start) << c.target;
      Edr_Obj_releaseHandle(doc, t.paragraph);
    }
    DocParagraph first = findParagraph(doc, "Ordered list 1"), second = findParagraph(doc, "OL 2");
    Word_Edit *edit = nullptr;
    ASSERT_EQ(MSWord_Edit_getEditContext(doc, &edit), 0);
    // Neither answer, so the check fails if the call returns 0 without writing the flag.
    int flag = -1;
    EXPECT_EQ(Word_EditList_isFirstItem(edit, first.paragraph, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Word_EditList_isFirstItem(edit, second.paragraph, &flag), 0);
    EXPECT_EQ(flag, 0);
    // A plain paragraph becomes the first item of a new list of its own.
    DocParagraph plain = findParagraph(doc, "Indented once");
    int32_t numbers[6] = {2, Edr_StyleV_Decimal, 0, 0, 0, 0};
    ASSERT_EQ(Edr_Document_Edit_setListProperty(doc, plain.paragraph, numbers), 0);
    // The same prefix still finds the paragraph, as findParagraph skips the number it has just
    // been given.
    DocParagraph listed = findParagraph(doc, "Indented once");
    EXPECT_NE(listed.lsid, 0);
    EXPECT_EQ(listed.number, "1.\t");
    // Each search made its own claim, so plain and listed are released separately although the
    // same text was searched for.
    for (Edr_Obj o : {first.paragraph, second.paragraph, plain.paragraph, listed.paragraph}) Edr_Obj_releaseHandle(doc, o);
  });
}

// The left indent of level (0-8) of a .doc list definition, in twips.
int32_t definedLeft(Edr *doc, int32_t lsid, int level) {
  // Looks the level up in the list's definition, not in a paragraph, and reads the value from the
  // level's own stored properties. A list or level that does not exist, or one without this
  // property, gives -99999.
  Export_Lst *entry = getLevelList(doc, lsid);
  const Export_Lvl *l = entry != nullptr ? entry->levels[level] : nullptr;
  int32_t left = 0;
  int found = 0;
  MSWord_SprmProbe probe = {0x840F, &left, 0, &found};
  if (l != nullptr && l->grpprlPapx != nullptr)
    MSWord_Sprm_traverseSprmInfo(l->grpprlPapx, l->cbGrpprlPapx, 0xA5EC, readOrSetSprmVal, &probe);
  // The value is a signed 16-bit one, so 0xFE98 reads as -360 and not 65176. -99999 lies outside
  // that range and cannot be mistaken for an indent.
  return found ? (int16_t)left : -99999;
}

// Moving the first item of a list deeper shifts every level of the list by
// the same amount; the bullet of a re-bulleted item is shown in Unicode.
TEST_F(CorpusEdit, DocFirstItemShiftsTheListAndBulletsAreUnicode) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(ctx, MSWord_initialise, corpus("doc/Lists.doc"), doc, root), 0);
    Word_Edit *edit = nullptr;
    ASSERT_EQ(MSWord_Edit_getEditContext(doc, &edit), 0);
    DocParagraph t = findParagraph(doc, "Ordered list 1");
    ASSERT_NE(t.paragraph, nullptr);
    // Two levels are read, as checking only the moved item's level would not show that the rest of
    // the list shifts along.
    int32_t left0 = definedLeft(doc, t.lsid, 0), left1 = definedLeft(doc, t.lsid, 1);
    ASSERT_NE(left0, -99999);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_Obj_getStyleRule(doc, t.paragraph, &rule), 0);
    const Edr_Style_Property *margin = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_MarginLeft) : nullptr;
    // A paragraph without the property counts as having a margin of 0. The length is copied out
    // here because margin was obtained from rule, which is destroyed next.
    int32_t marginBefore = margin != nullptr ? Edr_Style_getPropertyLength(margin) : 0;
    Edr_StyleRule_destroy(rule);
    ASSERT_EQ(edit->setIndent(edit, t.paragraph, 0, 2), 0);
    // Lengths are in 1/65536 inch and twips in 1/1440 inch. Indent 2 means two half inches, 65536;
    // from a margin of 32768 the shift is 32768 * 1440 / 65536 = 720 twips.
    int32_t delta = (int32_t)(((int64_t)2 * 0x8000 - marginBefore) * 1440 / 65536);
    // Within 1 twip, as the conversion to twips drops fractions.
    EXPECT_NEAR(definedLeft(doc, t.lsid, 0), left0 + delta, 1);
    EXPECT_NEAR(definedLeft(doc, t.lsid, 1), left1 + delta, 1);
    // The items keep their numbers: the first one stays at its level and it is the list's indents
    // that move.
    EXPECT_EQ(numbersOf(doc, t.lsid), "1.\t|2.\t|3.\t");
    Edr_Obj_releaseHandle(doc, t.paragraph);

    DocParagraph item = findParagraph(doc, "OL 3");
    ListProperty disc = {1, Edr_StyleV_Disc, 0, 0, 0, 0};
    ASSERT_EQ(edit->setListProp(edit, item.paragraph, &disc), 0);
    Edr_readLockDocument(doc);
    Edr_Obj number = Edr_getFirstObjectInGroup(item.paragraph);
    Edr_Obj text = number != nullptr && Edr_getObjectType(number) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(number)
                                                                                          : nullptr;
    // Read directly from the text, since textOf would turn any bullet into '?'. An unexpected
    // structure gives 0, which fails the comparison with the Unicode bullet 0x2022.
    uint16_t c = text != nullptr && Edr_getObjectType(text) == Edr_ObjectType_Text ? Edr_Text_at(Edr_getTextData(text), 0) : 0;
    Edr_readUnlockDocument(doc);
    EXPECT_EQ(c, 0x2022);
    Edr_Obj_releaseHandle(doc, item.paragraph);
  });
}

// The first text object below a group of groupType (under the read lock).
Edr_Obj textInGroupOf(Edr_Obj g, int32_t groupType, bool inside = false) {
  // Once a group of the wanted type has been entered, inside stays true for everything below it,
  // so the text may lie at any depth. The starting group's own type is not looked at.
  for (Edr_Obj o = Edr_getFirstObjectInGroup(g); o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text && inside) return o;
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    Edr_Obj found = textInGroupOf(o, groupType, inside || Edr_getGroupData(o)->type == groupType);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// simple-table.doc through the .doc hooks: a row inserted and a column
// deleted change the table, and each undoes to the tree before it.
TEST_F(CorpusEdit, DocTableEditsUndo) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(ctx, MSWord_initialise, corpus("doc/simple-table.doc"), doc, root), 0);
    Edr_readLockDocument(doc);
    // Type 21 is the table cell's group, so this is the first text inside a cell.
    Edr_Obj text = textInGroupOf(Edr_getRootGroup(doc), 21);
    Edr_readUnlockDocument(doc);
    ASSERT_NE(text, nullptr);
    // The table calls below are given no object: the caret tells them which table and cell is
    // meant.
    ASSERT_EQ(selectRange(doc, text, 0, text, 0), 0);
    std::string before = treeText(doc);
    struct Step {
      const char *name;
      std::function<int(int *)> run;
    } steps[] = {
        {"insert row", [&](int *done) { return Edr_Document_Edit_insertTableRow(doc, (void *)(intptr_t)5, done); }},
        {"insert column", [&](int *done) { return Edr_Document_Edit_insertTableColumn(doc, (void *)(intptr_t)4, done); }},
    };
    for (const Step &s : steps) {
      int done = 0;
      // The transaction gathers all that one edit records into a single version, which the single
      // undo below relies on.
      ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
      int err = s.run(&done);
      Edr_ChangeSet_stopTransaction(doc);
      ASSERT_EQ(err, 0) << s.name;
      // Checked apart from the error, as a call may return 0 without having changed the table.
      EXPECT_EQ(done, 1) << s.name;
      EXPECT_NE(treeText(doc), before) << s.name;
      ASSERT_EQ(undo(doc), 0) << s.name;
      // The tree must match exactly, also because the next step starts from this same document.
      EXPECT_EQ(treeText(doc), before) << s.name;
    }
  });
}

// Each group's type, style names and text, depth first: what an undo must
// give back.
std::string styledTree(Edr *doc, Edr_Obj obj) {
  // Style names are part of the result, so a change of style shows even when the text stays the
  // same. A type 16 group with style name 5 around "ab" gives "16.5['ab']". Call it under the read
  // lock.
  if (Edr_getObjectType(obj) == Edr_ObjectType_Text) return "'" + textOf(obj) + "'";
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return "";
  std::string out = std::to_string(Edr_getGroupData(obj)->type);
  int32_t one[2];
  const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(obj), one);
  // The list of names ends at 0 and may be null altogether.
  for (int i = 0; names != nullptr && names[i] != 0; i++) out += "." + std::to_string(names[i]);
  out += "[";
  for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = c->next) out += styledTree(doc, c);
  return out + "]";
}

// Takes the lock once around the whole walk; the recursive form above does not lock.
std::string styledTree(Edr *doc) {
  Edr_readLockDocument(doc);
  std::string s = styledTree(doc, Edr_getRootGroup(doc));
  Edr_readUnlockDocument(doc);
  return s;
}

// The first text object under group whose text starts with prefix.
Edr_Obj textStarting(Edr_Obj group, const std::string &prefix) {
  // Depth first, so the match earliest in the document wins. A prefix of length zero matches any
  // text object.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(group); c != nullptr; c = c->next) {
    if (Edr_getObjectType(c) == Edr_ObjectType_Text && textOf(c).compare(0, prefix.size(), prefix) == 0) return c;
    if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
    Edr_Obj found = textStarting(c, prefix);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// .docx corpus documents edited through the hooks the reader installs:
// each edit changes the document and undoes to the tree before it.
TEST_F(CorpusEdit, DocxEditsUndo) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  struct Case {
    // How at is used: null takes the first text in a table cell, "@link" the first text in a group
    // of type 12, "@item2" the second list paragraph; other values are searched for as the start
    // of a text.
    const char *file, *name, *at; // at: the start of the text the caret goes in ("" the first cell text)
    std::function<int(Edr *, Edr_Obj)> edit;
  } cases[] = {
      {"docx/tbl-having-applied-style.docx", "insert row", nullptr,
       [](Edr *doc, Edr_Obj) {
         int done = 0;
         int err = Edr_Document_Edit_insertTableRow(doc, (void *)(intptr_t)5, &done);
         // 99 turns "no error, but nothing done" into a failure, so the loop needs to check only
         // one value.
         return err != 0 ? err : done == 1 ? 0 : 99;
       }},
      {"docx/tbl-having-applied-style.docx", "insert column", nullptr,
       [](Edr *doc, Edr_Obj) {
         int done = 0;
         int err = Edr_Document_Edit_insertTableColumn(doc, (void *)(intptr_t)5, &done);
         return err != 0 ? err : done == 1 ? 0 : 99;
       }},
      {"docx/tbl-having-applied-style.docx", "delete row", nullptr,
       [](Edr *doc, Edr_Obj) {
         int deleted = 0, cleared = 0;
         // Only a reported deletion passes; a row merely reported as cleared ends in 99.
         int err = Edr_Document_Edit_deleteTableElement(doc, (void *)(intptr_t)1, &deleted, &cleared);
         return err != 0 ? err : deleted == 1 ? 0 : 99;
       }},
      {"docx/sample.docx", "add a 3 x 4 table", "",
       [](Edr *doc, Edr_Obj) {
         int done = 0;
         int err = Edr_Document_Edit_insertNewTable(doc, (void *)(intptr_t)3, (void *)(intptr_t)4, (void *)(intptr_t)5, &done);
         return err != 0 ? err : done == 1 ? 0 : 99;
       }},
      {"docx/par-hyperlinks.docx", "remove a link", "@link",
       [](Edr *doc, Edr_Obj) { return Edr_Document_Edit_setHyperlink(doc, (void *)u"http://x.org/", (void *)1); }},
      {"docx/Numbering.docx", "restart a list at 5", "@item2",
       [](Edr *doc, Edr_Obj text) {
         // Same layout as the arrays above: numbers, decimal, then 1 with the start value 5 for
         // the restart.
         int32_t restart[6] = {2, Edr_StyleV_Decimal, 1, 5, 0, 0};
         return Edr_Document_Edit_setListProperty(doc, text, restart);
       }},
      {"docx/Numbering.docx", "indent an item", "@item2",
       [](Edr *doc, Edr_Obj text) { return Edr_Document_Edit_setIndentLevel(doc, text, 1); }},
      {"docx/ComplexNumberedLists.docx", "bullet an item", "",
       [](Edr *doc, Edr_Obj text) {
         int32_t bullets[6] = {1, Edr_StyleV_Square, 0, 0, 0, 0};
         return Edr_Document_Edit_setListProperty(doc, text, bullets);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.name);
    if (access(corpus(c.file).c_str(), R_OK) != 0) continue;
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(ctx, DA_Ooxml_initialise, corpus(c.file), doc, root), 0);
      // The fixture's hooks are not installed here, so this confirms that the reader brought its
      // own before they are relied on.
      ASSERT_NE(doc->editCallbacks.insertTableRow, nullptr);
      Edr_readLockDocument(doc);
      Edr_Obj text = nullptr;
      if (c.at == nullptr) {
        text = textInGroupOf(Edr_getRootGroup(doc), 21);
      } else if (std::string(c.at) == "@link") {
        text = textInGroupOf(Edr_getRootGroup(doc), 12);
      } else if (std::string(c.at) == "@item2") {
        // The text of the second paragraph showing a list marker.
        int seen = 0;
        // A std::function, because the search calls itself; seen is captured by reference, so the
        // count runs on across nested groups.
        std::function<Edr_Obj(Edr_Obj)> item = [&](Edr_Obj g) -> Edr_Obj {
          for (Edr_Obj o = Edr_getFirstObjectInGroup(g); o != nullptr; o = o->next) {
            if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
            if (Edr_getGroupData(o)->type == 16) {
              Edr_StyleRule *rule = nullptr;
              Edr_Obj_Internal_getStyleRule(doc, o, &rule);
              // A paragraph counts as listed when its style rule has a list style type. The answer
              // is kept in a bool because the rule is destroyed before it is used.
              bool listed = rule != nullptr && Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleType) != nullptr;
              Edr_StyleRule_destroy(rule);
              if (listed && ++seen == 2) return textStarting(o, "");
              // Other paragraphs are not searched inside, so list paragraphs nested in them are
              // not counted.
              continue;
            }
            Edr_Obj found = item(o);
            if (found != nullptr) return found;
          }
          return nullptr;
        };
        text = item(Edr_getRootGroup(doc));
      } else {
        text = textStarting(Edr_getRootGroup(doc), c.at);
      }
      Edr_readUnlockDocument(doc);
      ASSERT_NE(text, nullptr);
      ASSERT_EQ(selectRange(doc, text, 0, text, 0), 0);
      // Styles are compared along with text, as an edit such as an indent may leave the characters
      // as they were.
      std::string before = styledTree(doc);
      ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
      int err = c.edit(doc, text);
      Edr_ChangeSet_stopTransaction(doc);
      ASSERT_EQ(err, 0);
      EXPECT_NE(styledTree(doc), before);
      ASSERT_EQ(undo(doc), 0);
      EXPECT_EQ(styledTree(doc), before);
    });
  }
}

} // namespace

namespace {

// Every text object with content inside a group of type cellType under
// group, in order.
void cellTexts(Edr_Obj group, int cellType, std::vector<Edr_Obj> *out, bool inside = false) {
  // The group passed in counts as well, so a call made directly on a cell finds its texts. Empty
  // texts are left out, which lets callers use length - 1 as a position.
  inside = inside || Edr_getGroupData(group)->type == cellType;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(group); c != nullptr; c = c->next) {
    if (Edr_getObjectType(c) == Edr_ObjectType_Text && inside && Edr_getTextData(c)->length > 0)
      out->push_back(c);
    else if (Edr_getObjectType(c) == Edr_ObjectType_Group)
      cellTexts(c, cellType, out, inside);
  }
}

} // namespace

// A word double tapped at the end of a table cell's text ends with the
// cell: it never runs on into the next cell's text.
TEST_F(CorpusEdit, AWordEndsWithItsTableCell) {
  if (access(KELDA_CORPUS_DIR, R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(ctx, MSWord_initialise, corpus("doc/simple-table.doc"), doc, root), 0);
    std::vector<Edr_Obj> texts;
    Edr_readLockDocument(doc);
    cellTexts(Edr_getRootGroup(doc), 21, &texts);
    Edr_readUnlockDocument(doc);
    // Guards the loop below, which would pass without checking anything if no cell text were
    // found.
    ASSERT_GE(texts.size(), 6u);
    for (Edr_Obj t : texts) {
      std::string text = textOf(t);
      SCOPED_TRACE(text);
      int32_t last = (int32_t)Edr_getTextData(t)->length - 1;
      ASSERT_EQ(Edr_Sel_select(doc, t, last, last, nullptr, 0, 1), 0);
      // Only the last character is expected: in "Cell 1" position 5 selects "1". Running on into
      // the next cell would add that cell's text.
      EXPECT_EQ(selected(doc), text.substr(text.size() - 1));
      ASSERT_EQ(Edr_Sel_select(doc, t, 0, 0, nullptr, 0, 1), 0);
      // From the start of the text, the word is expected with the space after it but without what
      // follows.
      EXPECT_EQ(selected(doc), "Cell ");
    }
  });
}

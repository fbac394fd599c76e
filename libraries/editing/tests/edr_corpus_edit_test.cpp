// Selecting, copying and pasting documents loaded by the readers of the
// corpus (skipped when the corpus is absent).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "libraries/core/agent_list.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/presentationml/ooxml_agent.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/text/txt_reader.h"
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
  DocumentAgent agent = {};
  File *file = nullptr;
  int err = fill(ctx, &agent);
  if (err == 0) err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  if (err == 0 && agent.evaluateContent != nullptr) {
    // The agent notes the package's kind as it judges the content.
    int score = 0;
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
  for (Edr_Obj c = Edr_getFirstObjectInGroup(group); c != nullptr; c = c->next) {
    if (Edr_getObjectType(c) == Edr_ObjectType_Text) {
      if (*first == nullptr) *first = c;
      *last = c;
    } else if (Edr_getObjectType(c) == Edr_ObjectType_Group) {
      textEnds(c, first, last);
    }
  }
}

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
    if (access(corpus(c.file).c_str(), R_OK) != 0) continue;
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(ctx, c.fill, corpus(c.file), doc, root), 0) << c.file;
      if (!c.ownHooks || doc->editCallbacks.isObjEditable == nullptr) installHooks(doc);
      Edr_Obj body = Edr_Object_getSectionGroup(doc, 0);
      ASSERT_NE(body, nullptr) << c.file;
      Edr_Obj first = nullptr, last = nullptr;
      textEnds(body, &first, &last);
      ASSERT_NE(first, nullptr) << c.file;
      ASSERT_EQ(selectRange(doc, first, 0, last, (int32_t)Edr_getTextData(last)->length), 0) << c.file;
      std::string selectedText = selected(doc);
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
        Paras empty(target, targetRoot, {""});
        ASSERT_EQ(selectRange(target, empty.runs[0][0], 0, empty.runs[0][0], 0), 0);
        int pasted = 0;
        ASSERT_EQ(Edr_Sel_pasteClip(target, snippet, 0, 0, 0, 0, &pasted), 0) << c.file;
        EXPECT_EQ(pasted, 1) << c.file;
        // The pasted content is selected: it reads as the source did.
        EXPECT_EQ(selected(target), selectedText) << c.file;
        ASSERT_EQ(Edr_ChangeSet_switchToVersion(target, 0), 0) << c.file;
        EXPECT_EQ(empty.text(), "~") << c.file;
      }
      Edr_Obj_releaseHandle(target, targetRoot);
      Edr_destroy(target);
      Edr_destroy(snippet);

      // Typing at the start of the body, then undoing it.
      ASSERT_EQ(selectRange(doc, first, 0, first, 0), 0);
      ASSERT_EQ(setText(doc, u"TYPED "), 0) << c.file;
      EXPECT_NE(treeText(doc).find("TYPED "), std::string::npos) << c.file;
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

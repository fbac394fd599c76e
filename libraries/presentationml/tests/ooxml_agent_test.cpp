// The OOXML agent: scoring by MIME type and by main part, the start-up
// steps and their undoing, and the "OoxmlDirect" setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/presentationml/agent/ooxml_agent_internal.h"
#include "libraries/platform/runtime/kelda_seams.h"

namespace {

// Scores depend on the whole MIME type, ignoring case: the upper-case slideshow type gets 100,
// while "wordprocessingml.document.main+xml" gets 0 although it begins with an accepted type. The
// context and agent arguments are null throughout, so the scorer has to work without them.
TEST(OoxmlAgent, MimeTypes) {
  const std::string prefix = "application/vnd.openxmlformats-officedocument.";
  const struct {
    std::string mime;
    int score;
  } cases[] = {
      {prefix, 0}, // the bare prefix
      {prefix + "wordprocessingml.document", 100},
      {"APPLICATION/VND.OPENXMLFORMATS-OFFICEDOCUMENT.PRESENTATIONML.SLIDESHOW", 100},
      {prefix + "presentationml.presentation", 100},
      {prefix + "spreadsheetml.sheet", 100},
      {prefix + "spreadsheetml.template", 0},
      {prefix + "wordprocessingml.document.main+xml", 0},
      {"application/msword", 0},
  };
  for (const auto &c : cases) {
    // Starting from -1, which is neither expected score, exposes a call that returns 0 without
    // writing its result.
    int score = -1;
    EXPECT_EQ(DA_Ooxml_evaluateMimeType(nullptr, nullptr, U16(c.mime.c_str()), &score), 0);
    EXPECT_EQ(score, c.score) << c.mime;
  }
  // A null MIME type counts as no match, not as an error: the call still returns 0 and sets the
  // score to 0.
  int score = -1;
  EXPECT_EQ(DA_Ooxml_evaluateMimeType(nullptr, nullptr, nullptr, &score), 0);
  EXPECT_EQ(score, 0);
}

class OoxmlAgentContent : public OpcTest {
protected:
  // The score and file type of a file of the engine folder, and whether
  // the file was left at position 0.
  void evaluate(const std::string &name, int *score, uint32_t *type, bool *atStart) {
    File *file = nullptr;
    // A failed ASSERT leaves only this helper, not the test calling it. The outputs then keep the
    // caller's presets (-1, 99, false), which fail the checks that follow.
    ASSERT_EQ(openFile(name, File_Mode_Read, &file), 0);
    // Without this move a scorer that never rewound the file could still pass. Ending at 0 after
    // starting from 3 shows that the position was reset.
    ASSERT_EQ(File_setPos(file, 3), 0); // moved on before the test
    EXPECT_EQ(DA_Ooxml_evaluateContent(ctx, nullptr, file, score, type), 0) << name;
    // Preset to a value other than 0, so a failed File_getPos is not taken for a file at its
    // start.
    uint64_t pos = 1;
    EXPECT_EQ(File_getPos(file, &pos), 0);
    *atStart = pos == 0;
    File_close(file);
  }
};

TEST_F(OoxmlAgentContent, CraftedFiles) {
  // The string stops inside the open ContentType attribute. Each case appends its own type and the
  // closing tags when its package is made.
  const std::string types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                            "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                            "vnd.openxmlformats-package.relationships+xml\"/><Override PartName=\"/main.xml\" "
                            "ContentType=\"";
  // The relationship's target "main.xml" and the override's "/main.xml" have to name the same
  // part, since that link leads from the package to the content type being scored.
  const std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                           "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                           "officeDocument/2006/relationships/officeDocument\" Target=\"main.xml\"/></Relationships>";
  const std::string prefix = "application/vnd.openxmlformats-officedocument.";
  // Types 45 to 48 stand for document, presentation, slideshow and workbook in that order. A
  // refused package gives type 0 with score 0, and the mixed-case slideshow entry shows that case
  // is ignored here too.
  const struct {
    std::string name, contentType;
    int score;
    uint32_t type;
  } cases[] = {
      {"a.docx", prefix + "wordprocessingml.document.main+xml", 100, 45},
      {"a.pptx", prefix + "presentationml.presentation.main+xml", 100, 46},
      {"a.ppsx", prefix + "PresentationML.Slideshow.Main+XML", 100, 47},
      {"a.xlsx", prefix + "spreadsheetml.sheet.main+xml", 100, 48},
      {"a.xltx", prefix + "spreadsheetml.template.main+xml", 0, 0},
      {"a.xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml", 0, 0},
  };
  for (const auto &c : cases) {
    // The main part is the same "<x/>" in each package, so a score cannot come from its markup;
    // only the file name and the declared content type vary.
    makeZip(c.name, {{"[Content_Types].xml", types + c.contentType + "\"/></Types>"},
                     {"_rels/.rels", rels},
                     {"main.xml", "<x/>"}});
    int score = -1;
    uint32_t type = 99;
    bool atStart = false;
    evaluate(c.name, &score, &type, &atStart);
    EXPECT_EQ(score, c.score) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_TRUE(atStart) << c.name;
  }
  // A ZIP that is no package, and a file that is no ZIP.
  makeZip("plain.zip", {{"readme.txt", "hello"}});
  // The .docx name must not earn a score by itself. For this file and the plain ZIP, evaluate also
  // expects a return of 0: content that does not match is an answer, not a failure.
  Spit(dir + "/text.docx", "not a zip at all");
  for (const char *name : {"plain.zip", "text.docx"}) {
    int score = -1;
    uint32_t type = 99;
    bool atStart = false;
    evaluate(name, &score, &type, &atStart);
    EXPECT_EQ(score, 0) << name;
    EXPECT_EQ(type, 0u) << name;
    EXPECT_TRUE(atStart) << name;
  }
}

// Every corpus package scores by the content type of its main part (read
// with Python's zipfile), and the agent table chooses the agent for the
// packages of its kinds.
TEST_F(OoxmlAgentContent, CorpusPackagesScoreByTheirMainPart) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(AgentList_initialise(ctx), 0);
  ASSERT_EQ(AgentList_initialiseAgent(ctx, DA_Ooxml_initialise), 0);
  const std::string prefix = "application/vnd.openxmlformats-officedocument.";
  int chosen = 0, counted = 0;
  for (const std::string &rel : CorpusPackages()) {
    // Drops the leading folder, so "pptx/act-props.pptm" becomes "act-props.pptm". A name without
    // a slash stays whole, because npos + 1 wraps to 0.
    std::string base = rel.substr(rel.find('/') + 1);
    // Each package is copied over the same name without an extension, so the agent has only the
    // content to judge by.
    Spit(dir + "/f", Slurp(std::string(KELDA_CORPUS_DIR) + "/" + rel));
    std::string main = RunCommand("/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) +
                                  "/libraries/presentationml/tests/main_type.py' '" + dir + "/f'");
    // Stays 0 unless the script's output matches one of the four types exactly, including the line
    // feed it ends with.
    uint32_t expected = 0;
    if (main == prefix + "wordprocessingml.document.main+xml\n") expected = 45;
    else if (main == prefix + "presentationml.presentation.main+xml\n") expected = 46;
    else if (main == prefix + "presentationml.slideshow.main+xml\n") expected = 47;
    else if (main == prefix + "spreadsheetml.sheet.main+xml\n") expected = 48;
    int score = -1;
    uint32_t type = 99;
    bool atStart = false;
    evaluate("f", &score, &type, &atStart);
    EXPECT_TRUE(atStart) << rel;
    EXPECT_EQ(type, expected) << rel << " main part " << main;
    EXPECT_EQ(score, expected != 0 ? 100 : 0) << rel;
    // Pinned by name, so this refusal is checked whatever the script reported for the package.
    if (base == "act-props.pptm") {
      EXPECT_EQ(score, 0);
    }
    // evaluate closed its own handle, so the lookup through the agent table opens the file afresh.
    File *file = nullptr;
    ASSERT_EQ(openFile("f", File_Mode_Read, &file), 0);
    const uint16_t *mime = nullptr;
    DocumentAgent *agent = nullptr;
    int err = AgentList_evaluateContent(ctx, file, &mime, &agent);
    File_close(file);
    if (expected != 0) {
      EXPECT_EQ(err, 0) << rel;
      ASSERT_NE(agent, nullptr) << rel;
      EXPECT_EQ(agent->evaluateContent, DA_Ooxml_evaluateContent) << rel;
      chosen++;
    } else {
      EXPECT_NE(err, 0) << rel << " (no other agent is registered)";
    }
    counted++;
  }
  AgentList_finalise(ctx);
  // These totals keep the loop from passing emptily: more than 50 packages must be accepted, and
  // at least one refused.
  EXPECT_GT(chosen, 50);
  EXPECT_GT(counted, chosen);
}

// The start-up steps replaced by recorders.
std::vector<std::string> Log;
// Holds the number of the step that is to fail; -1 matches none, as steps count from 0.
int FailAt = -1;
// The step's number is a template argument because neither callback receives one.
template <int N>
int up(Kelda_Context *, DocumentAgent *) {
  // Logged before the result is decided, so a failing step still shows as started.
  Log.push_back("up" + std::to_string(N));
  return N == FailAt ? 1000 + N : 0;
}
template <int N>
void down(Kelda_Context *) {
  Log.push_back("down" + std::to_string(N));
}

TEST(OoxmlAgent, AFailedStepUndoesTheOnesBeforeInReverse) {
  const DA_Ooxml_Step fakes[DA_Ooxml_StepCount] = {{up<0>, down<0>}, {up<1>, down<1>}, {up<2>, down<2>},
                                                    {up<3>, down<3>}, {up<4>, down<4>}};
  Kelda_Context engine{}; // an engine of its own, whose agent starts through the fakes
  ASSERT_EQ(DA_Ooxml_Test_setSteps(&engine, fakes), 0);
  for (FailAt = 0; FailAt < DA_Ooxml_StepCount; FailAt++) {
    Log.clear();
    DocumentAgent agent = {};
    EXPECT_EQ(DA_Ooxml_initialise(&engine, &agent), 1000 + FailAt);
    std::vector<std::string> expected;
    for (int i = 0; i <= FailAt; i++) expected.push_back("up" + std::to_string(i));
    // The failing step's own down is not expected. With FailAt 2 the log is up0, up1, up2, down1,
    // down0 and the error is 1002, so a step that fails must leave nothing for its down to undo.
    for (int i = FailAt - 1; i >= 0; i--) expected.push_back("down" + std::to_string(i));
    EXPECT_EQ(Log, expected) << "failing step " << FailAt;
    // After a failed start the record offers no finalise, so a caller cannot undo the steps a
    // second time.
    EXPECT_EQ(agent.finalise, nullptr);
  }
  // Success fills the record; finalising takes the readers down, then the
  // pack file system.
  FailAt = -1;
  Log.clear();
  DocumentAgent agent = {};
  EXPECT_EQ(DA_Ooxml_initialise(&engine, &agent), 0);
  EXPECT_EQ(agent.evaluateContent, DA_Ooxml_evaluateContent);
  EXPECT_EQ(agent.evaluateMimeType, DA_Ooxml_evaluateMimeType);
  EXPECT_EQ(agent.translate, DA_Ooxml_translate);
  EXPECT_EQ(agent.enabled, 1);
  ASSERT_NE(agent.finalise, nullptr);
  Log.clear();
  agent.finalise(&engine, &agent);
  // Unlike the undoing of a failed start, this is not plain reverse order: steps 1 to 4 go down in
  // starting order and step 0 last.
  EXPECT_EQ(Log, (std::vector<std::string>{"down1", "down2", "down3", "down4", "down0"}));
  Kelda_Seams_destroyAll(&engine);
}

TEST(OoxmlAgent, OoxmlDirectDefaultsToOneAndChoosesTheDirectSlots) {
  Kelda_Context *ctx = KeldaTest_context();
  DocumentAgent agent = {};
  EXPECT_EQ(Presentationml_initialise(nullptr, &agent), Presentationml_Err_MissingArgument);
  EXPECT_EQ(Presentationml_initialise(ctx, nullptr), Presentationml_Err_MissingArgument);
  // The context is shared, so its properties are swapped for a new set and put back at the end.
  // The 0 stored below then stays out of other tests.
  Pal_Properties *saved = ctx->properties;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"ooxmlagenttest");
  ASSERT_NE(ctx->properties, nullptr);
  ASSERT_EQ(Presentationml_initialise(ctx, &agent), 0);
  // The fallback passed is 7, so reading 1 shows that initialising stored the setting itself.
  EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "OoxmlDirect", 7), 1u);
  EXPECT_EQ(agent.translatePage, Presentationml_Direct_translatePage);
  EXPECT_EQ(agent.onDemandCleanup, Presentationml_Direct_cleanupContext);
  EXPECT_EQ(agent.translatePage(nullptr, 1), 9);
  Pal_Properties_setInt(ctx, ctx->properties, "OoxmlDirect", 0, 0);
  // Initialising again on the same record chooses its slots anew, and the stored 0 is respected,
  // not reset to the default of 1.
  ASSERT_EQ(Presentationml_initialise(ctx, &agent), 0);
  EXPECT_EQ(agent.translatePage, Presentationml_Indirect_translatePage);
  EXPECT_EQ(agent.onDemandCleanup, Presentationml_Indirect_cleanupContext);
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = saved;
}

} // namespace

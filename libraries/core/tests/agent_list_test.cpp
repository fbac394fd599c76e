// The document agent registry: registration with its roll-back, and the
// choice of an agent by content, MIME type and file name.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/core/core_slot.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

namespace {

// What a fake agent answers.
struct Fake {
  const char *name;
  int content;           // content score; negative: the test fails with -content
  const char *mimeClaim; // MIME type it claims with mimeScore
  int mimeScore;
  int enabled;
};

std::vector<std::string> calls;
std::vector<const Fake *> pending; // configurations for the next fills

int evalMime(Kelda_Context *, DocumentAgent *a, const uint16_t *mime, int *score) {
  const Fake *f = (const Fake *)a->data;
  calls.push_back(std::string("mime ") + f->name);
  *score = 0;
  if (mime == nullptr || f->mimeClaim == nullptr) return 0;
  uint16_t *claim = ustrdupchar(f->mimeClaim);
  if (ustrcmp(claim, mime) == 0) *score = f->mimeScore;
  Pal_Mem_free(claim);
  return 0;
}
int evalContent(Kelda_Context *, DocumentAgent *a, File *file, int *score, uint32_t *type) {
  const Fake *f = (const Fake *)a->data;
  calls.push_back(std::string("content ") + f->name);
  uint64_t at = 1;
  File_getPos(file, &at);
  EXPECT_EQ(at, 0u) << "every content test starts at the beginning";
  const unsigned char *data;
  size_t length;
  if (File_read(file, 1, &data, &length) == 0) File_readDone(file, length > 0 ? 1 : 0);
  if (f->content < 0) return -f->content;
  *score = f->content;
  *type = 29;
  return 0;
}
int translate(Kelda_Context *, DocumentAgent *, void *, File *, void *, void *) { return 0; }
void finalise(Kelda_Context *, DocumentAgent *a) { calls.push_back(std::string("finalise ") + ((const Fake *)a->data)->name); }

int fill(Kelda_Context *, DocumentAgent *a) {
  const Fake *f = pending.front();
  pending.erase(pending.begin());
  a->evaluateMimeType = evalMime;
  a->evaluateContent = evalContent;
  a->translate = translate;
  a->finalise = finalise;
  a->data = (void *)f;
  a->enabled = f->enabled;
  return 0;
}

// A fill that registers a nested agent and then fails.
int nestedThenFail(Kelda_Context *ctx, DocumentAgent *a) {
  EXPECT_EQ(AgentList_initialiseAgent(ctx, fill), 0);
  fill(ctx, a);
  return 77;
}

int missingTranslate(Kelda_Context *ctx, DocumentAgent *a) {
  fill(ctx, a);
  a->translate = nullptr;
  return 0;
}

// Files of a test service: bytes, an optional MIME type and a name.
struct Served {
  std::string bytes;
  const char *mime;
  const char *name;
  uint32_t status;
  size_t position;
  uint64_t length;
  uint16_t *mime16;
};
const int kSlot = 13;
int servedRead(File *file, size_t, const unsigned char **data, size_t *length) {
  Served *s = (Served *)file->serviceHandle;
  *data = (const unsigned char *)s->bytes.data() + s->position;
  *length = s->bytes.size() - s->position;
  return 0;
}
int servedReadDone(File *file, size_t used) {
  ((Served *)file->serviceHandle)->position += used;
  return 0;
}
int servedGetPos(File *file, uint64_t *at) {
  *at = ((Served *)file->serviceHandle)->position;
  return 0;
}
int servedSetPos(File *file, uint64_t at) {
  ((Served *)file->serviceHandle)->position = (size_t)at;
  return 0;
}
int servedInfo(File *file, uint32_t item, void **value) {
  Served *s = (Served *)file->serviceHandle;
  switch (item) {
  case File_Info_MimeType: *value = s->mime16; return 0;
  case File_Info_SuggestedName: *value = ustrdupchar(s->name); return 0;
  case File_Info_Length: *value = &s->length; return 0;
  case File_Info_HttpStatus: *value = &s->status; return 0;
  default: return File_Err_UnknownItem;
  }
}

class Agents : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<Fake> fakes;
  void SetUp() override {
    calls.clear();
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    Fss *s = &Fs_get(ctx)->services[kSlot];
    s->name = "Served";
    s->read = servedRead;
    s->readDone = servedReadDone;
    s->getPos = servedGetPos;
    s->setPos = servedSetPos;
    s->getInfo = servedInfo;
    ASSERT_EQ(AgentList_initialise(ctx), 0);
  }
  void TearDown() override {
    AgentList_finalise(ctx);
    EXPECT_EQ(Core_slot(ctx)->agents, nullptr);
    Fs_get(ctx)->services[kSlot] = Fss{};
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  }
  void add(const std::vector<Fake> &list) {
    fakes = list;
    for (const Fake &f : fakes) {
      pending.push_back(&f);
      ASSERT_EQ(AgentList_initialiseAgent(ctx, fill), 0);
    }
  }
  // Chooses for a served file; the name of the winner in *winner.
  int choose(const char *bytes, const char *mimeText, const char *name, uint32_t status, std::string *winner,
             std::string *mime = nullptr, const char *urlText = nullptr) {
    Served served;
    served.bytes = bytes;
    served.mime = mimeText;
    served.name = name;
    served.status = status;
    served.position = 0;
    File *file = nullptr;
    Url *url = urlText != nullptr ? Url_createFromUtf8(urlText) : nullptr;
    EXPECT_EQ(fs_createFcb(url, &file), 0);
    Url_destroy(url);
    file->context = ctx;
    file->slot = kSlot;
    file->mode = File_Mode_Read;
    served.length = served.bytes.size();
    served.mime16 = served.mime != nullptr ? ustrdupchar(served.mime) : nullptr;
    file->serviceHandle = &served;
    const uint16_t *found = nullptr;
    DocumentAgent *agent = nullptr;
    int err = AgentList_evaluateContent(ctx, file, &found, &agent);
    *winner = agent != nullptr ? ((const Fake *)agent->data)->name : "";
    if (mime != nullptr) {
      char *m = found != nullptr ? UrlText_toUtf8(found) : nullptr;
      *mime = m != nullptr ? m : "";
      Pal_Mem_free(m);
    }
    Pal_Mem_free(served.mime16);
    fs_destroyFcb(file);
    return err;
  }
};

TEST_F(Agents, ContentTiesAndCertainty) {
  add({{"A", 80, nullptr, 0, 1}, {"B", 80, nullptr, 0, 1}, {"C", 100, nullptr, 0, 1}, {"D", 100, nullptr, 0, 1}});
  std::string winner;
  EXPECT_EQ(choose("text", nullptr, "a.txt", 200, &winner), 0);
  EXPECT_EQ(winner, "C");
  // D is never asked, nor any type test.
  EXPECT_EQ(calls, (std::vector<std::string>{"content A", "content B", "content C"}));
}

TEST_F(Agents, MimeAndExtensionPasses) {
  const struct {
    std::vector<Fake> agents;
    const char *mime;
    const char *name;
    int err;
    const char *winner;
  } cases[] = {
      // Content says nothing: MIME type and name must agree.
      {{{"A", 0, "text/plain", 90, 1}, {"B", 0, nullptr, 0, 1}}, "text/plain", "a.txt", 0, "A"},
      {{{"A", 0, "text/plain", 90, 1}, {"B", 0, "application/msword", 90, 1}}, "text/plain", "a.doc",
       AgentList_Err_Inconclusive, ""},
      {{{"A", 0, "text/plain", 90, 1}}, nullptr, "a.txt", AgentList_Err_Inconclusive, ""},
      {{{"A", 0, nullptr, 0, 1}}, "text/plain", "a.txt", AgentList_Err_Unrecognised, ""},
      // A content claim that a MIME claim beats; the content winner keeps ties.
      {{{"A", 50, nullptr, 0, 1}, {"B", 0, "text/plain", 90, 1}}, "text/plain", "x", 0, "B"},
      {{{"A", 90, nullptr, 0, 1}, {"B", 0, "text/plain", 90, 1}}, "text/plain", "x", 0, "A"},
      // A disabled agent is not asked about content, but about types.
      {{{"A", 100, nullptr, 0, 0}, {"B", 0, "text/plain", 60, 1}}, "text/plain", "a.txt", 0, "B"},
  };
  for (const auto &c : cases) {
    AgentList_finalise(ctx);
    ASSERT_EQ(AgentList_initialise(ctx), 0);
    add(c.agents);
    std::string winner, mime;
    EXPECT_EQ(choose("bytes", c.mime, c.name, 200, &winner, &mime), c.err) << c.name << " " << (c.mime ? c.mime : "-");
    EXPECT_EQ(winner, c.winner) << c.name;
    if (c.err == AgentList_Err_Unrecognised) {
      EXPECT_EQ(mime, "text/plain"); // for the message
    }
  }
}

TEST_F(Agents, ErrorCodesAndEmptyFiles) {
  std::string winner;
  EXPECT_EQ(choose("x", nullptr, "a.txt", 200, &winner), AgentList_Err_NoData); // no agents
  add({{"A", -99, nullptr, 0, 1}, {"B", -98, nullptr, 0, 1}});
  EXPECT_EQ(choose("x", nullptr, "a.txt", 200, &winner), AgentList_Err_NoData); // every test failed
  AgentList_finalise(ctx);
  ASSERT_EQ(AgentList_initialise(ctx), 0);
  add({{"A", -1, nullptr, 0, 1}, {"B", 100, nullptr, 0, 1}});
  EXPECT_EQ(choose("x", nullptr, "a.txt", 200, &winner), Error_OutOfMemory); // ends the choice
  AgentList_finalise(ctx);
  ASSERT_EQ(AgentList_initialise(ctx), 0);
  add({{"A", 100, nullptr, 0, 1}});
  EXPECT_EQ(choose("", nullptr, "a.txt", 205, &winner), AgentList_Err_EmptyReset);
  EXPECT_EQ(choose("", nullptr, "a.txt", 200, &winner), 0); // empty files allowed by default
  Pal_Properties *saved = ctx->properties;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"agenttest");
  ASSERT_NE(ctx->properties, nullptr);
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_AllowEmptyFiles", 0, 0);
  // An empty file is refused (it is no about: document).
  EXPECT_EQ(choose("", nullptr, "a.txt", 200, &winner), AgentList_Err_NoData);
  EXPECT_EQ(choose("", nullptr, "a.txt", 200, &winner, nullptr, "file://localhost/a.txt"), AgentList_Err_NoData);
  EXPECT_EQ(choose("", nullptr, "blank", 200, &winner, nullptr, "about:blank"), 0);
  EXPECT_EQ(choose("x", nullptr, "a.txt", 200, &winner), 0);
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = saved;
}

TEST_F(Agents, FailedRegistrationLeavesTheListAsItWas) {
  add({{"A", 0, nullptr, 0, 1}});
  Fake nested = {"N", 0, nullptr, 0, 1}, outer = {"O", 0, nullptr, 0, 1}, bad = {"T", 0, nullptr, 0, 1};
  pending = {&nested, &outer};
  calls.clear();
  EXPECT_EQ(AgentList_initialiseAgent(ctx, nestedThenFail), 77);
  EXPECT_EQ(calls, (std::vector<std::string>{"finalise O", "finalise N"}));
  AgentList *list = Core_slot(ctx)->agents;
  ASSERT_NE(list->head, nullptr);
  EXPECT_EQ(list->head, list->tail);
  EXPECT_EQ(list->tail->next, nullptr);
  pending = {&bad};
  EXPECT_EQ(AgentList_initialiseAgent(ctx, missingTranslate), Error_BadArgument);
  EXPECT_EQ(list->head, list->tail);
  // From an empty list as well.
  AgentList_finalise(ctx);
  ASSERT_EQ(AgentList_initialise(ctx), 0);
  pending = {&nested, &outer};
  EXPECT_EQ(AgentList_initialiseAgent(ctx, nestedThenFail), 77);
  EXPECT_EQ(Core_slot(ctx)->agents->head, nullptr);
  EXPECT_EQ(Core_slot(ctx)->agents->tail, nullptr);
}

} // namespace

// Document properties: URL resolution, base URL changes, the class word,
// the title event and the Referer decision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"

namespace {

std::string text(const Url *url) {
  if (url == nullptr) return "-";
  char *t = Url_toUtf8String(url, Url_All);
  std::string s = t != nullptr ? t : "?";
  Pal_Mem_free(t);
  return s;
}

class Properties : public EdrTest {};

TEST_F(Properties, ResolutionWithoutUrlsIsAPlainCopy) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Url *u = (Url *)1;
    EXPECT_EQ(Edr_getResolutionUrl(doc, &u), 0);
    EXPECT_EQ(u, nullptr);
    Url *rel = Url_createFromUtf8("img/a.png");
    Url *out = nullptr;
    EXPECT_EQ(Edr_resolveDependentUrl(doc, rel, &out), 0);
    EXPECT_EQ(text(out), "img/a.png");
    Url_destroy(out);
    Url *src = Url_createFromUtf8("http://a.example/d/page.html");
    ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
    EXPECT_EQ(Edr_resolveUrl(doc, rel, &out), 0);
    EXPECT_EQ(text(out), "http://a.example/d/img/a.png");
    Url_destroy(out);
    Url_destroy(src);
    Url_destroy(rel);
  });
}

TEST_F(Properties, BaseUrlChangeKeepsResolvedLinks) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *src = Url_createFromUtf8("http://a.example/d/page.html");
    ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
    Edr_Obj link = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &link), 0);
    Edr_writeLockDocumentNonInterruptible(doc);
    ASSERT_EQ(Edr_Object_createGroupOptional(link), 0);
    Edr_getGroupData(link)->optional->hyperlink = Url_createFromUtf8("next.html");
    Edr_writeUnlockDocument(doc);
    Url *base = Url_createFromUtf8("http://b.example/other/");
    ASSERT_EQ(Edr_setBaseUrl(doc, base), 0);
    EXPECT_EQ(text(Edr_getGroupData(link)->optional->hyperlink), "http://a.example/d/next.html");
    Url *rel = Url_createFromUtf8("x.png");
    Url *out = nullptr;
    EXPECT_EQ(Edr_resolveUrl(doc, rel, &out), 0);
    EXPECT_EQ(text(out), "http://b.example/other/x.png");
    Url_destroy(out);
    Url_destroy(rel);
    Url_destroy(base);
    Url_destroy(src);
    Edr_Obj_releaseHandle(doc, link);
  });
}

void pluginA(void *) {}
void pluginB(void *) {}

TEST_F(Properties, PoliciesDictionaryScriptContextAndPluginReadBack) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    int32_t value = -1;
    ASSERT_EQ(Edr_setHttpRefererPolicy(doc, 2), 0);
    ASSERT_EQ(Edr_setLayoutPolicy(doc, 5), 0);
    EXPECT_EQ(Edr_getHttpRefererPolicy(doc, &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Edr_getLayoutPolicy(doc, &value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(Edr_getScriptContext(doc), nullptr);
    EXPECT_EQ(Edr_hasStringDictionary(nullptr), 0);

    // A plug-in record is found only by the function it starts with.
    void (*record[2])(void *) = {pluginA, nullptr};
    void *saved = doc->plugin;
    doc->plugin = record;
    EXPECT_EQ(Edr_getPlugin(doc, pluginA), (void *)record);
    EXPECT_EQ(Edr_getPlugin(doc, pluginB), nullptr);
    doc->plugin = saved;
    EXPECT_EQ(Edr_getPlugin(doc, pluginA), saved);
  });
}

TEST_F(Properties, ClassWord) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    EXPECT_EQ(Edr_Class_test(doc, Edr_Class_Reflowable), 0);
    EXPECT_EQ(Edr_Class_test(doc, Edr_Class_Unset), 1);
    ASSERT_EQ(Edr_Class_set(doc, Edr_Class_Paged | Edr_Class_Atomic), 0);
    EXPECT_EQ(Edr_Class_test(doc, Edr_Class_Unset), 0);
    EXPECT_EQ(Edr_Class_test(doc, Edr_Class_Paged), 1);
    EXPECT_EQ(Edr_Class_test(doc, Edr_Class_Paged | Edr_Class_OnDemand), 0);
    EXPECT_EQ(Edr_Class_test(nullptr, 0), 0);
    int32_t type = 0;
    Edr_getDocType(doc, &type);
    EXPECT_EQ(type, 300);
  });
}

std::vector<int> infoKinds;
int asks = 0;
int answer = 1;

void infoRecorder(Kelda_Context *, Event *e, void *, int *) {
  infoKinds.push_back(((Edr_InfoEvent *)e->payload)->kind);
}
void confirmer(Kelda_Context *, Event *e, void *, int *) {
  ConfirmEvent *c = (ConfirmEvent *)e->payload;
  Edr_ConfirmRecord *r = (Edr_ConfirmRecord *)c->word[0];
  if (r != nullptr && r->kind == 1 && r->text1 != nullptr && r->text2 != nullptr) asks++;
  *c->answer = answer;
}

class PropertyEvents : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    startEvents();
    run([this] {
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, infoRecorder, nullptr), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, confirmer, nullptr), 0);
    });
    infoKinds.clear();
    asks = 0;
  }
  void TearDown() override {
    run([this] {
      Event_deregisterHandler(ctx->events, Event_Type_Information, infoRecorder, nullptr);
      Event_deregisterHandler(ctx->events, Event_Type_Confirmation, confirmer, nullptr);
    });
    EdrTest::TearDown();
  }
};

TEST_F(PropertyEvents, TitleIsSetAndRemovedWithAnEventEachTime) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setTitle(doc, (const uint16_t *)u"Report 2026", 6), 0);
    uint16_t *t = nullptr;
    ASSERT_EQ(Edr_getTitle(doc, &t), 0);
    EXPECT_EQ(std::u16string((const char16_t *)t), u"Report");
    Pal_Mem_free(t);
    ASSERT_EQ(Edr_setTitle(doc, nullptr, 0), 0);
    ASSERT_EQ(Edr_getTitle(doc, &t), 0);
    EXPECT_EQ(t, nullptr);
    Event_waitQueueEmpty(ctx->events);
  });
  ASSERT_GE(infoKinds.size(), 2u);
  EXPECT_EQ(infoKinds[0], Edr_Info_TitleSet);
  EXPECT_EQ(infoKinds[1], Edr_Info_TitleSet);
}

TEST_F(PropertyEvents, RefererDecision) {
  struct Case {
    int policy;
    const char *request;
    const char *referring;
    int expected;
  } cases[] = {
      {0, "http://b.example/i.png", "http://a.example/p", 1},
      {1, "http://b.example/i.png", "http://a.example/p", 0},
      {0, "https://b.example/i.png", "https://a.example/p", 1},
      {0, "https://b.example/i.png", "http://a.example/p", 1},
      {0, "http://b.example/i.png", "https://a.example/p", 0}, // never from secure to insecure
      {0, "file:///tmp/i.png", "http://a.example/p", 0},        // local requests carry none
      {2, "http://b.example/i.png", "http://a.example/p", 0},
      {3, "http://b.example/i.png", "http://a.example/p", 1}, // the user says yes (asked once)
  };
  for (const Case &c : cases) {
    asks = 0;
    withDoc([&](Edr *&doc, Edr_Obj) {
      ASSERT_EQ(Edr_setHttpRefererPolicy(doc, c.policy), 0);
      Url *req = Url_createFromUtf8(c.request);
      Url *ref = Url_createFromUtf8(c.referring);
      if (c.policy == 3) {
        // Without a stored setting the default (0) sends; make the store ask.
        doc->refererPolicy = 3;
      }
      EXPECT_EQ(Edr_checkSendHttpReferrer(doc, req, ref), c.expected) << c.policy << " " << c.request;
      EXPECT_EQ(Edr_checkSendHttpReferrer(doc, req, ref), c.expected);
      Url_destroy(req);
      Url_destroy(ref);
    });
    EXPECT_LE(asks, 1);
  }
}

TEST_F(PropertyEvents, DependentUrlsCarryARefererWithoutCredentials) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setHttpRefererPolicy(doc, 0), 0);
    Url *src = Url_createFromUtf8("http://me:secret@a.example:8080/d/page.html#part");
    ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
    Url *rel = Url_createFromUtf8("img.png");
    Url *out = nullptr;
    ASSERT_EQ(Edr_resolveDependentUrl(doc, rel, &out), 0);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->referer, nullptr);
    EXPECT_EQ(std::string(out->referer), "http://a.example:8080/d/page.html");
    Url_destroy(out);
    Url_destroy(rel);
    Url_destroy(src);
  });
}

// The question behind the "ask" Referer setting: the receiver sees its own
// copy of both texts, the answer comes back, and no reference is left.
TEST_F(PropertyEvents, QuestionsReachTheUserAndComeBackAnswered) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    uint32_t weak = doc->weakRefCount;
    for (int a : {1, 0}) {
      answer = a;
      asks = 0;
      char t1[] = "http://a.example/p", t2[] = "http://b.example/i.png";
      Edr_ConfirmRecord q = {};
      q.kind = 1;
      q.text1 = t1;
      q.text2 = t2;
      q.answer = -1;
      ASSERT_EQ(Edr_Event_dispatchEdrConfirm(doc, ctx, &q), 0);
      EXPECT_EQ(q.answer, a);
      EXPECT_EQ(asks, 1);
      EXPECT_EQ(doc->weakRefCount, weak);
    }
    answer = 1;
  });
}

} // namespace

// Which redirects are followed at once, which ask the user, and what is
// announced.
#include "libraries/network/redirect_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/files/url.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/tests/engine_fixture.h"

namespace {

// Drives Event_validateRedirection and checks its answer together with the events it sends. One
// handler plays the user and answers confirmations with answerToGive; the other records
// announcements. Both write to these globals, which a test resets or presets before calling
// validate(). The fixture registers the handlers on a soft thread, and validate() runs the engine
// once more after the decision so that the announcement has arrived before the results are read.
int asked, notified, answerToGive;
std::string askedFrom, notifiedTo;
intptr_t notifiedInsecure;

// Keeps the low byte of each unit, which is enough for the plain ASCII addresses used here.
std::string narrow(const char16_t *s) {
  std::string out;
  for (; *s != 0; s++) out += (char)*s;
  return out;
}

void confirming(Kelda_Context *, Event *e, void *, int *) {
  ConfirmEvent *c = (ConfirmEvent *)e->payload;
  // Other questions can arrive under the same event type, so those of another kind are neither
  // counted nor answered.
  if (c->kind != Redirect_ConfirmKind) return;
  asked++;
  // The first word is the address being left. It is copied here, so the test does not depend on
  // the event's memory later.
  askedFrom = (const char *)c->word[0];
  *c->answer = answerToGive;
}

void watching(Kelda_Context *, Event *e, void *, int *) {
  NotifyEvent *n = (NotifyEvent *)e->payload;
  if (n->kind != Redirect_NotifyKind) return;
  notified++;
  // Word 2 is the target's text, while word 3 carries a number in a pointer-sized slot, nonzero
  // when the redirect goes from https to http.
  notifiedTo = (const char *)n->word[2];
  notifiedInsecure = (intptr_t)n->word[3];
}

class RedirectPolicy : public EngineThreads {
 protected:
  void SetUp() override {
    EngineThreads::SetUp();
    startEvents();
    saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"RedirectTest");
    run([this] {
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, confirming, nullptr), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Notify, watching, nullptr), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Event_deregisterHandler(ctx->events, Event_Type_Confirmation, confirming, nullptr);
      Event_deregisterHandler(ctx->events, Event_Type_Notify, watching, nullptr);
    });
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
    EngineThreads::TearDown();
  }
  // Validates from → to on a soft thread and lets the event system deliver.
  int validate(const char16_t *from, const char16_t *to, int post) {
    Url *a = Url_create((const uint16_t *)from);
    Url *b = Url_create((const uint16_t *)to);
    // -1 is neither answer, so a call that never ran is not taken for a refusal.
    int result = -1;
    run([&] { result = Event_validateRedirection(ctx, a, b, 302, post); });
    run([] {}); // the notify event is handled by now
    Url_destroy(a);
    Url_destroy(b);
    return result;
  }
  Pal_Properties *saved = nullptr;
};

TEST_F(RedirectPolicy, DecidesByPolicySchemesAndPostBodies) {
  struct Case {
    int policy; // 0: the default
    const char16_t *from, *to;
    int post, answer;
    int allowed, asked, insecure;
  } cases[] = {
      {0, u"http://a.test/", u"https://a.test/", 0, 0, 1, 0, 0},  // to a secure scheme: at once
      {0, u"https://a.test/", u"http://a.test/", 0, 1, 1, 1, 1},  // insecure: asked, yes
      {0, u"https://a.test/", u"http://a.test/", 0, 0, 0, 1, 1},  // asked, no
      {0, u"http://a.test/", u"http://b.test/", 1, 0, 0, 1, 0},   // a POST body always asks
      {1, u"http://a.test/", u"http://b.test/", 0, 1, 1, 1, 0},   // policy 1 asks about all
      {3, u"https://a.test/", u"http://a.test/", 0, 0, 1, 0, 1},  // other policies: POST only
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case &c = cases[i];
    // A policy once set stays for the following rows, so rows that rely on the default have to
    // stand before the first row with a number.
    if (c.policy != 0) Pal_Properties_setInt(ctx, ctx->properties, "Quarel_httpRedirectionPolicy", c.policy, 0);
    asked = notified = 0;
    answerToGive = c.answer;
    EXPECT_EQ(validate(c.from, c.to, c.post), c.allowed) << i;
    EXPECT_EQ(asked, c.asked) << i;
    // Each allowed redirect is announced exactly once and a refused one not at all, so the
    // expected count equals the answer.
    EXPECT_EQ(notified, c.allowed) << i;
    // Without a question askedFrom still holds the text of an earlier row, so it is compared only
    // when one was asked. The announcement's values are guarded likewise.
    if (c.asked) {
      EXPECT_EQ(askedFrom, narrow(c.from)) << i;
    }
    if (c.allowed) {
      EXPECT_EQ(notifiedInsecure, c.insecure) << i;
      EXPECT_EQ(notifiedTo.substr(0, 4), "http") << i;
    }
  }
}

// A question that no handler answers (no one asks the user) refuses.
TEST_F(RedirectPolicy, AnUnansweredQuestionRefuses) {
  run([this] { Event_deregisterHandler(ctx->events, Event_Type_Confirmation, confirming, nullptr); });
  notified = 0;
  EXPECT_EQ(validate(u"https://a.test/", u"http://a.test/", 0), 0);
  EXPECT_EQ(validate(u"http://a.test/", u"http://b.test/", 1), 0);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(validate(u"http://a.test/", u"https://a.test/", 0), 1); // not asked
  // Registered again so that TearDown finds the handler it removes.
  run([this] { ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, confirming, nullptr), 0); });
}

TEST_F(RedirectPolicy, AFailedQuestionRefusesAndAFailedAnnouncementStillAllows) {
  Url *https = Url_create((const uint16_t *)u"https://a.test/");
  Url *http = Url_create((const uint16_t *)u"http://a.test/");
  Event_Context *events = ctx->events;
  // With no event system neither a question nor an announcement can be sent. Going to http needs
  // an answer and is refused; going to https needs only the announcement and is allowed.
  ctx->events = nullptr; // every dispatch fails
  int insecure = -1, secure = -1;
  run([&] {
    insecure = Event_validateRedirection(ctx, https, http, 301, 0);
    secure = Event_validateRedirection(ctx, http, https, 301, 0);
  });
  // Has to be restored before TearDown, which removes the handlers from ctx->events.
  ctx->events = events;
  EXPECT_EQ(insecure, 0);
  EXPECT_EQ(secure, 1);
  Url_destroy(https);
  Url_destroy(http);
}

} // namespace

// The news-feed reader object: its slots reach the reader, refuse what is
// missing, register one sink with one reference, and take off only the
// registered sink.
#include "ui/component/newsfeed_class.h"

#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/tests/registry_fixture.h"

namespace {

class NewsfeedObject : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(Comp_initialise(ctx), 0);
  }
  void TearDown() override {
    Comp_finalise(ctx);
    RegistryTest::TearDown();
  }
  static int code(IErrorClass *e) {
    if (e == nullptr) return 0;
    int n = IErrorClass_getNumber(e);
    IUnknown_release(e);
    return n;
  }
};

TEST_F(NewsfeedObject, SlotsCallTheReaderAndKeepOneSink) {
  Comp_lock(ctx);
  INewsfeedClass *feed = INewsfeedClass_new(ctx);
  ASSERT_NE(feed, nullptr);
  INewsfeed_Methods *m = (INewsfeed_Methods *)feed->base.methodTable;
  EXPECT_EQ((void *)m, (void *)&feed->table); // the object's own table
  EXPECT_EQ(feed->base.interfaceId, (InterfaceID)INewsfeedClass_ID);
  EXPECT_EQ(feed->base.methodCount, 8);
  EXPECT_EQ(INewsfeedClass_new(nullptr), nullptr);
  EXPECT_EQ(code(m->registerEventHandler(feed, nullptr)), Error_BadArgument);
  EXPECT_EQ(code(m->read(feed, nullptr)), Error_BadArgument);
  EXPECT_NE(code(m->read(feed, "not a url at all \x01")), 0);
  // Nothing read yet: nothing to report, and no error.
  EXPECT_EQ(code(m->requestMetaData(feed)), 0);
  EXPECT_EQ(code(m->requestEntryData(feed)), 0);

  INewsfeedEventClass *sink = INewsfeedEventClass_new(ctx);
  INewsfeedEventClass *other = INewsfeedEventClass_new(ctx);
  ASSERT_NE(sink, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(INewsfeedEventClass_new(nullptr), nullptr);
  EXPECT_EQ(code(m->registerEventHandler(feed, &sink->base)), 0);
  EXPECT_EQ(code(m->registerEventHandler(feed, &sink->base)), 0);
  EXPECT_EQ(sink->base.refCount, 2); // registering again keeps one reference
  EXPECT_EQ(code(m->deregisterEventHandler(feed, &other->base)), Error_BadArgument);
  EXPECT_EQ(feed->sink, &sink->base);
  EXPECT_EQ(code(m->registerEventHandler(feed, &other->base)), 0); // replaces
  EXPECT_EQ(sink->base.refCount, 1);
  EXPECT_EQ(other->base.refCount, 2);
  EXPECT_EQ(code(m->deregisterEventHandler(feed, &other->base)), 0);
  EXPECT_EQ(other->base.refCount, 1);
  EXPECT_EQ(code(m->registerEventHandler(feed, &sink->base)), 0);
  EXPECT_EQ(IUnknown_release(feed), 0); // the sink's reference goes with it
  EXPECT_EQ(sink->base.refCount, 1);
  EXPECT_EQ(IUnknown_release(sink), 0);
  EXPECT_EQ(IUnknown_release(other), 0);
  Comp_unlock(ctx);
}

} // namespace

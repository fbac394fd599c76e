// The news-feed interface object: its slots reach the reader, refuse what
// is missing, and hold the handler's reference until it is replaced.
#include "ui/component/newsfeed_class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/tests/registry_fixture.h"

namespace {

struct Handler {
  IUnknownBaseClass base;
  std::vector<std::string> *seen;
};

int meta(IUnknownBaseClass *h, const char *title, const char *, int64_t) {
  ((Handler *)h)->seen->push_back(std::string("M ") + (title != nullptr ? title : "-"));
  return 0;
}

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

TEST_F(NewsfeedObject, SlotsCallTheReaderUnderTheLock) {
  Comp_lock(ctx);
  INewsfeedClass *feed = INewsfeedClass_new(ctx);
  ASSERT_NE(feed, nullptr);
  INewsfeed_Methods *m = (INewsfeed_Methods *)feed->base.methodTable;
  EXPECT_EQ(feed->base.interfaceId, (InterfaceID)INewsfeedClass_ID);
  EXPECT_EQ(code(m->registerEventHandler(feed, nullptr)), Error_BadArgument);
  EXPECT_EQ(code(m->read(feed, nullptr)), Error_BadArgument);
  EXPECT_NE(code(m->read(feed, "not a url at all \x01")), 0);
  // Nothing read yet: nothing to deliver, and no error.
  EXPECT_EQ(code(m->requestMetaData(feed)), 0);
  EXPECT_EQ(code(m->requestEntryData(feed)), 0);

  // A handler object with slots 3 and 4.
  static INewsfeedHandler_Methods table = {};
  IUnknownBaseClass_fillMethods(&table.unknown);
  table.onMetaData = meta;
  std::vector<std::string> seen;
  Handler *h = (Handler *)Pal_Mem_calloc(1, sizeof(Handler));
  h->base.methodTable = &table.unknown;
  h->base.methodCount = 5;
  h->base.refCount = 1;
  h->base.interfaceId = 0x1070008;
  h->base.context = ctx;
  h->seen = &seen;
  ASSERT_EQ(Pal_Thread_mutexInit(ctx, &h->base.mutex), 0);
  EXPECT_EQ(code(m->registerEventHandler(feed, &h->base)), 0);
  EXPECT_EQ(h->base.refCount, 2);
  EXPECT_EQ(code(m->deregisterEventHandler(feed)), 0);
  EXPECT_EQ(h->base.refCount, 1);
  EXPECT_EQ(code(m->registerEventHandler(feed, &h->base)), 0);
  EXPECT_EQ(IUnknown_release(feed), 0); // the handler's reference goes with it
  EXPECT_EQ(h->base.refCount, 1);
  EXPECT_EQ(IUnknown_release(h), 0);
  Comp_unlock(ctx);
}

} // namespace

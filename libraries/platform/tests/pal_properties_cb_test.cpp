// Property change callbacks, integer maps and the choices file.
#include <vector>

#include "libraries/platform/memory/cacheman.h"

#include "libraries/platform/tests/properties_fixture.h"

using namespace props_test;

namespace {

// One recorded callback. The key is copied into a string, so it stays valid after the callback
// returns.
struct Call {
  int id;
  std::string key;
  int type;
};

// The log shared by the tags that point at it; calls are kept in the order they arrive.
struct Recorder {
  std::vector<Call> calls;
  int removeAfter = -1; // calls of id 2 before it asks to be removed
};

// The data pointer given at registration. It tells the recorder who was called, and it is also
// half of the function and data pair by which a callback is unregistered, so the same tag address
// must be passed both times.
struct Tag {
  Recorder *recorder;
  int id;
};

// Logs the call and returns 0 to stay registered; a result other than 0 makes the registry drop
// the pair.
int recordCall(Kelda_Context *, void *data, const char *key, int type) {
  Tag *tag = (Tag *)data;
  tag->recorder->calls.push_back(Call{tag->id, key, type});
  // Only id 2 can ask to leave. With removeAfter at 0 the first call returns 1 and leaves -1,
  // which switches the feature off; with 2 the first two calls return 0 and the third returns 1.
  if (tag->id == 2 && tag->recorder->removeAfter >= 0) return tag->recorder->removeAfter-- == 0;
  return 0;
}

// Gives each test a callback registry and an open store that the context also points to. The three
// tags share one recorder and one function, so only their addresses tell the registrations apart.
class Callbacks : public PropertiesTest {
protected:
  Pal_Properties *store = nullptr;
  Recorder rec;
  Tag one{&rec, 1}, two{&rec, 2}, three{&rec, 3};

  void SetUp() override {
    PropertiesTest::SetUp();
    ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
    ASSERT_NE(ctx->propertyCallbacks, nullptr);
    store = open();
    ASSERT_NE(store, nullptr);
    // Calls that take only the context, such as Pal_Properties_registerIntMap, reach the store
    // through this pointer.
    ctx->properties = store;
  }

  // Undoes SetUp in reverse: the context lets go of the store before it is finalised, so it never
  // holds a dangling pointer, and the registry goes after the store.
  void TearDown() override {
    ctx->properties = nullptr;
    Pal_Properties_finalise(ctx, store);
    Pal_Properties_finaliseCbHandlers(ctx);
    EXPECT_EQ(ctx->propertyCallbacks, nullptr);
    PropertiesTest::TearDown();
  }

  // Returns the ids in call order and empties the log, so each use sees just the calls made since
  // the last one.
  std::vector<int> ids() {
    std::vector<int> v;
    for (const Call &c : rec.calls) v.push_back(c.id);
    rec.calls.clear();
    return v;
  }
};

// The last argument 1 asks for an immediate call with the Registered type. That call is cleared
// before the sets, leaving three entries; the set of "other" must add none.
TEST_F(Callbacks, EverySetCallsTheKeysCallbacksWithItsType) {
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "k", recordCall, &one, 1), 0);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].type, Pal_Properties_Change_Registered);
  rec.calls.clear();
  Pal_Properties_setInt(ctx, store, "k", 5, 0);
  set(store, "k", u"s", 0);
  const unsigned char b = 1;
  Pal_Properties_setData(ctx, store, "k", &b, 1, 0);
  set(store, "other", u"x", 0);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0].type, Pal_Properties_Change_Int);
  EXPECT_EQ(rec.calls[1].type, Pal_Properties_Change_String);
  EXPECT_EQ(rec.calls[2].type, Pal_Properties_Change_Data);
  EXPECT_EQ(rec.calls[2].key, "k");
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, "k", recordCall, &one), 0);
}

TEST_F(Callbacks, PairsRegisteredTwiceAreCalledTwiceAndRemovedOneAtATime) {
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "k", recordCall, &one, 0), 0);
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "k", recordCall, &one, 0), 0);
  Pal_Properties_callback(ctx, "k", 1);
  EXPECT_EQ(ids(), (std::vector<int>{1, 1}));
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, "k", recordCall, &one), 0);
  Pal_Properties_callback(ctx, "k", 1);
  EXPECT_EQ(ids(), (std::vector<int>{1}));
  // Removing an unknown pair succeeds while the key still has callbacks. Error_NotFound is
  // returned once the key has none left, as the last line shows.
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, "k", recordCall, &two), 0); // no such pair
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, "k", recordCall, &one), 0);
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, "k", recordCall, &one), Error_NotFound);
}

// The callback in the middle asks to be removed while the list is being walked. The third must
// still be called in that round, and only the second may be missing from the next.
TEST_F(Callbacks, ACallbackRemovesItselfByItsResult) {
  rec.removeAfter = 0;
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "k", recordCall, &one, 0), 0);
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "k", recordCall, &two, 0), 0);
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "k", recordCall, &three, 0), 0);
  Pal_Properties_callback(ctx, "k", 2);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
  Pal_Properties_callback(ctx, "k", 2);
  EXPECT_EQ(ids(), (std::vector<int>{1, 3}));
  Pal_Properties_unregisterCallback(ctx, "k", recordCall, &one);
  Pal_Properties_unregisterCallback(ctx, "k", recordCall, &three);
}

// 99 characters is the longest key accepted; at 100 both registering and unregistering refuse it.
// A null key is accepted for registering and gives 0.
TEST_F(Callbacks, KeyLengthLimit) {
  std::string ok(99, 'k'), tooLong(100, 'k');
  EXPECT_EQ(Pal_Properties_registerCallback(ctx, ok.c_str(), recordCall, &one, 0), 0);
  EXPECT_EQ(Pal_Properties_registerCallback(ctx, tooLong.c_str(), recordCall, &one, 0),
            Error_BadArgument);
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, tooLong.c_str(), recordCall, &one),
            Error_BadArgument);
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, ok.c_str(), recordCall, &one), 0);
  EXPECT_EQ(Pal_Properties_registerCallback(ctx, nullptr, recordCall, &one, 0), 0);
}

TEST_F(Callbacks, IntegerMapsFollowTheStore) {
  int width = -1, height = -1;
  Pal_Properties_setInt(ctx, store, "height", 480, 0);
  // Each entry holds a key, a default and the integer to keep up to date; a null key ends the
  // table. The same table is passed again to unregister it.
  const Pal_Properties_IntMapEntry map[] = {
      {"width", 320, &width}, {"height", 10, &height}, {nullptr, 0, nullptr}};
  ASSERT_EQ(Pal_Properties_registerIntMap(ctx, map), 0);
  EXPECT_EQ(width, 320);  // absent: the default, now recorded
  EXPECT_EQ(height, 480); // present: the stored value
  EXPECT_EQ(get(store, "width"), u"320");
  Pal_Properties_setInt(ctx, store, "width", 1024, 0);
  EXPECT_EQ(width, 1024);
  set(store, "height", u"600", 0);
  EXPECT_EQ(height, 600);
  EXPECT_EQ(Pal_Properties_unregisterIntMap(ctx, map), 0);
  Pal_Properties_setInt(ctx, store, "width", 1, 0);
  // Unregistering leaves the integers at their last values; the later set to 1 no longer reaches
  // width.
  EXPECT_EQ(width, 1024);
}

TEST_F(Callbacks, WithoutARegistryNothingIsCalled) {
  // Registering still returns 0 without a registry, but even the immediate call that the argument
  // 1 asks for does not happen.
  Pal_Properties_finaliseCbHandlers(ctx);
  EXPECT_EQ(Pal_Properties_registerCallback(ctx, "k", recordCall, &one, 1), 0);
  Pal_Properties_setInt(ctx, store, "k", 5, 0);
  EXPECT_TRUE(rec.calls.empty());
  // Puts a registry back for TearDown to finalise.
  ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
}

// A plain counter, as the evict function ignores its arguments. It is reset before each measured
// allocation.
int evictCalls = 0;

int countingEvict(void *, int *, int) {
  evictCalls++;
  return CACHEMAN_COST_NOTHING;
}

TEST_F(Callbacks, TheMemoryManagerFollowsCachemanMinimal) {
  int data = 0;
  // Set before the client registers, so the starting value has to be picked up at registration;
  // the later change to 0 has to arrive through a callback.
  Pal_Properties_setInt(ctx, store, "cacheman_minimal", 1, 0);
  ASSERT_EQ(CacheMan_registerClient(ctx, nullptr, countingEvict, nullptr, nullptr, nullptr, &data),
            0);
  evictCalls = 0;
  void *p = Pal_Mem_malloc(16);
  EXPECT_GT(evictCalls, 0); // minimal memory: every allocation evicts first
  Pal_Mem_free(p);
  Pal_Properties_setInt(ctx, store, "cacheman_minimal", 0, 0);
  evictCalls = 0;
  p = Pal_Mem_malloc(16);
  EXPECT_EQ(evictCalls, 0);
  Pal_Mem_free(p);
  // The next check relies on the result for an empty key: Error_NotFound means that no callback at
  // all is left on "cacheman_minimal", whereas a mere mismatch of the pair would give 0.
  CacheMan_deregisterClient(ctx, nullptr, countingEvict, nullptr, nullptr, nullptr, &data);
  // The callback left with the last client.
  EXPECT_EQ(Pal_Properties_unregisterCallback(ctx, "cacheman_minimal", nullptr, nullptr),
            Error_NotFound);
  // This call takes no context, so a mode left on could carry over into later tests.
  CacheMan_setMinimalMemory(0);
}

/* ---- the choices file ------------------------------------------------------------------- */

class Choices : public Callbacks {
protected:
  // Writes choices.txt in the engine's directory and reads it.
  int parse(const std::string &text) {
    // The file goes directly into top, which the URL below stands for. The URL names just the
    // directory, ending in a slash, and the parser adds the file name.
    spit(top + "/choices.txt", text);
    return Pal_Properties_parseChoicesPath(ctx, store, (const uint16_t *)u"file://localhost/");
  }

  std::u16string value(const char *key) { return get(store, key); }
};

// Suffixes multiply: 4K is 4 * 1024 = 4096 and 3Mbytes is 3 * 1048576 = 3145728. 010 is octal 8,
// but 08 is not valid octal and stays text, as does 0X10 with its capital X. -2 is stored unsigned
// as 4294967294. The key "m " keeps the blank before the equals sign.
TEST_F(Choices, NumbersBecomeIntegersAndTheRestStrings) {
  Tag t{&rec, 9};
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "b", recordCall, &t, 0), 0);
  ASSERT_EQ(Pal_Properties_registerCallback(ctx, "f", recordCall, &t, 0), 0);
  ASSERT_EQ(parse("a=10\nb=0x1F\nc=010\nd=4K\ne=-2\nf=hello\n"
                  "g=08\nh=12abc\nn=0X10\ni=0\nj=K\nk=0K\nl=3Mbytes\nm = 5\r\n"
                  "# x=1\nx=[1]\nshort\nz=+ 7\n"),
            0);
  const std::pair<const char *, std::u16string> expected[] = {
      {"a", u"10"},  {"b", u"31"},    {"c", u"8"},     {"d", u"4096"},    {"e", u"4294967294"},
      {"f", u"hello"}, {"g", u"08"},  {"h", u"12abc"}, {"n", u"0X10"},    {"i", u"0"},
      {"j", u"K"},   {"k", u"0"},     {"l", u"3145728"}, {"m ", u"5"},    {"z", u"7"},
      {"x", u"(null)"}, {"# x", u"(null)"}, {"short", u"(null)"}};
  for (const auto &e : expected) EXPECT_EQ(value(e.first), e.second) << e.first;
  // Exactly one call per registered key, its type showing whether the value was stored as an
  // integer or as a string.
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].type, Pal_Properties_Change_Int);
  EXPECT_EQ(rec.calls[1].type, Pal_Properties_Change_String);
  Pal_Properties_unregisterCallback(ctx, "b", recordCall, &t);
  Pal_Properties_unregisterCallback(ctx, "f", recordCall, &t);
  // Choices are memory-only: nothing reaches the property file.
  EXPECT_EQ(slurp(file()), "(missing)");
}

// The lines of 5002 and 9000 characters are dropped whole, and b and c after them show that
// reading resumes at the next line start. The line for c, 4002 characters long, still fits. The
// last line has no line feed and counts all the same.
TEST_F(Choices, AnOverlongLineIsSkippedAndTheLastLineKept) {
  std::string text = "a=1\n" + std::string(5000, 'q') + "=2\nb=3\n" + std::string(9000, 'r') +
                     "\nc=" + std::string(4000, 'v') + "\nd=4";
  ASSERT_EQ(parse(text), 0);
  EXPECT_EQ(value("a"), u"1");
  EXPECT_EQ(value("b"), u"3");
  EXPECT_EQ(value("c"), std::u16string(4000, u'v'));
  EXPECT_EQ(value("d"), u"4");
  EXPECT_EQ(value(std::string(5000, 'q').c_str()), u"(null)");
}

// Both calls name files that do not exist yet, and that is no error: the result is 0. They must
// run before the file is planted below, or the second would read it.
TEST_F(Choices, OnlyTheGivenPlaceIsRead) {
  EXPECT_EQ(Pal_Properties_parseChoicesPath(ctx, store, (const uint16_t *)u"file://localhost/none/"),
            0);
  EXPECT_EQ(Pal_Properties_parseChoicesFile(ctx, store,
                                            (const uint16_t *)u"file://localhost/kelda_dir/choices.txt"),
            0);
  // The fixed path at the file-system root is never tried.
  mkdir((top + "/kelda_dir").c_str(), 0700);
  spit(top + "/kelda_dir/choices.txt", "planted=1\n");
  ASSERT_EQ(parse("own=1\n"), 0);
  EXPECT_EQ(value("own"), u"1");
  EXPECT_EQ(value("planted"), u"(null)");
}

} // namespace

// The news-feed engine component's slots, and the news reader with the
// dashboard's news strip: the order and limit of the kept entries, entries
// delivered again, images that fail, and which links a tap opens.
#include <gtest/gtest.h>
#include <string.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "app/explorer/dashboard/dashboard_news.h"
#include "app/explorer/dashboard/newsfeed_engine.h"
#include "app/explorer/tests/dashboard_fixture.h"
#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/network/cloud/newsfeed.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/newsfeed_class.h"
#include "ui/component/system.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

using namespace dashtest;

namespace {

/* ---- the system component, recording what it is asked to execute ---------------------------- */

std::vector<std::string> executed;

InterfaceID systemId(IUnknownBaseClass *) { return ISystemClass_ID; }
IErrorClass *systemExecute(ISystemClass *, int, const char *parameters) {
  // A null string is recorded as "(null)", since a std::string cannot be built from a null
  // pointer.
  executed.push_back(parameters != nullptr ? parameters : "(null)");
  // A null error means success, so callers go on as if the link had been opened, while nothing is
  // launched.
  return nullptr;
}
void fillSystem(void *table) {
  ISystem_Methods *t = (ISystem_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->component.unknown);
  t->component.getID = systemId;
  t->component.initialise = IComponent_initialiseNothing;
  t->component.save = IComponent_nothing;
  t->component.restore = IComponent_nothing;
  // Everything else as the real system component does it.
  t->getHeapStats = System_getHeapStats;
  t->getStringProperty = System_getStringProperty;
  t->getIntegerProperty = System_getIntegerProperty;
  t->getDataProperty = System_getDataProperty;
  t->setStringProperty = System_setStringProperty;
  t->setIntegerProperty = System_setIntegerProperty;
  t->setDataProperty = System_setDataProperty;
  t->setClipboardText = System_setClipboardText;
  t->getDeviceInfo = System_getDeviceInfo;
  t->execute = systemExecute;
}

// The dashboard's choice callback, which does nothing: these tests look only at the news strip.
void noChoice(Dashboard *, int32_t, void *) {}

std::string readFile(const std::string &path) {
  return KeldaTest_readFile(path);
}

// A reference script's output for a feed file read from url.
std::string reference(const std::string &script, const std::string &path, const std::string &url) {
  std::string command = "/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) + script + " '" + path + "' '" + url + "' 2>&1";
  return KeldaTest_runTool(command);
}

// The Atom reader's entries go to the news reader's entry handler.
int forwardMeta(void *, const char *, const char *, int64_t) { return 0; }
// Joins the feed parser to the reader under test. The parser passes back the reader it was given
// as user data, and the entry is repacked into the integer arguments that onNewsfeedEntryData
// takes as an event handler. The image argument is sent as 0, so no entry has to wait for a
// download.
int forwardEntry(void *reader, const char *title, const char *id, int64_t updated, const char *link, const char *type,
                 const char *, const char *content) {
  UE2FileViewerNewsfeed *r = (UE2FileViewerNewsfeed *)reader;
  // Images are left out: this is about which entries come first.
  onNewsfeedEntryData((uintptr_t)r->application, 0, (uintptr_t)title, (uintptr_t)id, (uintptr_t)updated,
                      (uintptr_t)link, (uintptr_t)type, 0, (uintptr_t)content, r);
  return 0;
}

class NewsTest : public DashTest {
protected:
  void SetUp() override {
    DashTest::SetUp();
    // The list is global and outlives each test, so links opened by an earlier test must be
    // dropped.
    executed.clear();
    run([&] {
      // Both components are registered before the reader and the dashboard are created, so the two
      // find them from the start.
      ASSERT_EQ(NewsfeedEngine_create(ctx, &engine), 0);
      // The number of slots is the table's size divided by the size of a pointer, which holds
      // because the table is made up of function pointers alone.
      sysComponent = IUnknownBaseClass_new(ctx, sizeof(ISystemClass), ISystemClass_ID,
                                     (int)(sizeof(ISystem_Methods) / sizeof(void *)), fillSystem, nullptr);
      ASSERT_NE(sysComponent, nullptr);
      // The component lock is held around each change to the manager's list, here and in TearDown.
      Comp_lock(ctx);
      EXPECT_EQ(ComponentManager_registerComponent(components, engine), nullptr);
      EXPECT_EQ(ComponentManager_registerComponent(components, sysComponent), nullptr);
      Comp_unlock(ctx);
      record.explorer.explorerDashboard = 1;
      // The reader comes first and is put in the record before the dashboard is created, so the
      // record is complete when the news strip is built.
      ASSERT_EQ(text(UE2FileViewerNewsfeed_create(app, &reader)), "");
      record.newsfeed = reader;
      ASSERT_EQ(text(Dashboard_create(app, 0, 0, noChoice, nullptr, &record.dashboard)), "");
      news = Dashboard_getNews(record.dashboard);
      ASSERT_NE(news, nullptr);
    });
  }
  // Undoes SetUp in reverse: the dashboard goes before the reader whose entries it shows, and the
  // components go last. Each record pointer is cleared once its object is destroyed.
  void TearDown() override {
    run([&] {
      UE2Event_queueWaitEmpty(ctx);
      Dashboard_destroy(record.dashboard);
      record.dashboard = nullptr;
      UE2FileViewerNewsfeed_destroy(reader);
      record.newsfeed = nullptr;
      Comp_lock(ctx);
      ComponentManager_unregisterComponent(components, sysComponent);
      ComponentManager_unregisterComponent(components, engine);
      // Unregistering ends the manager's use of the components; these releases give up the
      // fixture's own references.
      IUnknown_release(sysComponent);
      IUnknown_release(engine);
      Comp_unlock(ctx);
    });
    DashTest::TearDown();
  }
  // One entry as the feed handle delivers it.
  void deliver(const char *id, int64_t updated, const char *title, const char *link = "https://news.test/a",
               const char *image = nullptr) {
    run([&] {
      // Calls the handler directly, with numbers and pointers alike passed as uintptr_t. Without
      // an image the entry joins the kept list at once; with a web image it first has to wait in
      // the pending list.
      onNewsfeedEntryData((uintptr_t)app, 0, (uintptr_t)title, (uintptr_t)id, (uintptr_t)updated, (uintptr_t)link,
                          (uintptr_t) "text/html", (uintptr_t)image, (uintptr_t) "", reader);
    });
  }
  // A new reader and dashboard in place of the old.
  void fresh() {
    // Gives each feed an empty start. The dashboard is destroyed before the reader, and news is
    // fetched again because the old strip went with the old dashboard.
    run([&] {
      Dashboard_destroy(record.dashboard);
      record.dashboard = nullptr;
      UE2FileViewerNewsfeed_destroy(reader);
      ASSERT_EQ(text(UE2FileViewerNewsfeed_create(app, &reader)), "");
      record.newsfeed = reader;
      ASSERT_EQ(text(Dashboard_create(app, 0, 0, noChoice, nullptr, &record.dashboard)), "");
      news = Dashboard_getNews(record.dashboard);
    });
  }
  // The ids of the kept entries from the head of the list, newest first. Entries still waiting for
  // an image are in the pending list and do not appear here. An entry without an id shows as "-".
  std::vector<std::string> keptIds() {
    std::vector<std::string> ids;
    for (UE2FileViewerNewsfeed_Entry *e = reader->entries; e != nullptr; e = e->next)
      ids.push_back(e->id != nullptr ? e->id : "-");
    return ids;
  }
  // The ids in the strip from left to right: the first few of the kept entries, at most four.
  std::vector<std::string> shownIds() {
    std::vector<std::string> ids;
    for (DashboardNews_Item *i = news->items; i != nullptr; i = i->next) ids.push_back(i->id != nullptr ? i->id : "-");
    return ids;
  }
  void tap(int column) {
    // The column goes through intptr_t so that its sign survives: -1 arrives as a value that
    // converts back to -1.
    run([&] { selectNewsItemCallback((uintptr_t)app, 0, 0, (uintptr_t)(intptr_t)column, 0, news); });
  }
  IUnknownBaseClass *engine = nullptr;
  IUnknownBaseClass *sysComponent = nullptr;
  UE2FileViewerNewsfeed *reader = nullptr;
  // Belongs to record.dashboard, so it is never destroyed by itself and is stale once that
  // dashboard has gone.
  DashboardNews *news = nullptr;
};

/* ---- the component ---------------------------------------------------------------------------- */

TEST_F(NewsTest, TheComponentsNineSlots) {
  run([&] {
    // Pointing out at itself makes it anything but null, so the check below shows that the failed
    // create cleared it.
    IUnknownBaseClass *out = (IUnknownBaseClass *)&out;
    EXPECT_EQ(NewsfeedEngine_create(ctx, nullptr), 8);
    EXPECT_EQ(NewsfeedEngine_create(nullptr, &out), 8);
    EXPECT_EQ(out, nullptr);

    IUnknownBaseClass *other = nullptr;
    ASSERT_EQ(NewsfeedEngine_create(ctx, &other), 0);
    // The nine are queryInterface, addRef, release, getName, getID, initialise, save, restore and
    // create, and the rest of this test calls each of them through the table.
    EXPECT_EQ(other->methodCount, 9);
    EXPECT_EQ(other->refCount, 1);
    EXPECT_EQ(other->interfaceId, (InterfaceID)INewsfeedEngine_ID);
    // One table for every engine of the context.
    EXPECT_EQ(other->methodTable, engine->methodTable);

    Comp_lock(ctx);
    INewsfeedEngine_Methods *t = (INewsfeedEngine_Methods *)other->methodTable;
    // The same table seen as a plain component: the component's slots come first and create
    // follows them.
    IComponent_Methods *c = (IComponent_Methods *)other->methodTable;
    // Interface 0 is answered as well as the two named ones. Each answer adds a reference, taking
    // the count from 1 to 2, and the release brings it back to 1.
    for (InterfaceID id : {0u, (InterfaceID)IComponent_ID, (InterfaceID)INewsfeedEngine_ID}) {
      EXPECT_EQ(t->unknown.queryInterface(other, id), other) << id;
      EXPECT_EQ(t->unknown.release(other), 1);
    }
    // A refused interface must not add a reference; the next line would then return 3 instead of
    // 2.
    EXPECT_EQ(t->unknown.queryInterface(other, ISystemClass_ID), nullptr);
    EXPECT_EQ(t->unknown.addRef(other), 2);
    EXPECT_EQ(t->unknown.release(other), 1);

    char *name = c->getName(other);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Newsfeed Engine");
    // The name is a copy, not the engine's own string, so the caller has to free it.
    EXPECT_NE(name, ((INewsfeedEngineClass *)other)->name);
    Pal_Mem_free(name);
    EXPECT_EQ(c->getID(other), (InterfaceID)INewsfeedEngine_ID);

    // initialise keeps a reference on the manager until the engine goes.
    int before = components->base.refCount;
    EXPECT_EQ(c->initialise(other, components), nullptr);
    EXPECT_EQ(components->base.refCount, before + 1);
    // A missing component gives an error object, and the caller owns it and must release it.
    IErrorClass *e = c->initialise(nullptr, components);
    EXPECT_NE(e, nullptr);
    IUnknown_release(e);
    EXPECT_EQ(c->save(other), nullptr);
    EXPECT_EQ(c->restore(other), nullptr);

    INewsfeedClass *made = nullptr;
    EXPECT_EQ(t->create(other, &made), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->base.interfaceId, (InterfaceID)INewsfeedClass_ID);
    // The new newsfeed starts with one reference, which belongs to the caller.
    EXPECT_EQ(made->base.refCount, 1);
    IUnknown_release(made);
    e = t->create(other, nullptr);
    ASSERT_NE(e, nullptr);
    int number = 0;
    // Turns the interface error into a UE2Error to read its number. Only ue is destroyed
    // afterwards; e is not released separately.
    UE2Error *ue = UE2Error_fromInterface(client, e);
    UE2Error_getNumber(ue, &number);
    EXPECT_EQ(number, 8);
    UE2Error_destroy(ue);

    // The last reference goes here, and with it the engine's hold on the manager, so the manager's
    // count is back where it began.
    IUnknown_release(other);
    EXPECT_EQ(components->base.refCount, before);
    Comp_unlock(ctx);
  });
}

/* ---- the reader and the strip --------------------------------------------------------------- */

TEST_F(NewsTest, KeepsTheNewestEntriesInOrderAndShowsFour) {
  // 1,000 entries in a shuffled order: 32 kept, newest first, and the
  // strip shows the four newest.
  std::vector<int> times(1000);
  // The times 1000 to 1999 are all different, so exactly one order is right.
  for (int i = 0; i < 1000; i++) times[i] = 1000 + i;
  // The fixed seed repeats the same shuffle on each run, so a failure can be reproduced.
  std::shuffle(times.begin(), times.end(), std::mt19937(7));
  for (int t : times) {
    std::string id = "urn:" + std::to_string(t);
    deliver(id.c_str(), t, id.c_str());
  }
  std::vector<std::string> expected;
  // Runs from 1999 down to 1968, which is 32 entries; the strip's four are 1999 to 1996.
  for (int t = 1999; t > 1999 - UE2FileViewerNewsfeed_MaxEntries; t--) expected.push_back("urn:" + std::to_string(t));
  EXPECT_EQ(reader->entryCount, 32);
  EXPECT_EQ(keptIds(), expected);
  EXPECT_EQ(shownIds(), std::vector<std::string>(expected.begin(), expected.begin() + 4));
  int32_t columns = 0;
  run([&] { EXPECT_EQ(text(UE2Grid_getColumnCount(news->grid, &columns)), ""); });
  EXPECT_EQ(columns, 4);
  // Equal times keep their arrival order.
  deliver("urn:late-a", 5000, "A");
  // Both are newer than everything kept. The second must go behind the first, so an equal time is
  // inserted after those already there.
  deliver("urn:late-b", 5000, "B");
  std::vector<std::string> kept = keptIds();
  EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 2),
            (std::vector<std::string>{"urn:late-a", "urn:late-b"}));
  // The two late entries pushed out the two oldest, 1968 and 1969, and the count stays at its
  // limit.
  EXPECT_EQ(reader->entryCount, 32);
}

TEST_F(NewsTest, CorpusFeedsShowTheirFourNewestEntries) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/atom";
  // The corpus and feedparser are optional, so the test is skipped rather than failed where either
  // is missing.
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import feedparser' 2>/dev/null") != 0) GTEST_SKIP() << "no feedparser";
  int compared = 0, empty = 0;
  for (const auto &item : std::filesystem::directory_iterator(folder)) {
    std::string path = item.path().string(), name = item.path().filename().string();
    std::string url = "http://127.0.0.1/feeds/" + name;
    // feedparser's entries: title, id, updated, link; their four newest,
    // equal times in feed order, are what the strip shows.
    std::string lines = reference("/ui/component/tests/feed_reference.py", path, url);
    // Any output from the second script counts as an Atom 1.0 feed that the reader should show; no
    // output means the strip must stay empty.
    bool atom10 = !reference("/libraries/network/tests/atom_reference.py", path, url).empty();
    struct Row {
      std::string id;
      uint64_t updated;
    };
    std::vector<Row> rows;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      // Fields are separated by tabs: f[0] is the title, f[1] the id and f[2] the time. Lines with
      // fewer than three fields are passed over.
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
      if (f.size() >= 3) rows.push_back({f[1], (uint64_t)std::stoll(f[2])});
    }
    // A stable sort leaves entries with equal times in feed order, the same rule the reader keeps.
    // The times are compared unsigned, so one before 1970 sorts as very large.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.updated > b.updated; });
    std::vector<std::string> expected;
    for (size_t i = 0; i < rows.size() && i < 4; i++) expected.push_back(rows[i].id);

    // Without a new reader, entries of the previous feed would mix with this one's.
    fresh();
    std::string bytes = readFile(path);
    int err = 0;
    run([&] {
      Newsfeed *feed = nullptr;
      ASSERT_EQ(Newsfeed_create(ctx, &feed), 0);
      Newsfeed_Handler h = {forwardMeta, forwardEntry, reader};
      Newsfeed_setHandler(feed, &h);
      err = Newsfeed_begin(feed, url.c_str());
      if (err == 0) err = Newsfeed_parse(feed, bytes.data(), bytes.size(), 1);
      // Entries are asked for only once the feed is complete, and reach the reader through
      // forwardEntry. A feed that fails earlier therefore leaves the reader empty.
      if (err == 0 && Newsfeed_complete(feed)) EXPECT_EQ(Newsfeed_requestEntryData(feed), 0) << name;
      Newsfeed_destroy(feed);
    });
    if (!atom10) {
      // Older feeds and ill-formed ones show nothing, and nothing fails.
      EXPECT_EQ(reader->entryCount, 0) << name;
      EXPECT_TRUE(shownIds().empty()) << name;
      empty++;
      continue;
    }
    EXPECT_EQ(shownIds(), expected) << name;
    compared++;
  }
  // Both kinds of feed must have been met; otherwise an empty folder would let the test pass
  // without comparing anything.
  EXPECT_GT(compared, 0);
  EXPECT_GT(empty, 0);
}

TEST_F(NewsTest, AnEntryDeliveredAgainIsUpdatedInPlace) {
  deliver("a", 10, "Old title", "https://news.test/old");
  deliver("b", 20, "B");
  deliver("a", 30, "New title", "https://news.test/new");
  // "a" now carries the time 30 but stays behind "b" with 20: an update changes the entry's
  // contents, not its place.
  EXPECT_EQ(keptIds(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(reader->entryCount, 2);
  // The second entry, which the check above has shown to be "a".
  UE2FileViewerNewsfeed_Entry *a = reader->entries->next;
  EXPECT_STREQ(a->title, "New title");
  EXPECT_STREQ(a->link, "https://news.test/new");
  run([&] {
    char *shown = nullptr;
    EXPECT_EQ(text(UE2TextField_getText(a->textField, &shown)), "");
    EXPECT_STREQ(shown, "New title");
    // UE2TextField_getText hands over a string that the caller must free.
    UE2Mem_free(shown);
  });
  // The strip's item follows: its tap opens the new link.
  ASSERT_EQ(news->itemCount, 2);
  // Column 1 is the second item, "a".
  tap(1);
  EXPECT_EQ(executed, std::vector<std::string>{"https://news.test/new"});
}

TEST_F(NewsTest, OnlyWebLinksAreOpened) {
  // The scheme decides, whatever its case: http and https links are passed on to execute, while
  // other schemes and an empty link are dropped without an error.
  const struct {
    const char *link;
    bool opened;
  } cases[] = {
      {"https://news.test/story", true},
      {"HTTP://news.test/upper", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://news.test/x", false},
      {"", false},
  };
  int i = 0;
  for (const auto &c : cases) {
    // Each newest in turn: it is shown first.
    std::string id = "id" + std::to_string(i);
    // The times rise from 100 to 105, so the entry just delivered is the newest and stands in
    // column 0, where the tap lands.
    deliver(id.c_str(), 100 + i++, "T", c.link);
    executed.clear();
    tap(0);
    EXPECT_EQ(executed.size(), c.opened ? 1u : 0u) << c.link;
  }
  // Columns outside the strip do nothing.
  executed.clear();
  tap(-1);
  // itemCount is one past the last column. Six entries were delivered and the strip holds four, so
  // this taps column 4 when the columns are 0 to 3.
  tap(news->itemCount);
  EXPECT_TRUE(executed.empty());
}

TEST_F(NewsTest, ImagesWaitTheirTurnAndAFailingOneIsNeverShown) {
  // Nothing listens on port 1: the image fails. A second entry waits
  // behind it, and a local image is never fetched (shown at once, bare).
  deliver("fails", 50, "Fails", "https://news.test/f", "http://127.0.0.1:1/missing.png");
  deliver("waits", 40, "Waits", "https://news.test/w", "http://127.0.0.1:1/also-missing.png");
  deliver("local", 30, "Local", "https://news.test/l", "file:///etc/hostname");
  // The two entries with web images are newer, yet only the local one is kept so far: an entry
  // joins the list after its image has been dealt with.
  EXPECT_EQ(keptIds(), std::vector<std::string>{"local"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Keeps entering the application until both requests have failed. The deadline of 30 seconds
  // turns a request that never ends into a failed check rather than a hang.
  while (reader->pendingCount > 0 && std::chrono::steady_clock::now() < deadline) {
    enter();
    std::this_thread::yield();
  }
  EXPECT_EQ(reader->pendingCount, 0);
  // The count and the list are kept separately, so both must show that nothing is waiting.
  EXPECT_EQ(reader->pending, nullptr);
  EXPECT_EQ(keptIds(), std::vector<std::string>{"local"});
  EXPECT_EQ(shownIds(), std::vector<std::string>{"local"});
}

TEST_F(NewsTest, AnEntryWaitingForItsImageIsUpdatedNotDoubled) {
  // An entry still waiting for its image, as the reader queues one (this
  // fixture has no http to keep a request open).
  run([&] {
    // Built and linked in by hand, with the owner, list head and count set together, because the
    // reader relies on all three agreeing.
    UE2FileViewerNewsfeed_Entry *waiting = UE2FileViewerNewsfeed_newEntry(
        "First", "x", 10, "https://news.test/1", nullptr, "http://127.0.0.1:1/a.png", nullptr);
    ASSERT_NE(waiting, nullptr);
    waiting->owner = reader;
    reader->pending = waiting;
    reader->pendingCount = 1;
  });
  // The same id as the waiting entry, with a later time, a new title and a new link.
  deliver("x", 12, "Second", "https://news.test/2", "http://127.0.0.1:1/a.png");
  // Must hold before the lines below follow the pending pointer.
  ASSERT_EQ(reader->pendingCount, 1);
  EXPECT_STREQ(reader->pending->title, "Second");
  EXPECT_STREQ(reader->pending->link, "https://news.test/2");
  // Nothing is queued behind the entry, so the second delivery did not add another.
  EXPECT_EQ(reader->pending->nextPending, nullptr);
  EXPECT_TRUE(keptIds().empty());
}

TEST_F(NewsTest, TheFirstItemRevealsTheStrip) {
  // Starts at 1, the opposite of what is expected, so the 0 must come from the call.
  int32_t visible = 1;
  run([&] { EXPECT_EQ(text(UE2Panel_getVisible(news->container, &visible)), ""); });
  EXPECT_EQ(visible, 0);
  deliver("one", 1, "One");
  run([&] { EXPECT_EQ(text(UE2Panel_getVisible(news->container, &visible)), ""); });
  EXPECT_EQ(visible, 1);
  EXPECT_NE(news->reveal, nullptr);
  // Remembers the running animation: a second item arriving during the reveal must not start
  // another one.
  UE2Animation *first = news->reveal;
  deliver("two", 2, "Two");
  EXPECT_EQ(news->reveal, first);
  // Steps the test clock past the end of the reveal. The strip then clears its animation pointer
  // and has the full width of the screen.
  at(5000);
  EXPECT_EQ(news->reveal, nullptr);
  int32_t w = 0, h = 0;
  run([&] { EXPECT_EQ(text(UE2Panel_getDimensions(news->container, &w, &h)), ""); });
  EXPECT_EQ(w, record.blades.screenWidth);
}

TEST_F(NewsTest, ArgumentChecks) {
  run([&] {
    EXPECT_EQ(text(DashboardNews_update(nullptr)), "DashboardNews_update invalid params");
    EXPECT_EQ(text(DashboardNews_setDimensions(nullptr, 1, 1)), "DashboardNews_setDimensions invalid params");
    EXPECT_EQ(text(UE2FileViewerNewsfeed_update(nullptr)), "UE2FileViewerNewsfeed_update invalid params");
    // The strip itself is valid here, so the refusal comes from the missing arguments at the end.
    EXPECT_EQ(text(DashboardNews_updateEntry(news, 1, "a", "b", nullptr, nullptr)),
              "DashboardNews_updateEntry invalid params");
    // Pointing at itself, none is not null beforehand, so the last check proves that a refused
    // create clears its output.
    DashboardNews *none = (DashboardNews *)&none;
    EXPECT_EQ(text(DashboardNews_create(nullptr, &none)), "DashboardNews_create invalid params");
    EXPECT_EQ(none, nullptr);
  });
}

} // namespace

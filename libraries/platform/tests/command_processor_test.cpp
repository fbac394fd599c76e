/*
 * Exercises a command processor by posting small callbacks and comparing two shared logs: ran,
 * filled as commands execute, and disposed, filled as their data is released. The fixture tests
 * create the processor first, then drive it from lambdas given to run(), which returns once the
 * scheduler is idle. The logs are globals because plain function callbacks must reach them, so
 * SetUp empties them before each fixture test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/event/command_processor.h"
#include "libraries/platform/error.h"
#include "libraries/platform/tests/engine_fixture.h"

namespace {

std::vector<long> ran, disposed;
int notReadyTries;

// Logs the sum, so one number shows both arguments: data 1 with context 100 gives 101, and with no
// context set the data stands alone.
int record(void *data, void *context) {
  ran.push_back((long)data + (long)context);
  return 0;
}

// Not ready for its first two tries.
int lateReady(void *data, void *) {
  if (++notReadyTries <= 2) return Error_CmdProc_NotReady;
  ran.push_back((long)data);
  return 0;
}

int neverReady(void *data, void *) {
  // Logged before refusing, so every attempt leaves an entry and a single 7 proves a single try.
  ran.push_back((long)data);
  return Error_CmdProc_NotReady;
}

void dispose(void *data) { disposed.push_back((long)data); }

class Commands : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    ran.clear();
    disposed.clear();
    notReadyTries = 0;
  }
  CommandProcessor *p = nullptr;
  void create() {
    run([&] { ASSERT_EQ(CommandProcessor_create(ctx, nullptr, "test", &p), 0); });
  }
  void post(Command_ExecuteFn fn, long data) {
    // The same number goes to fn and to dispose, which lets a test match entries across both logs.
    Command *c = Command_create(fn, dispose, (void *)data, "cmd");
    ASSERT_EQ(CommandProcessor_post(p, &c), 0);
    // A successful post takes the command over and clears the caller's pointer.
    EXPECT_EQ(c, nullptr);
  }
};

TEST_F(Commands, RunInPostingOrderOnlyAfterStartWithTheContext) {
  create();
  run([&] {
    CommandProcessor_setContext(p, (void *)100, nullptr);
    post(record, 1);
    post(record, 2);
  });
  // The scheduler has already gone idle here, so an empty log means the commands are held until
  // the start.
  EXPECT_TRUE(ran.empty());
  run([&] {
    CommandProcessor_start(p);
    post(record, 3);
    CommandProcessor_wait(p);
    EXPECT_EQ(ran, (std::vector<long>{101, 102, 103}));
    EXPECT_EQ(disposed, (std::vector<long>{1, 2, 3}));
    CommandProcessor_destroy(p);
  });
}

TEST_F(Commands, ANotReadyCommandIsRetriedAfterTheOthers) {
  create();
  run([&] {
    post(lateReady, 1);
    post(record, 2);
    post(record, 3);
    CommandProcessor_start(p);
    CommandProcessor_wait(p);
    CommandProcessor_destroy(p);
  });
  // Command 1 is refused twice without logging; 2 and 3 get their turns before its third try
  // succeeds.
  EXPECT_EQ(ran, (std::vector<long>{2, 3, 1}));
  EXPECT_EQ(notReadyTries, 3);
}

TEST_F(Commands, FrozenProcessorRefusesPostsAndGivesUpCommandsNotReady) {
  create();
  run([&] {
    post(neverReady, 7);
    post(record, 8);
    CommandProcessor_freeze(p, 0);
    Command *c = Command_create(record, dispose, (void *)9, "late");
    EXPECT_EQ(CommandProcessor_post(p, &c), Error_CmdProc_Frozen);
    EXPECT_NE(c, nullptr);
    // A refused post leaves ownership with the caller, who must destroy the command.
    Command_destroy(c);
    CommandProcessor_wait(p); // flushes the queue
    EXPECT_EQ(ran, (std::vector<long>{7, 8}));
    // 9 was destroyed by hand before the flush; 7 is disposed although it never became ready.
    EXPECT_EQ(disposed, (std::vector<long>{9, 7, 8}));
    CommandProcessor_destroy(p);
  });
}

TEST_F(Commands, BlockingPostReturnsAfterTheCommandIsDestroyed) {
  create();
  run([&] {
    CommandProcessor_start(p);
    Command *c = Command_create(record, dispose, (void *)5, "blocking");
    ASSERT_EQ(CommandProcessor_postBlocking(p, &c), 0);
    EXPECT_EQ(ran, (std::vector<long>{5}));
    EXPECT_EQ(disposed, (std::vector<long>{5}));
    CommandProcessor_destroy(p);
  }, 3);
}

TEST_F(Commands, DestroyDropsQueuedCommandsAndReleasesBlockingPosters) {
  create();
  int released = 0;
  run([&] {
    post(record, 1);
    start([&] {
      Command *c = Command_create(record, dispose, (void *)2, "blocked");
      EXPECT_EQ(CommandProcessor_postBlocking(p, &c), 0);
      released = 1;
    }, 3);
    // Lets the second thread enter its blocking post before the processor is destroyed.
    Pal_Thread_yield(ctx);
    CommandProcessor_destroy(p);
  });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(disposed, (std::vector<long>{1, 2}));
  EXPECT_EQ(released, 1);
}

int outOfMemory(void *data, void *) {
  ran.push_back((long)data);
  return Error_OutOfMemory;
}

TEST_F(Commands, OutOfMemoryIsRecordedAndTheCommandCountsAsDone) {
  create();
  (void)Error_readIgnoreErrOom();
  run([&] {
    CommandProcessor_start(p);
    post(outOfMemory, 4);
    post(record, 5);
    CommandProcessor_wait(p);
    CommandProcessor_destroy(p);
  });
  EXPECT_EQ(ran, (std::vector<long>{4, 5}));
  EXPECT_EQ(disposed, (std::vector<long>{4, 5}));
  // The flag was cleared before the run, so a nonzero value comes from command 4.
  EXPECT_NE(Error_readIgnoreErrOom(), 0);
}

TEST(Command, NullHandling) {
  EXPECT_STREQ(Command_getName(nullptr), "UNKNOWN");
  EXPECT_EQ(Command_execute(nullptr, nullptr), Error_MissingArgument);
  EXPECT_EQ(Command_create(nullptr, nullptr, nullptr, "x"), nullptr);
  Command_destroy(nullptr);
  EXPECT_EQ(CommandProcessor_post(nullptr, nullptr), Error_MissingArgument);
  CommandProcessor_Options o;
  CommandProcessor_Options_initialise(&o);
  EXPECT_EQ(o.stackSize, 0xC000u);
  EXPECT_EQ(o.priority, 1u);
}

} // namespace

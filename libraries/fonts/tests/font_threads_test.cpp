// Soft threads sharing a font handle: font code never runs in two threads
// at once; a thread that wants the fonts while another holds them waits.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace {

const char kSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The thread bodies are captureless lambdas, so whatever they share with the tests lives at
// namespace scope.
SoftThreads_Log events;
Kelda_Context *engine;
Font_Handle *shared;
int32_t widths[2];

class FontThreads : public SoftThreads {
protected:
  std::string dir;
  Url *url = nullptr;
  Font_Context *saved = nullptr;
  // Set once Font_initialise has succeeded, so that TearDown finalises only what was started.
  bool ready = false;

  void SetUp() override {
    SoftThreads::SetUp();
    // The skip comes before any service starts; url is then still null and TearDown leaves the
    // slot and the file service alone.
    if (access(kSans, R_OK) != 0) GTEST_SKIP() << kSans << " is not installed";
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    char tmpl[] = "/tmp/kelda_fthreads_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The temporary directory holds a link to one font, so the fonts found do not depend on what
    // else is installed.
    ASSERT_EQ(symlink(kSans, (dir + "/LiberationSans-Regular.ttf").c_str()), 0);
    uint16_t *wide = ustrdupchar(("file://root" + dir + "/").c_str());
    url = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    saved = Fonts_slot(ctx)->fonts;
    Fonts_slot(ctx)->fonts = nullptr;
    ASSERT_EQ(Font_initialise(ctx, url), 0);
    ready = true;
    engine = ctx;
    // The log outlives a test, so it is emptied before the next one.
    events.n = 0;
    const char *name = "Liberation Sans";
    ASSERT_EQ(Font_open(ctx, &name, 1, 3, nullptr, &shared), 0);
  }
  void TearDown() override {
    // The handle belongs to the font context and has to be closed before that is finalised.
    Font_close(shared);
    shared = nullptr;
    if (ready) Font_finalise(ctx);
    if (url) {
      Fonts_slot(ctx)->fonts = saved;
      Url_destroy(url);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    }
    if (!dir.empty()) {
      // rm removes the link itself and does not follow it to the installed font.
      std::string cmd = "rm -rf " + dir;
      EXPECT_EQ(system(cmd.c_str()), 0);
    }
    SoftThreads::TearDown();
  }
};

// Lays out the eight characters of the text with kerning and returns the third box value, which
// the test uses as the width.
int32_t measure(Font_Handle *h) {
  int32_t box[4] = {0, 0, 0, 0};
  EXPECT_EQ(Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, (const uint16_t *)u"AVA Type", 8, 0,
                             0, nullptr, box), 0);
  return box[2];
}

// The event numbers give the required order: the first thread holds the fonts (1), the second
// starts (2) and blocks in measure, the first goes on (3), and unlocking lets the second finish
// (4) before the first measures again (5).
TEST_F(FontThreads, AThreadWaitsWhileAnotherHoldsTheFonts) {
  // Taken before any thread exists, as the width both threads have to reproduce.
  int32_t alone = measure(shared);
  Pal_Thread *t = nullptr;
  ASSERT_EQ(Pal_Thread_create(engine, &t, 1, [](void *) {
    Font_Handle *mine = nullptr;
    Font_clone(engine, &mine, shared);
    Font_lock(mine);
    events.add(1);
    Pal_Thread *other = nullptr;
    Pal_Thread_create(engine, &other, 5, [](void *) {
      events.add(2);
      widths[1] = measure(shared); // waits for the fonts
      events.add(4);
    }, nullptr, "second", 0);
    Pal_Thread_detach(other);
    Pal_Thread_yield(engine); // the second thread runs and waits
    events.add(3);
    Font_unlock(mine);        // it takes over at once
    widths[0] = measure(mine);
    events.add(5);
    Font_close(mine);
  }, nullptr, "first", 0), 0);
  Pal_Thread_detach(t);
  ASSERT_FALSE(enter());
  EXPECT_EQ(events.all(), std::vector<int>({1, 2, 3, 4, 5}));
  EXPECT_EQ(widths[0], alone);
  EXPECT_EQ(widths[1], alone);
}

// The font bytes, the resulting font and the count taken under the lock, shared between the test
// and its two threads.
std::vector<unsigned char> program;
Font_Object *embedded;
int embeddedWhileHeld;

TEST_F(FontThreads, EmbeddingAFontWaitsWhileAnotherThreadHoldsTheFonts) {
  std::ifstream f(kSans, std::ios::binary);
  program.assign(std::istreambuf_iterator<char>(f), {});
  embedded = nullptr;
  // A real count is never -1, so the check for 0 below also proves that the thread got as far as
  // counting.
  embeddedWhileHeld = -1;
  Pal_Thread *t = nullptr;
  ASSERT_EQ(Pal_Thread_create(engine, &t, 1, [](void *) {
    Font_Handle *mine = nullptr;
    Font_clone(engine, &mine, shared);
    Font_lock(mine); // as matching does while it reads the embedded-font set
    events.add(1);
    Pal_Thread *other = nullptr;
    Pal_Thread_create(engine, &other, 5, [](void *) {
      events.add(2);
      Font_Embedded_TrueType_getFont(engine, program.data(), program.size(), &embedded, 62, 0);
      events.add(4);
    }, nullptr, "embedder", 0);
    Pal_Thread_detach(other);
    Pal_Thread_yield(engine); // the embedder runs and waits
    events.add(3);
    // Counted before the unlock, when the embedder has already logged 2; a count of 0 shows that
    // it has not changed the set while the lock is held.
    embeddedWhileHeld = Font_Embedded_Fonts_enumerate(Fonts_slot(engine)->fonts->embedded, nullptr, nullptr);
    Font_unlock(mine);
    events.add(5);
    Font_close(mine);
  }, nullptr, "matcher", 0), 0);
  Pal_Thread_detach(t);
  ASSERT_FALSE(enter());
  // Event 4 before 5 means the embedder completed as soon as the lock was released, before the
  // matcher carried on.
  EXPECT_EQ(events.all(), std::vector<int>({1, 2, 3, 4, 5}));
  EXPECT_EQ(embeddedWhileHeld, 0);
  ASSERT_NE(embedded, nullptr);
  // The same count that was 0 under the lock is 1 once the embedder has had its turn.
  EXPECT_EQ(Font_Embedded_Fonts_enumerate(Fonts_slot(ctx)->fonts->embedded, nullptr, nullptr), 1);
}

} // namespace

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_events.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"

namespace {

std::string writeScript(const std::string &text) {
  static int serial;
  std::string path = "/tmp/tablet-script-" + std::to_string(getpid()) + "-" +
                     std::to_string(serial++) + ".txt";
  FILE *f = fopen(path.c_str(), "w");
  fputs(text.c_str(), f);
  fclose(f);
  return path;
}

// A file folder of its own for one test: a sub folder holding one empty
// file; the caller's KELDA_DIRECTORY is put back and the folder removed at
// the end.
struct FileFolder {
  char dir[32] = "/tmp/kelda-folder-XXXXXX";
  std::string sub, file, keep;
  bool hadFolder = false;
  FileFolder(const char *subName, const char *fileName) {
    if (mkdtemp(dir) == nullptr) return;
    sub = std::string(dir) + "/" + subName;
    file = sub + "/" + fileName;
    if (mkdir(sub.c_str(), 0700) == 0)
      if (FILE *f = fopen(file.c_str(), "w")) fclose(f);
    const char *saved = getenv("KELDA_DIRECTORY");
    hadFolder = saved != nullptr;
    keep = hadFolder ? saved : "";
  }
  bool ready() const { return access(file.c_str(), F_OK) == 0; }
  ~FileFolder() {
    if (hadFolder) setenv("KELDA_DIRECTORY", keep.c_str(), 1);
    else unsetenv("KELDA_DIRECTORY");
    unlink(file.c_str());
    rmdir(sub.c_str());
    rmdir(dir);
  }
};

// The headless platform running a script, with a 200 x 100 window.
class TabletEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ac = KeldaTest_host();
    savedWidth = ac->screenWidth;
    savedHeight = ac->screenHeight;
    ac->screenWidth = 200;
    ac->screenHeight = 100;
    KeldaTest_resetEntries();
  }
  void TearDown() override {
    TabletPlatform_finalise();
    for (const std::string &p : scripts) unlink(p.c_str());
    ac->screenWidth = savedWidth;
    ac->screenHeight = savedHeight;
    ac->shutdown = 0;
    ac->keyboardShown = 0;
    ac->pendingRequest = nullptr;
    ac->screenLock = AlienScreenOrientation_Default;
    KeldaTest_resetEntries();
  }
  int start(const std::string &script, const char *invoke = nullptr) {
    scripts.push_back(writeScript(script));
    TabletPlatform_Options options = {};
    options.backend = TabletPlatform_Backend_Headless;
    options.scriptPath = scripts.back().c_str();
    options.invoke = invoke;
    options.width = 200;
    options.height = 100;
    return TabletPlatform_initialise(&options);
  }
  // Runs the event loop until the exit request; false if it stalls.
  bool runLoop(void) {
    for (int i = 0; i < 1000 && !ac->shutdown; i++) {
      TabletEvent ev;
      int held = Tablet_deliverHeldKeys(ac);
      int got = TabletPlatform_getEvent(&ev, held > 0 ? (int)Tablet_HeldKeyRetryMs : 20000);
      if (!got && held > 0) continue;
      if (!got) return false;
      Tablet_handleEvent(ac, &ev);
    }
    return ac->shutdown == 1;
  }
  std::vector<std::string> entries(void) {
    std::vector<std::string> out;
    for (int i = 0; i < KeldaTest_callCount(); i++) out.push_back(KeldaTest_call(i).entry);
    return out;
  }

  Alien_Context *ac = nullptr;
  int savedWidth = 0, savedHeight = 0;
  std::vector<std::string> scripts;
};

TEST_F(TabletEventsTest, ScriptDrivesTheEngineEntries) {
  ac->screenLock = AlienScreenOrientation_Portrait;
  ASSERT_EQ(start("# touches and keys\n"
                  "0 touch down 0 10 20\n"
                  "0 touch move 1 11 21\n"
                  "\n"
                  "5 touch up 1 12 22\n"
                  "5 key down 0xF00D\n"
                  "5 key up a\n"
                  "5 key down 0xF051\n"
                  "6 key down 0xF009\n"
                  "6 key up 0xF008\n"
                  "10 keyboard show\n"
                  "12 rotate 0\n"
                  "12 rotate 90\n"
                  "20 keyboard hide\n"
                  "25 exit\n"
                  "26 touch down 0 1 1\n"),
            0);
  ASSERT_TRUE(runLoop());

  std::vector<std::string> expected = {
      "QuarelPointer_down",      "QuarelPointer_move",
      "QuarelPointer_up",        "QuarelApp_keyPress",
      "QuarelApp_keyRelease",    "QuarelApp_keyPress",
      "QuarelApp_keyPress",      "QuarelApp_keyRelease",
      "QuarelApp_keyboardVisible",
      "QuarelScreen_setActiveRectangle", "QuarelScreen_resizeRotate",
      "QuarelApp_keyboardVisible", "QuarelScreen_setActiveRectangle"};
  ASSERT_EQ(entries(), expected);

  // Touch ids become touch buttons; positions pass unchanged.
  EXPECT_EQ(KeldaTest_call(0).args[0], 0x8000);
  EXPECT_EQ(KeldaTest_call(0).args[1], 10);
  EXPECT_EQ(KeldaTest_call(0).args[2], 20);
  EXPECT_EQ(KeldaTest_call(1).args[0], 0x8001);
  // Return reaches the engine as 10, 'a' as itself, the left arrow as the
  // engine's key code 1, tab as 9, backspace as 8.
  EXPECT_EQ(KeldaTest_call(3).args[0], 10);
  EXPECT_EQ(KeldaTest_call(4).args[0], 'a');
  EXPECT_EQ(KeldaTest_call(5).args[0], 1);
  EXPECT_EQ(KeldaTest_call(6).args[0], 9);
  EXPECT_EQ(KeldaTest_call(7).args[0], 8);
  // The keyboard takes a third of the height off the active rectangle.
  EXPECT_EQ(KeldaTest_call(8).args[1], 1);
  EXPECT_EQ(KeldaTest_call(9).args[0], 200);
  EXPECT_EQ(KeldaTest_call(9).args[1], 100 - 33);
  // Portrait ignores the sensor at 0 and turns at 90: width and height swap.
  EXPECT_EQ(KeldaTest_call(10).args[0], 100);
  EXPECT_EQ(KeldaTest_call(10).args[1], 200);
  EXPECT_EQ(TabletPlatform_getRotation(), 90);
  int w = 0, h = 0;
  ASSERT_EQ(TabletPlatform_getBufferSize(&w, &h), 0);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(KeldaTest_call(11).args[1], 0);
  EXPECT_EQ(KeldaTest_call(12).args[1], 200);
}

// A scripted window resize gives the buffer and the engine's screen the
// new size, unturned.
TEST_F(TabletEventsTest, AScriptedResizeResizesTheBufferAndTheEnginesScreen) {
  ASSERT_EQ(start("0 resize 150 90\n"
                  "5 exit\n"),
            0);
  ASSERT_TRUE(runLoop());
  ASSERT_EQ(entries(), (std::vector<std::string>{"QuarelScreen_resizeRotate"}));
  EXPECT_EQ(KeldaTest_call(0).args[0], 150);
  EXPECT_EQ(KeldaTest_call(0).args[1], 90);
  EXPECT_EQ(KeldaTest_call(0).args[4], 1);
  int w = 0, h = 0;
  ASSERT_EQ(TabletPlatform_getBufferSize(&w, &h), 0);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 90);
}

// The device keys the window system lacks: Escape is back, F3 search and
// F10 menu; other function keys stay out. The window's coming and going
// activate and deactivate the application.
TEST_F(TabletEventsTest, DeviceKeysAndTheWindowsActivationReachTheEngine) {
  ASSERT_EQ(start("0 key down 0xF01B\n"
                  "0 key up 0xF01B\n"
                  "1 key down 0xF0C0\n"
                  "1 key down 0xF0C7\n"
                  "2 key down 0xF0BE\n"
                  "2 window inactive\n"
                  "3 window active\n"
                  "4 exit\n"),
            0);
  ASSERT_TRUE(runLoop());
  std::vector<std::string> expected = {"QuarelApp_keyPress",  "QuarelApp_keyRelease", "QuarelApp_keyPress",
                                       "QuarelApp_keyPress",  "QuarelApp_deactivate", "QuarelApp_activate"};
  ASSERT_EQ(entries(), expected);
  EXPECT_EQ(KeldaTest_call(0).args[0], 0x101DA);
  EXPECT_EQ(KeldaTest_call(1).args[0], 0x101DA);
  EXPECT_EQ(KeldaTest_call(2).args[0], 0x101DB);
  EXPECT_EQ(KeldaTest_call(3).args[0], 0x10234);
}

// Page Up and Page Down reach the engine as its page keys, pressed and
// released; the cursor keys keep their codes.
TEST_F(TabletEventsTest, PageUpAndPageDownReachTheEngineAsItsPageKeys) {
  ASSERT_EQ(start("0 key down 0xF055\n"
                  "0 key up 0xF055\n"
                  "1 key down 0xF056\n"
                  "1 key up 0xF056\n"
                  "2 key down 0xF054\n"
                  "3 exit\n"),
            0);
  ASSERT_TRUE(runLoop());
  std::vector<std::string> expected = {"QuarelApp_keyPress", "QuarelApp_keyRelease", "QuarelApp_keyPress",
                                       "QuarelApp_keyRelease", "QuarelApp_keyPress"};
  ASSERT_EQ(entries(), expected);
  const int codes[] = {0x101D5, 0x101D5, 0x101D6, 0x101D6, 4};
  for (int i = 0; i < 5; i++) EXPECT_EQ(KeldaTest_call(i).args[0], codes[i]) << i;
}

// Keys the engine has no room for are held, with the keys after them, and
// handed over in their order once it takes them again: none is lost.
TEST_F(TabletEventsTest, KeysTheEngineRefusesAreHeldAndHandedOverInOrder) {
  ASSERT_EQ(start("0 key down a\n"
                  "0 key up a\n"
                  "0 key down b\n"
                  "0 key up b\n"
                  "100 exit\n"),
            0);
  KeldaTest_entries()->keysRefused = 3;
  ASSERT_TRUE(runLoop());
  EXPECT_EQ(Tablet_heldKeys(), 0);
  std::vector<std::string> taken;
  std::string order;
  for (int i = 0; i < KeldaTest_callCount(); i++) {
    std::string entry = KeldaTest_call(i).entry;
    if (entry.find("refused") != std::string::npos) continue;
    taken.push_back(entry);
    order += (char)KeldaTest_call(i).args[0];
  }
  std::vector<std::string> expected = {"QuarelApp_keyPress", "QuarelApp_keyRelease", "QuarelApp_keyPress",
                                       "QuarelApp_keyRelease"};
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(order, "aabb");
  EXPECT_EQ(KeldaTest_callCount(), 7); // three refusals, then the four keys
}

int notifiedResult;
std::string notifiedImage;
int recordImage(Quarel_Context *, QuarelUserRequest_Request *request) {
  notifiedResult = request->result;
  auto *data = (QuarelUserRequest_GetImage *)request->requestData;
  notifiedImage = data->image != nullptr ? data->image : "<null>";
  return 1;
}

TEST_F(TabletEventsTest, FileDialogIsAnsweredFromTheScript) {
  struct {
    const char *answer;
    int result;
    const char *image;
  } table[] = {
      {"dialog /tmp/some picture.png", QuarelUserRequest_Result_Accepted, "/tmp/some picture.png"},
      {"dialog cancel", QuarelUserRequest_Result_Rejected, "<null>"},
  };
  for (const auto &row : table) {
    ASSERT_EQ(start(std::string("5 ") + row.answer + "\n"), 0);
    KeldaTest_resetEntries();
    KeldaTest_entries()->onUserRequestNotify = recordImage;
    notifiedResult = 0;

    QuarelUserRequest_GetImage image = {QuarelUserRequest_ImageType_Filesystem, nullptr};
    QuarelUserRequest_Request request = {};
    request.type = QuarelUserRequest_Type_GetImage;
    request.requestData = &image;
    pthread_mutex_lock(&ac->lock);
    AlienUserRequest_request(ac, &request);
    pthread_mutex_unlock(&ac->lock);
    EXPECT_EQ(ac->pendingRequest, &request);
    EXPECT_EQ(KeldaTest_entries()->userRequestNotifies.load(), 0);

    // The script ends after the answer, and with it the headless run.
    ASSERT_TRUE(runLoop());
    EXPECT_EQ(KeldaTest_entries()->userRequestNotifies.load(), 1);
    EXPECT_EQ(notifiedResult, row.result);
    EXPECT_EQ(notifiedImage, row.image);
    EXPECT_EQ(ac->pendingRequest, nullptr);
    TabletPlatform_finalise();
    ac->shutdown = 0;
  }
}

// A picture chosen inside the file folder reaches the engine by its name
// in the folder ("/" being the folder), as an invoked document does; a path
// outside the folder is handed on as it stands.
TEST_F(TabletEventsTest, FileDialogAnswerIsTakenInsideTheFileFolder) {
  FileFolder folder("pictures", "a b.png");
  ASSERT_TRUE(folder.ready());
  const std::string &file = folder.file;
  setenv("KELDA_DIRECTORY", folder.dir, 1);
  const struct {
    std::string answer, image;
  } table[] = {{file, "/pictures/a b.png"},
               {"/no/such/picture.png", "/no/such/picture.png"}};
  for (const auto &row : table) {
    ASSERT_EQ(start("5 dialog " + row.answer + "\n"), 0);
    KeldaTest_resetEntries();
    KeldaTest_entries()->onUserRequestNotify = recordImage;
    QuarelUserRequest_GetImage image = {QuarelUserRequest_ImageType_Filesystem, nullptr};
    QuarelUserRequest_Request request = {};
    request.type = QuarelUserRequest_Type_GetImage;
    request.requestData = &image;
    pthread_mutex_lock(&ac->lock);
    AlienUserRequest_request(ac, &request);
    pthread_mutex_unlock(&ac->lock);
    ASSERT_TRUE(runLoop());
    EXPECT_EQ(notifiedResult, QuarelUserRequest_Result_Accepted) << row.answer;
    EXPECT_EQ(notifiedImage, row.image) << row.answer;
    TabletPlatform_finalise();
    ac->shutdown = 0;
  }
}

TEST_F(TabletEventsTest, EventsWaitForTheirTime) {
  ASSERT_EQ(start("60000 exit\n", "/tmp/report.docx"), 0);
  TabletEvent ev;
  // The invoked document comes first, then nothing until the exit is due.
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 0), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Invoke);
  EXPECT_STREQ(ev.text, "/tmp/report.docx");
  EXPECT_EQ(TabletPlatform_getEvent(&ev, 0), 0);
  EXPECT_EQ(TabletPlatform_getEvent(&ev, 30), 0);

  // An event posted from another thread wakes a waiting reader.
  TabletEvent posted = {};
  posted.domain = TabletEvent_Screen;
  posted.code = TabletScreen_Redraw;
  std::thread poster([&] { TabletPlatform_postEvent(&posted); });
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  poster.join();
  EXPECT_EQ(ev.code, TabletScreen_Redraw);
  Tablet_handleEvent(ac, &ev);
  ASSERT_EQ(KeldaTest_callCount(), 1);
  EXPECT_STREQ(KeldaTest_call(0).entry, "QuarelScreen_redraw");
}

// A scripted touch reaches the engine stamped with its line's time on the
// uptime clock, not with the time the host got round to it: a host that was
// busy while the first lines fell due still shows the engine the script's
// gaps (a double tap stays a double tap). A line held back by a wait
// happened when the wait ended ("+" lines count from there); a line due
// before the touch handed over ahead of it carries that touch's time, so
// times never run backwards.
TEST_F(TabletEventsTest, ScriptedTouchesCarryTheirLinesTimes) {
  unsigned long before = AlienTimer_getUptime(ac);
  ASSERT_EQ(start("0 touch down 0 10 20\n"
                  "100 touch up 0 10 20\n"
                  "160 touch down 0 10 20\n"
                  "220 touch up 0 10 20\n"
                  "230 wait idle 50\n"
                  "240 touch down 1 5 5\n"
                  "+40 touch up 1 5 5\n"
                  "250 touch move 0 1 1\n"
                  "+60 exit\n"),
            0);
  unsigned long started = AlienTimer_getUptime(ac);
  // Busy elsewhere until the first four lines are overdue: they come one
  // straight after the other.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  testing::internal::CaptureStderr(); // the wait ends at its bound
  ASSERT_TRUE(runLoop());
  testing::internal::GetCapturedStderr();

  std::vector<std::string> touches;
  std::vector<uint32_t> times;
  for (int i = 0; i < KeldaTest_callCount(); i++) {
    std::string entry = KeldaTest_call(i).entry;
    if (entry.rfind("QuarelPointer_", 0) != 0) continue;
    touches.push_back(entry.substr(14) + " " + std::to_string(KeldaTest_call(i).args[0]));
    times.push_back((uint32_t)KeldaTest_call(i).args[3]);
  }
  ASSERT_EQ(touches, (std::vector<std::string>{"down 32768", "up 32768", "down 32768", "up 32768", "down 32769",
                                               "up 32769", "move 32768"}));
  // The first line is due at the run's start, on the host's uptime clock.
  EXPECT_LE((uint32_t)(times[0] - (uint32_t)before), (uint32_t)(started - before));
  const struct {
    int from, to;
    uint32_t gap;
  } gaps[] = {{0, 1, 100}, {1, 2, 60}, {2, 3, 60}, {4, 5, 40}, {5, 6, 0}};
  for (const auto &g : gaps) EXPECT_EQ(times[g.to] - times[g.from], g.gap) << g.from << " to " << g.to;
  // The touch after the wait happened when the wait ended: at least its
  // bound after the wait's line, which was due 230 ms after the start.
  EXPECT_GE((int32_t)(times[4] - times[0]), 230 + 50);
}

// An event without a time of its own (the window system's) is stamped as
// the host handles it.
TEST_F(TabletEventsTest, ATouchWithoutItsOwnTimeIsStampedWhenHandled) {
  ASSERT_EQ(start("60000 exit\n"), 0);
  TabletEvent touch = {};
  touch.domain = TabletEvent_Screen;
  touch.code = TabletScreen_TouchDown;
  touch.x = 3;
  touch.y = 4;
  TabletPlatform_postEvent(&touch);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50)); // handled late
  unsigned long handled = AlienTimer_getUptime(ac);
  Tablet_handleEvent(ac, &ev);
  unsigned long after = AlienTimer_getUptime(ac);
  ASSERT_EQ(KeldaTest_callCount(), 1);
  EXPECT_STREQ(KeldaTest_call(0).entry, "QuarelPointer_down");
  uint32_t stamp = (uint32_t)KeldaTest_call(0).args[3];
  EXPECT_LE(stamp - (uint32_t)handled, (uint32_t)(after - handled));
}

// A wait for idle holds the lines after it, asking with redraws, until idle
// is reported (from any thread) or its bound passes.
TEST_F(TabletEventsTest, WaitIdleHoldsTheScriptUntilIdleIsReported) {
  ASSERT_EQ(start("0 wait idle 600000\n0 key down a\n0 wait idle 1\n0 exit\n"), 0);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Screen);
  EXPECT_EQ(ev.code, TabletScreen_Redraw);
  // The question is a redraw the application may leave undrawn.
  EXPECT_EQ(ev.asked, 1);
  Tablet_handleEvent(ac, &ev);
  ASSERT_EQ(KeldaTest_callCount(), 1);
  EXPECT_STREQ(KeldaTest_call(0).entry, "QuarelScreen_redrawAsked");
  long ticket = TabletPlatform_idleTicket();
  EXPECT_NE(ticket, 0);
  std::thread reporter([ticket] { TabletPlatform_reportIdle(ticket); });
  do
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  while (ev.domain == TabletEvent_Screen && ev.code == TabletScreen_Redraw);
  reporter.join();
  EXPECT_EQ(ev.code, TabletScreen_Keyboard);
  EXPECT_EQ(ev.keySym, 'a');
  // Never reported: the second wait ends at its bound with a line on
  // standard error, and the script goes on.
  testing::internal::CaptureStderr();
  do
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  while (ev.domain == TabletEvent_Screen && ev.code == TabletScreen_Redraw);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
  EXPECT_NE(err.find("still busy"), std::string::npos) << err;
  // A report with no wait running changes nothing.
  EXPECT_EQ(TabletPlatform_idleTicket(), 0);
  TabletPlatform_reportIdle(ticket);
}

// A wait asks its question again only once the application has answered
// that it is still busy: redraws that take long do not pile up behind each
// other. An idle answer then ends the wait.
TEST_F(TabletEventsTest, AWaitAsksAgainOnlyAfterABusyAnswer) {
  ASSERT_EQ(start("0 wait idle 600000\n0 exit\n"), 0);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  ASSERT_EQ(ev.code, TabletScreen_Redraw);
  long ticket = TabletPlatform_idleTicket();
  ASSERT_NE(ticket, 0);
  // Unanswered: no second question (they came every 20 ms before).
  EXPECT_EQ(TabletPlatform_getEvent(&ev, 200), 0);
  TabletPlatform_reportBusy(ticket);
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Screen);
  EXPECT_EQ(ev.code, TabletScreen_Redraw);
  TabletPlatform_reportIdle(TabletPlatform_idleTicket());
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
}

// Told that what kept the application busy has ended, a wait answered busy
// asks again at once rather than at its next question's time; with its
// question still open nothing is asked.
TEST_F(TabletEventsTest, AWaitToldBusyAsksAgainAtOnceWhenTheWorkEnded) {
  ASSERT_EQ(start("0 wait idle 600000\n0 exit\n"), 0);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  ASSERT_EQ(ev.code, TabletScreen_Redraw);
  TabletPlatform_askIdleAgain(); // the question is still open
  EXPECT_EQ(TabletPlatform_getEvent(&ev, 0), 0);
  TabletPlatform_reportBusy(TabletPlatform_idleTicket());
  TabletPlatform_askIdleAgain();
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 0), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Screen);
  EXPECT_EQ(ev.code, TabletScreen_Redraw);
  TabletPlatform_reportIdle(TabletPlatform_idleTicket());
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
  TabletPlatform_askIdleAgain(); // no wait runs: nothing to ask
  EXPECT_EQ(TabletPlatform_idleTicket(), 0);
}

// An answer begun before a wait started does not end it: the redraw that
// painted before a screenshot line asked for the next frame, reporting idle
// once the wait after the screenshot has begun, leaves that wait asking
// (an exit at once would lose the screenshot's frame).
TEST_F(TabletEventsTest, AnIdleAnswerBegunBeforeAWaitDoesNotEndIt) {
  ASSERT_EQ(start("0 wait idle 600000\n0 screenshot /tmp/unused.png\n0 wait idle 600000\n0 exit\n"), 0);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  ASSERT_EQ(ev.code, TabletScreen_Redraw);
  // Two redraws answered during the first wait; the first answer ends it.
  long first = TabletPlatform_idleTicket(), late = TabletPlatform_idleTicket();
  TabletPlatform_reportIdle(first);
  // The screenshot's redraw; once its frame is shown (the request taken),
  // the second wait's first question.
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  ASSERT_EQ(ev.code, TabletScreen_Redraw);
  char path[64];
  EXPECT_EQ(TabletPlatform_takeScreenshotRequest(path, sizeof path), 1);
  TabletPlatform_screenshotWritten();
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  ASSERT_EQ(ev.code, TabletScreen_Redraw);
  long second = TabletPlatform_idleTicket();
  EXPECT_NE(second, first);
  // The late answer from the first wait does not end the second, which
  // asks again once its own question is answered busy.
  TabletPlatform_reportIdle(late);
  TabletPlatform_reportBusy(second);
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Screen);
  EXPECT_EQ(ev.code, TabletScreen_Redraw);
  // Its own answer ends it and the script goes on to the exit.
  TabletPlatform_reportIdle(second);
  do
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  while (ev.domain == TabletEvent_Screen && ev.code == TabletScreen_Redraw);
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
  EXPECT_EQ(TabletPlatform_takeScreenshotRequest(path, sizeof path), 0);
}

// The lines after a screenshot wait until its frame has been shown, asking
// for redraws meanwhile: a frame that comes late is still the one written,
// and the exit does not come before it.
TEST_F(TabletEventsTest, TheLinesAfterAScreenshotWaitForItsFrame) {
  ASSERT_EQ(start("0 screenshot /tmp/unused.png\n0 exit\n"), 0);
  TabletEvent ev;
  for (int redraws = 0; redraws < 3; redraws++) {
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
    EXPECT_EQ(ev.domain, TabletEvent_Screen);
    EXPECT_EQ(ev.code, TabletScreen_Redraw);
    EXPECT_EQ(ev.asked, 0) << "a screenshot's frame is always drawn";
  }
  char path[64];
  ASSERT_EQ(TabletPlatform_takeScreenshotRequest(path, sizeof path), 1);
  EXPECT_STREQ(path, "/tmp/unused.png");
  TabletPlatform_screenshotWritten();
  do
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  while (ev.domain == TabletEvent_Screen && ev.code == TabletScreen_Redraw);
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
}

// A "+ms" line is due ms after the last wait or screenshot ended, however
// long that took: a wait held past the line's ms leaves it still ms away.
TEST_F(TabletEventsTest, PlusTimesCountFromTheEndOfTheLastWait) {
  ASSERT_EQ(start("0 wait idle 600000\n+400 key down a\n+400 screenshot /tmp/unused.png\n+400 key up a\n0 exit\n"), 0);
  TabletEvent ev;
  // Lets at least ms pass, answering nothing (redraws are skipped); the
  // first key event read meanwhile, or 0.
  auto pass = [&](int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until)
      if (TabletPlatform_getEvent(&ev, 10) && ev.code == TabletScreen_Keyboard) return ev.keyFlags + 1;
    return 0;
  };
  auto nextKey = [&]() {
    do
      if (!TabletPlatform_getEvent(&ev, 20000)) return 0;
    while (ev.code != TabletScreen_Keyboard);
    return ev.keyFlags + 1;
  };
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  ASSERT_EQ(ev.code, TabletScreen_Redraw);
  long ticket = TabletPlatform_idleTicket();
  EXPECT_EQ(pass(450), 0); // the wait runs on
  TabletPlatform_reportIdle(ticket);
  EXPECT_EQ(pass(100), 0) << "due 400 ms after the wait's end";
  EXPECT_EQ(nextKey(), 1 + TabletKeyFlag_Down);
  // The screenshot's frame comes late; the key's release is due 400 ms after.
  EXPECT_EQ(pass(450), 0);
  char path[64];
  ASSERT_EQ(TabletPlatform_takeScreenshotRequest(path, sizeof path), 1);
  TabletPlatform_screenshotWritten();
  EXPECT_EQ(pass(100), 0) << "due 400 ms after the screenshot";
  EXPECT_EQ(nextKey(), 1);
  do
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  while (ev.domain == TabletEvent_Screen);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
  TabletPlatform_finalise();
  // Each wait starts the count of the + times after it anew.
  EXPECT_EQ(start("+500 key down a\n+900 wait idle 1\n+100 key up a\n"), 0);
}

// The lines after a screenshot wait until its file is written, not only
// until its frame was taken: an exit meanwhile would end the process with
// the file half written.
TEST_F(TabletEventsTest, TheLinesAfterAScreenshotWaitUntilItsFileIsWritten) {
  ASSERT_EQ(start("0 screenshot /tmp/unused.png\n0 exit\n"), 0);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.code, TabletScreen_Redraw);
  char path[64];
  ASSERT_EQ(TabletPlatform_takeScreenshotRequest(path, sizeof path), 1);
  // Still being written: neither the exit nor another redraw comes.
  EXPECT_EQ(TabletPlatform_getEvent(&ev, 300), 0) << ev.domain << " " << ev.code;
  TabletPlatform_screenshotWritten();
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
}

// An include line holds the lines after it until its file is there, saying
// so on standard error, and the file's lines then play in its place, their
// "+" times counted from when it was read; the lines after the include
// follow them. A part that never comes is given up at its bound, and the
// script goes on.
TEST_F(TabletEventsTest, AnIncludedPartPlaysInPlaceOfItsLine) {
  const std::string part = "/tmp/tablet-part-" + std::to_string(getpid()) + ".txt";
  scripts.push_back(part);
  unlink(part.c_str());
  ASSERT_EQ(start("0 key down a\n+0 include 600000 " + part + "\n+0 key up a\n+0 include 300 " + part +
                  "-none\n+0 exit\n"),
            0);
  TabletEvent ev;
  testing::internal::CaptureStderr();
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.keySym, 'a');
  EXPECT_EQ(ev.keyFlags, (int)TabletKeyFlag_Down);
  EXPECT_EQ(TabletPlatform_getEvent(&ev, 300), 0) << "went past the include before its file was there";
  EXPECT_FALSE(TabletPlatform_scriptUsedUp());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the script waits for its next part, " + part), std::string::npos) << err;
  // Written under another name and renamed, as the part is to be put there.
  FILE *f = fopen((part + ".new").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("+0 key down b\n+200 key up b\n", f);
  fclose(f);
  ASSERT_EQ(rename((part + ".new").c_str(), part.c_str()), 0);
  auto read = std::chrono::steady_clock::now();
  std::vector<std::pair<int, int>> keys;
  long long upAfterMs = 0;
  testing::internal::CaptureStderr();
  while (keys.size() < 3 && TabletPlatform_getEvent(&ev, 20000) == 1) {
    if (ev.code != TabletScreen_Keyboard) continue;
    keys.push_back({ev.keySym, ev.keyFlags});
    if (keys.size() == 2)
      upAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - read).count();
  }
  const std::vector<std::pair<int, int>> expected = {{'b', TabletKeyFlag_Down}, {'b', 0}, {'a', 0}};
  EXPECT_EQ(keys, expected);
  EXPECT_GE(upAfterMs, 180) << "the part's + times count from when it was read";
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
  EXPECT_NE(err.find("no file " + part + "-none when the wait for it ended"), std::string::npos) << err;
  EXPECT_EQ(TabletPlatform_exitStatus(), 0);
}

// A part that holds a malformed line, or whose lines come before the
// script's in time, ends the run: the exit is asked for, the lines after
// the include are dropped, and the run is to fail.
TEST_F(TabletEventsTest, AMalformedIncludedPartEndsTheRunAsAFailure) {
  const std::string part = "/tmp/tablet-part-" + std::to_string(getpid()) + ".txt";
  scripts.push_back(part);
  for (const char *bad : {"+0 key down b\n+0 jump\n", "0 key down b\n", "+0 include 100\n"}) {
    SCOPED_TRACE(bad);
    FILE *f = fopen(part.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(bad, f);
    fclose(f);
    ASSERT_EQ(start("50 key down a\n+0 include 60000 " + part + "\n+0 key up a\n"), 0);
    TabletEvent ev;
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
    EXPECT_EQ(ev.keySym, 'a');
    testing::internal::CaptureStderr();
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ev.domain, TabletEvent_Navigator);
    EXPECT_EQ(ev.code, TabletNavigator_Exit);
    EXPECT_NE(err.find(part + ":"), std::string::npos) << err;
    EXPECT_TRUE(TabletPlatform_scriptUsedUp());
    EXPECT_EQ(TabletPlatform_getEvent(&ev, 100), 0) << "a line after the include came: " << ev.keySym;
    EXPECT_NE(std::string(TabletPlatform_stopReason()).find("malformed"), std::string::npos);
    EXPECT_EQ(TabletPlatform_exitStatus(), 1);
    TabletPlatform_finalise();
  }
}

TEST_F(TabletEventsTest, MalformedScriptsAreRefused) {
  const char *bad[] = {
      "touch down 0 1 1\n",       // no time
      "-5 exit\n",                // negative time
      "0 touch sideways 0 1 1\n", // unknown touch
      "0 touch down 0 1\n",       // missing y
      "0 touch down 0 1 2 3\n",   // too many
      "0 key down\n",             // no symbol
      "0 key press a\n",          // neither down nor up
      "0 rotate 45\n",            // not a quarter
      "0 resize 100\n",           // no height
      "0 resize 0 100\n",         // an empty window
      "0 resize 100 -5\n",
      "0 resize 100 100 1\n",     // too many
      "0 keyboard maybe\n",
      "0 window minimised\n",
      "0 window active now\n",
      "0 invoke\n",               // no path
      "0 jump\n",                 // unknown event
      "0 wait idle\n",            // no bound
      "0 wait idle 0\n",
      "0 wait busy 100\n",
      "0 include 100\n",         // no path
      "0 include x /tmp/p\n",    // no bound
      "0 include 0 /tmp/p\n",
      "5 exit\n1 exit\n",         // out of order
      "+5 exit\n+1 exit\n",       // out of order after the same wait
      "+-5 exit\n",
      "+ 5 exit\n",
      "++5 exit\n",
  };
  for (const char *script : bad) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(start(script), -1) << script;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(":"), std::string::npos) << err;
    EXPECT_EQ(TabletPlatform_backend(), TabletPlatform_Backend_Auto);
  }
  TabletPlatform_Options options = {};
  options.backend = TabletPlatform_Backend_Headless;
  options.scriptPath = "/nonexistent/script.txt";
  testing::internal::CaptureStderr();
  EXPECT_EQ(TabletPlatform_initialise(&options), -1);
  testing::internal::GetCapturedStderr();
}

TEST_F(TabletEventsTest, OrientationRequestsGoThroughTheNavigator) {
  ASSERT_EQ(start("0 exit\n"), 0);
  // The engine asks for landscape while the window stands at 90 degrees:
  // the turn to 0 arrives as a navigator event.
  TabletPlatform_setWindowRotation(90);
  AlienInformation_SetRequestedOrientationInfo info = {AlienScreenOrientation_Landscape};
  AlienEvent_information(ac, AlienInformation_SetRequestedOrientation, &info);
  EXPECT_EQ(TabletPlatform_getRotation(), 90);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 0), 1);
  EXPECT_EQ(ev.domain, TabletEvent_Navigator);
  EXPECT_EQ(ev.code, TabletNavigator_Orientation);
  EXPECT_EQ(ev.angle, 0);
  Tablet_handleEvent(ac, &ev);
  EXPECT_EQ(TabletPlatform_getRotation(), 0);
  ASSERT_EQ(KeldaTest_callCount(), 1);
  EXPECT_STREQ(KeldaTest_call(0).entry, "QuarelScreen_resizeRotate");

  // The keyboard asked for by the engine reports back as events.
  AlienInformation_InlineTextEntryInfo show = {1, 0, 0};
  AlienEvent_information(ac, AlienInformation_InlineTextEntry, &show);
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 0), 1);
  EXPECT_EQ(ev.domain, TabletEvent_VirtualKeyboard);
  EXPECT_EQ(ev.code, TabletKeyboard_Shown);
  Tablet_handleEvent(ac, &ev);
  EXPECT_EQ(ac->keyboardShown, 1);
  ASSERT_TRUE(runLoop());
  TabletPlatform_hideKeyboard();
}

}  // namespace

// The navigator's documents reach the engine by their names in its file
// folder; without one, the whole file system is the folder, document or
// not.
TEST(TabletDocuments, NamesAreTakenRelativeToTheFileFolder) {
  FileFolder folder("sub", "a.pdf");
  ASSERT_TRUE(folder.ready());
  const char *dir = folder.dir;
  const std::string &file = folder.file;
  unsetenv("KELDA_DIRECTORY");
  Tablet_prepareDocumentFolder();
  ASSERT_NE(getenv("KELDA_DIRECTORY"), nullptr);
  EXPECT_EQ(std::string(getenv("KELDA_DIRECTORY")), "/");
  setenv("KELDA_DIRECTORY", dir, 1);
  Tablet_prepareDocumentFolder(); // a folder is set: kept
  EXPECT_EQ(std::string(getenv("KELDA_DIRECTORY")), dir);
  char name[64];
  const struct {
    std::string invoked, name;
  } cases[] = {{file, "sub/a.pdf"},                 // inside the folder: relative
               {"sub/a.pdf", "sub/a.pdf"},          // already relative
               {"/etc/hostname", "/etc/hostname"},  // outside: as it stands
               {std::string(dir) + "/../x", std::string(dir) + "/../x"}};
  for (const auto &c : cases) {
    ASSERT_EQ(Tablet_documentName(c.invoked.c_str(), name, sizeof name), 0) << c.invoked;
    EXPECT_EQ(std::string(name), c.name) << c.invoked;
  }
  char small[4];
  EXPECT_EQ(Tablet_documentName(file.c_str(), small, sizeof small), -1);
}

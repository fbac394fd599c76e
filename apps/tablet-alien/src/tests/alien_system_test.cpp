/*
 * Exercises the services the tablet host gives the engine, from printable text and system
 * properties to user requests, orientation, the clock and URL launching. The tests call them with
 * the context from KeldaTest_host() and watch the effect in that context, in the platform's state
 * or in the engine double, which counts notifications and records configuration calls. Context,
 * platform and environment outlast a single test, so the tests that swap the engine context, the
 * time zone or the display angle put them back.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tests/config_double.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "apps/tablet-alien/platform/tablet_trace.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"

namespace {

// What reaches the terminal: control characters and broken UTF-8 escaped,
// other text (UTF-8 included) as it is, a final line feed kept when asked.
TEST(TabletPrintable, EscapesWhatTheTerminalWouldObey) {
  // `keep` spares only a line feed at the very end; one inside the text is escaped either way. The
  // bytes c2 9b are valid UTF-8 for the control character U+009B, which a terminal can take as the
  // start of a command, so they are escaped too. The bytes e2 82 are a euro sign without its last
  // byte, and c0 af is a slash in a longer form than UTF-8 allows.
  const struct {
    const char *in;
    bool keep;
    const char *out;
  } cases[] = {
      {"plain name.docx", false, "plain name.docx"},
      {"a\nb\r\tc", false, "a\\x0ab\\x0d\\x09c"},
      {"\x1b[31mred\x7f", false, "\\x1b[31mred\\x7f"},
      {"line\n", true, "line\n"},
      {"line\n", false, "line\\x0a"},
      {"two\nlines\n", true, "two\\x0alines\n"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84", false, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84"},
      {"c1 \xc2\x9b" "2J", false, "c1 \\xc2\\x9b2J"},
      {"lone \x9b and cut \xe2\x82", false, "lone \\x9b and cut \\xe2\\x82"},
      {"overlong \xc0\xaf", false, "overlong \\xc0\\xaf"},
  };
  for (const auto &c : cases) EXPECT_EQ(Tablet_printable(c.in, c.keep), c.out) << c.in;
  EXPECT_EQ(Tablet_printable(nullptr), "");
}

TEST(AlienSystem, PropertySizeQueryAndCopy) {
  Alien_Context *ac = KeldaTest_host();
  // An odd starting value, so the query has to overwrite it. With a null buffer the answer is the
  // text's length without terminator, 19.
  size_t size = 12345;
  ASSERT_EQ(AlienSystem_getProperty(ac, AlienSystem_Property_ModelIdentifier, nullptr, &size), 1);
  EXPECT_EQ(size, 19u);

  char buffer[20];
  memset(buffer, 'x', sizeof buffer);
  // 19 characters and the terminator fill the buffer exactly; the size stays at 20.
  size = 20;
  ASSERT_EQ(AlienSystem_getProperty(ac, AlienSystem_Property_ModelIdentifier, buffer, &size), 1);
  EXPECT_STREQ(buffer, "Reference Tablet v1");
  EXPECT_EQ(size, 20u);

  // A buffer of exactly the text's length gets no terminator.
  char tight[4] = {'x', 'x', 'x', 'x'};
  // The three letters fill the stated size, and the fourth byte is a guard that must keep its x. A
  // caller giving such a size cannot treat the result as a C string.
  size = 3;
  ASSERT_EQ(AlienSystem_getProperty(ac, AlienSystem_Property_Manufacturer, tight, &size), 1);
  EXPECT_EQ(std::string(tight, 4), "OEMx");
}

TEST(AlienSystem, KnownAndUnknownProperties) {
  Alien_Context *ac = KeldaTest_host();
  char buffer[32];
  size_t size = sizeof buffer;
  ASSERT_EQ(AlienSystem_getProperty(ac, AlienSystem_Property_OsName, buffer, &size), 1);
  EXPECT_STREQ(buffer, "TabletOS");

  size = sizeof buffer;
  ASSERT_EQ(AlienSystem_getProperty(ac, AlienSystem_Property_OsVersion, buffer, &size), 1);
  int a, b, c;
  // Only the shape is checked, three numbers with dots between them, not their values.
  EXPECT_EQ(sscanf(buffer, "%d.%d.%d", &a, &b, &c), 3) << buffer;

  for (AlienSystem_Property p :
       {AlienSystem_Property_FirmwareRev, AlienSystem_Property_Backlight,
        AlienSystem_Property_Last, AlienSystem_Property_None}) {
    // The q bytes and the size 7 are markers: a property that cannot be answered returns 0 and
    // leaves both buffer and size alone.
    memset(buffer, 'q', sizeof buffer);
    size = 7;
    EXPECT_EQ(AlienSystem_getProperty(ac, p, buffer, &size), 0);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(buffer[0], 'q');
  }
  EXPECT_EQ(AlienSystem_setProperty(ac, AlienSystem_Property_OsName, "x", 1), 0);
}

int lastNotifiedResult;
// Takes the place of the engine's notify entry and copies the result at the moment of the call, so
// the test sees what the engine was told and not just what the request holds later.
int recordResult(Quarel_Context *core, QuarelUserRequest_Request *request) {
  (void)core;
  lastNotifiedResult = request->result;
  return 1;
}

TEST(AlienUserRequest, OnlyTransitionsAreAccepted) {
  Alien_Context *ac = KeldaTest_host();
  KeldaTest_resetEntries();
  KeldaTest_entries()->onUserRequestNotify = recordResult;

  QuarelUserRequest_Transition transition = {};
  QuarelUserRequest_Request request = {};
  request.type = QuarelUserRequest_Type_Transition;
  // The answer is written into this structure through the pointer, before the request call
  // returns.
  request.requestData = &transition;
  AlienUserRequest_request(ac, &request);
  EXPECT_EQ(transition.response, QuarelUserRequest_Transition_Accept);
  EXPECT_EQ(KeldaTest_entries()->userRequestNotifies.load(), 1);

  QuarelUserRequest_Password password = {};
  QuarelUserRequest_GetImage camera = {QuarelUserRequest_ImageType_Camera, nullptr};
  QuarelUserRequest_GetImage files = {QuarelUserRequest_ImageType_Filesystem, nullptr};
  QuarelUserRequest_Query query = {};
  struct {
    QuarelUserRequest_Type type;
    void *data;
  } refused[] = {
      {QuarelUserRequest_Type_Document_Password, &password},
      {QuarelUserRequest_Type_GetImage, &camera},
      {QuarelUserRequest_Type_GetImage, &files}, // no dialog can be shown here
      {QuarelUserRequest_Type_Query, &query},
      {QuarelUserRequest_Type_FileSaveContentLoss, nullptr},
  };
  // Starts at 1 for the accepted transition. Each refusal must add exactly one notification, so a
  // request that is dropped silently or reported twice fails here.
  int calls = 1;
  for (const auto &row : refused) {
    QuarelUserRequest_Request r = {};
    r.type = row.type;
    r.requestData = row.data;
    // Cleared for each row, otherwise the value from the row before could pass the check.
    lastNotifiedResult = 0;
    AlienUserRequest_request(ac, &r);
    EXPECT_EQ(r.result, QuarelUserRequest_Result_Error) << row.type;
    EXPECT_EQ(lastNotifiedResult, 65538);
    EXPECT_EQ(KeldaTest_entries()->userRequestNotifies.load(), ++calls);
  }
  // Refused requests are answered at once, so none may be left waiting in the context.
  EXPECT_EQ(ac->pendingRequest, nullptr);
  KeldaTest_resetEntries();
}

// Landscape fits at 0 and 180, portrait at 90 and 270. A display that already fits is not turned,
// so 180 stays; one that does not is turned, 90 to 0 for landscape and 0 to 90 for portrait.
// Default leaves the angle as it is.
TEST(AlienEvent, RequestedOrientationTurnsTheDisplay) {
  Alien_Context *ac = KeldaTest_host();
  struct {
    int angle;
    AlienScreenOrientation requested;
    int expected;
  } table[] = {
      {90, AlienScreenOrientation_Landscape, 0},
      {180, AlienScreenOrientation_Landscape, 180},
      {0, AlienScreenOrientation_Portrait, 90},
      {270, AlienScreenOrientation_Portrait, 270},
      {270, AlienScreenOrientation_Default, 270},
  };
  for (const auto &row : table) {
    TabletPlatform_setOrientation(row.angle);
    AlienInformation_SetRequestedOrientationInfo info = {row.requested};
    AlienEvent_information(ac, AlienInformation_SetRequestedOrientation, &info);
    EXPECT_EQ(TabletPlatform_getRotation(), row.expected);
    EXPECT_EQ(ac->screenLock, row.requested);
  }

  // The value 1 must not replace the lock, which still holds Default from the table's last row.
  AlienScreenOrientation before = ac->screenLock;
  AlienInformation_SetRequestedOrientationInfo bogus = {(AlienScreenOrientation)1};
  AlienEvent_information(ac, AlienInformation_SetRequestedOrientation, &bogus);
  EXPECT_EQ(ac->screenLock, before);
  TabletPlatform_setOrientation(0);
}

// A new engine context gets the host clock's difference from UTC at the
// instant it is handed over (standard time's, and the daylight-saving shift
// in force then); one that has its own keeps it. The instant is given, so the
// answer does not follow the hour the test runs at.
TEST(AlienEvent, NewContextGetsTheHostsUtcDifference) {
  Alien_Context *ac = KeldaTest_host();
  Quarel_Context *saved = ac->quarelContext;
  const char *oldTz = getenv("TZ");
  // A copy, because setenv may overwrite the text getenv points to. After that `oldTz` only tells
  // whether the variable was set at all.
  std::string keep = oldTz != nullptr ? oldTz : "";
  const time_t midsummer = 1813060800;  // 2027-06-15 12:00 UTC
  const time_t newYearsEve = 1798759800;  // 2026-12-31 23:30 UTC
  // In a POSIX TZ string the sign counts westward, so EAST-3 is three hours ahead, 3 * 3600 =
  // 10800, and WEST+5:30 is behind by 5 * 3600 + 1800 = 19800. Daylight saving does not enter
  // `seconds`: in summer the STD zone still gives 3600, and the shift stands apart as 60 minutes.
  struct {
    const char *tz;
    time_t instant;
    int seconds, dst;
  } table[] = {{"UTC0", newYearsEve, 0, 0},
               {"EAST-3", midsummer, 10800, 0},
               {"WEST+5:30", newYearsEve, -19800, 0},
               // Daylight saving through the summer, none in winter.
               {"STD-1DST,M3.5.0,M10.5.0/3", midsummer, 3600, 60},
               {"STD-1DST,M3.5.0,M10.5.0/3", newYearsEve, 3600, 0}};
  for (const auto &row : table) {
    SCOPED_TRACE(row.tz);
    setenv("TZ", row.tz, 1);
    Quarel_Context core = {};
    // INT32_MIN marks a context without a difference of its own; any other value, such as 42
    // below, is kept.
    core.utcDifference = INT32_MIN;
    KeldaTest_configCalls().clear();
    AlienEvent_setQuarelContextAt(ac, &core, row.instant);
    EXPECT_EQ(core.utcDifference, row.seconds);
    EXPECT_EQ(core.dstOffsetMinutes, row.dst);
    // Filling in the difference makes one configuration call. The second hand-over changes nothing
    // and so makes none, which leaves the count at 1.
    ASSERT_EQ(KeldaTest_configCalls().size(), 1u);
    core.utcDifference = 42;
    AlienEvent_setQuarelContextAt(ac, &core, row.instant);
    EXPECT_EQ(core.utcDifference, 42);
    EXPECT_EQ(KeldaTest_configCalls().size(), 1u);
  }
  // Handed over without an instant, a context takes the clock's: the same
  // answer the C library gives for that moment's standard time.
  setenv("TZ", "EAST-3", 1);
  Quarel_Context core = {};
  core.utcDifference = INT32_MIN;
  AlienEvent_setQuarelContext(ac, &core);
  // This zone has no daylight saving, so the result is the same on whatever day the test runs.
  EXPECT_EQ(core.utcDifference, 10800);
  if (oldTz != nullptr)
    setenv("TZ", keep.c_str(), 1);
  else
    unsetenv("TZ");
  // Makes the C library read the restored zone now and not at some later time call.
  tzset();
  // `core` is a local, so the context must stop referring to it before the test returns.
  AlienEvent_setQuarelContext(ac, saved);
}

TEST(AlienEvent, InlineTextEntryShowsAndHidesTheKeyboard) {
  Alien_Context *ac = KeldaTest_host();
  // The first field picks the action: 1 shows the keyboard and 2 hides it. Showing comes first, so
  // the 0 after it proves a real change.
  AlienInformation_InlineTextEntryInfo show = {1, 0, 0}, hide = {2, 0, 0};
  AlienEvent_information(ac, AlienInformation_InlineTextEntry, &show);
  EXPECT_EQ(TabletPlatform_keyboardVisible(), 1);
  AlienEvent_information(ac, AlienInformation_InlineTextEntry, &hide);
  EXPECT_EQ(TabletPlatform_keyboardVisible(), 0);
}

TEST(AlienScreen, ConfigurationDescribesTheWindow) {
  Alien_Context *ac = KeldaTest_host();
  AlienScreenConfiguration config;
  // Filled with a pattern first, so a field the call leaves unwritten does not pass as zero.
  memset(&config, 0xAB, sizeof config);
  AlienScreen_getConfiguration(ac, &config);
  EXPECT_EQ(config.landscape, 0);
  EXPECT_EQ(config.quarelScreenWidth, ac->screenWidth);
  EXPECT_EQ(config.maxNonRotateHeight, ac->screenHeight);
  EXPECT_EQ(config.format, QuarelScreenFormat_b5g6r5);
  EXPECT_EQ(config.alignment, BufferAlignmentDefault);
  EXPECT_EQ(config.pixelsPerThousandInchesWidth, 170000u);

  // Two different numbers, so the test can tell the page count, 17, from the other argument.
  AlienScreen_pagesChanged(ac, 2, 17);
  EXPECT_EQ(ac->numPages, 17);
}

TEST(AlienSystem, OnlyWebAndMailUrlsAreLaunched) {
  Alien_Context *ac = KeldaTest_host();
  // The scheme alone does not decide: the last entry begins with http but has a line feed inside
  // and is refused. "-h" has no scheme and could be read as an option by a command that received
  // it. An empty text and a null pointer are refused as well.
  for (const char *url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "", "ftp://x/",
                          "smb://host/share", "http://a/\nb"})
    EXPECT_EQ(AlienSystem_execute(ac, AlienSystem_Task_UrlLauncher, url), 0) << url;
  EXPECT_EQ(AlienSystem_execute(ac, AlienSystem_Task_UrlLauncher, nullptr), 0);
}

} // namespace

// Device information over a host whose properties the test chooses, and the
// property mapping over this host.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/properties/pal_device_info.h"

namespace {

// What the fake host knows. SetUp fills it again for each test, so a test may change or erase
// entries freely.
std::map<int, std::string> hostProperties;

// Answers in two steps: with a null value it only reports the length, without a terminator;
// otherwise it fills exactly *size bytes. It returns 0 for a property the map lacks, which is how
// a test makes one go missing.
int fakeSource(Alien_Context *, AlienSystem_Property property, char *value, size_t *size) {
  auto it = hostProperties.find((int)property);
  if (it == hostProperties.end()) return 0;
  const std::string &text = it->second;
  if (value == nullptr) {
    *size = text.size();
    return 1;
  }
  size_t n = text.size() < *size ? text.size() : *size;
  memcpy(value, text.data(), n);
  // Text that exactly fills the buffer gets no zero byte: "Acme" with a size of 4 is copied as
  // four letters and nothing more.
  if (n < *size) memset(value + n, 0, *size - n);
  return 1;
}

// 97 characters, so 98 bytes with the terminator. Its parts are split by "; ", where the string
// built from properties uses ";" alone.
const char kFallback[] =
    "manufacturer:Generic; model:Computer; osType:Yvr; osVer:1.0; uuid:12-34-56-78-9A-BC; "
    "locale:en-gb";

class DeviceInfo : public ::testing::Test {
protected:
  void SetUp() override {
    hostProperties = {{AlienSystem_Property_Manufacturer, "Acme"},
                      {AlienSystem_Property_ModelIdentifier, "T-1"},
                      {AlienSystem_Property_OsName, "Os"},
                      {AlienSystem_Property_OsVersion, "2.0"},
                      {AlienSystem_Property_UniqueId, "00-11"}};
  }
};

TEST_F(DeviceInfo, TwoCallsLearnTheSizeThenFillIt) {
  const std::string expected = "manufacturer:Acme;model:T-1;osType:Os;osVer:2.0;uuid:00-11";
  int size = 0;
  ASSERT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, nullptr, &size), 0);
  // The reported size includes the terminator: 58 characters give 59.
  EXPECT_EQ(size, (int)expected.size() + 1);
  // The eight extra marks would show a write beyond the size.
  std::string buffer(size + 8, '#');
  ASSERT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, &buffer[0], &size), 0);
  EXPECT_EQ(std::string(buffer.c_str()), expected);
  EXPECT_EQ(buffer.substr(size), std::string(8, '#')); // nothing past the size
}

TEST_F(DeviceInfo, ASmallBufferIsRefused) {
  int size = 0;
  ASSERT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, nullptr, &size), 0);
  const int needed = size;
  std::string buffer(needed + 8, '#');
  // One byte short is enough to be refused. The call then puts the needed size back into size and
  // leaves the buffer untouched.
  size = needed - 1;
  EXPECT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, &buffer[0], &size), Pal_DeviceInfo_BadSize);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(buffer, std::string(needed + 8, '#'));
  // A value that grows between the two calls needs more room again.
  size = needed;
  // 12 characters in place of 3, hence the 9 bytes more. The size learned earlier is checked again
  // on the filling call.
  hostProperties[AlienSystem_Property_ModelIdentifier] = "T-1000000000";
  EXPECT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, &buffer[0], &size), Pal_DeviceInfo_BadSize);
  EXPECT_EQ(size, needed + 9);
  EXPECT_EQ(buffer, std::string(needed + 8, '#'));
}

TEST_F(DeviceInfo, AMissingPropertyGivesTheFallback) {
  // One missing property replaces the whole string, although the other four are still known.
  hostProperties.erase(AlienSystem_Property_UniqueId);
  int size = 0;
  ASSERT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 98);
  char buffer[98];
  ASSERT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, buffer, &size), 0);
  EXPECT_STREQ(buffer, kFallback);
  // The fallback obeys the size check too: 97 bytes hold the text but not its terminator.
  size = 97;
  EXPECT_EQ(Pal_getDeviceInfoFrom(fakeSource, nullptr, buffer, &size), Pal_DeviceInfo_BadSize);
}

TEST(DeviceInfoHost, ContextChecksAndPropertyMapping) {
  Kelda_Context *ctx = KeldaTest_context();
  int size = 0;
  // A null context and a null size pointer give the same error, 16.
  EXPECT_EQ(Pal_getDeviceInfo(nullptr, nullptr, &size), 16);
  EXPECT_EQ(Pal_getDeviceInfo(ctx, nullptr, nullptr), 16);
  EXPECT_EQ(Pal_getDeviceInfo(ctx, nullptr, &size), 0);
  // The real host answers here, so the exact size can't be known.
  EXPECT_GT(size, 0);
  // Index 0 is the model; 6 and above name no property.
  size = 0;
  // Here 1 means success and 0 failure, the reverse of Pal_getDeviceInfo, which returns 0 on
  // success.
  EXPECT_EQ(Pal_System_getProperty(ctx, 0, nullptr, &size), 1);
  EXPECT_GT(size, 0);
  EXPECT_EQ(Pal_System_getProperty(ctx, 6, nullptr, &size), 0);
  EXPECT_EQ(Pal_System_getProperty(ctx, -1, nullptr, &size), 0);
  EXPECT_EQ(Pal_System_execute(ctx, 0, "file:///etc/passwd"), 0);
}

} // namespace

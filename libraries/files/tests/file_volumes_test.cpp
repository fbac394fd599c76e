// The host's volumes through the file-system veneer and the file API, with
// a scripted host.
#include "libraries/files/file_volumes.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/files/tests/fs_fixture.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// The veneer's volume record (file_veneer.cpp), for calling the host's
// change callback as the host would.
FileSysVeneer_Volumes **FileVeneer_volumesOf(Kelda_Context *context);

namespace {

// The script the fake host follows, and its counters. It is global because the host functions
// receive no pointer to it.
struct FakeHost {
  std::vector<std::string> roots;
  std::vector<int> counts; // counts reported by successive calls (then roots.size())
  size_t call = 0;
  int infoCalls = 0;
} fake;

// Reports a scripted count while counts lasts, then the true number of roots. With counts {1, 2}
// and two roots, successive calls say 1, 2, 2, 2. Scripted counts change only the reported number,
// not the roots written.
QuarelFilesys_Error fakeVolumes(Alien_Context *, QuarelFilesys_Root *root, int count, int *numRoots) {
  int n = fake.call < fake.counts.size() ? fake.counts[fake.call] : (int)fake.roots.size();
  fake.call++;
  *numRoots = n;
  // A null array asks for the count alone. Both limits are needed, since the caller's array and
  // the list of roots may differ in size.
  for (int i = 0; root != nullptr && i < count && i < (int)fake.roots.size(); i++) {
    // The length includes the final zero, so "/vol" needs 5. It is set even when the buffer is
    // missing or too small, which lets the caller allocate and ask again.
    root[i].totLen = (int)fake.roots[i].size() + 1;
    if (root[i].buffer != nullptr && root[i].bufLen >= root[i].totLen) {
      memcpy(root[i].buffer, fake.roots[i].c_str(), fake.roots[i].size() + 1);
    }
  }
  return QuarelFilesys_Error_NoError;
}

// Follows the same rule as the roots: the needed size is always reported, and bytes are copied
// only when all of them fit.
void put(QuarelFilesys_Info &q, const void *bytes, int n) {
  q.totLen = n;
  if (q.buffer != nullptr && q.bufLen >= n) memcpy(q.buffer, bytes, (size_t)n);
}

QuarelFilesys_Error fakeInfo(Alien_Context *, const char *, QuarelFilesys_Info *info, int count) {
  fake.infoCalls++;
  for (int i = 0; i < count; i++) {
    QuarelFilesys_Info &q = info[i];
    // Each item carries its own error; the call as a whole succeeds even when a type is not
    // supported.
    q.error = QuarelFilesys_Error_NoError;
    uint32_t v;
    switch (q.type) {
    case QuarelFilesys_InfoType_BlockSize:
      v = 4096;
      put(q, &v, 4);
      break;
    case QuarelFilesys_InfoType_FsType:
      v = 0x10002;
      put(q, &v, 4);
      break;
    case QuarelFilesys_InfoType_Name:
      // The 5 counts the terminating zero.
      put(q, "Card", 5);
      break;
    default:
      q.error = QuarelFilesys_Error_NotSupported;
    }
  }
  return QuarelFilesys_Error_NoError;
}

// Refuses to register, so no change arrives unprompted; the tests call the change callback
// themselves.
QuarelFilesys_Error fakeRegister(Alien_Context *, QuarelFilesys_VolChangeCallback, void *,
                                 AlienFilesys_Registration **registration) {
  *registration = nullptr;
  return QuarelFilesys_Error_NotSupported;
}
void fakeDeregister(Alien_Context *, AlienFilesys_Registration *) {}

// Filled by position, so the order must match the members of FileSysVeneer_Host.
const FileSysVeneer_Host kFake = {fakeVolumes, fakeInfo, fakeRegister, fakeDeregister};

class Volumes : public FsTest {
protected:
  void SetUp() override {
    install("/tmp");
    // The script outlives a test, so it is emptied here; otherwise roots and counts would leak
    // into the next one.
    fake = FakeHost{};
    FileSysVeneer_setHost(ctx, &kFake);
  }
  void TearDown() override {
    // The fake is detached while the context is still in use, before the base class tears down.
    FileSysVeneer_setHost(ctx, nullptr);
    FsTest::TearDown();
  }
};

TEST_F(Volumes, APathBelongsToTheLongestRootAndEachItemToItsOwnAnswer) {
  fake.roots = {"/vol", "/vol/sd"};
  FileSys_VolumeInfo items[5] = {};
  // Type 9 sits in the middle to show that a failed item leaves the items after it unharmed.
  int types[5] = {0, 1, 9, 3, 4};
  for (int i = 0; i < 5; i++) items[i].type = types[i];
  // The path lies below both "/vol" and "/vol/sd"; the root item must name the longer one. The
  // call returns 0 although item 2 fails.
  ASSERT_EQ(FileSysVeneer_getVolumeInfoByPath(ctx, (const uint16_t *)u"/vol/sd/docs/a.doc", items, 5), 0);
  char *root = Url_toUtf8String((const Url *)items[0].value.pointer, Url_All);
  EXPECT_STREQ(root, "file://localhost/vol/sd");
  // The text made from an address belongs to the caller and is released separately from the items.
  Pal_Mem_free(root);
  EXPECT_EQ(items[1].value.number, 4096u);
  EXPECT_EQ(items[2].error, FileSys_Err_BadParameter);
  EXPECT_EQ(items[3].value.number, 2u);
  EXPECT_EQ(std::u16string((const char16_t *)items[4].value.pointer), u"Card");
  EXPECT_EQ(FileSysVeneer_freeVolumeInfo(ctx, items, 5), 0);
  // Freeing also resets the error left in an item.
  EXPECT_EQ(items[2].error, 0);
  // A path on no volume, and an unknown item type.
  EXPECT_EQ(FileSysVeneer_getVolumeInfoByPath(ctx, (const uint16_t *)u"/elsewhere", items, 1),
            FileSys_Err_UnknownRoot);
  FileSys_VolumeInfo bad = {};
  bad.type = 13;
  // Unlike type 9, type 13 fails the whole call.
  EXPECT_EQ(FileSysVeneer_getVolumeInfoByPath(ctx, (const uint16_t *)u"/vol/x", &bad, 1), FileSys_Err_NotSupported);
  // Through the file API: a file address below a root; an http address.
  Url *file = UrlOf("file://localhost/vol/sd/a.doc");
  Url *http = UrlOf("http://example.test/a");
  FileSys_VolumeInfo one = {};
  one.type = 1;
  EXPECT_EQ(File_getVolumeInfoByUrl(ctx, file, &one, 1), 0);
  EXPECT_EQ(one.value.number, 4096u);
  EXPECT_EQ(File_getVolumeInfoByUrl(ctx, http, &one, 1), FileSys_Err_NotFileUrl);
  EXPECT_EQ(File_freeVolumeInfo(ctx, &one, 0), 0);
  Url_destroy(file);
  Url_destroy(http);
}

TEST_F(Volumes, AChangingCountIsAskedAgainAndFiveChangesFail) {
  fake.roots = {"/a", "/b"};
  // The counts 1 and 2 disagree, so the first attempt is dropped. The script is then used up and
  // the host steadily reports 2, which lets the next attempt succeed.
  fake.counts = {1, 2}; // one volume, then two: the attempt starts over
  Url **list = nullptr;
  ASSERT_EQ(File_getVolumesList(ctx, &list), 0);
  ASSERT_NE(list, nullptr);
  // Slot 0 holds the number of volumes in place of a pointer, and the addresses start at slot 1;
  // "/b" is therefore list[2].
  EXPECT_EQ((uintptr_t)list[0], 2u);
  char *second = Url_toUtf8String(list[2], Url_All);
  EXPECT_STREQ(second, "file://localhost/b");
  Pal_Mem_free(second);
  EXPECT_EQ(File_freeVolumesList(ctx, list), 0);
  EXPECT_EQ(File_freeVolumesList(ctx, nullptr), 0);

  FileSysVeneer_setHost(ctx, &kFake); // stale again
  // The call index must return to 0, or the new script would be entered partway through.
  fake.call = 0;
  // Five pairs of 1 then 2 spoil five attempts in a row. The true count would be reported from the
  // eleventh call on, so a further attempt would succeed and fail this test.
  fake.counts = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
  EXPECT_EQ(File_getVolumesList(ctx, &list), FileSys_Err_NotSupported);
  EXPECT_EQ(list, nullptr);
}

TEST_F(Volumes, NoVolumesGiveAnEmptyList) {
  Url **list = nullptr;
  ASSERT_EQ(File_getVolumesList(ctx, &list), 0);
  // No volumes still gives a list that must be freed, with 0 in its first slot.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ((uintptr_t)list[0], 0u);
  File_freeVolumesList(ctx, list);
  EXPECT_EQ(File_getVolumeInfoByRootIndex(ctx, 0, nullptr, 0), Error_OutOfMemory); // no root 0
}

std::vector<std::string> heard;
// Records each change as "kind address value", so one comparison covers both the content and the
// number of deliveries.
void listener(void *, int kind, const Url *root, unsigned value) {
  char *text = Url_toUtf8String(root, Url_All);
  heard.push_back(std::to_string(kind) + " " + text + " " + std::to_string(value));
  Pal_Mem_free(text);
}
// Delivers at once instead of queueing, so heard is complete when the callback returns. The record
// is destroyed last because delivery reads it.
int queueNow(Kelda_Context *, void (*deliver)(void *), void (*destroy)(void *), void *record) {
  deliver(record);
  destroy(record);
  return 0;
}

TEST_F(Volumes, ChangesReachListenersOnceAQueueIsInstalled) {
  heard.clear();
  // Without a queue function installed, registering is refused.
  EXPECT_EQ(File_registerVolumeChangedNotification(ctx, listener, nullptr), File_Err_BadArgument);
  fake.roots = {"/a"};
  Url **list = nullptr;
  ASSERT_EQ(File_getVolumesList(ctx, &list), 0);
  File_freeVolumesList(ctx, list);
  // Taken after the first listing, so a larger count later proves the host was asked again.
  size_t calls = fake.call;
  FileSysVeneer_setQueueEvent(ctx, queueNow);
  ASSERT_EQ(File_registerVolumeChangedNotification(ctx, listener, nullptr), 0);
  // The host's callback, called directly as the host would.
  FileSysVeneer_volChanged(nullptr, *FileVeneer_volumesOf(ctx), QuarelFilesys_ChangeType_VolAdded, "/b", 7);
  // A file change must not reach the listener; heard keeps only the volume added before it.
  FileSysVeneer_volChanged(nullptr, *FileVeneer_volumesOf(ctx), QuarelFilesys_ChangeType_FileAdded, "/c", 1);
  EXPECT_EQ(heard, (std::vector<std::string>{"1 file://localhost/b 7"}));
  fake.roots = {"/a", "/b"};
  ASSERT_EQ(File_getVolumesList(ctx, &list), 0);
  EXPECT_GT(fake.call, calls);
  EXPECT_EQ((uintptr_t)list[0], 2u);
  File_freeVolumesList(ctx, list);
  EXPECT_EQ(File_deregisterVolumeChangedNotification(ctx, listener, nullptr), 0);
  // The first call removed the listener, so a second finds nothing to remove and reports an error.
  EXPECT_EQ(File_deregisterVolumeChangedNotification(ctx, listener, nullptr), Error_OutOfMemory);
}

TEST_F(Volumes, LoginOperationsNeedTheServicesOwn) {
  Url *dropbox = UrlOf("dropbox://files/a");
  EXPECT_EQ(File_volumeLogin(ctx, dropbox, nullptr, nullptr), File_Err_NotSupported);
  EXPECT_EQ(File_volumeLoginComplete(ctx, dropbox), File_Err_NotSupported);
  EXPECT_EQ(File_volumeLogout(ctx, dropbox), File_Err_NotSupported);
  // A null address gives a different error from an address whose service has no login.
  EXPECT_EQ(File_volumeLogin(ctx, nullptr, nullptr, nullptr), Error_MissingArgument);
  Url_destroy(dropbox);
}

} // namespace

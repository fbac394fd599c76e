// The file API's dispatchers and the service table, driven through a small
// service of the test's own in a free slot.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/files/files_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/tests/url_test_util.h"

namespace {

// The fake fills this slot beside the pack slot because the initialise and finalise hooks are
// counted here, apart from the slot that the opened Urls reach.
const int kTestSlot = 13; // a slot no registrar of the system fills

// State shared by the fake's functions and the tests: counters of the calls that arrived, and the
// bytes that a read lends. There is a single instance, so each test starts by clearing it.
struct FakeService {
  int initialised, finalised, opens, closes;
  size_t lastReadMaximum;
  int mcfProbes;
  unsigned char data[10];
};
FakeService fake;

// Grants exactly the mode asked for. It writes granted unconditionally, so it relies on File_open
// passing a real pointer even where the test itself gave nullptr.
int fakeOpen(File *file, const Url *, uint32_t mode, uint32_t *granted, Kelda_Context *) {
  fake.opens++;
  file->serviceHandle = &fake;
  *granted = mode;
  return 0;
}
int fakeClose(File *) {
  fake.closes++;
  return 0;
}
// Ignores the maximum except to record it. That lets a test see which value reached the service,
// and that a loan of 10 bytes comes back even for a request of 0.
int fakeRead(File *, size_t maximum, const unsigned char **data, size_t *length) {
  fake.lastReadMaximum = maximum;
  *data = fake.data;
  *length = sizeof fake.data; // lends everything, whatever was asked
  return 0;
}
int fakeReadDone(File *, size_t) { return 0; }
int fakeInitialise(Kelda_Context *) {
  fake.initialised++;
  return 0;
}
void fakeFinalise(Kelda_Context *) { fake.finalised++; }

// The theme-package probe: takes files whose path ends in ".mcf".
int fakeMcfOpen(File *file, const Url *url, uint32_t mode, uint32_t *granted, Kelda_Context *) {
  // Counted before the extension is looked at, so refused probes count as well.
  fake.mcfProbes++;
  // This answer turns the Url down without failing the open: the search goes on, and a pack Url is
  // then opened by the pack slot.
  if (!Url_pathHasExtension(url, ".mcf")) return File_Err_NotMcf;
  file->serviceHandle = &fake;
  *granted = mode;
  return 0;
}

// Registers the fake service for "pack:" URLs (slot 4) and in kTestSlot.
int fakeRegistrar(Kelda_Context *context, int flag) {
  Fs *fs = Fs_get(context);
  // One call handles both slots, so their use counts rise and fall together.
  for (int slot : {kTestSlot, (int)Fs_Slot_Pack}) {
    Fss *s = &fs->services[slot];
    // Flag 0 withdraws a registration. The function pointers stay in the table; what drops is the
    // use count, which is kept from going below zero.
    if (flag == 0) {
      if (s->useCount > 0) s->useCount--;
      continue;
    }
    // Only the first registration fills the entry. A later one just raises the count, so an
    // initialise pointer that was cleared after its run is not put back and the hook does not run
    // twice.
    if (s->useCount++ == 0) {
      s->name = "Fake";
      s->open = fakeOpen;
      s->close = fakeClose;
      s->read = fakeRead;
      s->readDone = fakeReadDone;
      // The hooks go into one of the two slots, so installing the registrar counts as one
      // initialisation and not two.
      if (slot == kTestSlot) {
        s->initialise = fakeInitialise;
        s->finalise = fakeFinalise;
      }
    }
  }
  return 0;
}

// Follows the same counting as fakeRegistrar for the probe's slot, but sets no initialise or
// finalise hook, so fake.initialised is unaffected.
int mcfRegistrar(Kelda_Context *context, int flag) {
  Fss *s = &Fs_get(context)->services[Fs_Slot_Mcf];
  if (flag == 0) {
    if (s->useCount > 0) s->useCount--;
    return 0;
  }
  if (s->useCount++ == 0) {
    s->name = "Mcf";
    s->open = fakeMcfOpen;
    s->close = fakeClose;
    s->read = fakeRead;
    s->readDone = fakeReadDone;
  }
  return 0;
}

// Touches no slot, so RegistrarSets can use up places for sets without changing a use count.
int emptyRegistrar(Kelda_Context *, int) { return 0; }

// Installs the fake around each test. Both ends check that the file system pointer is null, so a
// test that leaves a set installed is noticed in its own TearDown.
class FileApi : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  void SetUp() override {
    // Must come before Fs_initialise, which runs fakeInitialise; clearing afterwards would lose
    // that count.
    memset(&fake, 0, sizeof fake);
    ASSERT_EQ(Files_slot(ctx)->fileSystem, nullptr);
    ASSERT_EQ(Fs_initialise(ctx, fakeRegistrar), 0);
  }
  void TearDown() override {
    Fs_finalise(ctx, fakeRegistrar);
    EXPECT_EQ(Files_slot(ctx)->fileSystem, nullptr);
  }
};

TEST_F(FileApi, ModesAreCheckedBeforeAnything) {
  Url *url = UrlOf("pack://h/x");
  // Some of these join bits that are accepted alone: 0x6 is 0x2 with 0x4, and 0x9 is 0x8 with 0x1.
  // 0x18 is accepted below, but 0x19 adds 0x1 and is refused.
  const uint32_t refused[] = {0, 0x6, 0x9, 0x101, 0x8001, 0x10001, 0x80000001u, 0x19};
  for (uint32_t mode : refused) {
    SCOPED_TRACE(mode);
    // A value that is neither null nor a real file, so the null check after the call proves that
    // File_open cleared it.
    File *file = (File *)1;
    EXPECT_EQ(File_open(url, mode, &file, nullptr, ctx), File_Err_NotSupported);
    EXPECT_EQ(file, nullptr);
  }
  const uint32_t accepted[] = {0x1, 0x2, 0x3, 0x4, 0x5, 0x8, 0x18, 0x21, 0x4001, 0x20001};
  for (uint32_t mode : accepted) {
    SCOPED_TRACE(mode);
    File *file = nullptr;
    uint32_t granted = 0;
    ASSERT_EQ(File_open(url, mode, &file, &granted, ctx), 0);
    EXPECT_EQ(granted, mode);
    EXPECT_EQ(file->slot, (uint32_t)Fs_Slot_Pack);
    EXPECT_EQ(File_close(file), 0);
  }
  // A refused mode that had reached fakeOpen would have raised opens with no close to match it.
  EXPECT_EQ(fake.opens, fake.closes);
  Url_destroy(url);
}

// Keeps two answers apart: whether the scheme names a slot, and whether that slot has a service.
// For http the first succeeds and the open still fails, because nothing is registered there.
TEST_F(FileApi, SchemesChooseSlots) {
  struct {
    const char *url;
    int slotResult;
    uint32_t slot;
    int openResult;
  } cases[] = {
      {"pop://h/x", 0, Fs_Slot_Pop, File_Err_NotSupported}, // no service ever fills slot 2
      {"about:blank", File_Err_NoService, Fs_NoSlot, File_Err_NoService},
      {"cid:x", File_Err_NoService, Fs_NoSlot, File_Err_NoService},
      {"x/y", File_Err_BadUrl, Fs_NoSlot, File_Err_BadUrl},
      {"http://h/", 0, Fs_Slot_Http, File_Err_NotSupported},
      {"http:///x", File_Err_BadUrl, Fs_NoSlot, File_Err_BadUrl},
      {"dropbox://h/x", 0, Fs_Slot_Dropbox, File_Err_NotSupported},
      {"ram:1/2", 0, Fs_Slot_Mem, File_Err_NotSupported},
      {"res://r/x", 0, Fs_Slot_Res, File_Err_NotSupported},
      {"mcf://m/x", File_Err_BadUrl, Fs_NoSlot, File_Err_BadUrl}, // opaque: no authority
      {"zed:x", File_Err_BadUrl, Fs_NoSlot, File_Err_BadUrl},
      {"file:x", File_Err_BadUrl, Fs_NoSlot, File_Err_BadUrl},
      {"file:///x", 0, Fs_Slot_File, File_Err_NotSupported},
      {"zed://h/x", File_Err_BadUrl, Fs_NoSlot, File_Err_BadUrl},
      {"pack://h/x", 0, Fs_Slot_Pack, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.url);
    Url *url = UrlOf(c.url);
    // Left unset on purpose: the lookup has to store Fs_NoSlot itself when it fails.
    uint32_t slot;
    EXPECT_EQ(Fs_getFssByScheme(url, &slot), c.slotResult);
    EXPECT_EQ(slot, c.slot);
    File *file = nullptr;
    EXPECT_EQ(File_open(url, 1, &file, nullptr, ctx), c.openResult);
    EXPECT_EQ(file != nullptr, c.openResult == 0);
    EXPECT_EQ(Fs_canHandleUrl(ctx, url), c.openResult == 0);
    // Also runs with a null file after a failed open, which File_close accepts.
    File_close(file);
    Url_destroy(url);
  }
  EXPECT_FALSE(Fs_isCacheFssEnabled(ctx));
  EXPECT_EQ(Fs_HttpFss_getOfflineMode(ctx), 0);
}

TEST_F(FileApi, DispatchersCheckOperationThenModeThenSize) {
  Url *url = UrlOf("pack://h/x");
  File *file;
  ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
  const unsigned char *data;
  size_t length;
  // One byte above the limit of 4096. The dispatcher refuses it, so the fake sees no such read.
  EXPECT_EQ(File_read(file, 4097, &data, &length), File_Err_TooLarge);
  ASSERT_EQ(File_read(file, 0, &data, &length), 0);
  EXPECT_EQ(fake.lastReadMaximum, 0u); // 0 reaches the service
  EXPECT_EQ(length, 10u);              // and the loan may be longer than asked
  EXPECT_EQ(File_readDone(file, 0), 0);
  unsigned char *buffer;
  size_t available;
  // The fake has no write: missing operation first, then the mode.
  EXPECT_EQ(File_write(file, 1, &buffer, &available), File_Err_NotSupported);
  EXPECT_EQ(File_truncate(file, 0), File_Err_NotSupported);
  uint64_t pos;
  EXPECT_EQ(File_getPos(file, &pos), File_Err_NotSupported);
  const uint16_t *name;
  EXPECT_EQ(File_enumerateDirectory(file, &name), File_Err_NotSupported);
  EXPECT_EQ(File_setInfo(file, File_Set_LargeBlocks, nullptr), 0);
  EXPECT_EQ(File_setInfo(file, File_Set_MimeType, nullptr), File_Err_NotSupported);
  // 15 is 1 + 2 + 4 + 8: four bits are reported although the fake offers no non-blocking function.
  EXPECT_EQ(File_NonBlock_status(file), 15u);
  File *copy = (File *)1;
  EXPECT_EQ(File_duplicateHandle(file, &copy), File_Err_NotSupported);
  // Unlike File_open, a refused duplicate leaves the caller's pointer as it was.
  EXPECT_EQ(copy, (File *)1);

  // Without the service's own item the suggested name is the Url's path.
  void *value;
  ASSERT_EQ(File_getInfo(file, File_Info_SuggestedName, &value), 0);
  EXPECT_EQ(Utf8Take((uint16_t *)value), "/x");
  EXPECT_EQ(File_getInfo(nullptr, File_Info_Length, &value), File_Err_UnknownItem);
  EXPECT_EQ(File_close(file), 0);
  EXPECT_EQ(File_close(nullptr), 0);

  // A file opened for writing only may not read.
  ASSERT_EQ(File_open(url, File_Mode_Write, &file, nullptr, ctx), 0);
  // The fake does have a read function, so this refusal comes from the mode check and not from a
  // missing operation.
  EXPECT_EQ(File_read(file, 1, &data, &length), File_Err_WrongMode);
  EXPECT_EQ(File_readDone(file, 0), File_Err_WrongMode);
  EXPECT_EQ(File_close(file), 0);
  Url_destroy(url);
}

// Collects the events as bits in the caller's word. A nonzero answer asks for more, so 1 and 2
// continue and 4 ends the sequence.
int countEvents(void *user, uint32_t event, void *) {
  uint32_t *seen = (uint32_t *)user;
  *seen |= event;
  return event < 4; // stop after event 4
}

TEST_F(FileApi, NonBlockingCallbacksWithoutServiceSupportRunAtOnce) {
  Url *url = UrlOf("pack://h/x");
  File *file;
  ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
  uint32_t seen = 0;
  EXPECT_EQ(File_NonBlock_setCallback(file, countEvents, &seen, 0xFF), 0);
  EXPECT_EQ(seen, 7u); // 1, 2 and 4; 4 answered 0 so 8 never came
  File_close(file);
  Url_destroy(url);
}

TEST_F(FileApi, ProbesComeBeforeTheScheme) {
  // The third argument identifies the set; the same value has to be given to withdraw it.
  ASSERT_EQ(Fs_initialiseMultiple(ctx, mcfRegistrar, 0x4D434621), 0);
  Url *member = UrlOf("pack://h/theme.mcf");
  Url *plain = UrlOf("pack://h/x");
  File *file;
  ASSERT_EQ(File_open(member, 1, &file, nullptr, ctx), 0);
  EXPECT_EQ(file->slot, (uint32_t)Fs_Slot_Mcf); // kept although the scheme is pack
  File_close(file);
  ASSERT_EQ(File_open(plain, 1, &file, nullptr, ctx), 0);
  EXPECT_EQ(file->slot, (uint32_t)Fs_Slot_Pack);
  File_close(file);
  // Both opens asked the probe: the first was accepted by its extension, the second refused and
  // passed on to the scheme's slot.
  EXPECT_EQ(fake.mcfProbes, 2);
  // Has to be withdrawn here, before the fixture's own set, because sets come off in the reverse
  // of the order they went on.
  Fs_finaliseMultiple(ctx, mcfRegistrar, 0x4D434621);
  Url_destroy(member);
  Url_destroy(plain);
}

// Counts through the four places for sets. The fixture holds the first, magics 1, 2 and 3 take the
// rest, and the repeated magic 1 and the fifth set are both refused.
TEST_F(FileApi, RegistrarSets) {
  Fs *fs = Fs_get(ctx);
  EXPECT_EQ(fake.initialised, 1);
  EXPECT_EQ(fs->services[kTestSlot].initialise, nullptr); // run once, then cleared
  EXPECT_EQ(fs->localStatus, 200u);
  ASSERT_EQ(Fs_initialiseMultiple(ctx, emptyRegistrar, 1), 0);
  EXPECT_EQ(Fs_initialiseMultiple(ctx, emptyRegistrar, 1), File_Err_NotSupported);
  ASSERT_EQ(Fs_initialiseMultiple(ctx, fakeRegistrar, 2), 0);
  // Installed by the fixture and again with magic 2, so two users; the hook still ran once.
  EXPECT_EQ(fs->services[kTestSlot].useCount, 2);
  EXPECT_EQ(fake.initialised, 1);
  ASSERT_EQ(Fs_initialiseMultiple(ctx, emptyRegistrar, 3), 0);
  EXPECT_EQ(Fs_initialiseMultiple(ctx, emptyRegistrar, 4), File_Err_NotSupported); // a fifth set
  // Only the set installed last can be withdrawn.
  Fs_finaliseMultiple(ctx, fakeRegistrar, 2);
  EXPECT_EQ(fs->services[kTestSlot].useCount, 2);
  EXPECT_EQ(fs->setCount, 4);
  Fs_finaliseMultiple(ctx, emptyRegistrar, 3);
  // Now that magic 3 is gone this set is the last one, so the call that had no effect above takes
  // the count from 2 to 1.
  Fs_finaliseMultiple(ctx, fakeRegistrar, 2);
  EXPECT_EQ(fs->services[kTestSlot].useCount, 1);
  EXPECT_EQ(fake.finalised, 0);
  Fs_finaliseMultiple(ctx, emptyRegistrar, 1);
  EXPECT_EQ(fs->setCount, 1);
  // The default magic may come again (and is withdrawn by the fixture).
  EXPECT_EQ(fake.finalised, 0);
}

} // namespace

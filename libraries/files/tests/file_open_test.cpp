// Open requests, operations on Urls, registrar sets, the content check and
// streams over files.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/fileviewer/startup/dispman_app.h"
#include "libraries/files/file_check.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/files_slot.h"
#include "libraries/streams/file_stream.h"
#include "libraries/files/tests/fs_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

namespace {

// A remote service of the test's own in the Http slot: files whose bytes
// are a fixed pattern, lent at most as many as asked.
struct Remote {
  std::string bytes;
  size_t position;
  bool loan;
};
std::string remoteBytes;

int remoteOpen(File *file, const Url *, uint32_t mode, uint32_t *granted, Kelda_Context *) {
  file->serviceHandle = new Remote{remoteBytes, 0, false};
  *granted = mode & ~(uint32_t)File_Mode_RandomAccess; // a stream: no random access
  return 0;
}
int remoteUnified(File *file, File_OpenRequest *request) {
  return remoteOpen(file, request->url, request->mode & 0xFFFF, &request->grantedMode, request->context);
}
int remoteClose(File *file) {
  delete (Remote *)file->serviceHandle;
  return 0;
}
int remoteRead(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  Remote *r = (Remote *)file->serviceHandle;
  size_t rest = r->bytes.size() - r->position;
  *length = maximum < rest ? maximum : rest;
  *data = (const unsigned char *)r->bytes.data() + r->position;
  r->loan = true;
  return 0;
}
int remoteReadDone(File *file, size_t used) {
  Remote *r = (Remote *)file->serviceHandle;
  r->position += used;
  r->loan = false;
  return 0;
}
int remoteGetPos(File *file, uint64_t *position) {
  *position = ((Remote *)file->serviceHandle)->position;
  return 0;
}
int remoteSetPos(File *file, uint64_t position) {
  Remote *r = (Remote *)file->serviceHandle;
  if (position > r->bytes.size()) return File_Err_Seek;
  r->position = (size_t)position;
  return 0;
}
int remoteDuplicate(File *file, File *copy) {
  copy->serviceHandle = new Remote{((Remote *)file->serviceHandle)->bytes, 0, false};
  return 0;
}

class OpenRequests : public FsTest {
protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kelda-open-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
    FILE *f = fopen((dir + "/local.txt").c_str(), "w");
    fputs("local bytes", f);
    fclose(f);
  }
  void TearDown() override {
    FsTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  void fakeRemoteService() {
    Fss *s = &Fs_get(ctx)->services[Fs_Slot_Http];
    s->open = remoteOpen;
    s->unifiedOpen = remoteUnified;
    s->close = remoteClose;
    s->read = remoteRead;
    s->readDone = remoteReadDone;
    s->getPos = remoteGetPos;
    s->setPos = remoteSetPos;
    s->duplicateHandle = remoteDuplicate;
    s->getInfo = nullptr;
  }
  int openX(const char *text, uint32_t mode, uint32_t options, File **file, File_OpenRequest *request) {
    Url *url = text != nullptr ? UrlOf(text) : nullptr;
    Fs_initialiseOpenData(url, mode, ctx, request);
    request->options = options;
    static unsigned char block[] = "memory";
    request->memoryData = block;
    request->memorySize = 6;
    int err = File_openX(file, request);
    Url_destroy(url);
    return err;
  }
};

TEST_F(OpenRequests, RequestBitsChooseTheRoad) {
  const struct {
    const char *url;
    uint32_t mode;
    uint32_t options;
    int err;
    uint32_t grantedBits; // bits the granted mode must hold
  } cases[] = {
      {"file://localhost/local.txt", 0x30001, 0, 0, File_Mode_Read},        // local unified open
      {"file://localhost/local.txt", 0x50001, 0, File_Err_NotSupported, 0}, // no conditional open
      {"file://localhost/local.txt", 0x1, 0, 0, (uint32_t)File_Mode_Read | (uint32_t)File_Request_Direct},
      {nullptr, 0x1, File_Option_Memory, 0, 0x40000011},                    // the Url is not looked at
      {"http://example.com/a.doc", 0x1, 0, File_Err_Offline, 0},            // through the cache
      {"http://example.com/a.doc", 0x10001, 0, File_Err_Offline, 0},        // past the cache
      {"file://localhost/missing.txt", 0x1, 0, File_Err_Open, 0},
  };
  for (const auto &c : cases) {
    File *file = (File *)1;
    File_OpenRequest request;
    int err = openX(c.url, c.mode, c.options, &file, &request);
    EXPECT_EQ(err, c.err) << (c.url ? c.url : "memory") << " " << std::hex << c.mode;
    if (err == 0) {
      EXPECT_EQ(request.grantedMode & c.grantedBits, c.grantedBits) << std::hex << c.mode;
      EXPECT_EQ(File_close(file), 0);
    } else {
      EXPECT_EQ(file, nullptr);
    }
  }
  Fs_initialiseOpenData(nullptr, 0, ctx, nullptr); // does nothing
}

TEST_F(OpenRequests, UrlOperations) {
  Url *from = UrlOf("file://localhost/local.txt");
  Url *to = UrlOf("file://localhost/copy.txt");
  Url *http = UrlOf("https://example.com/x");
  ASSERT_EQ(File_copy(ctx, from, to), 0); // past both cloud probes
  std::ifstream copied(dir + "/copy.txt");
  std::string text((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "local bytes");
  Url *httpForm = (Url *)1;
  EXPECT_EQ(File_getHttpUrl(ctx, from, File_Mode_Read, &httpForm), 0);
  EXPECT_EQ(httpForm, nullptr);
  EXPECT_EQ(File_isRemoteUrl(ctx, from), 0);
  EXPECT_EQ(File_isRemoteUrl(ctx, http), 1);
  EXPECT_EQ(File_isSecureUrl(ctx, http), 1);
  EXPECT_EQ(File_isSecureUrl(ctx, from), 0);
  int exists = 0;
  EXPECT_EQ(File_exists(ctx, to, &exists), 0);
  EXPECT_EQ(exists, 1);
  Url *source = (Url *)1;
  EXPECT_EQ(Fs_getOriginalUrl(from, &source, ctx), 0);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(Fs_Archive_releaseFileLock(from, ctx), 0);
  Url *about = UrlOf("about:blank");
  EXPECT_EQ(Fs_getOriginalUrl(about, &source, ctx), File_Err_NoService);
  // A cached open of a local file reads through the cache.
  File *file = nullptr;
  uint32_t granted = 0;
  ASSERT_EQ(File_openCached(from, File_Mode_Read, &file, &granted, ctx, nullptr, nullptr, 2), 0);
  int err;
  EXPECT_EQ(readRest(file, 4096, &err), "local bytes");
  unsigned char *all;
  uint64_t length;
  ASSERT_EQ(File_setPos(file, 6), 0);
  ASSERT_EQ(File_readAll(file, &all, &length), 0);
  EXPECT_EQ(std::string((char *)all, (size_t)length), "bytes");
  File_close(file);
  Url_destroy(about);
  Url_destroy(from);
  Url_destroy(to);
  Url_destroy(http);
}

TEST_F(OpenRequests, SetsAndRegistrars) {
  Fs *fs = Fs_get(ctx);
  // The legacy set: File, Zvfs with Zip, Http, Mem, Cache, Mcf, Res.
  for (int slot : {1, 3, 5, 6, 7, 8, 9, 15}) EXPECT_EQ(fs->services[slot].useCount, 1) << slot;
  for (int slot : {0, 2, 4, 10, 11, 12, 13, 14}) EXPECT_EQ(fs->services[slot].name, nullptr) << slot;
  EXPECT_EQ(fs->services[Fs_Slot_Http].remote, 1);
  ASSERT_EQ(Fs_initialiseMultiple(ctx, fsRegister, 0x6A5EF00D), 0);
  for (int slot : {1, 3, 5, 6, 7, 8, 9, 15}) EXPECT_EQ(fs->services[slot].useCount, 2) << slot;
  EXPECT_EQ(fs->services[Fs_Slot_Dropbox].useCount, 1);
  EXPECT_EQ(fs->services[Fs_Slot_GoogleDocs].useCount, 1);
  EXPECT_EQ(Fs_initialiseMultiple(ctx, fsRegister, 0x6A5EF00D), File_Err_NotSupported);
  Fs_finaliseMultiple(ctx, fsRegister, 0x6A5EF00D);
  for (int slot : {1, 3, 5, 6, 7, 8, 9, 15}) EXPECT_EQ(fs->services[slot].useCount, 1) << slot;
  EXPECT_EQ(fs->services[Fs_Slot_Dropbox].useCount, 0);
  // The online-documents probe passes every file on.
  File *file = nullptr;
  ASSERT_EQ(openUrl("file://localhost/local.txt", File_Mode_Read, &file), 0);
  File_close(file);
}

// A checker that records its calls.
struct Calls {
  std::vector<std::string> log;
  std::vector<int> answers; // onValidateContent's answers, in order; then 0
  size_t next;
  int handles;
};
Calls calls;

int onCreate(void *, const Url *, int option, void **handle) {
  calls.log.push_back("create " + std::to_string(option));
  *handle = (void *)(uintptr_t)++calls.handles;
  return 0;
}
int onValidate(void *, void *handle, File *, const unsigned char *, size_t *length) {
  calls.log.push_back("validate " + std::to_string((uintptr_t)handle) + " " + std::to_string(*length));
  return calls.next < calls.answers.size() ? calls.answers[calls.next++] : 0;
}
int onReadDone(void *, void *, size_t used) {
  calls.log.push_back("done " + std::to_string(used));
  return 0;
}
int onSetPos(void *, void *, uint32_t position) {
  calls.log.push_back("seek " + std::to_string(position));
  return 0;
}
int onDestroy(void *, void *handle) {
  calls.log.push_back("destroy " + std::to_string((uintptr_t)handle));
  return 0;
}

class ContentCheck : public OpenRequests {
protected:
  void SetUp() override {
    OpenRequests::SetUp();
    fakeRemoteService();
    calls = Calls{};
    AntiVirus_Checker checker = {onCreate, nullptr, onValidate, onReadDone, onSetPos, onDestroy,
                                 Pal_Mem_malloc(16)};
    ASSERT_EQ(AntiVirus_initialise(ctx, &checker), 0);
  }
  void TearDown() override {
    AntiVirus_finalise(ctx);
    EXPECT_EQ(Files_slot(ctx)->contentChecker, nullptr);
    OpenRequests::TearDown();
  }
  File *openRemote(uint32_t mode) {
    File *file = nullptr;
    File_OpenRequest request;
    EXPECT_EQ(openX("http://example.com/doc.bin", mode, 0, &file, &request), 0);
    return file;
  }
};

TEST_F(ContentCheck, RestOfTheFileFirst) {
  remoteBytes = std::string(10000, 'x');
  File *file = openRemote(0x10201); // direct, content-check option
  ASSERT_NE(file, nullptr);
  ASSERT_NE(file->contentCheck, nullptr);
  calls.answers = {File_Err_CheckRestFirst};
  const unsigned char *data;
  size_t length;
  ASSERT_EQ(File_read(file, 1000, &data, &length), 0);
  EXPECT_EQ(length, 1000u);
  ASSERT_EQ(File_readDone(file, 1000), 0);
  EXPECT_EQ(File_close(file), 0);
  const std::vector<std::string> expected = {
      "create 1",       "validate 1 1000", "done 1000",       "validate 1 4096", "done 4096",
      "validate 1 4096", "done 4096",      "validate 1 808",  "done 808",        "seek 0",
      "validate 1 1000", "done 1000",       "destroy 1"};
  EXPECT_EQ(calls.log, expected);
}

TEST_F(ContentCheck, RefusalLeavesTheFileReadableAndDuplicatesAreChecked) {
  remoteBytes = "abcdef";
  File *file = openRemote(0x10001);
  ASSERT_NE(file, nullptr);
  calls.answers = {99};
  const unsigned char *data;
  size_t length;
  EXPECT_EQ(File_read(file, 4, &data, &length), 99);
  EXPECT_EQ(length, 0u);
  int err;
  EXPECT_EQ(readRest(file, 4, &err), "abcdef"); // no loan was left out
  EXPECT_EQ(err, 0);
  File *copy = nullptr;
  ASSERT_EQ(File_duplicateHandle(file, &copy), 0);
  ASSERT_NE(copy->contentCheck, nullptr);
  EXPECT_NE(copy->contentCheck, file->contentCheck);
  calls.answers.push_back(98);
  EXPECT_EQ(File_read(copy, 4, &data, &length), 98);
  EXPECT_EQ(File_close(copy), 0);
  EXPECT_EQ(File_close(file), 0);
  EXPECT_EQ(calls.log.back(), "destroy 1");
  EXPECT_NE(std::find(calls.log.begin(), calls.log.end(), "destroy 2"), calls.log.end());
}

TEST_F(ContentCheck, NoCheckerNoCalls) {
  AntiVirus_finalise(ctx);
  EXPECT_EQ(AntiVirus_initialise(nullptr, nullptr), 0);
  remoteBytes = "abc";
  File *file = openRemote(0x10001);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->contentCheck, nullptr);
  int err;
  EXPECT_EQ(readRest(file, 2, &err), "abc");
  File_close(file);
  EXPECT_TRUE(calls.log.empty());
}

// Streams over files.
class Streams : public OpenRequests {};

std::string drain(EStream *s) {
  std::string out;
  for (;;) {
    int c = EStream_getByte(s);
    if (c < 0) break;
    out += (char)c;
  }
  return out;
}

TEST_F(Streams, DirectAndBufferedOverCorpusFiles) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  FsTest::TearDown();
  install(CorpusDir().c_str());
  int checked = 0;
  for (const char *name : {"pdf", "png", "doc", "txt"}) {
    for (const auto &entry : std::filesystem::directory_iterator(CorpusDir() + "/" + name)) {
      if (checked % 4 == 3 || entry.file_size() > 2000000) {
        checked++;
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string url = "file://localhost/" + EncodePath(std::string(name) + "/" + entry.path().filename().string());
      for (int buffered = 0; buffered < 2; buffered++) {
        File *file = nullptr;
        ASSERT_EQ(openUrl(url, buffered ? File_Mode_Read : File_Mode_Read | File_Mode_RandomAccess, &file), 0) << url;
        EStream *s = nullptr;
        ASSERT_EQ(EStream_createFromFs(file, &s, buffered, 1), 0);
        EXPECT_TRUE(drain(s) == expected) << url << " buffered " << buffered;
        int32_t position = 0;
        ASSERT_EQ(EStream_meta(s, EStream_Meta_Position, &position), 0);
        EXPECT_EQ((size_t)position, expected.size());
        EStream_destroy(s);
      }
      checked++;
    }
  }
  EXPECT_GT(checked, 20);
}

TEST_F(Streams, VariantsMetaKeysAndSeeking) {
  fakeRemoteService();
  remoteBytes = std::string(8192, 'r');
  for (size_t i = 0; i < remoteBytes.size(); i++) remoteBytes[i] = (char)(i % 251);
  File *file = nullptr;
  ASSERT_EQ(openUrl("http://example.com/r.bin", File_Mode_Read, &file), 0);
  EStream *s = nullptr;
  // No random access and no length: buffered, the whole file read now.
  ASSERT_EQ(EStream_createFromFs(file, &s, 1, 1), 0);
  EXPECT_EQ(s->length, 8192u);
  ASSERT_EQ(EStream_seek(s, 8000), 0);
  EXPECT_EQ(EStream_getByte(s), 8000 % 251);
  ASSERT_EQ(EStream_seek(s, 10), 0); // back, within the buffer
  EXPECT_EQ(EStream_getByte(s), 10);
  int type = 0;
  ASSERT_EQ(EStream_meta(s, EStream_Meta_FileType, &type), 0);
  EXPECT_EQ(type, 11); // no MIME type from the service
  Url *url = nullptr;
  ASSERT_EQ(EStream_meta(s, EStream_Meta_Url, &url), 0);
  EXPECT_EQ(UrlText(url), "http://example.com/r.bin");
  Url_destroy(url);
  int32_t flags = -1;
  ASSERT_EQ(EStream_meta(s, EStream_Meta_Flags, &flags), 0);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(EStream_meta(s, 99, nullptr), EStream_Error_MetaNotSupported);
  EStream_destroy(s);

  // A random-access local file asked for buffered is read directly.
  ASSERT_EQ(openUrl("file://localhost/local.txt", File_Mode_Read | File_Mode_RandomAccess, &file), 0);
  ASSERT_EQ(EStream_createFromFs(file, &s, 1, 0), 0);
  EXPECT_EQ(EStream_getByte(s), 'l');
  ASSERT_EQ(EStream_meta(s, EStream_Meta_ReturnConsumed, nullptr), 0);
  uint64_t at = 0;
  ASSERT_EQ(File_getPos(file, &at), 0); // the loan was ended with one byte taken
  EXPECT_EQ(at, 1u);
  uint32_t words[2] = {};
  ASSERT_EQ(EStream_meta(s, EStream_Meta_Length64, words), 0);
  EXPECT_EQ(words[0], 11u);
  ASSERT_EQ(EStream_seek(s, 6), 0);
  EXPECT_EQ(drain(s), "bytes");
  EStream_destroy(s);
  EXPECT_EQ(File_close(file), 0); // not closed by the stream
}

TEST_F(Streams, OleCallbacks) {
  fakeRemoteService();
  remoteBytes = std::string(5000, 'o');
  File *file = nullptr;
  ASSERT_EQ(openUrl("http://example.com/o.doc", File_Mode_Read, &file), 0);
  std::vector<unsigned char> buffer(5000);
  size_t length = 0;
  EXPECT_EQ(Ole_fs_read(file, buffer.data(), 5000, &length), 0);
  EXPECT_EQ(length, 4096u);
  EXPECT_EQ(Ole_fs_read(file, buffer.data(), 5000, &length), Ole_fs_Err_ShortRead);
  EXPECT_EQ(length, 904u);
  uint64_t at = 0;
  ASSERT_EQ(Ole_fs_tell(file, &at), 0);
  EXPECT_EQ(at, 5000u);
  ASSERT_EQ(Ole_fs_seek(file, -1000, 1), 0);
  ASSERT_EQ(Ole_fs_tell(file, &at), 0);
  EXPECT_EQ(at, 4000u);
  EXPECT_EQ(Ole_fs_seek(file, 0, 2), Error_BadArgument);
  ASSERT_EQ(Ole_fs_rewind(file), 0);
  int random = -1;
  ASSERT_EQ(Ole_fs_randomAccess(file, &random), 0);
  EXPECT_EQ(random, 0);
  EXPECT_EQ(Ole_fs_close(&file), 0);
  EXPECT_EQ(file, nullptr);

  Url *url = UrlOf("file://localhost/local.txt");
  ASSERT_EQ(Ole_fs_open(&file, url, ctx), 0);
  ASSERT_EQ(Ole_fs_randomAccess(file, &random), 0);
  EXPECT_EQ(random, 1);
  ASSERT_EQ(Ole_fs_length(file, &at), 0);
  EXPECT_EQ(at, 11u);
  Ole_fs_close(&file);
  Url_destroy(url);
}

} // namespace

// Running out of memory part-way: every Url operation and the file API
// either succeed or fail with a clean error, and nothing they allocated is
// left behind, whichever allocation fails.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

using Work = std::function<int()>;

int run(void *data) { return (*(Work *)data)(); }

void everyFailure(const char *what, Work work) {
  SCOPED_TRACE(what);
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(run, &work, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
}

int keep(Url *u) {
  Url_destroy(u);
  return u != nullptr ? 0 : 1;
}

TEST(UrlMemory, OperationsFailCleanly) {
  Url *base = Url_createPrivate(U16("http://user:pw@host:80/a/b/c?q#f"));
  base->header = Ustring_strdup("X-A: 1");
  base->referer = Ustring_strdup("http://ref/");
  Url *packed = Url_copyPacked(base);
  Url *ref = UrlOf("../d/./e?x#y");
  ASSERT_NE(packed, nullptr);
  U16 address("http://h/p?q#f"), typed("host:8080/a b?c d"), query("longer query text");

  everyFailure("create", [&] { return keep(Url_create(address)); });
  everyFailure("user input", [&] { return keep(Url_createFromUserInput(typed)); });
  everyFailure("utf8", [] { return keep(Url_createFromUtf8("file:///caf\xc3\xa9")); });
  everyFailure("copy", [&] { return keep(Url_copy(base)); });
  everyFailure("copy packed", [&] { return keep(Url_copy(packed)); });
  everyFailure("pack", [&] { return keep(Url_copyPacked(base)); });
  everyFailure("resolve", [&] { return keep(Url_resolve(base, ref)); });
  everyFailure("resolve packed", [&] { return keep(Url_resolve(packed, ref)); });
  everyFailure("to string", [&] {
    uint16_t *s = Url_toString(packed, 31);
    Pal_Mem_free(s);
    return s != nullptr ? 0 : 1;
  });
  everyFailure("split authority", [&] {
    uint16_t *u, *p, *h, port;
    int err = Url_splitAuthority(base, &u, &p, &h, &port);
    Pal_Mem_free(u);
    Pal_Mem_free(p);
    Pal_Mem_free(h);
    return err;
  });
  everyFailure("from filename", [] {
    Url *u;
    int err = Url_fromFilename("a%b?c.txt", &u, 0);
    Url_destroy(u);
    return err;
  });
  everyFailure("alter", [&] {
    Url *u = Url_create(address);
    if (u == nullptr) return 1;
    int ok = Url_alterSegment(u, Url_Query, query);
    Url_destroy(u);
    return ok ? 0 : 1;
  });
  Url_destroy(ref);
  Url_destroy(packed);
  Url_destroy(base);
}

TEST(UrlMemory, FileApiFailsCleanly) {
  Kelda_Context *ctx = KeldaTest_context();
  char tmpl[] = "/tmp/kelda-oom-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("KELDA_DIRECTORY", tmpl, 1);
  everyFailure("install and withdraw", [ctx] {
    int err = Fs_initialise(ctx, Fs_Systems_registerFileFss);
    if (err == 0) Fs_finalise(ctx, Fs_Systems_registerFileFss);
    return err;
  });
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  Url *file = UrlOf("file://localhost/f.txt");
  Url *folder = UrlOf("file://localhost/");
  everyFailure("write", [&] {
    File *f;
    int err = File_open(file, File_Mode_Write, &f, nullptr, ctx);
    if (err != 0) return err;
    unsigned char *buffer;
    size_t available;
    err = File_write(f, 5, &buffer, &available);
    if (err == 0) {
      memcpy(buffer, "hello", 5);
      err = File_writeDone(f, 5);
    }
    int closeErr = File_close(f);
    return err != 0 ? err : closeErr;
  });
  everyFailure("read", [&] {
    File *f;
    int err = File_open(file, File_Mode_Read, &f, nullptr, ctx);
    if (err != 0) return err;
    const unsigned char *data;
    size_t length;
    err = File_read(f, 10, &data, &length);
    if (err == 0) err = File_readDone(f, length);
    File_close(f);
    return err;
  });
  everyFailure("list", [&] {
    File *f;
    int err = File_open(folder, File_Mode_List, &f, nullptr, ctx);
    if (err != 0) return err;
    const uint16_t *name;
    err = File_enumerateDirectory(f, &name);
    File_close(f);
    return err;
  });
  everyFailure("exists", [&] {
    int exists;
    return File_exists(ctx, file, &exists);
  });
  File_delete(ctx, file);
  Url_destroy(folder);
  Url_destroy(file);
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
  unsetenv("KELDA_DIRECTORY");
  rmdir(tmpl);
}

} // namespace

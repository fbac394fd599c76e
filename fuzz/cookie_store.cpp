// Fuzzes the cookie store with untrusted bytes: Set-Cookie values and dates
// (parsed, added to a live store from a fixed URL, looked up), and the
// store's three files ("cindex.dat", "cdata.dat", "cpolicy.dat") read at
// start-up, used, and written back.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/cookies.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/file_registrars.h"

namespace {

// Makes one private folder per process, then for each input fills its jar, starts the store from
// those files, uses it and, if the start succeeded, finalises it. LLVMFuzzerInitialize sets folder
// and put builds its paths from it, so initialisation has to come first. The first input byte
// picks the path: below 128 the files are emptied and the bytes become cookie text, otherwise the
// bytes are cut up into the files.
std::string folder;

// Opening with "wb" cuts the file to nothing, so a length of zero leaves it empty, with no bytes
// of the previous input.
void put(const char *name, const uint8_t *p, size_t n) {
  std::string path = folder + "/jar/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (n != 0) fwrite(p, 1, n, f);
  fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  char pattern[] = "/tmp/kelda-fuzz-cookies-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  folder = pattern;
  std::string jar = folder + "/jar";
  mkdir(jar.c_str(), 0700);
  setenv("KELDA_DIRECTORY", folder.c_str(), 1);
  Kelda_Context *ctx = KeldaTest_context();
  if (err == 0) err = Fs_initialise(ctx, Fs_Systems_registerLegacy);
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"FuzzCookies");
  // Matches the /jar/ folder that put writes to; spelled out in 16-bit units, with its own closing
  // zero.
  uint16_t dir[] = {'j', 'a', 'r', '/', 0};
  Pal_Properties_setString(ctx, ctx->properties, "Cookies", dir, 0);
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 15) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  FuzzBytes in{data, size};
  uint8_t mode = in.byte();
  if (mode < 128) {
    // One or more Set-Cookie values separated by NUL bytes.
    put("cindex.dat", nullptr, 0);
    put("cdata.dat", nullptr, 0);
    put("cpolicy.dat", nullptr, 0);
    if (Cookies_initialise(ctx) != 0) return 0;
    Url *url = Url_createFromUtf8(mode & 1 ? "https://a.b.example.co.uk/x/y.html" : "http://a.b.example.com/p/");
    std::string text((const char *)in.p, in.n);
    size_t start = 0;
    // start may equal the size, so empty text still gives one empty value, and text ending in NUL
    // gives a last empty one.
    while (start <= text.size()) {
      size_t end = text.find('\0', start);
      if (end == std::string::npos) end = text.size();
      std::string one = text.substr(start, end - start);
      Cookies_Parsed *p = Cookies_parseCookie(one.c_str());
      Cookies_freeParsed(p);
      Cookies_parseDate(one.c_str());
      Cookies_add(ctx, url, one.c_str(), mode & 2, 0);
      start = end + 1;
    }
    char *value = Cookies_lookup(ctx, url, mode & 1, 0, 0);
    Pal_Mem_free(value);
    Url_destroy(url);
    Cookies_finalise(ctx);
    return 0;
  }
  // Three files: the index, the data and the policies.
  size_t a = in.n != 0 ? (size_t)in.byte() * 64 % (in.n + 1) : 0;
  size_t b = in.n != 0 ? (size_t)in.byte() * 64 % (in.n + 1) : 0;
  if (a > in.n) a = in.n;
  // b is drawn without regard to a, so it is cut to what a leaves: with 100 bytes and both drawn
  // as 64, the files get 64, 36 and 0 bytes.
  if (b > in.n - a) b = in.n - a;
  put("cindex.dat", in.p, a);
  put("cdata.dat", in.p + a, b);
  put("cpolicy.dat", in.p + a + b, in.n - a - b);
  if (Cookies_initialise(ctx) != 0) return 0;
  Url *url = Url_createFromUtf8("http://a.b.example.com/p/q");
  char *value = Cookies_lookup(ctx, url, 1, 0, 0);
  Pal_Mem_free(value);
  int position = 0, last = 0, secure = 0;
  int64_t expiry = 0;
  char *name, *domain, *val, *path;
  // position carries the walk from call to call, and the four strings of each step are freed here;
  // the cap of 400 ends the walk whatever the files hold.
  for (int i = 0; i < 400 && Cookies_getNext(ctx, &position, &name, &domain, &val, &path, &expiry, &secure, &last); i++) {
    Pal_Mem_free(name);
    Pal_Mem_free(domain);
    Pal_Mem_free(val);
    Pal_Mem_free(path);
  }
  Cookies_add(ctx, url, "fuzz=1; Max-Age=1000", 0, 0);
  Url_destroy(url);
  Cookies_finalise(ctx);
  return 0;
}

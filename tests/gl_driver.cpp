/*
 * Loads the software GL driver and pins it in memory, but only when a display is set and the
 * process is not headless.
 */
#include "tests/gl_driver.h"

#include <dlfcn.h>
#include <glob.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

bool mayUseGl() {
  if (getenv("DISPLAY") == nullptr) return false;
  FILE *f = fopen("/proc/self/cmdline", "rb");
  if (f == nullptr) return true;
  std::string args;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) args.append(buf, n);
  fclose(f);
  // The length 11 includes the closing NUL, so "--headless=new" does not match.
  return args.find(std::string("--headless\0", 11)) == std::string::npos;
}

} // namespace

void GlDriver_keepLoaded() {
  if (!mayUseGl()) return;
  glob_t found;
  if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &found) != 0) return;
  for (size_t i = 0; i < found.gl_pathc; i++) dlopen(found.gl_pathv[i], RTLD_LAZY | RTLD_NODELETE);
  globfree(&found);
}

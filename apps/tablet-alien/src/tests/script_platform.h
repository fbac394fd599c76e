// The headless platform started on an event script, for the host's tests.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "apps/tablet-alien/platform/tablet_platform.h"

// Starts the headless platform at width x height on an event script of
// lines (written to a file of the test's own, removed once read); 0 or the
// platform's failure.
inline int TestPlatform_startOnScript(const std::string &lines, int width, int height) {
  std::string script = "/tmp/tablet-script-" + std::to_string(getpid()) + ".txt";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return -1;
  fputs(lines.c_str(), f);
  fclose(f);
  TabletPlatform_Options options = {};
  options.backend = TabletPlatform_Backend_Headless;
  options.scriptPath = script.c_str();
  options.width = width;
  options.height = height;
  int err = TabletPlatform_initialise(&options);
  unlink(script.c_str());
  return err;
}

// Opening one document in the test build of the viewer (headless, 800 x
// 1000, KELDA_VIEW_OPEN) and reading what it says once the screen settled:
// whether the document loaded, when the screen last changed, the
// processor time, the engine heap ("ViewGlue: memory idle <now>
// <peak> <ms>") and the pages laid out ("ViewGlue: relaid"). KELDA_BENCH_VIEWER
// names another build of the viewer.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_process.h"

struct ViewOpen_Result {
  bool loaded = false, settled = false;
  double settleMs = -1, cpuMs = -1;
  double nowBytes = -1, peakBytes = -1; // the heap once settled, and its peak
  double loadMs = -1, idleMs = -1;       // since the open: the load reported, the heap line once settled
  // Pages the layout handed over since the open, those it laid out again one
  // by one since its last pass, and the most times one page was ("ViewGlue:
  // relaid"); -1 when not said.
  double laidOut = -1, relaid = -1, relaidMost = -1;
};

inline long long ViewOpen_monotonicUs() {
  timespec t = {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// viewer: the default build; home: a folder for the viewer's settings and
// the script; waitMs: the bound on the settling.
// extraEnv: more of the viewer's environment ("NAME=value").
inline ViewOpen_Result ViewOpen_once(const char *viewer, const std::filesystem::path &file,
                                     const std::filesystem::path &home, int waitMs,
                                     const std::vector<std::string> &extraEnv = {}) {
  ViewOpen_Result r;
  std::filesystem::path script = home / "script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  fprintf(f, "0 wait idle %d\n0 exit\n", waitMs);
  fclose(f);
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                  "KELDA_DIRECTORY=" + Bench_copyOfFolder(file.parent_path().string()),
                                  "KELDA_VIEW_OPEN=" + file.filename().string()};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  const char *other = getenv("KELDA_BENCH_VIEWER");
  std::vector<std::string> args = {other != nullptr && other[0] != 0 ? other : viewer, "--headless",
                                   "--script", script.string(), "--size", "800x1000"};
  auto start = bench_process::Clock::now();
  long long startUs = ViewOpen_monotonicUs(), changedUs = 0;
  double noticed = -1, cpu = 0;
  int status = bench_process::runProcess(args, &env, start, [&](const std::string &l, double at) {
    long code = -1, now = 0, peak = 0, ms = 0;
    long long whole = 0, part = 0, us = 0;
    const char *changed = strstr(l.c_str(), "tablet-platform: idle; the screen last changed at ");
    if (changedUs == 0 && changed != nullptr &&
        sscanf(changed, "tablet-platform: idle; the screen last changed at %lld.%lld ms (monotonic %lld us)", &whole,
               &part, &us) == 3)
      changedUs = us;
    const char *load = strstr(l.c_str(), "ViewGlue: load ");
    if (load != nullptr && sscanf(load, "ViewGlue: load %ld", &code) == 1) r.loaded = code == 0;
    const char *idle = strstr(l.c_str(), "ViewGlue: memory idle ");
    if (idle != nullptr && sscanf(idle, "ViewGlue: memory idle %ld %ld %ld", &now, &peak, &ms) == 3) {
      r.nowBytes = (double)now;
      r.peakBytes = (double)peak;
      r.idleMs = (double)ms;
    }
    const char *loaded = strstr(l.c_str(), "ViewGlue: memory load ");
    if (loaded != nullptr && sscanf(loaded, "ViewGlue: memory load %ld %ld %ld", &now, &peak, &ms) == 3)
      r.loadMs = (double)ms;
    long laidOut = 0, relaid = 0, most = 0;
    const char *again = strstr(l.c_str(), "ViewGlue: relaid ");
    if (again != nullptr && sscanf(again, "ViewGlue: relaid %ld %ld %ld", &laidOut, &relaid, &most) == 3) {
      r.laidOut = (double)laidOut;
      r.relaid = (double)relaid;
      r.relaidMost = (double)most;
    }
    if (noticed < 0 && strstr(l.c_str(), "ViewGlue: images idle") != nullptr) noticed = at;
  }, &cpu);
  r.settled = status != -1 && WIFEXITED(status) && noticed >= 0;
  r.settleMs = changedUs != 0 ? (double)(changedUs - startUs) / 1000.0 : noticed;
  r.cpuMs = cpu;
  return r;
}

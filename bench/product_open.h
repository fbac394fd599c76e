// Opening one document in the application as users run it (the release
// viewer with its own host and product, headless, 800 x 1000) under an
// event script of keys, each followed by a wait until the application is
// idle, and reading what it says: the times of its "loading" and "loaded"
// lines, the pages it reached, the engine allocations the host refused and
// whether memory ran out on screen. KELDA_BENCH_VIEWER names another build
// of the viewer.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_process.h"

struct ProductOpen_Result {
  int exitStatus = -1;   // -1 when the process did not end by itself
  double loadMs = -1;    // "loading" to "loaded", by the application's clock
  double doneMs = -1;    // "loading" to the process's end: the script's waits included
  double cpuMs = 0;      // processor time of the whole process
  std::vector<int> pages; // the page shown after each "page" line that changed it
  int pageCount = 0;
  long refused = 0;       // engine allocations the host refused
  bool memoryWarning = false;
};

// keys: key symbols pressed in turn ("0xF057" End, "0xF050" Home), each
// waited on for at most waitMs; work: an empty folder for the script and
// the home, removed afterwards.
inline ProductOpen_Result ProductOpen_run(const char *viewer, const char *resources, const std::filesystem::path &file,
                                          const std::filesystem::path &work, const std::vector<std::string> &keys,
                                          int waitMs) {
  ProductOpen_Result r;
  std::error_code ec;
  std::filesystem::create_directories(work / "home", ec);
  FILE *f = fopen((work / "script").c_str(), "w");
  if (f == nullptr) return r;
  fprintf(f, "0 wait idle %d\n", waitMs);
  for (const std::string &k : keys) fprintf(f, "+10 key down %s\n+20 key up %s\n+30 wait idle %d\n", k.c_str(), k.c_str(), waitMs);
  fprintf(f, "+10 exit\n");
  fclose(f);
  const char *other = getenv("KELDA_BENCH_VIEWER");
  std::vector<std::string> env = {"HOME=" + (work / "home").string(), "PATH=/usr/bin:/bin",
                                  std::string("KELDA_DIRECTORY_RO=") + resources};
  std::vector<std::string> args = {other != nullptr && other[0] != 0 ? other : viewer, "--headless", "--script",
                                   (work / "script").string(), "--size", "800x1000", file.string()};
  long loading = -1, loaded = -1;
  double loadingAt = -1;
  auto start = bench_process::Clock::now();
  int status = bench_process::runProcess(args, &env, start, [&](const std::string &l, double at) {
    long ms = -1;
    bool stamped = sscanf(l.c_str(), "[%ld]", &ms) == 1;
    if (stamped && loading < 0 && l.find("FileViewer: loading ") != std::string::npos) loading = ms, loadingAt = at;
    if (stamped && loaded < 0 && l.find("FileViewer: loaded ") != std::string::npos) loaded = ms;
    if (l.find("error 65544") != std::string::npos) r.refused++;
    if (l.find("memory ran out") != std::string::npos) r.memoryWarning = true;
    const char *p = strstr(l.c_str(), "FileViewer: page ");
    int n = 0, of = 0;
    if (p != nullptr && sscanf(p, "FileViewer: page %d/%d", &n, &of) == 2) {
      if (r.pages.empty() || r.pages.back() != n) r.pages.push_back(n);
      r.pageCount = of;
    }
  }, &r.cpuMs);
  double endAt = bench_process::msSince(start);
  if (status != -1 && WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
  if (loading >= 0 && loaded >= loading) r.loadMs = (double)(loaded - loading);
  if (loadingAt >= 0) r.doneMs = endAt - loadingAt;
  std::filesystem::remove_all(work, ec);
  return r;
}

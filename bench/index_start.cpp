// The viewer's start to the dashboard over a document index that holds 3
// documents (my documents alone) and one that holds 100,000 more in other
// folders, each with its document and thumbnail rows (some 90 MB): the
// viewer's own application (the test build with the file viewer's host and
// product, headless) timed from the process's start to the first frame with
// the dashboard ("Start: home drawn dashboard"). The index is made by the
// viewer's first start (so its schema is the program's own) and filled by
// python3's sqlite3; each run starts on a copy of it, written out to the
// disk before the clock starts. The news feed points at a closed port on
// 127.0.0.1, so no run waits on a network.
//
// KELDA_BENCH_RUNS processes per index (7 when unset); the iteration time
// is the median. The 100,000-document form reports its ratio to the
// 3-document form (ratio_to_3), which should stay within 1.5.
//
// First record (release build, shared machine, load about 9, 9 runs): 3
// documents 106 ms, 100,003 documents 112 ms (ratio 1.06); the tree before
// the folder's rows were found from the folder: 104 ms and 433 ms (ratio
// 4.17), the start walking the thumbnails' table whole for each group of
// documents it seeds and checking every page of the file.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

using bench_process::Clock;
using bench_process::median;
using bench_process::runProcess;

double threeDocumentsMs = 0;

void writeUtf16(const fs::path &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f.put((char)0xFF);
  f.put((char)0xFE);
  for (char c : text) {
    f.put(c);
    f.put(0);
  }
}

// Starts the viewer on home until it is idle; the time to the dashboard's
// first frame, or -1.
double start(const fs::path &home) {
  fs::path script = home / "script";
  std::ofstream(script) << "0 wait idle 60000\n0 exit\n";
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "TZ=UTC", "KELDA_DIRECTORY=/",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_FIRST_FRAME=1",
                                  "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--script", script.string()};
  double drawn = -1;
  auto begin = Clock::now();
  int status = runProcess(args, &env, begin, [&](const std::string &l, double at) {
    if (drawn < 0 && l.find("Start: home drawn dashboard") != std::string::npos) drawn = at;
  });
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? drawn : -1;
}

void settings(const fs::path &home) {
  std::error_code ec;
  fs::remove_all(home / ".config", ec);
  fs::create_directories(home / ".config" / "kelda", ec);
  writeUtf16(home / ".config" / "kelda" / "property.dat",
             "[default]\r\nNews_feedEndpoint=http://127.0.0.1:9/news\r\n");
}

void startWithIndex(benchmark::State &state) {
  const int documents = (int)state.range(0);
  int runs = 7;
  if (const char *n = getenv("KELDA_BENCH_RUNS"))
    if (atoi(n) > 0) runs = atoi(n);
  char tmpl[] = "/tmp/kelda-bench-index-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path folder = tmpl, home = folder / "home", made = folder / "made.db";
  std::error_code ec;
  fs::create_directories(home / "Documents", ec);
  for (const char *name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(home / "Documents" / name) << "text\n";
  // The index of my documents, as the viewer makes it ...
  settings(home);
  if (start(home) < 0 || !fs::exists(home / ".config" / "kelda" / "files.db")) {
    state.SkipWithError("the viewer did not start");
    fs::remove_all(folder, ec);
    return;
  }
  fs::copy_file(home / ".config" / "kelda" / "files.db", made, fs::copy_options::overwrite_existing, ec);
  // ... and the other folders' documents beside them.
  if (documents > 3) {
    std::ofstream(folder / "fill.py")
        << "import sqlite3, sys, random\n"
           "c = sqlite3.connect(sys.argv[1]); n = int(sys.argv[2]); r = random.Random(5)\n"
           "thumb = bytes(r.getrandbits(8) for _ in range(700))\n"
           "for f in range((n + 999) // 1000):\n"
           "    d = c.execute(\"INSERT INTO Directory (path, checkSum, lastVisitedFull, lastVisitedPartial) \"\n"
           "                  \"VALUES (?, 1, 1, 0)\", ('file://localhost/indexed/f%03d' % f,)).lastrowid\n"
           "    for i in range(min(1000, n - f * 1000)):\n"
           "        t = 1700000000 + r.randrange(90000000)\n"
           "        k = c.execute(\"INSERT INTO File (name, type, createTime, modifiedTime, fileSize, attrib, \"\n"
           "                      \"ranking, dir_id) VALUES (?, 1048605, ?, ?, 1000, 0, 0, ?)\",\n"
           "                      ('doc%06d.txt' % (f * 1000 + i), t, t, d)).lastrowid\n"
           "        c.execute(\"INSERT INTO Document (pageCount, wordCount, pictureCount, viewingTime, editCount, \"\n"
           "                  \"accessTime, sendTime, printTime, presentTime, acquisitionMethod, file_id) \"\n"
           "                  \"VALUES (1, 0, 0, ?, 0, ?, 0, 0, 0, 0, ?)\", (t, t, k))\n"
           "        c.execute(\"INSERT INTO Thumbnail (thumbWidth, thumbHeight, thumb, file_id) \"\n"
           "                  \"VALUES (120, 160, ?, ?)\", (thumb, k))\n"
           "c.commit()\n";
    std::string fill = "/usr/bin/python3 " + (folder / "fill.py").string() + " " + made.string() + " " +
                       std::to_string(documents - 3);
    if (system(fill.c_str()) != 0) {
      state.SkipWithError("no python3 to fill the index");
      fs::remove_all(folder, ec);
      return;
    }
  }
  std::vector<double> times;
  int failed = 0;
  for (auto _ : state) {
    times.clear();
    failed = 0;
    for (int i = 0; i < runs; i++) {
      settings(home);
      fs::copy_file(made, home / ".config" / "kelda" / "files.db", fs::copy_options::overwrite_existing, ec);
      sync(); // the copy's writing is not the start's
      double ms = start(home);
      if (ms < 0) failed++;
      else times.push_back(ms);
    }
    state.SetIterationTime(median(times) / 1000.0);
  }
  state.counters["runs"] = runs;
  state.counters["failed"] = failed;
  state.counters["median_ms"] = median(times);
  state.counters["index_MiB"] = fs::file_size(made, ec) / 1048576.0;
  if (documents == 3) threeDocumentsMs = median(times);
  else if (threeDocumentsMs > 0) state.counters["ratio_to_3"] = median(times) / threeDocumentsMs;
  fs::remove_all(folder, ec);
}

BENCHMARK(startWithIndex)->Name("BM_StartToDashboardWithIndex")->Arg(3)->Arg(100003)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

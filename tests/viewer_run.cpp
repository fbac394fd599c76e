#include "tests/viewer_run.h"

#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

ViewerRun ViewerRun_exec(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extra,
                         const std::function<void(const std::string &)> &onLine) {
  ViewerRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  char home[] = "/tmp/viewer-home-XXXXXX";
  if (mkdtemp(home) == nullptr) {
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  std::vector<std::string> env = {std::string("HOME=") + home,
                                  std::string("LSAN_OPTIONS=suppressions=") + KELDA_LSAN_SUPPRESSIONS,
                                  "PATH=/usr/bin:/bin"};
  // A home or a path given among the extra entries replaces the default.
  for (const std::string &e : extra)
    if (e.compare(0, 5, "HOME=") == 0) env.erase(env.begin());
  for (const std::string &e : extra)
    if (e.compare(0, 5, "PATH=") == 0) env.pop_back();
  // Mesa unloads its software driver when the display closes, and a block
  // the driver keeps is then reported from an unknown module that no
  // suppression can name. Loading the driver up front keeps it mapped to
  // the end, so its leaks are matched by name like the other GL libraries'.
  static const char kDriver[] = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
  for (const std::string &e : extra)
    if (e.compare(0, 8, "DISPLAY=") == 0 && access(kDriver, R_OK) == 0)
      env.push_back(std::string("LD_PRELOAD=") + kDriver);
  // Nor does the driver start its shader cache's thread, which may still be
  // winding down when the viewer exits, as in the test programs.
  env.push_back("MESA_SHADER_CACHE_DISABLE=true");
  // A viewer in a real window rasterises its frames on the thread that
  // draws them, the same pixels, rather than handing each frame about a
  // thread for every core of the machine, which costs more than the drawing
  // where many viewers share a few cores. An entry may ask otherwise.
  bool display = false, threads = false;
  for (const std::string &e : extra) {
    display = display || e.compare(0, 8, "DISPLAY=") == 0;
    threads = threads || e.compare(0, 15, "LP_NUM_THREADS=") == 0;
  }
  if (display && !threads) env.push_back("LP_NUM_THREADS=0");
  // A sanitizer's options given to the test reach the viewer too (a stack
  // trace with each undefined-behaviour report, say).
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char *value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  // The viewer runs in the test's time zone, unless the entries give one.
  bool zone = getenv("TZ") != nullptr;
  for (const std::string &e : extra)
    if (e.compare(0, 3, "TZ=") == 0) zone = false;
  if (zone) env.push_back(std::string("TZ=") + getenv("TZ"));
  // The engine takes the tests' fixed set of fonts, never the machine's.
  bool fonts = true;
  for (const std::string &e : extra)
    if (e.compare(0, 12, "KELDA_FONTS=") == 0) fonts = false;
  if (fonts) env.push_back(ViewerRun_fonts());
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> envp, argv;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    std::string pending;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
      run.out.append(buf, (size_t)n);
      if (!onLine) continue;
      pending.append(buf, (size_t)n);
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        onLine(pending.substr(0, end));
    }
    waitpid(pid, &run.status, 0);
  }
  close(fds[0]);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return run;
}

// The line the host writes when its script waits for the next part.
const char ViewerSession_Asks[] = "tablet-platform: the script waits for its next part, ";

struct ViewerSession::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::string out;       // the whole output so far
  size_t handed = 0;     // the output before it is the parts' handed over
  std::string asked;     // the path of the part the run waits for, or empty
  bool ended = false;
  ViewerRun run;
  std::thread runner;
};

ViewerSession::ViewerSession(const std::string &program, const std::vector<std::string> &args,
                             const std::vector<std::string> &extra)
    : shared(new Shared) {
  Shared *s = shared;
  s->runner = std::thread([s, program, args, extra] {
    ViewerRun run = ViewerRun_exec(program, args, extra, [s](const std::string &line) {
      std::lock_guard<std::mutex> guard(s->mutex);
      s->out += line + "\n";
      size_t at = line.find(ViewerSession_Asks);
      if (at == std::string::npos) return;
      s->asked = line.substr(at + sizeof ViewerSession_Asks - 1);
      s->changed.notify_all();
    });
    std::lock_guard<std::mutex> guard(s->mutex);
    s->run = std::move(run);
    s->ended = true;
    s->changed.notify_all();
  });
}

ViewerSession::~ViewerSession() {
  if (shared->runner.joinable()) {
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(shared->mutex);
        if (shared->ended) break;
      }
      givePart("");
    }
    shared->runner.join();
  }
  delete shared;
}

bool ViewerSession::awaitPart(int boundMs, std::string *said) {
  Shared *s = shared;
  std::unique_lock<std::mutex> lock(s->mutex);
  bool asked = s->changed.wait_for(lock, std::chrono::milliseconds(boundMs),
                                   [s] { return !s->asked.empty() || s->ended; }) &&
               !s->asked.empty();
  // Once ended, the whole output (the lines after the last newline too).
  const std::string &out = s->ended ? s->run.out : s->out;
  *said = s->handed < out.size() ? out.substr(s->handed) : std::string();
  s->handed = out.size();
  return asked;
}

void ViewerSession::givePart(const std::string &text) {
  std::string path;
  {
    std::lock_guard<std::mutex> guard(shared->mutex);
    path.swap(shared->asked);
    if (shared->ended) return;
  }
  // Not asked yet: the part goes where the next ask will look, once it asks.
  if (path.empty()) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->changed.wait(lock, [this] { return !shared->asked.empty() || shared->ended; });
    if (shared->ended) return;
    path.swap(shared->asked);
  }
  const std::string part = path + ".part";
  {
    std::ofstream f(part);
    f << text;
  }
  std::rename(part.c_str(), path.c_str());
}

ViewerRun ViewerSession::finish() {
  if (shared->runner.joinable()) shared->runner.join();
  ViewerRun run;
  run.status = shared->run.status;
  run.out = shared->handed < shared->run.out.size() ? shared->run.out.substr(shared->handed) : std::string();
  shared->handed = shared->run.out.size();
  return run;
}

ViewerRun ViewerRun_start(const std::vector<std::string> &args, const std::vector<std::string> &extra) {
  return ViewerRun_exec(KELDA_VIEW_VIEWER, args, extra);
}

std::string ViewerRun_output(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[8192];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string ViewerRun_fonts() {
  std::string list;
  for (const char *set : {"liberation2", "dejavu", "droid", "nanum"})
    list += (list.empty() ? "" : ",") + std::string(KELDA_TEST_FONTS_DIR) + "/" + set;
  return "KELDA_FONTS=" + list;
}

std::string ViewerRun_peerFonts() { return "FONTCONFIG_FILE=" KELDA_TEST_FONTS_DIR "/fonts.conf"; }

void ViewerRun_writeUtf16(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f.put((char)0xFF);
  f.put((char)0xFE);
  for (char c : text) {
    f.put(c);
    f.put(0);
  }
}

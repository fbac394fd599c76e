// What the whole-system benchmarks share: running a viewer process with its
// output read line by line, and the median of a set of times.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace bench_process {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Spawns argv with env (nullptr: this process's) and stdout/stderr on a pipe;
// calls line(text, msSinceStart) for each line it writes; waits for its end
// and adds the processor time it used (user and system, ms) to *cpuMs; its
// peak resident size (KiB) goes to *maxRssKiB when asked for.
// Returns the wait status, -1 when it did not start.
template <class OnLine>
inline int runProcess(const std::vector<std::string> &args, const std::vector<std::string> *env, Clock::time_point start,
               OnLine line, double *cpuMs = nullptr, long *maxRssKiB = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<std::string> a = args, e = env != nullptr ? *env : std::vector<std::string>();
  std::vector<char *> argv, envp;
  for (std::string &s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string &s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  std::string pending;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) {
    double at = msSince(start);
    pending.append(buf, (size_t)n);
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      line(pending.substr(0, nl), at);
      pending.erase(0, nl + 1);
    }
  }
  close(fds[0]);
  int status = -1;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  if (cpuMs != nullptr)
    *cpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  if (maxRssKiB != nullptr) *maxRssKiB = usage.ru_maxrss;
  return status;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A folder made under /tmp (its name begins with prefix) and filled once by
// fill(path), which says whether it could; removed when the process ends.
// path is "" when the folder could not be made or filled. Held as a static
// of the function that hands out the folder.
struct MadeFolder {
  std::string path;
  template <class Fill> MadeFolder(const char *prefix, Fill fill) {
    std::string name = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return;
    path = name;
    if (!fill(path)) remove();
  }
  ~MadeFolder() { remove(); }
  void remove() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
    path.clear();
  }
};

} // namespace bench_process

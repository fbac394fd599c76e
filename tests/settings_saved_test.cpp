// The settings a start writes are on disk once the engine has started: a
// viewer killed right after its start (as a crash would end it) leaves a
// settings file with every persistent value the host's configuration set.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/viewer_run.h"

namespace {

// The settings file's text, UTF-16LE narrowed to 8 bits; empty when absent.
std::string readSettings(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  int lo, hi;
  while ((lo = fgetc(f)) != EOF && (hi = fgetc(f)) != EOF)
    if (hi == 0) text.push_back((char)lo);
  fclose(f);
  return text;
}

TEST(SettingsSaved, AViewerKilledAfterItsStartLeavesEverySetting) {
  char home[] = "/tmp/settings-home-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  std::string script = std::string(home) + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The script keeps the viewer running long after its start.
  fputs("0 wait idle 600000\n600000 exit\n", f);
  fclose(f);
  std::vector<std::string> env = {std::string("HOME=") + home,
                                  std::string("LSAN_OPTIONS=suppressions=") + KELDA_LSAN_SUPPRESSIONS,
                                  "PATH=/usr/bin:/bin", ViewerRun_fonts()};
  std::vector<std::string> args = {KELDA_VIEW_VIEWER, "--headless", "--script", script};
  std::vector<char *> envp, argv;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  // The glue's first line comes once the product has started.
  std::string out;
  char buf[4096];
  ssize_t n;
  while (out.find("ViewGlue: engine") == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0)
    out.append(buf, (size_t)n);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  ASSERT_NE(out.find("ViewGlue: engine"), std::string::npos) << out;
  EXPECT_TRUE(WIFSIGNALED(status));

  std::string settings = readSettings(std::string(home) + "/.config/kelda/property.dat");
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  // The first and the last values the host's configuration sets, a value
  // derived from one of them, and one the engine's modules add.
  for (const char *line : {"Quarel_settingsPath=", "Cookies=", "Quarel_stereoDepth=100\n",
                           "QuarelConfig_appMarketUrl=", "Quarel_gpuMemoryLimit=67108864\n", "DispmanPageBufferSize="})
    EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
}

} // namespace

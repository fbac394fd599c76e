#include "libraries/core/tests/support/tool_runner.h"

#include <errno.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

extern char **environ;

namespace {

const char kPython[] = "/usr/bin/python3";

// The program's one server: its process and the program's end of the
// socket on its standard input; -1 before it starts and once it has
// failed (no other is started then). Its owner is the process that started
// it: a forked child runs its commands through the shell.
struct Server {
  std::mutex lock;
  pid_t pid = -1, owner = -1;
  int channel = -1;
  bool failed = false;
  ~Server() { stop(); }
  void stop() {
    if (channel >= 0) close(channel); // the server ends at the end of its input
    channel = -1;
    if (pid > 0 && owner == getpid()) waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

Server &server() {
  static Server s;
  return s;
}

bool start(Server &s) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  const char *script = KELDA_SOURCE_DIR "/libraries/core/tests/support/tool_server.py";
  char *argv[] = {(char *)kPython, (char *)script, nullptr};
  pid_t pid = -1;
  int err = posix_spawn(&pid, kPython, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (err != 0) {
    close(ends[0]);
    return false;
  }
  s.pid = pid;
  s.owner = getpid();
  s.channel = ends[0];
  return true;
}

bool sendAll(int fd, const std::string &bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

bool readAll(int fd, void *to, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = read(fd, (char *)to + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

void putField(std::string &to, const std::string &bytes) {
  uint32_t n = (uint32_t)bytes.size();
  to.append((const char *)&n, 4);
  to += bytes;
}

// The server's run of command: 1 run (output and status set), 0 not taken
// by the server, -1 the server failed (it is not used again).
int runInServer(Server &s, const std::string &command, std::string &output, int *status) {
  if (s.failed || (s.pid > 0 && s.owner != getpid())) return 0;
  if (s.pid < 0 && !start(s)) {
    s.failed = true;
    return 0;
  }
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return 0;
  folder.resize(strlen(folder.c_str()));
  std::string environment;
  for (char **e = environ; *e != nullptr; e++) environment.append(*e).push_back('\0');
  std::string body;
  putField(body, command);
  putField(body, folder);
  putField(body, environment);
  std::string request;
  putField(request, body);
  uint8_t taken = 0;
  int32_t code = 0;
  uint32_t length = 0;
  bool ok = sendAll(s.channel, request) && readAll(s.channel, &taken, 1);
  if (ok && taken == 1) {
    ok = readAll(s.channel, &code, 4) && readAll(s.channel, &length, 4);
    if (ok) {
      output.resize(length);
      ok = readAll(s.channel, output.data(), length);
    }
  }
  if (!ok) {
    s.stop();
    s.failed = true;
    output.clear();
    return -1;
  }
  if (taken != 1) return 0;
  if (status != nullptr) *status = (code & 0xFF) << 8;
  return 1;
}

std::string runInShell(const std::string &command, int *status) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int s = pclose(p);
  if (status != nullptr) *status = s;
  return out;
}

} // namespace

std::string KeldaTest_runTool(const std::string &command, int *status) {
  if (status != nullptr) *status = -1;
  if (command.compare(0, sizeof kPython, std::string(kPython) + " ") == 0) {
    Server &s = server();
    std::lock_guard<std::mutex> hold(s.lock);
    std::string output;
    if (runInServer(s, command, output, status) == 1) return output;
  }
  // A command the server failed in runs again whole through the shell.
  return runInShell(command, status);
}

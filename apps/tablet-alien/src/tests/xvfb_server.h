// A private Xvfb server for tests that need a real X display: started on a
// display number it picks itself (it reports the number once it accepts
// clients) and stopped by its process id. Header only, so that every test
// program that needs one can include it without linking anything.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char **environ;

// Whether the server program is installed.
inline bool XvfbServer_available() { return access("/usr/bin/Xvfb", X_OK) == 0; }

// Stops a server started by XvfbServer_start and waits for it to end.
inline void XvfbServer_stop(pid_t server) {
  if (server <= 0) return;
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

// Starts a server with one screen of the given geometry ("640x480x24") and
// waits, up to 30 seconds, until it reports its display number. Returns the
// server's process id and sets *display to ":N"; on failure returns -1, sets
// *error to why, and leaves no server running.
inline pid_t XvfbServer_start(const char *screen, std::string *display, std::string *error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = "no pipe for Xvfb";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char *argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen,
                        "-nolisten", "tcp", "-noreset", nullptr};
  pid_t server = -1;
  int rc = posix_spawn(&server, "/usr/bin/Xvfb", &actions, nullptr, (char **)argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    *error = "Xvfb could not be started";
    return -1;
  }
  std::string number;
  while (number.find('\n') == std::string::npos) {
    pollfd pfd = {fds[0], POLLIN, 0};
    char buf[16];
    ssize_t n = 0;
    if (poll(&pfd, 1, 30000) != 1) *error = "Xvfb did not start";
    else if ((n = read(fds[0], buf, sizeof buf)) <= 0) *error = "Xvfb ended";
    if (n <= 0) {
      close(fds[0]);
      XvfbServer_stop(server);
      return -1;
    }
    number.append(buf, (size_t)n);
  }
  close(fds[0]);
  display->assign(1, ':');
  display->append(number, 0, number.find('\n'));
  return server;
}

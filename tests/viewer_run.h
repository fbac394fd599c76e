// Running a viewer program as a child process for the whole-system tests:
// a fresh home folder (unless the extra entries give HOME), the LeakSanitizer suppressions of the host's GL
// driver, a plain PATH (unless the extra entries give one) and the caller's extra environment; its standard
// output and error are collected together.
#pragma once

#include <string>
#include <vector>

struct ViewerRun {
  int status = -1; // as waitpid gives it; -1 when it could not be started
  std::string out;
};

// Runs program with args (argv[0] is the program) and extra "NAME=value"
// entries, and waits for it to end.
ViewerRun ViewerRun_exec(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extra);
// The same with the test build of the viewer (its document glue linked in).
ViewerRun ViewerRun_start(const std::vector<std::string> &args, const std::vector<std::string> &extra);
// What a shell command prints on its standard output; empty when it cannot
// be started.
std::string ViewerRun_output(const std::string &command);

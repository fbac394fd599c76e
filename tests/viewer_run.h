// Running a viewer program as a child process for the whole-system tests:
// a fresh home folder (unless the extra entries give HOME), the LeakSanitizer suppressions of the host's GL
// driver, a plain PATH (unless the extra entries give one), the tests' fixed fonts and the caller's extra
// environment; its standard
// output and error are collected together.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ViewerRun {
  int status = -1; // as waitpid gives it; -1 when it could not be started
  std::string out;
};

// Runs program with args (argv[0] is the program) and extra "NAME=value"
// entries, and waits for it to end; onLine, when given, sees each line of
// its output as it comes.
ViewerRun ViewerRun_exec(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extra,
                         const std::function<void(const std::string &)> &onLine = {});
// A viewer run whose event script comes in parts: each part but the last
// ends with an "include" line (the host's script syntax), and the test
// writes the next part once it has read what the part before brought about
// (its output, its screenshots). The run goes on meanwhile on a thread of
// its own; its output is collected as ViewerRun_exec collects it.
class ViewerSession {
public:
  ViewerSession(const std::string &program, const std::vector<std::string> &args,
                const std::vector<std::string> &extra);
  // A run left waiting for a part is given an empty one (its script then
  // goes on past the include) and waited for.
  ~ViewerSession();
  ViewerSession(const ViewerSession &) = delete;
  ViewerSession &operator=(const ViewerSession &) = delete;
  // Waits, at most boundMs, until the run asks for its next part: true with
  // *said the output since the last part was given (or since the start).
  // False when the run ended (or the bound passed) first; *said is then the
  // output since.
  bool awaitPart(int boundMs, std::string *said);
  // Puts the part asked for in place, whole (written under another name and
  // renamed).
  void givePart(const std::string &text);
  // Waits for the run to end: its status, and its output since the last
  // part was given.
  ViewerRun finish();

private:
  struct Shared;
  Shared *shared;
};

// The same with the test build of the viewer (its document glue linked in).
ViewerRun ViewerRun_start(const std::vector<std::string> &args, const std::vector<std::string> &extra);
// The environment entry that gives a viewer the tests' fixed set of fonts
// (the font packages scripts/setup installs, one folder each; see
// cmake/test_fonts.cmake) in place of the machine's; ViewerRun_exec adds it
// unless the extra entries name KELDA_FONTS themselves.
std::string ViewerRun_fonts();
// The entry that gives a peer finding fonts through fontconfig (ssconvert,
// LibreOffice) that same set alone: "FONTCONFIG_FILE=...".
std::string ViewerRun_peerFonts();
// Writes text (ASCII) to path as UTF-16, little-endian with its byte-order
// mark, as the viewer's settings files are written.
void ViewerRun_writeUtf16(const std::string &path, const std::string &text);
// What a shell command prints on its standard output; empty when it cannot
// be started.
std::string ViewerRun_output(const std::string &command);

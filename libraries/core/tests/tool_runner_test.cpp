// The tests' tool commands: a plain Python run in the program's one
// interpreter gives what the shell's own run gives, output and status.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "libraries/core/tests/support/test_folder.h"
#include "libraries/core/tests/support/tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Captures standard output alone; standard error appears in the result just when the command
// redirects it. status receives the raw wait status from pclose, not the exit code: an exit with 3
// reads as 3 << 8, or 768. When popen fails, status is left as it was.
std::string throughShell(const std::string &command, int *status) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return "POPEN FAILED";
  char buffer[4096];
  // Appending by length keeps the zero byte that tool.py writes; as a C string the output would
  // end there.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

void write(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class ToolRunner : public ::testing::Test {
protected:
  fs::path dir;
  void SetUp() override {
    dir = KeldaTest_makeFolder("tools");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { KeldaTest_dropFolder(dir); }
  // Quotes a path for the shell; the path itself must hold no single quote.
  std::string q(const fs::path &p) { return "'" + p.string() + "'"; }
  // The command through the runner and through the shell: the same output
  // and status.
  void same(const std::string &command) {
    SCOPED_TRACE(command);
    int theirs = -2, ours = -2;
    std::string expected = throughShell(command, &theirs), got = KeldaTest_runTool(command, &ours);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ours, theirs);
  }
};

} // namespace

TEST_F(ToolRunner, PlainRunsGiveTheShellsOutputAndStatus) {
  write(dir / "tool.py", "import sys\n"
                         "print('args', sys.argv[1:], sys.argv[0].endswith('tool.py'), __name__)\n"
                         "print('err', file=sys.stderr)\n"
                         "print('path', sys.path[0] == __import__('os').path.dirname(__file__))\n"
                         "if len(sys.argv) > 1 and sys.argv[1] == 'code': sys.exit(int(sys.argv[2]))\n"
                         "if len(sys.argv) > 1 and sys.argv[1] == 'text': sys.exit('a message')\n"
                         "if len(sys.argv) > 1 and sys.argv[1] == 'raise': {}['missing']\n"
                         "sys.stdout.write('\\u00e9t\\u00e9 \\u4e2d\\n')\n"
                         "sys.stdout.flush(); sys.stdout.buffer.write(b'raw\\0bytes\\xff\\n')\n");
  const std::string tool = "/usr/bin/python3 " + q(dir / "tool.py");
  // The quoted arguments reach the script as three: two words, then dq "x" $HOME with its dollar
  // sign kept, then plain. An exit code keeps its low 8 bits, so 256 gives the status of 0, while
  // text and raise exit with 1. With 2>&1 the order of the two streams is compared too.
  for (const char *tail : {"", " 2>/dev/null", " 2>&1"})
    for (const char *args : {"", " 'two words' \"dq \\\"x\\\" \\$HOME\" plain", " code 3", " code 0", " code 256",
                             " text", " raise"})
      same(tool + args + tail);
  // -c code, -W, quotes and newlines in it.
  same("/usr/bin/python3 -c \"import sys\nprint(sys.argv, repr(sys.path[0]))\nprint('it''s')\" a 'b c'");
  same("/usr/bin/python3 -W ignore -c \"import warnings; warnings.warn('w'); print(1)\" 2>&1");
  same("/usr/bin/python3 -c \"import warnings; warnings.warn('shown every run'); print(1)\" 2>&1");
  // Python notes which warnings a place in the code has shown; if that note outlived a run, this
  // repeat would print just the 1.
  same("/usr/bin/python3 -c \"import warnings; warnings.warn('shown every run'); print(1)\" 2>&1");
  same("/usr/bin/python3 -c 'import sys; print(sys.stdin.read() == \"\")'");
  same("/usr/bin/python3 -c 'syntax error here' 2>&1");
  same("cd " + q(dir) + " && /usr/bin/python3 -c 'import os; print(os.getcwd())'");
  // The redirection belongs to python3 alone, so cd's message is not captured: the output is empty
  // and the status is that of the failed cd.
  same("cd " + q(dir / "absent") + " && /usr/bin/python3 -c 'print(1)' 2>&1");
  // Commands the server does not run go through the shell.
  same("/usr/bin/python3 -c 'print(1); print(2)' | wc -l");
  same("/usr/bin/python3 -c 'import os; print(os.environ[\"HOME\"] != \"\")' && echo $HOME >/dev/null");
  same("/usr/bin/python3 " + q(dir / "absent.py") + " 2>&1");
}

TEST_F(ToolRunner, EachRunHasTheCallersFolderEnvironmentAndFreshModules) {
  // One interpreter serves the runs: the point of the runner.
  std::string pid = KeldaTest_runTool("/usr/bin/python3 -c 'import os; print(os.getpid())'");
  EXPECT_EQ(KeldaTest_runTool("/usr/bin/python3 -c 'import os; print(os.getpid())'"), pid);
  // Two failed runs would give equal empty texts, and the comparison above would prove nothing.
  ASSERT_FALSE(pid.empty());

  const std::string show = "/usr/bin/python3 -c 'import os; print(os.getcwd(), os.environ.get(\"KELDA_TOOL_X\"))'";
  setenv("KELDA_TOOL_X", "first", 1);
  EXPECT_EQ(KeldaTest_runTool(show), fs::current_path().string() + " first\n");
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  setenv("KELDA_TOOL_X", "second", 1);
  EXPECT_EQ(KeldaTest_runTool(show), dir.string() + " second\n");
  unsetenv("KELDA_TOOL_X");
  EXPECT_EQ(KeldaTest_runTool(show), dir.string() + " None\n");
  // The working folder belongs to the whole process; it is put back before TearDown removes dir.
  fs::current_path(was);

  // A module beside the script is read again by every run, as a new
  // interpreter would; a file the script leaves open is whole after it.
  const std::string main = "/usr/bin/python3 " + q(dir / "main.py") + " " + q(dir / "left.txt");
  // keep and f live in the script's globals, which keep refers to, so a reference cycle can hold
  // the file open after the last line. The 3000 characters may then still sit in Python's write
  // buffer and reach left.txt only on a flush or close.
  write(dir / "main.py", "import sys, helper\nf = open(sys.argv[1], 'w')\nf.write(helper.WORD * 1000)\n"
                         "def keep(): return f\nprint(helper.WORD)\n");
  write(dir / "helper.py", "WORD = 'one'\n");
  EXPECT_EQ(KeldaTest_runTool(main), "one\n");
  EXPECT_EQ(slurp(dir / "left.txt").size(), 3000u);
  // The new text has another length, so a cached compile of helper.py counts as stale even when
  // both writes fall in the same second.
  write(dir / "helper.py", "WORD = 'three'\n");
  EXPECT_EQ(KeldaTest_runTool(main), "three\n");
  EXPECT_EQ(slurp(dir / "left.txt").size(), 5000u);
  int status = -2;
  // -c searches the current folder, which is no longer dir, so helper could be found only through
  // something main.py's run left behind.
  EXPECT_EQ(KeldaTest_runTool("/usr/bin/python3 -c 'import helper' 2>/dev/null", &status), "");
  EXPECT_EQ(status, 1 << 8); // the script's folder is no later run's
}

// The event scripts of the whole-system tests, built on the test's own clock.
// A test places each line at a time (at: after the line before; line: on
// its clock since the script's start) and the script is written in the
// player's "+ms" form: every line counts from the end of the last "wait
// idle" or "screenshot" before it. What comes after a wait thus starts
// when the viewer has settled, however long that took, and the gaps
// between a gesture's moves stay as the test set them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ViewerScript {
public:
  ViewerScript() = default;
  // A script whose first line is first, at 0.
  explicit ViewerScript(const std::string &first) { at(0, first); }
  // The line `what` dt milliseconds after the line before.
  void at(int dt, const std::string &what) { line(t + dt, what); }
  // The line `what` at ms on the test's clock (never before the line
  // before).
  void line(int ms, const std::string &what) {
    t = ms;
    lines.push_back("+" + std::to_string(t - hold) + " " + what);
    if (what.rfind("wait ", 0) == 0 || what.rfind("screenshot ", 0) == 0) hold = t;
  }
  // The script of text whose lines are "<ms> <event>", each time on the
  // test's clock since the start (blank lines and comments are dropped): a
  // script built from times is then played from the waits, as one built
  // line by line is.
  static ViewerScript fromClock(const std::string &text) {
    ViewerScript s;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      size_t space = l.find(' ');
      if (l.empty() || l[0] == '#' || space == std::string::npos) continue;
      int ms = std::stoi(l.substr(0, space));
      s.line(ms < s.t ? s.t : ms, l.substr(space + 1));
    }
    return s;
  }
  // A finger down at (x, y) dt after the line before, lifted 60 ms later.
  void tap(int dt, int x, int y) {
    std::string p = std::to_string(x) + " " + std::to_string(y);
    at(dt, "touch down 0 " + p);
    at(60, "touch up 0 " + p);
  }
  // A wait for the viewer to settle dt after the line before, then a
  // screenshot to path.
  void settledShot(int dt, const std::string &path, int boundMs = 60000) {
    at(dt, "wait idle " + std::to_string(boundMs));
    at(0, "screenshot " + path);
  }
  // The script's text, one line each.
  std::string text() const {
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
  }
  bool write(const std::string &path) const {
    std::ofstream out(path);
    out << text();
    return bool(out.flush());
  }
  // The test's clock at the last line.
  int now() const { return t; }

private:
  std::vector<std::string> lines;
  int t = 0;    // the test's clock at the last line
  int hold = 0; // the test's clock at the last wait or screenshot
};

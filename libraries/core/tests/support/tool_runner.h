// The commands a test runs for reference tools: what popen(command, "r")
// and pclose give, without a new interpreter for every plain Python run.
// Tests read files back with many short Python tools; each run's start and
// imports (openpyxl alone takes a fifth of a second) cost more than the
// reading. A plain run of /usr/bin/python3 (a script or -c code with its
// arguments, quoted as sh quotes them, its standard error kept, dropped
// with 2>/dev/null or joined to the output with 2>&1) goes to one Python
// server the program starts on first use (tool_server.py), which runs it
// in the caller's folder and environment as its own interpreter would and
// forgets the project's modules it loaded; every other command, and any
// command the server cannot take, runs through the shell as before.
#pragma once

#include <string>

// The command's standard output; status, when given, gets its wait status
// as pclose gives it (-1 when it could not be run). Safe to call from any
// thread; runs one command at a time.
std::string KeldaTest_runTool(const std::string &command, int *status = nullptr);

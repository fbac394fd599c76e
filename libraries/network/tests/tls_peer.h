// The TLS peer of the HTTP client's tests (tls_server.py, a separate
// process started and stopped by its id) and the test certificates it
// presents (tls_certs.sh), whose authority the host is told to trust.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/network/tests/tls_certs.h"
#include "apps/tablet-alien/src/tablet_tcp.h"

// The TLS peer of tls_server.py, started and stopped by process id; its
// arguments are certificate pairs and the script's options.
class TlsPeer {
 public:
  explicit TlsPeer(const std::vector<std::string> &pairs) {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      ::close(out[0]);
      std::vector<std::string> args = {"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/tls_server.py"};
      for (const std::string &p : pairs) args.push_back(p);
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c; // the port, once it listens
    ::close(out[0]);
    port = atoi(line.c_str());
  }
  ~TlsPeer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
  int port = 0;
};

// A private folder of test certificates, their authority trusted by the
// host's TCP layer until remove.
struct TestCertificates {
  bool make() {
    char pattern[] = "/tmp/kelda_https_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    folder = pattern;
    if (KeldaTest_putTestCertificates(folder) != 0) return false;
    Tablet_Tcp_setTrustedCertificates((folder + "/ca.pem").c_str());
    return true;
  }
  void remove() {
    Tablet_Tcp_setTrustedCertificates(nullptr);
    if (folder.empty()) return;
    std::string command = "rm -rf " + folder;
    (void)!system(command.c_str());
    folder.clear();
  }
  // The "cert,key" argument of tls_server.py for one of the pairs.
  std::string pair(const char *name) const { return folder + "/" + name + ".pem," + folder + "/" + name + ".key"; }
  std::string folder;
};

// The viewer's start to its home screen, as a person starts it without a
// document: the viewer's own application (the test build with the file
// viewer's host and product, headless) is timed from the process's start to
// the first frame that holds its home screen ("Start: home drawn", still
// under the splash), to the first frame with the home screen in view ("Start:
// home shown", the splash gone after its hold) and, with the dashboard, to
// its news strip showing four items. The dashboard reads a feed of 15
// entries, each with a picture, from python's http.server on 127.0.0.1;
// beside it the same start runs as an edition build with the dashboard
// configured off, which starts on the explorer and reads no news. The
// engine heap's peak (reported with each line) and the process's peak
// resident size are kept; the engine's cap is 64 MiB.
//
// KELDA_BENCH_RUNS processes per form (5 when unset); the iteration time is
// the median time to the first home frame.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

using bench_process::Clock;
using bench_process::median;
using bench_process::msSince;
using bench_process::runProcess;

const int Entries = 15;

void writeUtf16(const fs::path &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f.put((char)0xFF);
  f.put((char)0xFE);
  for (char c : text) {
    f.put(c);
    f.put(0);
  }
}

// The feed, its pictures and the server script in folder.
bool writeFeed(const fs::path &folder) {
  fs::path www = folder / "www";
  std::error_code ec;
  fs::create_directories(www, ec);
  std::ofstream(folder / "pictures.py")
      << "import zlib,struct,sys\n"
         "c=lambda t,d:struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
         "for i in range(int(sys.argv[2])):\n"
         "    raw=b''.join(b'\\x00'+bytes((i*16%256,80,200-i*8))*160 for _ in range(120))\n"
         "    open('%s/p%d.png'%(sys.argv[1],i),'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',"
         "struct.pack('>IIBBBBB',160,120,8,2,0,0,0))+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))\n";
  if (system(("/usr/bin/python3 " + (folder / "pictures.py").string() + " " + www.string() + " " +
              std::to_string(Entries))
                 .c_str()) != 0)
    return false;
  std::string entries;
  for (int i = 0; i < Entries; i++) {
    char entry[384];
    snprintf(entry, sizeof entry,
             "<entry><title>News item %d</title><id>urn:bench:%d</id><updated>2024-05-%02dT10:00:00Z</updated>"
             "<link href='https://news.example.test/%d'/><content type='image/png' src='/p%d.png'/></entry>",
             i, i, 1 + i, i, i);
    entries += entry;
  }
  std::ofstream(www / "feed.xml") << "<?xml version='1.0' encoding='utf-8'?><feed xmlns='http://www.w3.org/2005/Atom'>"
                                     "<title>Bench</title><id>urn:bench</id><updated>2024-05-20T10:00:00Z</updated>"
                                  << entries << "</feed>";
  std::ofstream(folder / "serve.py")
      << "import http.server,sys\n"
         "class H(http.server.SimpleHTTPRequestHandler):\n"
         "    def __init__(self,*a,**k):\n        super().__init__(*a,directory=sys.argv[1],**k)\n"
         "    def do_GET(self):\n"
         "        if self.path.startswith('/news/'): self.path='/feed.xml'\n"
         "        return super().do_GET()\n"
         "    def log_message(self,*a): pass\n"
         "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\nprint(s.server_port,flush=True)\ns.serve_forever()\n";
  return true;
}

// The feed server; its port, or 0.
struct Server {
  pid_t pid = -1;
  int port = 0;
  explicit Server(const fs::path &folder) {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl("/usr/bin/python3", "python3", (folder / "serve.py").c_str(), (folder / "www").c_str(), (char *)nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port = atoi(line.c_str());
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

struct Run {
  bool ok = false;
  double drawnMs = -1, shownMs = -1, newsMs = -1;
  long heapPeak = 0, rssKiB = 0;
};

// The heap peak at the end of a "Start: ..." line.
long peakOf(const std::string &line) {
  size_t space = line.rfind(' ');
  return space != std::string::npos ? atol(line.c_str() + space + 1) : 0;
}

Run start(const fs::path &home, bool dashboard) {
  Run r;
  fs::path script = home / "script";
  std::ofstream(script) << "0 wait idle 60000\n0 exit\n";
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "TZ=UTC", "KELDA_DIRECTORY=/",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_FIRST_FRAME=1",
                                  "ASAN_OPTIONS=detect_leaks=0"};
  if (dashboard) env.push_back("KELDA_START_NEWS=4");
  else env.push_back("KELDA_START_EDITION=1");
  std::vector<std::string> args = {KELDA_START_VIEWER, "--headless", "--script", script.string()};
  auto begin = Clock::now();
  int status = runProcess(
      args, &env, begin,
      [&](const std::string &l, double at) {
        const char *kind = dashboard ? "dashboard" : "explorer";
        if (r.drawnMs < 0 && l.find(std::string("Start: home drawn ") + kind) != std::string::npos) r.drawnMs = at;
        if (r.shownMs < 0 && l.find(std::string("Start: home shown ") + kind) != std::string::npos) r.shownMs = at;
        if (r.newsMs < 0 && l.find("Start: news 4 ") != std::string::npos) r.newsMs = at;
        if (l.find("Start: ") != std::string::npos && peakOf(l) > r.heapPeak) r.heapPeak = peakOf(l);
      },
      nullptr, &r.rssKiB);
  r.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.drawnMs >= 0 && r.shownMs >= 0 &&
         (!dashboard || r.newsMs >= 0);
  return r;
}

void startToHome(benchmark::State &state, bool dashboard) {
  int runs = 5;
  if (const char *n = getenv("KELDA_BENCH_RUNS"))
    if (atoi(n) > 0) runs = atoi(n);
  char tmpl[] = "/tmp/kelda-bench-dashboard-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path folder = tmpl, home = folder / "home";
  std::error_code ec;
  fs::create_directories(home / ".config" / "kelda", ec);
  fs::create_directories(home / "Documents", ec);
  if (!writeFeed(folder)) {
    state.SkipWithError("no python3 to write the feed");
    fs::remove_all(folder, ec);
    return;
  }
  Server server(folder);
  if (server.port <= 0) {
    state.SkipWithError("no feed server");
    fs::remove_all(folder, ec);
    return;
  }
  std::string properties =
      "[default]\r\nNews_feedEndpoint=http://127.0.0.1:" + std::to_string(server.port) + "/news\r\n";
  if (!dashboard) properties += "QuarelConfigKyl_enableDashboard=0\r\nQuarelConfigKyl_enableVisualExplorer=1\r\n";
  std::vector<double> drawn, shown, news, heap, rss;
  int failed = 0;
  for (auto _ : state) {
    drawn.clear(), shown.clear(), news.clear(), heap.clear(), rss.clear();
    failed = 0;
    for (int i = 0; i < runs; i++) {
      // Each run starts from the same settings: no index or database left
      // by the run before.
      fs::remove_all(home / ".config", ec);
      fs::remove_all(home / ".local", ec);
      fs::create_directories(home / ".config" / "kelda", ec);
      writeUtf16(home / ".config" / "kelda" / "property.dat", properties);
      Run r = start(home, dashboard);
      if (!r.ok) {
        failed++;
        continue;
      }
      drawn.push_back(r.drawnMs);
      shown.push_back(r.shownMs);
      if (r.newsMs >= 0) news.push_back(r.newsMs);
      heap.push_back(r.heapPeak / 1048576.0);
      rss.push_back(r.rssKiB / 1024.0);
    }
    state.SetIterationTime(median(drawn) / 1000.0);
  }
  fs::remove_all(folder, ec);
  double heapMax = 0;
  for (double h : heap) heapMax = h > heapMax ? h : heapMax;
  state.counters["runs"] = runs;
  state.counters["failed"] = failed;
  state.counters["drawn_med_ms"] = median(drawn);
  state.counters["shown_med_ms"] = median(shown);
  if (dashboard) state.counters["news4_med_ms"] = median(news);
  state.counters["heap_peak_max_MiB"] = heapMax;
  state.counters["rss_med_MiB"] = median(rss);
  state.SetLabel(dashboard ? "dashboard, 15-entry feed on loopback" : "edition build, dashboard off");
}

const bool registered = [] {
  benchmark::RegisterBenchmark("BM_StartToHome/dashboard", startToHome, true)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_StartToHome/no_dashboard", startToHome, false)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace

// The whole-system harness: runs the test build of the viewer on one file
// and reads back what it reported. Contracts are in open_harness.h.
#include "tests/open_harness.h"

#include <png.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "tests/viewer_run.h"

namespace fs = std::filesystem;

std::string OpenHarness_findings(const std::string &out) {
  static const char *const Marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                      "bytes of engine memory left", "refused to shut down",
                                      "still busy when the wait for idle ended", "AlienError_fatal"};
  std::string found;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(pos, end - pos);
    for (const char *mark : Marks)
      if (line.find(mark) != std::string::npos) {
        found += line + "\n";
        break;
      }
    pos = end + 1;
  }
  return found;
}

OpenHarness_Result::OpenHarness_Result(OpenHarness_Result &&o) noexcept
    : ran(o.ran), loadCode(o.loadCode), category(o.category), exportResult(o.exportResult), pages(o.pages),
      png(std::move(o.png)), thenPng(std::move(o.thenPng)), exitStatus(o.exitStatus),
      framework(o.framework), settleRedraws(o.settleRedraws), redrawsAfterSettled(o.redrawsAfterSettled), stillBusy(o.stillBusy), clean(o.clean),
      findings(std::move(o.findings)), output(std::move(o.output)), folder(std::move(o.folder)) {
  o.folder.clear();
}

OpenHarness_Result::~OpenHarness_Result() {
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

bool OpenHarness_copyFolders(const std::string &from, const std::vector<std::string> &folders,
                             const std::string &into) {
  std::error_code ec;
  for (const std::string &folder : folders) {
    fs::path source = fs::path(from) / folder, target = fs::path(into) / folder;
    fs::create_directories(target, ec);
    if (ec) return false;
    for (const fs::directory_entry &e : fs::directory_iterator(source, ec)) {
      if (!e.is_regular_file()) continue;
      fs::path copy = target / e.path().filename();
      fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing, ec);
      // Writable, as a person's own documents are.
      if (!ec) fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, ec);
      if (ec) return false;
    }
    if (ec) return false;
  }
  return true;
}

OpenHarness_Copy::OpenHarness_Copy(const std::string &from, const std::vector<std::string> &folders) {
  char tmpl[] = "/tmp/kelda-copy-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  folder = tmpl;
  if (!OpenHarness_copyFolders(from, folders, folder)) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    folder.clear();
  }
}

OpenHarness_Copy::~OpenHarness_Copy() {
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

namespace {

const std::string StillBusy = "tablet-platform: still busy when the wait for idle ended\n";

// The application's outcome of one load in its part of the trace: true
// once it was shown or an error was reported, with the code (0 shown).
bool loadOutcome(const std::string &part, const std::string &url, long *code) {
  size_t error = part.find("FileViewer: error ");
  if (error != std::string::npos) {
    *code = atol(part.c_str() + error + 18);
    return true;
  }
  if (part.find("FileViewer: loaded " + url + "\n") != std::string::npos) {
    *code = 0;
    return true;
  }
  return false;
}

// The part of the trace from the line that starts loading url to the next
// such line.
std::string loadPart(const std::string &out, const std::string &url) {
  size_t from = out.find("FileViewer: loading " + url + "\n");
  if (from == std::string::npos) return "";
  size_t to = out.find("FileViewer: loading ", from + 1);
  return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The address the application gives a file under its file folder.
std::string localUrl(const std::string &name) { return "file://localhost/" + name; }

void keepPng(const std::string &png, const std::string &name) {
  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep == nullptr || png.empty()) return;
  std::error_code ec;
  fs::copy_file(png, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
}

// The application's road: the file is the document the viewer is invoked
// on; the first wait ends once its load has ended (or, with clearScreen,
// once the screen has settled with the chrome gone).
void openInApplication(const std::string &path, bool remote, const fs::path &file, const OpenHarness_Options &options,
                       OpenHarness_Result &r) {
  std::string shot = r.folder + "/screen.png", thenShot = r.folder + "/then.png", script = r.folder + "/script";
  const std::string wait = "0 wait idle " + std::to_string(options.waitMs) + "\n";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return;
  std::string then = options.then.empty() ? "" : options.then + wait + "0 screenshot " + thenShot + "\n";
  fputs((wait + "0 screenshot " + shot + "\n" + then + "0 exit\n").c_str(), f);
  fclose(f);
  std::vector<std::string> env = {"KELDA_DIRECTORY=" + (remote ? r.folder : file.parent_path().string()),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
  if (!options.clearScreen) env.push_back("KELDA_START_LOADED_IDLE=1");
  env.insert(env.end(), options.env.begin(), options.env.end());
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--script", script, "--size",
                                  std::to_string(options.width) + "x" + std::to_string(options.height),
                                  remote ? path : file.string()},
                                 env);
  r.output = run.out;
  r.exitStatus = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  // The invoked document is the first the application loads (a file that
  // is not there keeps its whole path in its address).
  std::string url;
  size_t loading = run.out.find("FileViewer: loading ");
  if (loading != std::string::npos) {
    size_t end = run.out.find('\n', loading);
    url = run.out.substr(loading + 20, end == std::string::npos ? std::string::npos : end - loading - 20);
  }
  r.ran = !url.empty() && loadOutcome(loadPart(run.out, url), url, &r.loadCode);
  if (r.ran && r.loadCode != 0) r.category = (int)r.loadCode;
  r.stillBusy = run.out.find(StillBusy) != std::string::npos;
  r.findings = OpenHarness_findings(run.out);
  // The viewer ends with status 3 when the document it was started on did
  // not load, after a clean shut-down; with 0 when it loaded.
  int expected = r.ran && r.loadCode != 0 ? 3 : 0;
  if (r.exitStatus != expected && r.findings.empty())
    r.findings = "the viewer ended with status " + std::to_string(r.exitStatus) + "\n";
  r.clean = r.exitStatus == expected && r.findings.empty();
  if (!options.then.empty() && fs::exists(thenShot)) r.thenPng = thenShot;
  if (fs::exists(shot)) {
    r.png = shot;
    keepPng(shot, file.filename().string());
  }
}

} // namespace

OpenHarness_Result OpenHarness_open(const std::string &path, const OpenHarness_Options &options) {
  OpenHarness_Result r;
  char tmpl[] = "/tmp/kelda-open-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return r;
  r.folder = tmpl;
  std::error_code ec;
  // An http or https address is opened as it stands, from no folder.
  bool remote = path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
  fs::path file = remote ? fs::path(r.folder) / "remote" : fs::absolute(path, ec);
  if (ec) return r;
  // The viewer writes into its file directory: it reads a copy.
  if (!remote) {
    fs::path copy = fs::path(r.folder) / "files";
    if (!OpenHarness_copyFolders(file.parent_path().string(), {""}, copy.string())) return r;
    file = copy / file.filename();
  }
  r.framework = options.framework || !options.exportPdf.empty() || options.pages || !options.intSettings.empty();
  if (!r.framework) {
    openInApplication(path, remote, file, options, r);
    return r;
  }
  std::string shot = r.folder + "/screen.png", thenShot = r.folder + "/then.png", script = r.folder + "/script";
  // The first wait covers the engine's start, the load and the layout; the
  // second lets the screenshot's own redraw finish before the exit.
  const std::string wait = "0 wait idle " + std::to_string(options.waitMs) + "\n";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return r;
  std::string then = options.then.empty() ? "" : options.then + wait + "0 screenshot " + thenShot + "\n";
  fputs((wait + "0 screenshot " + shot + "\n" + then + wait + "0 exit\n").c_str(), f);
  fclose(f);
  std::vector<std::string> env = {"KELDA_DIRECTORY=" + file.parent_path().string(),
                                  "KELDA_VIEW_OPEN=" + (remote ? path : file.filename().string())};
  if (!options.exportPdf.empty()) {
    env.push_back("KELDA_VIEW_EXPORT=" + options.exportPdf);
    env.push_back("KELDA_VIEW_EXPORT_MODE=" + std::to_string(options.exportMode));
  }
  if (options.pages) env.push_back("KELDA_VIEW_PAGES=" + r.folder);
  env.push_back("KELDA_VIEW_NO_GLIDE=1");
  // The readers' pages are looked at as laid out, at 100 % from the top
  // left: not fitted to the screen, small pages neither zoomed up nor
  // glided to the centre (a caller's own setting comes later and wins).
  std::string settings = "FV_InitialZoom=6553600;FitSmallImages=0";
  for (const std::string &s : options.intSettings) settings += ";" + s;
  if (!settings.empty()) env.push_back("KELDA_VIEW_SETINT=" + settings);
  env.insert(env.end(), options.env.begin(), options.env.end());
  ViewerRun run = ViewerRun_start(
      {"--headless", "--script", script, "--size",
       std::to_string(options.width) + "x" + std::to_string(options.height)},
      env);
  r.output = run.out;
  r.exitStatus = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  size_t at = run.out.find("ViewGlue: load ");
  if (at != std::string::npos &&
      sscanf(run.out.c_str() + at, "ViewGlue: load %ld %d", &r.loadCode, &r.category) == 2)
    r.ran = true;
  at = run.out.find("ViewGlue: export ");
  if (at != std::string::npos) sscanf(run.out.c_str() + at, "ViewGlue: export %d", &r.exportResult);
  at = run.out.find("ViewGlue: pages ");
  if (at != std::string::npos) sscanf(run.out.c_str() + at, "ViewGlue: pages %d", &r.pages);
  // Redraws after the first frame, and after the screen first settled: the
  // trace lines ending in "FileViewer: redraw" after the line that reports
  // the load, and after the one that says the screen is idle.
  static const std::string redraw = "FileViewer: redraw";
  auto redrawsAfter = [&](const char *mark) {
    size_t from = run.out.find(mark);
    if (from == std::string::npos) return -1;
    int n = 0;
    for (size_t end = run.out.find('\n', from); end != std::string::npos; end = run.out.find('\n', end + 1))
      if (end >= redraw.size() && run.out.compare(end - redraw.size(), redraw.size(), redraw) == 0) n++;
    return n;
  };
  r.settleRedraws = redrawsAfter("ViewGlue: load ");
  r.redrawsAfterSettled = redrawsAfter("ViewGlue: images idle");
  r.stillBusy = run.out.find("still busy when the wait for idle ended") != std::string::npos;
  r.findings = OpenHarness_findings(run.out);
  // A file that did not load ends the viewer with status 3 after a clean
  // shut-down; one that loaded with 0.
  int expected = r.ran && r.loadCode != 0 ? 3 : 0;
  if (r.exitStatus != expected && r.findings.empty())
    r.findings = "the viewer ended with status " + std::to_string(r.exitStatus) + "\n";
  r.clean = r.exitStatus == expected && r.findings.empty();
  if (!options.then.empty() && fs::exists(thenShot)) r.thenPng = thenShot;
  if (fs::exists(shot)) {
    r.png = shot;
    keepPng(shot, file.filename().string());
  }
  return r;
}

OpenHarness_Batch::OpenHarness_Batch(OpenHarness_Batch &&o) noexcept
    : ran(o.ran), exitStatus(o.exitStatus), clean(o.clean), findings(std::move(o.findings)),
      output(std::move(o.output)), files(std::move(o.files)), folder(std::move(o.folder)) {
  o.folder.clear();
}

OpenHarness_Batch::~OpenHarness_Batch() {
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

OpenHarness_Batch OpenHarness_openEach(const std::string &root, const std::vector<OpenHarness_File> &files,
                                       bool screenshots, int width, int height) {
  OpenHarness_Batch b;
  char tmpl[] = "/tmp/kelda-each-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return b;
  b.folder = tmpl;
  std::string script = b.folder + "/script";
  {
    FILE *f = fopen(script.c_str(), "w");
    if (f == nullptr) return b;
    std::string text = "0 wait idle 60000\n";
    for (size_t i = 0; i < files.size(); i++) {
      text += "0 invoke " + files[i].name + "\n";
      if (!files[i].then.empty()) text += "0 wait idle 60000\n" + files[i].then;
      text += "0 wait idle 120000\n";
      if (screenshots) text += "0 screenshot " + b.folder + "/" + std::to_string(i) + ".png\n";
      if (!files[i].after.empty()) text += files[i].after + (files[i].afterSettles ? "" : "0 wait idle 120000\n");
    }
    text += "0 exit\n";
    fputs(text.c_str(), f);
    fclose(f);
  }
  // The viewer writes into its file directory: it reads a copy of the
  // folders the files are in.
  std::vector<std::string> folders;
  for (const OpenHarness_File &file : files) {
    std::string folder = fs::path(file.name).parent_path().string();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  std::string copy = b.folder + "/files";
  if (!OpenHarness_copyFolders(root, folders, copy)) return b;
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--script", script, "--size",
                                  std::to_string(width) + "x" + std::to_string(height)},
                                 {"KELDA_DIRECTORY=" + copy, std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_START_LOADED_IDLE=1", "KELDA_START_CHROME_MS=100"});
  b.output = run.out;
  b.exitStatus = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  b.ran = b.exitStatus >= 0;
  // A wait beside a file's own script lines (a question it asks, a gesture
  // half done) may end with the application still busy: that is the
  // file's, not a finding.
  std::string out = run.out;
  for (size_t i = 0; i < files.size(); i++) {
    OpenHarness_Opened o;
    o.name = files[i].name;
    std::string url = localUrl(o.name);
    o.trace = loadPart(run.out, url);
    o.ended = loadOutcome(o.trace, url, &o.loadCode);
    int allowed = !files[i].then.empty() + OpenHarness_count(files[i].then + files[i].after, " wait idle ");
    o.stillBusy = OpenHarness_count(o.trace, StillBusy) > allowed;
    for (int n = 0; n < allowed; n++) {
      size_t at = out.find(StillBusy);
      if (at != std::string::npos) out.erase(at, StillBusy.size());
    }
    std::string png = b.folder + "/" + std::to_string(i) + ".png";
    if (screenshots && o.ended && o.loadCode == 0 && fs::exists(png)) {
      o.png = png;
      std::string kept = o.name;
      for (char &c : kept)
        if (c == '/') c = '-';
      keepPng(png, kept);
    }
    b.files.push_back(std::move(o));
  }
  b.findings = OpenHarness_findings(out);
  if (b.exitStatus != 0 && b.findings.empty())
    b.findings = "the viewer ended with status " + std::to_string(b.exitStatus) + "\n";
  b.clean = b.exitStatus == 0 && b.findings.empty();
  return b;
}

OpenHarness_EachBatch::OpenHarness_EachBatch(OpenHarness_EachBatch &&o) noexcept
    : exitStatus(o.exitStatus), clean(o.clean), findings(std::move(o.findings)), stoppedIn(std::move(o.stoppedIn)),
      output(std::move(o.output)), files(std::move(o.files)), folder(std::move(o.folder)) {
  o.folder.clear();
}

OpenHarness_EachBatch::~OpenHarness_EachBatch() {
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

OpenHarness_EachBatch OpenHarness_frameworkEach(const std::vector<std::string> &paths,
                                                const OpenHarness_EachOptions &options) {
  OpenHarness_EachBatch b;
  if (paths.empty()) return b;
  char tmpl[] = "/tmp/kelda-pages-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return b;
  b.folder = tmpl;
  // The viewer writes into its file directory: it reads a copy of each
  // folder the files are in, the n-th under files/<n>.
  const fs::path files = fs::path(b.folder) / "files";
  std::vector<std::string> folders, names;
  for (const std::string &path : paths) {
    std::error_code ec;
    fs::path file = fs::absolute(path, ec);
    std::string parent = file.parent_path().string();
    auto at = std::find(folders.begin(), folders.end(), parent);
    if (at == folders.end()) {
      if (!OpenHarness_copyFolders(parent, {""}, (files / std::to_string(folders.size())).string())) return b;
      at = folders.insert(folders.end(), parent);
    }
    names.push_back(std::to_string(at - folders.begin()) + "/" + file.filename().string());
  }
  std::string script = b.folder + "/script", list = b.folder + "/list";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return b;
  // A wait per file covers its load, its layout and the drawing of its
  // pages; the next file opens once the one before has settled. A redraw
  // queued before the key may answer the first wait after it with the
  // file before's idle, so each file has a second wait, which only redraws
  // after the key answer.
  std::string text = "0 wait idle 60000\n";
  for (size_t i = 1; i < names.size(); i++) text += "0 key down n\n0 wait idle 60000\n0 wait idle 60000\n";
  fputs((text + "0 exit\n").c_str(), f);
  fclose(f);
  f = fopen(list.c_str(), "w");
  if (f == nullptr) return b;
  for (size_t i = 1; i < names.size(); i++) fprintf(f, "%s\n", names[i].c_str());
  fclose(f);
  std::error_code ec;
  for (size_t i = 0; i < names.size() && options.pages; i++)
    fs::create_directories(fs::path(b.folder) / "pages" / std::to_string(i), ec);
  // As OpenHarness_open opens files on this road: at 100 %, from the top left.
  std::string settings = "FV_InitialZoom=6553600;FitSmallImages=0";
  for (const std::string &s : options.intSettings) settings += ";" + s;
  std::vector<std::string> env = {"KELDA_DIRECTORY=" + files.string(), "KELDA_VIEW_OPEN=" + names[0],
                                  "KELDA_VIEW_EACH=" + list, "KELDA_VIEW_NO_GLIDE=1", "KELDA_VIEW_SETINT=" + settings};
  if (options.pages) env.push_back("KELDA_VIEW_PAGES=" + b.folder + "/pages");
  if (options.exportPdf) {
    fs::create_directories(fs::path(b.folder) / "exports", ec);
    env.push_back("KELDA_VIEW_EXPORT=" + b.folder + "/exports");
    env.push_back("KELDA_VIEW_EXPORT_MODE=" + std::to_string(options.exportMode));
  }
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"}, env);
  b.output = run.out;
  b.exitStatus = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  long lastCode = -1;
  for (size_t i = 0; i < names.size(); i++) {
    OpenHarness_EachFile p;
    p.path = paths[i];
    if (options.pages) p.folder = b.folder + "/pages/" + std::to_string(i);
    if (options.exportPdf) p.exportPdf = b.folder + "/exports/" + std::to_string(i) + ".pdf";
    std::string mark = "ViewGlue: open " + std::to_string(i) + " " + names[i] + "\n";
    size_t from = run.out.find(mark);
    if (from != std::string::npos) {
      size_t to = run.out.find("ViewGlue: open ", from + mark.size());
      p.trace = run.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
      b.stoppedIn = p.path;
    }
    size_t at = p.trace.find("ViewGlue: load ");
    p.ran = at != std::string::npos && sscanf(p.trace.c_str() + at, "ViewGlue: load %ld", &p.loadCode) == 1;
    at = p.trace.find("ViewGlue: pages ");
    if (at != std::string::npos) sscanf(p.trace.c_str() + at, "ViewGlue: pages %d", &p.pages);
    at = p.trace.find("ViewGlue: export ");
    if (at != std::string::npos) sscanf(p.trace.c_str() + at, "ViewGlue: export %d", &p.exportResult);
    if (p.ran) lastCode = p.loadCode;
    b.files.push_back(std::move(p));
  }
  // The last file opened is the one the viewer stopped in, unless it shut
  // down (its glue says "closed" as it stops).
  if (run.out.find("ViewGlue: closed\n") != std::string::npos) b.stoppedIn.clear();
  b.findings = OpenHarness_findings(run.out);
  // The exit status follows the last load: 3 when it did not load.
  int expected = lastCode != 0 ? 3 : 0;
  if (b.exitStatus != expected && b.findings.empty())
    b.findings = "the viewer ended with status " + std::to_string(b.exitStatus) + "\n";
  b.clean = b.stoppedIn.empty() && b.exitStatus == expected && b.findings.empty();
  return b;
}

namespace {

// The 0xRRGGBB colour of the pixel at p (three bytes).
inline uint32_t colourAt(const uint8_t *p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }

} // namespace

uint32_t OpenHarness_Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
  return colourAt(&rgb[((size_t)y * width + x) * 3]);
}

bool OpenHarness_readPng(const std::string &path, OpenHarness_Image *image) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    fclose(f);
    return false;
  }
#ifdef PNG_IGNORE_ADLER32
  // The pixels' checksum repeats what each chunk's CRC already checks, at a
  // third of the read's cost.
  png_set_option(p, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_init_io(p, f);
  png_read_info(p, info);
  png_set_strip_alpha(p);
  png_set_strip_16(p);
  png_read_update_info(p, info);
  image->width = (int)png_get_image_width(p, info);
  image->height = (int)png_get_image_height(p, info);
  if (png_get_channels(p, info) != 3) {
    png_destroy_read_struct(&p, &info, nullptr);
    fclose(f);
    return false;
  }
  // Every row is read over what the picture held (a picture read before
  // keeps its memory).
  image->rgb.resize((size_t)image->width * image->height * 3);
  for (int y = 0; y < image->height; y++) png_read_row(p, &image->rgb[(size_t)y * image->width * 3], nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  fclose(f);
  return true;
}

namespace {

inline bool nearEnough(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = (int)((got >> shift) & 0xFF), b = (int)((want >> shift) & 0xFF);
    if (a - b > 8 || b - a > 8) return false;
  }
  return true;
}

} // namespace

bool OpenHarness_nearColour(uint32_t got, uint32_t want) { return nearEnough(got, want); }

namespace {

// The box clipped to the picture: false when nothing of it is left.
bool clip(const OpenHarness_Image &image, int *x0, int *y0, int *x1, int *y1) {
  *x0 = std::max(*x0, 0), *y0 = std::max(*y0, 0);
  *x1 = std::min(*x1, image.width), *y1 = std::min(*y1, image.height);
  return *x0 < *x1 && *y0 < *y1;
}

} // namespace

int OpenHarness_countNotNear(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1,
                             int step) {
  if (step < 1 || !clip(image, &x0, &y0, &x1, &y1)) return 0;
  int n = 0;
  for (int y = y0; y < y1; y += step) {
    const uint8_t *row = image.rgb.data() + (size_t)y * image.width * 3;
    for (int x = x0; x < x1; x += step) n += !nearEnough(colourAt(row + (size_t)x * 3), colour);
  }
  return n;
}

int OpenHarness_countExactly(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1) {
  if (!clip(image, &x0, &y0, &x1, &y1)) return 0;
  int n = 0;
  for (int y = y0; y < y1; y++) {
    const uint8_t *row = image.rgb.data() + (size_t)y * image.width * 3;
    for (int x = x0; x < x1; x++) n += colourAt(row + (size_t)x * 3) == colour;
  }
  return n;
}

int OpenHarness_countDiffering(const OpenHarness_Image &a, const OpenHarness_Image &b, int top, int past) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int n = 0;
  const size_t row = (size_t)a.width * 3;
  for (size_t y = (size_t)std::max(top, 0); y < (size_t)a.height && n <= past; y++)
    for (size_t i = y * row, end = i + row; i < end; i += 3) n += !nearEnough(colourAt(&a.rgb[i]), colourAt(&b.rgb[i]));
  return n;
}

std::string OpenHarness_ocr(const std::string &png, int x, int y, int w, int h, int scale) {
  std::string crop = png + "." + std::to_string(x) + "_" + std::to_string(y) + ".png";
  std::string cmd = "OMP_THREAD_LIMIT=1 MAGICK_THREAD_LIMIT=1 /usr/bin/convert '" + png + "' -crop " +
                    std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
  if (scale != 100) cmd += " -scale " + std::to_string(scale) + "%";
  cmd += " '" + crop + "' && OMP_THREAD_LIMIT=1 tesseract '" + crop + "' stdout --psm 7 2>/dev/null";
  std::string text = ViewerRun_output(cmd);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\f')) text.pop_back();
  return text;
}

std::vector<std::string> OpenHarness_linesWith(const std::string &output,
                                               const std::vector<std::string> &markers) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(pos, end - pos);
    for (const std::string &m : markers) {
      size_t at = line.find(m);
      if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    pos = end + 1;
  }
  return lines;
}

int OpenHarness_count(const std::string &output, const std::string &text) {
  int n = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) n++;
  return n;
}

std::vector<OpenHarness_Tile> OpenHarness_tiles(const OpenHarness_Image &image, uint32_t colour, int size) {
  std::vector<OpenHarness_Tile> found;
  std::vector<char> seen((size_t)image.width * image.height, 0);
  auto take = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    char &s = seen[(size_t)y * image.width + x];
    if (s || !OpenHarness_nearColour(image.at(x, y), colour)) return false;
    s = 1;
    return true;
  };
  for (int y0 = 0; y0 < image.height; y0++)
    for (int x0 = 0; x0 < image.width; x0++) {
      if (!take(x0, y0)) continue;
      OpenHarness_Tile tile{x0, y0, x0, y0, 0};
      long count = 0;
      std::vector<std::pair<int, int>> todo = {{x0, y0}};
      while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        count++;
        tile.l = std::min(tile.l, x), tile.r = std::max(tile.r, x);
        tile.t = std::min(tile.t, y), tile.b = std::max(tile.b, y);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          if (take(x + dx, y + dy)) todo.push_back({x + dx, y + dy});
      }
      if (tile.r - tile.l + 1 < size || tile.b - tile.t + 1 < size) continue;
      tile.share = (double)count / ((double)(tile.r - tile.l + 1) * (tile.b - tile.t + 1));
      found.push_back(tile);
    }
  return found;
}

std::string OpenHarness_commandOutput(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

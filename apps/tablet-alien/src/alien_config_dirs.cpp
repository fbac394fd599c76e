// The host's directories and the properties directory it gives the engine.
#include "apps/tablet-alien/src/alien_config_dirs.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libraries/platform/alien_config.h"
#include "libraries/platform/alien_file.h"

static const char kAppName[] = "kelda";

static const char *absoluteEnv(const char *name) {
  const char *value = getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The file folder (KELDA_DIRECTORY) as an absolute host path without a
// trailing slash; empty when it is the whole file system or not set, and
// 0 when it is relative and cannot be resolved.
static int fileFolder(std::string *base) {
  const char *folder = getenv("KELDA_DIRECTORY");
  *base = folder != nullptr ? folder : "";
  if (!base->empty() && (*base)[0] != '/') {
    char resolved[PATH_MAX];
    if (realpath(folder, resolved) == nullptr) return 0;
    *base = resolved;
  }
  while (!base->empty() && base->back() == '/') base->pop_back();
  return 1;
}

// An absolute path as the engine sees it inside its file folder: a host
// path that lies inside the folder (written as it is, or through links
// that lead there) loses the folder in front of it; any other path is
// taken to be written in the folder already.
static std::string inEngineSpace(const char *path) {
  std::string base;
  if (!fileFolder(&base) || base.empty()) return path;
  auto inside = [](const std::string &host, const std::string &folder, std::string *rest) {
    if (host.compare(0, folder.size(), folder) != 0 || (host.size() > folder.size() && host[folder.size()] != '/'))
      return false;
    *rest = host.substr(folder.size());
    return true;
  };
  // A path that exists is compared once its links and dots are resolved;
  // one that does not yet is compared as written, without dot-dots.
  std::string rest;
  char real[PATH_MAX], realBase[PATH_MAX];
  if (realpath(path, real) != nullptr)
    return realpath(base.c_str(), realBase) != nullptr && inside(real, realBase, &rest) ? rest : path;
  if (strstr(path, "/..") == nullptr && inside(path, base, &rest)) return rest;
  return path;
}

int AlienConfig_homeDirectory(std::string *path) {
  const char *home = absoluteEnv("HOME");
  if (home == nullptr) return -1;
  *path = inEngineSpace(home);
  return 0;
}

// $variable/kelda, or $HOME/fallback/kelda when the variable is not an
// absolute path.
static int xdgDirectory(const char *variable, const char *fallback, std::string *path) {
  std::string home;
  if (AlienConfig_homeDirectory(&home) != 0) return -1;
  const char *base = absoluteEnv(variable);
  *path = base != nullptr ? inEngineSpace(base) : home + "/" + fallback;
  *path += "/";
  *path += kAppName;
  return 0;
}

int AlienConfig_settingsDirectory(std::string *path) {
  return xdgDirectory("XDG_CONFIG_HOME", ".config", path);
}

int AlienConfig_dataDirectory(std::string *path) {
  return xdgDirectory("XDG_DATA_HOME", ".local/share", path);
}

int AlienConfig_documentsDirectory(std::string *path) {
  std::string home;
  if (AlienConfig_homeDirectory(&home) != 0) return -1;
  *path = home + "/Documents";
  return 0;
}

int AlienConfig_uiModelDirectory(std::string *path) {
  char program[4096];
  ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  if (n <= 0) return -1;
  program[n] = 0;
  char *slash = strrchr(program, '/');
  if (slash == nullptr) return -1;
  *path = std::string(program, (size_t)(slash - program)) + "/uimodel/system";
  return 0;
}

// Creates path and its missing parents, private to the user, through the
// host's file service: inside the file folder a folder of the path that is
// a link leading out of it is refused, and nothing is made behind it.
// The folders before from (the file folder's own path) are not made.
static int makeDirectories(const std::string &path, size_t from) {
  for (size_t i = from + 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    if (AlienFile_mkdir(nullptr, path.substr(0, i).c_str()) != 0) return -1;
  }
  return 0;
}

// Whether every folder of path that is there can be reached through the
// host's file service; when one cannot, *why says what it is: a link to a
// folder that is missing, a link that loops, or one that leads out of the
// file folder.
static bool reachable(const std::string &path, size_t from, std::string *why) {
  for (size_t i = from + 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    struct stat st;
    if (lstat(prefix.c_str(), &st) != 0) return true; // made later, inside
    if (AlienFile_exists(nullptr, prefix.c_str()) == 1) continue;
    struct stat target;
    int reason = stat(prefix.c_str(), &target) != 0 ? errno : 0;
    const char *link = !S_ISLNK(st.st_mode) ? nullptr
                       : reason == ELOOP    ? "a link that loops"
                       : reason == ENOENT   ? "a link to a folder that is missing"
                                            : nullptr;
    *why = "the settings folder " + path;
    if (link == nullptr) *why += " leads out of the file folder";
    else if (prefix == path) *why += std::string(" is ") + link;
    else *why += " is reached through " + prefix + ", " + link;
    return false;
  }
  return true;
}

// The host path of a path the engine reads inside its file folder
// (KELDA_DIRECTORY, where the engine's "file://localhost/" Urls lead): the
// folder put in front of it, or the path itself when the folder is the
// whole file system. A folder that is not the whole file system must
// already hold the path's top folder (the home's first folder): a home
// that lies outside it is not made inside it.
static int inFileFolder(const std::string &path, std::string *host) {
  std::string base;
  if (!fileFolder(&base)) return -1;
  if (!base.empty()) {
    size_t end = path.find('/', 1);
    struct stat st;
    std::string top = base + path.substr(0, end);
    if (end == std::string::npos || stat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  }
  *host = base + path;
  return 0;
}

int AlienConfig_checkHome(std::string *problem) {
  problem->clear();
  std::string settings, host, base;
  if (AlienConfig_settingsDirectory(&settings) != 0) {
    const char *home = getenv("HOME");
    *problem = home == nullptr || home[0] == 0
                   ? std::string("HOME is not set")
                   : std::string("HOME (") + home + ") is not an absolute path";
    *problem += ": settings, the document index and unsaved edits cannot be kept";
    return -1;
  }
  if (inFileFolder(settings, &host) == 0) {
    std::string why;
    if (reachable(host, host.size() - settings.size(), &why)) return 0;
    *problem = why + ": settings, the document index and unsaved edits cannot be kept";
    return -1;
  }
  fileFolder(&base);
  const char *folder = getenv("KELDA_DIRECTORY");
  *problem = std::string("HOME (") + getenv("HOME") + ") lies neither inside the file folder " +
             (folder != nullptr ? folder : "") + " nor in it as " + base + getenv("HOME") +
             ": settings, the document index and unsaved edits cannot be kept";
  return -1;
}

int AlienConfig_checkDocumentsPlace(std::string *problem) {
  problem->clear();
  std::string documents, host;
  if (AlienConfig_documentsDirectory(&documents) != 0 || inFileFolder(documents, &host) == 0) return 0;
  *problem = "My documents is not shown: the home that holds it lies outside the file folder";
  return -1;
}

int AlienConfig_checkDocuments(std::string *problem) {
  problem->clear();
  std::string documents, base;
  if (AlienConfig_documentsDirectory(&documents) != 0 || !fileFolder(&base)) return 0;
  struct stat st;
  std::string host = base + documents;
  if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  *problem = "My documents is empty: its folder " + host + " is missing";
  return -1;
}

int AlienConfig_getPropertiesPath(Alien_Context *ac, char **path) {
  (void)ac;
  *path = nullptr;
  // The settings directory the engine is given (Quarel_settingsPath) is a
  // path in the file folder; the property file goes to the same place.
  std::string settings, dir;
  if (AlienConfig_settingsDirectory(&settings) != 0 || inFileFolder(settings, &dir) != 0 ||
      makeDirectories(dir, dir.size() - settings.size()) != 0)
    return -1;
  *path = strdup(dir.c_str());
  return *path != nullptr ? 0 : -1;
}

void AlienConfig_getPropertiesPathDone(Alien_Context *ac, char *path) {
  (void)ac;
  free(path);
}

// Host files and volumes on POSIX calls.
#include "libraries/platform/alien_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "apps/tablet-alien/src/alien_config_dirs.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_file_host.h"
#include "apps/tablet-alien/platform/tablet_trace.h"

// A path that begins with two slashes is used from its second character on.
static const char *hostPath(const char *path) {
  if (path != nullptr && path[0] == '/' && path[1] == '/') return path + 1;
  return path;
}

/* ---- the file folder --------------------------------------------------------- */

// Paths inside the file folder (KELDA_DIRECTORY) are resolved from the
// folder's descriptor and never leave it: a symbolic link, or a "..", that
// leads outside is refused, whichever component it is, and a link that stays
// inside is followed. The kernel does the walk (RESOLVE_BENEATH), so a link
// put in place between the check and the use cannot lead outside either.
// Paths outside the folder (the resources, the engine's own "root" paths)
// are used as they are.
struct Place {
  int dir = AT_FDCWD; // the folder holding name: the file folder's own
                      // descriptor, or that of a folder beneath it
  std::string name;   // relative to dir; the whole path outside the folder
  std::string real;   // the file folder, resolved; empty outside it
  bool inside() const { return !real.empty(); }
  Place() = default;
  Place(const Place &) = delete;
  Place &operator=(const Place &) = delete;
  ~Place() {
    if (dir >= 0) close(dir);
  }
};

// The rest of host behind folder ("." for the folder itself), when host lies
// lexically inside it.
static bool behind(const std::string &host, const std::string &folder, std::string *rest) {
  if (folder.empty() || host.compare(0, folder.size(), folder) != 0) return false;
  size_t n = folder.size();
  if (host.size() > n && host[n] != '/' && folder != "/") return false;
  size_t from = n;
  while (from < host.size() && host[from] == '/') from++;
  *rest = from < host.size() ? host.substr(from) : ".";
  return true;
}

static int noOpenat2ForTests = 0;

void AlienFile_pretendNoOpenat2(int on) { noOpenat2ForTests = on; }

static long openBeneath(int dir, const char *name, int flags, mode_t mode) {
  if (noOpenat2ForTests != 0) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how;
  memset(&how, 0, sizeof how);
  how.flags = (uint64_t)flags;
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return syscall(SYS_openat2, dir, name, &how, sizeof how);
}

// The path of rest inside the folder once its links are resolved (those of
// its folders alone when it does not exist yet); false when that lies
// outside the folder.
static bool resolvedRest(const Place &p, const std::string &rest, std::string *out) {
  std::string full = p.real + "/" + rest;
  char real[PATH_MAX];
  std::string resolved;
  if (realpath(full.c_str(), real) != nullptr) {
    resolved = real;
  } else {
    size_t slash = full.find_last_of('/');
    std::string last = full.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || realpath(full.substr(0, slash).c_str(), real) == nullptr)
      return false;
    resolved = std::string(real) + "/" + last;
  }
  return behind(resolved, p.real, out);
}

// Opens rest beneath the file folder (descriptor folder of p). -1 with errno
// EACCES when the path leads outside the folder.
static int openInFolder(const Place &p, int folder, const std::string &rest, int flags, mode_t mode) {
  long fd = openBeneath(folder, rest.c_str(), flags, mode);
  if (fd >= 0) return (int)fd;
  if (errno != EXDEV && errno != ENOSYS) return -1;
  // Resolving the path below sets errno on its way.
  bool noOpenat2 = errno == ENOSYS;
  // An absolute link (or a ".." that passes above the folder and comes
  // back): the resolved path, opened beneath the folder all the same.
  std::string resolved;
  if (!resolvedRest(p, rest, &resolved)) {
    errno = EACCES;
    return -1;
  }
  if (noOpenat2) return openat(folder, resolved.c_str(), flags | O_NOFOLLOW, mode);
  fd = openBeneath(folder, resolved.c_str(), flags, mode);
  if (fd < 0 && errno == EXDEV) errno = EACCES;
  return (int)fd;
}

// Where path lies: inside the file folder, p.dir is the folder's descriptor
// and p.name the path behind it. 0, or -1 (errno set).
static int placeOf(const char *path, Place *p) {
  p->name = path;
  const char *folder = getenv("KELDA_DIRECTORY");
  char real[PATH_MAX];
  if (folder == nullptr || folder[0] == '\0' || realpath(folder, real) == nullptr || strcmp(real, "/") == 0) return 0;
  std::string written = folder, rest;
  while (written.size() > 1 && written.back() == '/') written.pop_back();
  std::string host = path;
  if (written[0] != '/' || !behind(host, written, &rest)) {
    if (!behind(host, real, &rest)) {
      // Written through a link that leads into the folder? From the first
      // of the path's folders that resolves inside it, the rest of the path
      // keeps the folder's rules. Its own folder first: when that resolves
      // as written, no folder before it holds a link either.
      size_t last = host.find_last_of('/');
      char resolved[PATH_MAX];
      if (last == std::string::npos || last == 0 || realpath(host.substr(0, last).c_str(), resolved) == nullptr)
        return 0;
      bool into = behind(std::string(resolved) + "/" + host.substr(last + 1), real, &rest);
      bool asWritten = host.compare(0, last, resolved) == 0;
      for (size_t slash = host.find('/', 1); !into && !asWritten && slash < last; slash = host.find('/', slash + 1)) {
        if (realpath(host.substr(0, slash).c_str(), resolved) == nullptr) break;
        std::string within;
        if (!behind(resolved, real, &within)) continue;
        into = true;
        std::string after = host.substr(slash + 1);
        if (within == ".") rest.swap(after);
        else rest = within + "/" + after;
      }
      if (!into) return 0;
    }
  }
  int fd = open(real, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  p->dir = fd;
  p->name = rest;
  p->real = real;
  return 0;
}

// Whether path has a ".." component.
static bool climbs(const char *path) {
  for (const char *c = path; (c = strstr(c, "..")) != nullptr; c += 2)
    if ((c == path || c[-1] == '/') && (c[2] == '\0' || c[2] == '/')) return true;
  return false;
}

// Opens an absolute path without a ".." when no component of it is a link:
// such a path names one place, and the walk follows no link, so the file
// is the one the folder's road would reach, inside the file folder or
// outside it; a component found missing, or not a folder, is missing on
// every road (-1, errno set). -2 when that cannot be told here (a link on
// the way, no openat2, any other failure): the caller takes the road that
// resolves the path.
static int openLinkFree(const char *path, int flags, mode_t mode) {
  if (noOpenat2ForTests != 0 || path[0] != '/' || climbs(path)) return -2;
  struct open_how how;
  memset(&how, 0, sizeof how);
  how.flags = (uint64_t)flags;
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
  if (fd >= 0) return (int)fd;
  return errno == ENOENT || errno == ENOTDIR ? -1 : -2;
}

// Opens path as open() does, beneath the file folder when it lies inside.
static int openPath(const char *path, int flags, mode_t mode) {
  const char *folder = getenv("KELDA_DIRECTORY");
  if (folder != nullptr && folder[0] != '\0') {
    int fd = openLinkFree(path, flags, mode);
    if (fd != -2) return fd;
  }
  Place p;
  if (placeOf(path, &p) != 0) return -1;
  if (!p.inside()) return open(path, flags, mode);
  return openInFolder(p, p.dir, p.name, flags, mode);
}

// Where path's last component lies: p.dir the folder holding it (resolved
// beneath the file folder when it lies inside), p.name the component. 0, or
// -1 (errno set) when its folder cannot be reached or it is the folder
// itself.
static int parentOf(const char *path, Place *p) {
  if (placeOf(path, p) != 0) return -1;
  if (!p->inside()) return 0;
  std::string rest = p->name;
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  size_t slash = rest.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : rest.substr(0, slash);
  std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") {
    errno = EINVAL;
    return -1;
  }
  int fd = openInFolder(*p, p->dir, dir, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  close(p->dir);
  p->dir = fd;
  p->name = last;
  return 0;
}

// stat() of path, following only the links that stay inside the file
// folder.
static int statPath(const char *path, struct stat *st) {
  int fd = openPath(path, O_PATH | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc = fstat(fd, st);
  close(fd);
  return rc;
}

// Opens path inside its folder after making sure the folder is the user's
// own and not a link, and setting it to 0700 (the file's own checks follow
// in AlienFile_open). -1 with errno set, EPERM for another user's folder.
static int openPrivate(const char *path, int flags) {
  std::string whole = path;
  size_t slash = whole.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= whole.size()) {
    errno = EINVAL;
    return -1;
  }
  std::string name = whole.substr(slash + 1);
  if (name == "." || name == "..") {
    errno = EINVAL;
    return -1;
  }
  std::string folderPath = slash == 0 ? "/" : whole.substr(0, slash);
  int folder = openPath(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (folder < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      printf("alien-file: %s is a link or not a folder: refused\n", Tablet_printable(folderPath.c_str()).c_str());
    return -1;
  }
  struct stat st;
  if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      ((st.st_mode & 0777) != 0700 && fchmod(folder, 0700) != 0)) {
    printf("alien-file: %s is another user's: refused\n", Tablet_printable(folderPath.c_str()).c_str());
    close(folder);
    errno = EPERM;
    return -1;
  }
  int fd = openat(folder, name.c_str(), flags, 0600);
  int saved = errno;
  if (fd < 0 && saved == ELOOP)
    printf("alien-file: %s is a link: refused\n", Tablet_printable(path).c_str());
  close(folder);
  errno = saved;
  return fd;
}

void AlienFile_initialise(Alien_Context *ac) { (void)ac; }
void AlienFile_finalise(Alien_Context *ac) { (void)ac; }

/* ---- descriptors ----------------------------------------------------------- */

int AlienFile_open(Alien_Context *ac, const char *path, int flags) {
  (void)ac;
  path = hostPath(path);
  if (path == nullptr) return -1;

  int mode;
  if ((flags & AlienFile_ReadOnly) != 0)
    mode = O_RDONLY;
  else if ((flags & AlienFile_WriteOnly) != 0)
    mode = O_WRONLY;
  else
    mode = O_RDWR;
  if ((flags & AlienFile_Create) != 0) mode |= O_CREAT;
  if ((flags & AlienFile_Truncate) != 0) mode |= O_TRUNC;
  if ((flags & (AlienFile_Create | AlienFile_Exclusive)) == (AlienFile_Create | AlienFile_Exclusive)) mode |= O_EXCL;

  // Opened without blocking so that a FIFO cannot stall the open; the flag
  // is dropped again once the file is known to be a regular one.
  int fd;
  if ((flags & AlienFile_Private) != 0) {
    fd = openPrivate(path, mode | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } else {
    fd = openPath(path, mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, (flags & AlienFile_Shared) != 0 ? 0666 : 0600);
  }
  if (fd < 0) return -1;

  struct stat st;
  if (fstat(fd, &st) != 0) {
    printf("alien-file: stat of %s failed : %s\n", Tablet_printable(path).c_str(), strerror(errno));
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    printf("alien-file: %s is not a regular file\n", Tablet_printable(path).c_str());
    close(fd);
    return -1;
  }
  if ((flags & AlienFile_Private) != 0 && (st.st_uid != geteuid() || ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0))) {
    printf("alien-file: %s is another user's: refused\n", Tablet_printable(path).c_str());
    close(fd);
    errno = EPERM;
    return -1;
  }
  // The status flags F_SETFL sets are those of the open, which gave only
  // O_NONBLOCK among them.
  fcntl(fd, F_SETFL, 0);
  return fd;
}

int AlienFile_read(Alien_Context *ac, int fd, void *buffer, int count) {
  (void)ac;
  if (count < 0 || (buffer == nullptr && count > 0)) return -1;
  ssize_t n;
  do {
    n = read(fd, buffer, (size_t)count);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : (int)n;
}

int AlienFile_readAt(Alien_Context *ac, int fd, void *buffer, int count, QuarelFileSize position) {
  (void)ac;
  uint64_t at = (uint64_t)position.high << 32 | position.low;
  if (count < 0 || (buffer == nullptr && count > 0) || at > (uint64_t)INT64_MAX) return -1;
  ssize_t n;
  do {
    n = pread(fd, buffer, (size_t)count, (off_t)at);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : (int)n;
}

int AlienFile_write(Alien_Context *ac, int fd, const void *buffer, int count) {
  (void)ac;
  if (count < 0 || (buffer == nullptr && count > 0)) return -1;
  ssize_t n;
  do {
    n = write(fd, buffer, (size_t)count);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : (int)n;
}

long AlienFile_seek(Alien_Context *ac, int fd, QuarelFileOffset *pos,
                    QuarelFileSeekOrigin origin) {
  (void)ac;
  int whence;
  switch (origin) {
    case QuarelFileSeekSet:
      if (pos != nullptr && pos->high != 0) return -1;
      whence = SEEK_SET;
      break;
    case QuarelFileSeekCur:
      whence = SEEK_CUR;
      break;
    case QuarelFileSeekEnd:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  off_t offset = pos != nullptr ? (off_t)(int32_t)pos->low : 0;
  off_t result = lseek(fd, offset, whence);
  if (result < 0) return -1;
  if (pos != nullptr) {
    pos->low = (uint32_t)((uint64_t)result & 0xFFFFFFFFu);
    pos->high = (int32_t)((uint64_t)result >> 32);
  }
  return (long)result;
}

int AlienFile_flush(Alien_Context *ac, int fd) {
  (void)ac;
  return fdatasync(fd) == 0 ? 0 : -1;
}

int AlienFile_truncate(Alien_Context *ac, int fd, QuarelFileSize position) {
  (void)ac;
  if (position.high != 0) return -1;
  return ftruncate(fd, (off_t)position.low) == 0 ? 0 : -1;
}

int AlienFile_close(Alien_Context *ac, int fd) {
  (void)ac;
  return close(fd) == 0 ? 0 : -1;
}

/* ---- names ------------------------------------------------------------------ */

int AlienFile_mkdir(Alien_Context *ac, const char *path) {
  (void)ac;
  path = hostPath(path);
  if (path == nullptr) return -1;
  struct stat st;
  Place p;
  if (parentOf(path, &p) != 0) return statPath(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
  if (mkdirat(p.dir, p.name.c_str(), 0700) == 0) return 0;
  if (errno != EEXIST) return -1;
  return (statPath(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

int AlienFile_rename(Alien_Context *ac, const char *name, const char *newname) {
  (void)ac;
  name = hostPath(name);
  newname = hostPath(newname);
  if (name == nullptr || newname == nullptr) return -1;
  Place from, to;
  if (parentOf(name, &from) != 0 || parentOf(newname, &to) != 0) return -1;
  // The file replaced keeps its permissions under the new content; a
  // failure to give them (another owner's file) leaves the renamed file's.
  // Names are taken as they are: a link is renamed, not what it leads to.
  struct stat replaced, moved;
  if (fstatat(to.dir, to.name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode) &&
      fstatat(from.dir, from.name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(moved.st_mode) &&
      (moved.st_mode & 0777) != (replaced.st_mode & 0777)) {
    int fd = openat(from.dir, from.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      (void)fchmod(fd, replaced.st_mode & 0777);
      close(fd);
    }
  }
  return renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) == 0 ? 0 : -1;
}

int AlienFile_delete(Alien_Context *ac, const char *path) {
  (void)ac;
  path = hostPath(path);
  if (path == nullptr) return -1;
  Place p;
  if (parentOf(path, &p) != 0) return -1;
  return unlinkat(p.dir, p.name.c_str(), 0) == 0 ? 0 : -1;
}

int AlienFile_exists(Alien_Context *ac, const char *path) {
  (void)ac;
  path = hostPath(path);
  if (path == nullptr) return 0;
  struct stat st;
  return statPath(path, &st) == 0 ? 1 : 0;
}

// Writes all count bytes; 0 when they were all written.
static int writeAll(int fd, const char *data, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    count -= (size_t)n;
  }
  return 0;
}

// Copies every byte of in to out; 0 when the end of in was reached without
// an error on either side.
static int copyBytes(int in, int out, char *buffer, size_t size) {
  for (;;) {
    ssize_t n = read(in, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    if (writeAll(out, buffer, (size_t)n) != 0) return -1;
  }
}

// Creates a new file of the name whose last six characters are replaced by
// random letters and digits, with the permission mode given (less the
// umask, as for any new file). The descriptor, or -1.
static int createTemporary(int dir, char *name, mode_t mode) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  size_t length = strlen(name);
  if (length < 6) return -1;
  char *x = name + length - 6;
  for (int attempt = 0; attempt < 100; attempt++) {
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != (ssize_t)sizeof r) r = (uint64_t)time(nullptr) * 2654435761u + (uint64_t)attempt;
    for (int i = 0; i < 6; i++, r /= 62) x[i] = Letters[r % 62];
    int fd = openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int AlienFile_copy(Alien_Context *ac, const char *name, const char *newname) {
  (void)ac;
  name = hostPath(name);
  newname = hostPath(newname);
  if (name == nullptr || newname == nullptr || newname[0] == '\0') return -1;

  enum { ChunkSize = 4096 };
  char *buffer = (char *)malloc(ChunkSize);
  if (buffer == nullptr) return -1;

  Place target;
  if (parentOf(newname, &target) != 0) {
    free(buffer);
    return -1;
  }
  // The copy goes to a temporary file beside the destination, which takes
  // the destination's name only once every byte is in it.
  size_t nameLength = target.name.size();
  static const char suffix[] = ".copy-XXXXXX";
  char *temporary = (char *)malloc(nameLength + sizeof suffix);
  if (temporary == nullptr) {
    free(buffer);
    return -1;
  }
  memcpy(temporary, target.name.c_str(), nameLength);
  memcpy(temporary + nameLength, suffix, sizeof suffix);

  int result = -1;
  int out = -1;
  bool replacing = false, copied = false, created = false;
  int in = openPath(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  struct stat from, to;
  if (in < 0 || fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) goto done;
  // Copying a file onto itself (under any of its names) is refused: the
  // destination would be the source.
  replacing = statPath(newname, &to) == 0;
  if (replacing && to.st_dev == from.st_dev && to.st_ino == from.st_ino) goto done;
  replacing = replacing && S_ISREG(to.st_mode);
  {
    int fl = fcntl(in, F_GETFL);
    if (fl != -1) fcntl(in, F_SETFL, fl & ~O_NONBLOCK);
  }

  // A new file gets the permissions any new file gets (0666 less the
  // umask). One that replaces a file is written privately and takes the
  // replaced file's permissions before the rename (a failure to give them,
  // on another owner's file, leaves the private ones).
  out = createTemporary(target.dir, temporary, replacing ? 0600 : 0666);
  if (out < 0) goto done;
  created = true;
  copied = copyBytes(in, out, buffer, ChunkSize) == 0;
  if (copied && replacing) (void)fchmod(out, to.st_mode & 0777);
  if (copied && close(out) == 0) {
    out = -1;
    if (renameat(target.dir, temporary, target.dir, target.name.c_str()) == 0) result = 0;
  }
  if (result != 0 && created) unlinkat(target.dir, temporary, 0);

done:
  if (out >= 0) close(out);
  if (in >= 0) close(in);
  free(temporary);
  free(buffer);
  return result;
}

/* ---- information ------------------------------------------------------------- */

static void copyStats(const struct stat *st, AlienFileInfo *info) {
  if (S_ISDIR(st->st_mode)) info->attrib |= AlienFileAttrib_Dir;
  if ((st->st_mode & S_IWUSR) == 0) info->attrib |= AlienFileAttrib_ReadOnly;
  uint64_t size = (uint64_t)st->st_size;
  info->size.low = (uint32_t)(size & 0xFFFFFFFFu);
  info->size.high = (uint32_t)(size >> 32);
  info->modificationDate = (unsigned)st->st_mtime;
  info->accessDate = (unsigned)st->st_atime;
  info->creationDate = (unsigned)st->st_ctime;
}

int AlienFile_getFileInfoByPath(Alien_Context *ac, const char *path, AlienFileInfo *fileInfo) {
  (void)ac;
  if (fileInfo == nullptr) return -1;
  memset(fileInfo, 0, sizeof *fileInfo);
  path = hostPath(path);
  if (path == nullptr) return -1;
  struct stat st;
  if (statPath(path, &st) != 0) return -1;
  copyStats(&st, fileInfo);
  // A name that starts with a dot (the settings' .config among them) is
  // hidden, as the desktop's listings keep it.
  const char *slash = strrchr(path, '/');
  const char *name = slash != nullptr ? slash + 1 : path;
  if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) fileInfo->attrib |= AlienFileAttrib_Hidden;
  return 0;
}

int AlienFile_getFileInfo(Alien_Context *ac, int fd, AlienFileInfo *fileInfo) {
  (void)ac;
  if (fileInfo == nullptr) return -1;
  memset(fileInfo, 0, sizeof *fileInfo);
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  copyStats(&st, fileInfo);
  return 0;
}

/* ---- enumeration --------------------------------------------------------------- */

struct findEntry {
  struct dirent **namelist; // sorted by name
  int current;              // index of the entry last returned
  int numEnts;
  char *pattern; // the directory's path
  void *lastFound;
};

static QuarelFile_findResult nextEntry(findEntry *fe, char **found) {
  if (fe->numEnts <= 0 || fe->current >= fe->numEnts) return QuarelFile_findAllDone;
  fe->current += 1;
  if (fe->current >= fe->numEnts) return QuarelFile_findAllDone;
  if (found != nullptr) *found = fe->namelist[fe->current]->d_name;
  return QuarelFile_findOK;
}

static void releaseEntry(findEntry *fe) {
  if (fe == nullptr) return;
  for (int i = 0; i < fe->numEnts; i++) free(fe->namelist[i]);
  free(fe->namelist);
  free(fe->pattern);
  free(fe);
}

QuarelFile_findResult AlienFile_findFirst(Alien_Context *ac, const char *path, void **findObj,
                                          char **found) {
  (void)ac;
  if (findObj == nullptr) return QuarelFile_findImpossible;
  *findObj = nullptr;
  path = hostPath(path);
  if (path == nullptr) return QuarelFile_findImpossible;

  findEntry *fe = (findEntry *)calloc(1, sizeof *fe);
  if (fe == nullptr) return QuarelFile_findImpossible;
  fe->pattern = strdup(path);
  if (fe->pattern == nullptr) {
    releaseEntry(fe);
    return QuarelFile_findImpossible;
  }
  int dir = openPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  int n = dir >= 0 ? scandirat(dir, ".", &fe->namelist, nullptr, alphasort) : -1;
  if (dir >= 0) close(dir);
  if (n < 0) {
    fe->namelist = nullptr;
    releaseEntry(fe);
    return QuarelFile_findNotADirectory;
  }
  fe->numEnts = n;
  fe->current = -1;
  *findObj = fe;
  if (n == 0) return QuarelFile_findAllDone;
  return nextEntry(fe, found);
}

QuarelFile_findResult AlienFile_findNext(Alien_Context *ac, const char *path, void *findObj,
                                         char **found) {
  (void)ac;
  (void)path;
  if (findObj == nullptr) return QuarelFile_findImpossible;
  return nextEntry((findEntry *)findObj, found);
}

QuarelFile_findResult AlienFile_findAgain(Alien_Context *ac, const char *path, void *findObj,
                                          char **found) {
  (void)ac;
  (void)path;
  if (findObj == nullptr) return QuarelFile_findImpossible;
  findEntry *fe = (findEntry *)findObj;
  // Past the last entry there is nothing to return again.
  if (fe->numEnts < 1 || fe->current < 0 || fe->current >= fe->numEnts)
    return QuarelFile_findAllDone;
  if (found != nullptr) *found = fe->namelist[fe->current]->d_name;
  return QuarelFile_findOK;
}

void AlienFile_findDone(Alien_Context *ac, void *findObj, char *found) {
  (void)ac, (void)findObj, (void)found;
}

void AlienFile_findAllDone(Alien_Context *ac, void *findObj) {
  (void)ac;
  releaseEntry((findEntry *)findObj);
}

QuarelFile_findResult AlienFile_getLastEnumInfo(Alien_Context *ac, void *findObj, int op,
                                                AlienFileInfo *fileInfo) {
  (void)op;
  if (fileInfo != nullptr) memset(fileInfo, 0, sizeof *fileInfo);
  findEntry *fe = (findEntry *)findObj;
  if (fe == nullptr || fileInfo == nullptr) return QuarelFile_findImpossible;
  if (fe->current < 0 || fe->current >= fe->numEnts) return QuarelFile_findImpossible;

  const char *name = fe->namelist[fe->current]->d_name;
  size_t a = strlen(fe->pattern), b = strlen(name);
  char *full = (char *)malloc(a + 1 + b + 1);
  if (full == nullptr) return QuarelFile_findImpossible;
  memcpy(full, fe->pattern, a);
  full[a] = '/';
  memcpy(full + a + 1, name, b + 1);
  int rc = AlienFile_getFileInfoByPath(ac, full, fileInfo);
  free(full);
  return rc == 0 ? QuarelFile_findOK : QuarelFile_findImpossible;
}

/* ---- metadata ---------------------------------------------------------------------- */

AlienFileMetaResult AlienFile_getMetaDataByPath(Alien_Context *ac, const char *path,
                                                AlienFileMetaInfo *meta, int nMeta) {
  (void)ac;
  if (path == nullptr || meta == nullptr || nMeta <= 0) return AlienFileMetaResult_Failure;
  for (int i = 0; i < nMeta; i++) {
    AlienFileMetaInfo *m = &meta[i];
    if (m->op != AlienFileMetaOp_NativeFilename) {
      m->result = AlienFileMetaResult_NotSupported;
      continue;
    }
    char link[1024];
    ssize_t n = readlink(path, link, sizeof link);
    if (n < 0) {
      m->result = AlienFileMetaResult_Failure;
      continue;
    }
    char *copy = (char *)malloc((size_t)n + 1);
    if (copy == nullptr) {
      m->result = AlienFileMetaResult_Failure;
      continue;
    }
    memcpy(copy, link, (size_t)n);
    copy[n] = '\0';
    m->buffer = copy;
    m->bufferLen = (int)n + 1;
    m->result = AlienFileMetaResult_Success;
  }
  return AlienFileMetaResult_Success;
}

AlienFileMetaResult AlienFile_getMetaData(Alien_Context *ac, int fd, AlienFileMetaInfo *meta,
                                          int nMeta) {
  (void)ac, (void)fd, (void)meta, (void)nMeta;
  return AlienFileMetaResult_Failure;
}

AlienFileMetaResult AlienFile_getLastEnumMetaData(Alien_Context *ac, void *findObj,
                                                  AlienFileMetaInfo *meta, int nMeta) {
  (void)ac, (void)findObj, (void)meta, (void)nMeta;
  return AlienFileMetaResult_Failure;
}

void AlienFile_getMetaDataDone(Alien_Context *ac, AlienFileMetaInfo *meta, int nMeta) {
  (void)ac;
  if (meta == nullptr) return;
  for (int i = 0; i < nMeta; i++) {
    if (meta[i].op == AlienFileMetaOp_NativeFilename &&
        meta[i].result == AlienFileMetaResult_Success) {
      free(meta[i].buffer);
      meta[i].buffer = nullptr;
    }
  }
}

void AlienFile_getMimeType(Alien_Context *ac, const char *extension, const char **mimeType) {
  (void)ac, (void)extension, (void)mimeType;
}

void AlienFile_getMimeTypeFromFileDescriptor(Alien_Context *ac, int fd, const char **mimeType) {
  (void)ac, (void)fd, (void)mimeType;
}

/* ---- volumes ------------------------------------------------------------------------- */

// This host's one volume: the user's home folder inside the file folder
// ("/" without one).
static std::string volumeRoot(void) {
  std::string home;
  if (AlienConfig_homeDirectory(&home) != 0 || home.empty()) return "/";
  return home;
}

QuarelFilesys_Error AlienFilesys_getVolumes(Alien_Context *ac, QuarelFilesys_Root *root,
                                            int count, int *numRoots) {
  (void)count;
  if (ac == nullptr || numRoots == nullptr) return QuarelFilesys_Error_BadParameter;
  *numRoots = 1;
  if (root == nullptr) return QuarelFilesys_Error_NoError;
  const std::string home = volumeRoot();
  const char *path = home.c_str();
  size_t length = strlen(path) + 1;
  if (length > INT_MAX) return QuarelFilesys_Error_Unspecific;
  root->totLen = (int)length;
  if (root->buffer != nullptr && root->bufLen >= (int)length) memcpy(root->buffer, path, length);
  return QuarelFilesys_Error_NoError;
}

QuarelFilesys_Error AlienFilesys_getInfo(Alien_Context *ac, const char *root,
                                         QuarelFilesys_Info *info, int count) {
  if (ac == nullptr || root == nullptr || info == nullptr) return QuarelFilesys_Error_BadParameter;
  static const char name[] = "File System";
  for (int i = 0; i < count; i++) {
    QuarelFilesys_Info *q = &info[i];
    if (q->type != QuarelFilesys_InfoType_Name) {
      q->error = QuarelFilesys_Error_NotSupported;
      continue;
    }
    q->error = QuarelFilesys_Error_NoError;
    q->totLen = (int)sizeof name;
    if (q->buffer != nullptr && q->bufLen >= (int)sizeof name) memcpy(q->buffer, name, sizeof name);
  }
  return QuarelFilesys_Error_NoError;
}

QuarelFilesys_Error AlienFilesys_registerVolChangeCallback(
    Alien_Context *ac, QuarelFilesys_VolChangeCallback callback, void *context,
    AlienFilesys_Registration **registration) {
  (void)ac, (void)callback, (void)context, (void)registration;
  return QuarelFilesys_Error_NotSupported;
}

QuarelFilesys_Error AlienFilesys_registerChangeCallback(
    Alien_Context *ac, QuarelFilesys_ChangeCallback callback, void *context,
    AlienFilesys_Registration **registration) {
  (void)ac, (void)callback, (void)context, (void)registration;
  return QuarelFilesys_Error_NotSupported;
}

QuarelFilesys_Error AlienFilesys_registerLoggedCallback(
    Alien_Context *ac, QuarelFilesys_ChangeCallback callback, void *context,
    AlienFilesys_Registration **registration) {
  (void)ac, (void)callback, (void)context, (void)registration;
  return QuarelFilesys_Error_NotSupported;
}

void AlienFilesys_deregisterVolChangeCallback(Alien_Context *ac,
                                              AlienFilesys_Registration *registration) {
  (void)ac, (void)registration;
}

void AlienFilesys_deregisterChangeCallback(Alien_Context *ac,
                                           AlienFilesys_Registration *registration) {
  (void)ac, (void)registration;
}

void AlienFilesys_deregisterLoggedCallback(Alien_Context *ac,
                                           AlienFilesys_Registration *registration) {
  (void)ac, (void)registration;
}

void AlienFilesys_nextLoggedChange(Alien_Context *ac, QuarelFilesys_SystemId system) {
  (void)ac, (void)system;
}

void AlienFilesys_clearLogging(Alien_Context *ac, QuarelFilesys_SystemId system) {
  (void)ac, (void)system;
}

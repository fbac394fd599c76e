// Host files and volumes: the host's side of the engine's local file system.
//
// The engine's local file-system service does its real file work through
// these calls: descriptors (open, read, write, seek, truncate, flush, close),
// directories, renaming, copying and deleting, directory enumeration, file
// information and metadata. A smaller interface (AlienFilesys_*) lists the
// volumes and answers questions about them.
//
// Paths are 8-bit, NUL-terminated and absolute; a path that begins with two
// slashes is used from its second character on. Every call takes the host
// context first and runs in engine code with the host mutex held. Results
// are 0 for success and -1 for failure unless a call says otherwise.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

/* ---- sizes, offsets and results ----------------------------------------- */

// Unsigned 64-bit size as two 32-bit words.
typedef struct QuarelFileSize {
  uint32_t low;
  uint32_t high;
} QuarelFileSize;

// Signed 64-bit position as two 32-bit words.
typedef struct QuarelFileOffset {
  uint32_t low;
  int32_t high;
} QuarelFileOffset;

typedef enum QuarelFileSeekOrigin {
  QuarelFileSeekSet = 65539,
  QuarelFileSeekCur = 65540,
  QuarelFileSeekEnd = 65541
} QuarelFileSeekOrigin;

typedef enum QuarelFile_findResult {
  QuarelFile_findOK = 65539,
  QuarelFile_findNotADirectory = 65540,
  QuarelFile_findAllDone = 65541,
  QuarelFile_findImpossible = 65542
} QuarelFile_findResult;

typedef enum AlienFileAttrib {
  AlienFileAttrib_Hidden = 1,
  AlienFileAttrib_Dir = 2,
  AlienFileAttrib_ReadOnly = 4,
  AlienFileAttrib_System = 8
} AlienFileAttrib;

typedef struct AlienFileInfo {
  QuarelFileSize size;
  unsigned modificationDate; // seconds since 1970
  unsigned accessDate;
  unsigned creationDate; // the file's status-change time
  unsigned attrib;       // AlienFileAttrib bits
} AlienFileInfo;

typedef enum AlienFileMetaOp {
  AlienFileMetaOp_DisplayName = 0,
  AlienFileMetaOp_NativeFilename = 1,
  AlienFileMetaOp_GpsInformation = 512,
  AlienFileMetaOp_PlayTime = 768
} AlienFileMetaOp;

typedef enum AlienFileMetaResult {
  AlienFileMetaResult_Success = 0,
  AlienFileMetaResult_Failure = 1,
  AlienFileMetaResult_NotSupported = 2,
  AlienFileMetaResult_NoValue = 3
} AlienFileMetaResult;

// One metadata query; the host allocates `buffer` and sets `bufferLen` to its
// bytes including the terminating NUL. AlienFile_getMetaDataDone releases it.
typedef struct AlienFileMetaInfo {
  AlienFileMetaOp op;
  AlienFileMetaResult result;
  char *buffer;
  int bufferLen;
} AlienFileMetaInfo;

// Flags of AlienFile_open. Read-only wins over write-only; with neither the
// file opens for reading and writing. Other bits are ignored.
enum {
  AlienFile_Create = 1,
  AlienFile_ReadOnly = 2,
  AlienFile_Truncate = 4,
  AlienFile_WriteOnly = 8,
  AlienFile_Exclusive = 0x20, // with create: fail when the file exists
  AlienFile_Shared = 0x40,    // with create: a new file gets 0666 less the umask
  AlienFile_Private = 0x100   // the file and its folder are the user's alone: see AlienFile_open
};

/* ---- files ----------------------------------------------------------------- */

void AlienFile_initialise(Alien_Context *ac);
void AlienFile_finalise(Alien_Context *ac);

// Opens a regular file (directories and devices are refused); new files get
// permission 0600 (0666 less the umask with AlienFile_Shared). With
// AlienFile_Private the file and the folder holding it must be the user's
// own and neither may be a link (a link as the last component is not
// followed); the folder is set to 0700 and the file to 0600, and Shared is
// ignored. The descriptor, or -1.
int AlienFile_open(Alien_Context *ac, const char *path, int flags);
// Bytes read, 0 at the end, -1 on error.
int AlienFile_read(Alien_Context *ac, int fd, void *buffer, int count);
// As AlienFile_read, from the position given; the descriptor's own position
// stays where it was.
int AlienFile_readAt(Alien_Context *ac, int fd, void *buffer, int count, QuarelFileSize position);
// Bytes written, or -1.
int AlienFile_write(Alien_Context *ac, int fd, const void *buffer, int count);
// Moves the position: the offset is pos->low taken as a signed 32-bit value
// (null pos counts as 0); a nonzero high word from the start is refused. The
// new position, also written to *pos, or -1.
long AlienFile_seek(Alien_Context *ac, int fd, QuarelFileOffset *pos,
                    QuarelFileSeekOrigin origin);
int AlienFile_flush(Alien_Context *ac, int fd);
// Sets the file's length; sizes of 4 GiB or more are refused untouched.
int AlienFile_truncate(Alien_Context *ac, int fd, QuarelFileSize position);
int AlienFile_close(Alien_Context *ac, int fd);

// Creates a directory (0700); also 0 when a directory is already there.
int AlienFile_mkdir(Alien_Context *ac, const char *path);
// Renaming over an existing file gives the renamed file that file's
// permissions, so that replacing a file keeps who may read and write it.
int AlienFile_rename(Alien_Context *ac, const char *name, const char *newname);
// Copies name's contents to newname through a temporary file beside newname
// that replaces it only when the whole copy succeeded. Copying a file onto
// itself is refused. On failure newname is as it was before.
int AlienFile_copy(Alien_Context *ac, const char *name, const char *newname);
int AlienFile_delete(Alien_Context *ac, const char *path);
// 1 when the path exists, 0 when not, -1 when memory is short.
int AlienFile_exists(Alien_Context *ac, const char *path);

// Fill the record (zeroed first, left zeroed on failure).
int AlienFile_getFileInfoByPath(Alien_Context *ac, const char *path, AlienFileInfo *fileInfo);
int AlienFile_getFileInfo(Alien_Context *ac, int fd, AlienFileInfo *fileInfo);

/* ---- directory enumeration --------------------------------------------------- */

// Starts an enumeration of every entry of a directory, sorted by name ("."
// and ".." included). *findObj is the enumeration (null when none was made)
// and *found its first name. The names belong to the enumeration and stay
// valid until AlienFile_findAllDone.
QuarelFile_findResult AlienFile_findFirst(Alien_Context *ac, const char *path, void **findObj,
                                          char **found);
QuarelFile_findResult AlienFile_findNext(Alien_Context *ac, const char *path, void *findObj,
                                         char **found);
// The entry last returned, again; all done once the enumeration has ended.
QuarelFile_findResult AlienFile_findAgain(Alien_Context *ac, const char *path, void *findObj,
                                          char **found);
void AlienFile_findDone(Alien_Context *ac, void *findObj, char *found);
// Ends the enumeration and releases it; null accepted.
void AlienFile_findAllDone(Alien_Context *ac, void *findObj);
// Information on the entry last returned.
QuarelFile_findResult AlienFile_getLastEnumInfo(Alien_Context *ac, void *findObj, int op,
                                                AlienFileInfo *fileInfo);

/* ---- metadata and types --------------------------------------------------------- */

// Answers each query: the native file name (the target of a symbolic link)
// is supported, everything else is not. AlienFileMetaResult_Success, or
// AlienFileMetaResult_Failure for bad arguments.
AlienFileMetaResult AlienFile_getMetaDataByPath(Alien_Context *ac, const char *path,
                                                AlienFileMetaInfo *meta, int nMeta);
AlienFileMetaResult AlienFile_getMetaData(Alien_Context *ac, int fd, AlienFileMetaInfo *meta,
                                          int nMeta);
AlienFileMetaResult AlienFile_getLastEnumMetaData(Alien_Context *ac, void *findObj,
                                                  AlienFileMetaInfo *meta, int nMeta);
// Releases the answers of AlienFile_getMetaDataByPath.
void AlienFile_getMetaDataDone(Alien_Context *ac, AlienFileMetaInfo *meta, int nMeta);
// This host knows no MIME types: *mimeType is left as it was.
void AlienFile_getMimeType(Alien_Context *ac, const char *extension, const char **mimeType);
void AlienFile_getMimeTypeFromFileDescriptor(Alien_Context *ac, int fd, const char **mimeType);

/* ---- volumes ---------------------------------------------------------------------- */

typedef enum QuarelFilesys_Error {
  QuarelFilesys_Error_NoError = 0,
  QuarelFilesys_Error_Unspecific = 65536,
  QuarelFilesys_Error_Memory = 65537, // [too large]
  QuarelFilesys_Error_NotSupported = 65538, // [unsupported]
  QuarelFilesys_Error_TooManyCallbacks = 65539, // [too large]
  QuarelFilesys_Error_BadParameter = 65540,
  QuarelFilesys_Error_DeviceNotReady = 65541,
  QuarelFilesys_Error_UnknownRoot = 65542
} QuarelFilesys_Error;

typedef struct QuarelFilesys_Root {
  char *buffer;
  int bufLen; // capacity
  int totLen; // length needed including NUL; host writes
} QuarelFilesys_Root;

typedef enum QuarelFilesys_InfoType {
  QuarelFilesys_InfoType_BlockSize = 65536,
  QuarelFilesys_InfoType_Writeable = 65537,
  QuarelFilesys_InfoType_FsType = 65538,
  QuarelFilesys_InfoType_Name = 65539,
  QuarelFilesys_InfoType_TotalSize = 65540,
  QuarelFilesys_InfoType_FreeSize = 65541,
  QuarelFilesys_InfoType_TimeMounted = 65542,
  QuarelFilesys_InfoType_UniqueId = 65543
} QuarelFilesys_InfoType;

typedef struct QuarelFilesys_Info {
  QuarelFilesys_InfoType type;
  char *buffer;
  int bufLen;
  int totLen;                // host writes
  QuarelFilesys_Error error; // host writes
} QuarelFilesys_Info;

typedef enum QuarelFilesys_ChangeType {
  QuarelFilesys_ChangeType_FileModified = 65536,
  QuarelFilesys_ChangeType_FileAdded = 65537,
  QuarelFilesys_ChangeType_FileDeleted = 65538,
  QuarelFilesys_ChangeType_FileCopied = 65539,
  QuarelFilesys_ChangeType_FileMoved = 65540,
  QuarelFilesys_ChangeType_DirModified = 65541,
  QuarelFilesys_ChangeType_DirAdded = 65542,
  QuarelFilesys_ChangeType_DirDeleted = 65543,
  QuarelFilesys_ChangeType_DirCopied = 65544,
  QuarelFilesys_ChangeType_DirMoved = 65545,
  QuarelFilesys_ChangeType_VolModified = 65546,
  QuarelFilesys_ChangeType_VolAdded = 65547,
  QuarelFilesys_ChangeType_VolRemoved = 65548,
  QuarelFilesys_ChangeType_GroupStart = 65549,
  QuarelFilesys_ChangeType_GroupEnd = 65550
} QuarelFilesys_ChangeType;

typedef enum QuarelFilesys_SystemId {
  QuarelFilesys_SystemId_Thumbnailer = 65536,
  QuarelFilesys_SystemId_DataProvider = 65537
} QuarelFilesys_SystemId;

// Change notification the engine offers; registrations are opaque handles.
typedef void (*QuarelFilesys_VolChangeCallback)(Quarel_Context *core, void *context,
                                                QuarelFilesys_ChangeType change,
                                                const char *path, unsigned value);
typedef void (*QuarelFilesys_ChangeCallback)(Quarel_Context *core, void *context,
                                             QuarelFilesys_ChangeType change, const char *path,
                                             const char *path2, unsigned value);
typedef struct AlienFilesys_Registration AlienFilesys_Registration;

// The volumes: *numRoots = their count; with a root record, its totLen is
// the length of the first volume's path with NUL, copied when it fits.
QuarelFilesys_Error AlienFilesys_getVolumes(Alien_Context *ac, QuarelFilesys_Root *root,
                                            int count, int *numRoots);
// Answers count queries about the volume at root (its name; the rest are
// not supported).
QuarelFilesys_Error AlienFilesys_getInfo(Alien_Context *ac, const char *root,
                                         QuarelFilesys_Info *info, int count);

// Change notification is not offered: QuarelFilesys_Error_NotSupported.
QuarelFilesys_Error AlienFilesys_registerVolChangeCallback(
    Alien_Context *ac, QuarelFilesys_VolChangeCallback callback, void *context,
    AlienFilesys_Registration **registration);
QuarelFilesys_Error AlienFilesys_registerChangeCallback(
    Alien_Context *ac, QuarelFilesys_ChangeCallback callback, void *context,
    AlienFilesys_Registration **registration);
QuarelFilesys_Error AlienFilesys_registerLoggedCallback(
    Alien_Context *ac, QuarelFilesys_ChangeCallback callback, void *context,
    AlienFilesys_Registration **registration);
void AlienFilesys_deregisterVolChangeCallback(Alien_Context *ac,
                                              AlienFilesys_Registration *registration);
void AlienFilesys_deregisterChangeCallback(Alien_Context *ac,
                                           AlienFilesys_Registration *registration);
void AlienFilesys_deregisterLoggedCallback(Alien_Context *ac,
                                           AlienFilesys_Registration *registration);
void AlienFilesys_nextLoggedChange(Alien_Context *ac, QuarelFilesys_SystemId system);
void AlienFilesys_clearLogging(Alien_Context *ac, QuarelFilesys_SystemId system);

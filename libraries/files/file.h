// The file API: the only way the engine reaches bytes.
//
// A File control block is bound to one of sixteen file-system service slots.
// A service is a record of operations (Fss) kept in the file-system context
// (Fs, held by the engine context); services are installed in sets by
// registrar functions and reached by the scheme of a Url or by the probes of
// File_open. Reads and writes are buffer loans: File_read lends at least the
// bytes asked for (at most 4096; fewer only at the end of the file, and
// possibly more) until File_readDone says how many were used; File_write
// lends a buffer that File_writeDone commits. A missing service operation
// answers File_Err_NotSupported (769), a file not opened for an operation
// File_Err_WrongMode (778).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/url.h"
#include "libraries/platform/thread/pal_thread.h"

struct Kelda_Context;
struct File_OpenRequest;
struct File_Info;
struct FileVeneer_State;

// Error codes of the file API and its services.
enum {
  File_Err_BadUrl = 10,         // no usable scheme, or parts its scheme needs are missing
  File_Err_NoService = 768,     // the URL's scheme has no service
  File_Err_NotSupported = 769,  // operation absent, mode refused, or no room for a set
  File_Err_UnknownItem = 771,   // information item unknown; no file given
  File_Err_UnknownSetItem = 772,
  File_Err_TooLarge = 773,      // more than 4096 bytes in one read or write
  File_Err_LoanOut = 776,       // a loan is already outstanding
  File_Err_NoLoan = 777,        // completion without a loan
  File_Err_WrongMode = 778,     // the file was not opened for this
  File_Err_Open = 780,          // the file cannot be opened (no such file)
  File_Err_Read = 782,
  File_Err_Write = 783,
  File_Err_Seek = 788,
  File_Err_Delete = 790,
  File_Err_Rename = 791,
  File_Err_Copy = 792,
  File_Err_Truncate = 798,
  File_Err_Flush = 799,
  File_Err_InfoByPath = 801,
  File_Err_NotADirectory = 802,
  File_Err_Refused = 804,       // the URL may not reach the local file system
  File_Err_Offline = 827,
  File_Err_NotOnlineDocument = 848,
  File_Err_NotMcf = 868,
  File_Err_Meta = 890,
  File_Err_MetaByPath = 891,
  File_Err_LastEnumMeta = 892
};

// Mode word.
enum {
  File_Mode_Read = 0x1,
  File_Mode_Append = 0x2,
  File_Mode_Write = 0x4,
  File_Mode_List = 0x8,
  File_Mode_RandomAccess = 0x10,
  File_Mode_LargeBlocks = 0x20,
  File_Mode_ContentCheck = 0x200,
  File_Mode_Private = 0x8000,   // added by the local service for private URLs
  File_Mode_LoanOut = 0x10000,  // in a control block: a loan is outstanding
  File_Mode_NonBlocking = 0x20000,
  File_Mode_Conditional = 0x40000,
  File_Mode_Direct = 0x20000000,
  File_Mode_FromCache = 0x40000000
};

// Information items (File_getInfo, File_getInfoByUrl). Items whose value
// is a number (file type, directory flag, existence) hand it back in the
// pointer itself: (int)(uintptr_t)value.
enum {
  File_Info_MimeType = 1,
  File_Info_Charset = 2,
  File_Info_EntityTag = 8,
  File_Info_FileType = 32,
  File_Info_IsDirectory = 256,
  File_Info_KnownLength = 0x200,
  File_Info_SuggestedName = 0x2000,
  File_Info_HttpStatus = 0x8000,
  File_Info_Length = 0x10000,
  File_Info_Attributes = 0x100000,
  File_Info_ModificationTime = 0x40000,
  File_Info_Exists = 0x200000,
  File_Info_StatusText = 0x400000,
  File_Info_Record = 0x800000
};

// Set items (File_setInfo).
enum {
  File_Set_MimeType = 1,
  File_Set_Charset = 2,
  File_Set_LinkToCache = 4,
  File_Set_LargeBlocks = 2048, // value 0 turns large-block reading on, 1 off
  File_Set_RefreshUrl = 0x4000
};

typedef struct File File;
typedef struct Fs Fs;
typedef struct Fss Fss;
typedef struct File_Info File_Info;

// File information, as File_getInfo item 0x800000 and File_getLastEnumInfo
// give it. Times are seconds as the host reports them.
enum {
  File_Attr_Hidden = 0x1,
  File_Attr_Directory = 0x4,
  File_Attr_ReadOnly = 0x8,
  File_Attr_System = 0x10
};
struct File_Info {
  uint32_t sizeLow;
  uint32_t sizeHigh;
  uint32_t creationTime;
  uint32_t modificationTime;
  uint32_t accessTime;
  uint32_t attributes; // File_Attr_* bits
};

// Non-blocking callback: (user data, event bit, event record) → 0 stops.
typedef int (*File_NonBlockCallback)(void *userData, uint32_t event, void *record);

// A registrar: flag 1 registers its services, 0 withdraws one use of each.
typedef int (*Fs_Registrar)(struct Kelda_Context *context, int flag);

// A file-system service: its name (null: empty slot), whether it reaches
// the network, its use count, then its operations. A null operation means
// the service does not offer it.
struct Fss {
  const char *name;
  int remote;
  int useCount;
  int (*initialise)(struct Kelda_Context *context);
  void (*finalise)(struct Kelda_Context *context);
  int (*createPath)(const Url *url, struct Kelda_Context *context);
  int (*open)(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, struct Kelda_Context *context);
  int (*unifiedOpen)(File *file, struct File_OpenRequest *request);
  int (*close)(File *file);
  int (*read)(File *file, size_t maximum, const unsigned char **data, size_t *length);
  int (*readDone)(File *file, size_t used);
  int (*readAll)(File *file, unsigned char **buffer, uint64_t *length);
  int (*write)(File *file, size_t wanted, unsigned char **buffer, size_t *available);
  int (*writeDone)(File *file, size_t length);
  int (*enumerateDirectory)(File *file, const uint16_t **name);
  int (*getLastEnumInfo)(File *file, uint32_t items, File_Info *record);
  int (*truncate)(File *file, uint64_t size);
  int (*flush)(File *file);
  int (*getPos)(File *file, uint64_t *position);
  int (*setPos)(File *file, uint64_t position);
  int (*getInfo)(File *file, uint32_t item, void **value);
  int (*setInfo)(File *file, uint32_t item, void *value);
  int (*deleteUrl)(struct Kelda_Context *context, const Url *url);
  int (*rename)(struct Kelda_Context *context, const Url *from, const Url *to);
  int (*duplicateHandle)(File *file, File *copy);
  int (*getHeader)(File *file, const char *name, const char **value);
  int (*getAllHeaders)(File *file, const char **text);
  int (*overrideResponseHeader)(File *file, const char *name, const char *value);
  int (*openConditional)(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode,
                         struct Kelda_Context *context, uint32_t lastModified, const char *entityTag,
                         int *modified);
  int (*getInfoByUrl)(const Url *url, uint32_t item, void **value, struct Kelda_Context *context);
  int (*getOriginalUrl)(struct Url_ArchiveInfo *info, Url **url);
  int (*releaseFileLock)(struct Url_ArchiveInfo *info);
  int (*copy)(struct Kelda_Context *context, const Url *from, const Url *to);
  int (*setCallback)(File *file, File_NonBlockCallback callback, void *userData, uint32_t events);
  int (*available)(File *file, uint32_t *bytes);
  uint32_t (*status)(File *file);
  int (*getMeta)(File *file, int op, void **value);
  int (*getMetaByUrl)(const Url *url, int op, void **value, struct Kelda_Context *context);
  int (*getLastEnumMeta)(File *file, int op, void **value);
  int (*getMimeType)(struct Kelda_Context *context, const char *extension, const char **mimeType);
  int (*getMimeTypeFromFile)(struct Kelda_Context *context, File *file, const char **mimeType);
  int (*volumeLogin)(struct Kelda_Context *context, void *a, void *b);
  int (*volumeLoginComplete)(struct Kelda_Context *context);
  int (*volumeLogout)(struct Kelda_Context *context);
  int (*getVolumeInfoByUrl)(struct Kelda_Context *context, const Url *url, void *items, int count);
  int (*getHttpUrl)(struct Kelda_Context *context, const Url *url, uint32_t mode, Url **httpUrl);
};

enum {
  Fs_SlotCount = 16,
  Fs_NoSlot = 16,
  Fs_Slot_Mem = 1,
  Fs_Slot_Pop = 2,
  Fs_Slot_Mcf = 3,
  Fs_Slot_Pack = 4,
  Fs_Slot_Zvfs = 5,
  Fs_Slot_Zip = 6,
  Fs_Slot_Cache = 7,
  Fs_Slot_File = 8,
  Fs_Slot_Http = 9,
  Fs_Slot_Dropbox = 10,
  Fs_Slot_GoogleDocs = 11,
  Fs_Slot_Res = 15
};

#define FS_DEFAULT_MAGIC 0x1234BEEFu

// The file-system context, created by the first registrar set and freed
// when the last is withdrawn. The state fields belong to the services.
struct Fs {
  Fss services[Fs_SlotCount];
  void *romFiles;
  void *cacheState;
  void *httpState;
  void *tcpState;
  void *mcfState;
  struct FileVeneer_State *veneerState;
  int offline;
  Pal_Thread_Mutex mutex; // held while a temporary file name is chosen
  int setCount;
  uint32_t setMagics[4];
  void *fileTypes;
  uint32_t localStatus; // 200, the HTTP status local services report
};

// The control block of an open file.
struct File {
  void *serviceHandle;
  Url *url;                 // private copy; null for memory blocks
  const uint16_t *mimeType; // not owned
  uint32_t slot;            // Fs_NoSlot until a service is chosen
  uint32_t mode;            // granted mode
  uint32_t fileType;
  struct Kelda_Context *context;
  void *contentCheck;       // content-check handle, or null
  void *readAllBuffer;      // freed with the block
};

// ---- Opening and closing.
// Opens url with mode; on failure *file is null. *grantedMode may be null.
int File_open(const Url *url, uint32_t mode, File **file, uint32_t *grantedMode, struct Kelda_Context *context);
// The service's close result; the block is freed whatever it answered
// (unless the service has no close, 769). Null gives 0.
int File_close(File *file);

// ---- Loans.
int File_read(File *file, size_t maximum, const unsigned char **data, size_t *length);
int File_readDone(File *file, size_t used);
int File_write(File *file, size_t wanted, unsigned char **buffer, size_t *available);
int File_writeDone(File *file, size_t length);

// ---- Position, size and other per-file operations.
int File_getPos(File *file, uint64_t *position);
int File_setPos(File *file, uint64_t position);
int File_truncate(File *file, uint64_t size);
int File_flush(File *file);
// The value stays the file's unless the item says otherwise (the suggested
// name, item 0x2000, is the caller's to free).
int File_getInfo(File *file, uint32_t item, void **value);
int File_setInfo(File *file, uint32_t item, void *value);
// The file's Url, which the file keeps owning.
int File_getUrl(File *file, const Url **url);
int File_getFlags(File *file, uint32_t *mode);
int File_duplicateHandle(File *file, File **copy);
// Next entry name of a listing (kept by the file until the next call), null
// at the end.
int File_enumerateDirectory(File *file, const uint16_t **name);
int File_getLastEnumInfo(File *file, uint32_t items, File_Info *record);
int File_getMeta(File *file, int op, void **value);
int File_getLastEnumMeta(File *file, int op, void **value);
int File_getHeader(File *file, const char *name, const char **value);
int File_getAllHeaders(File *file, const char **text);
int File_overrideResponseHeader(File *file, const char *name, const char *value);
int File_NonBlock_setCallback(File *file, File_NonBlockCallback callback, void *userData, uint32_t events);
uint32_t File_NonBlock_status(File *file);
int File_NonBlock_available(File *file, uint32_t *bytes);
int File_setContentCheck(File *file, int checkMode);

// ---- Operations on URLs.
int File_getInfoByUrl(struct Kelda_Context *context, const Url *url, uint32_t item, void **value);
// *exists is nonzero when the file is there.
int File_exists(struct Kelda_Context *context, const Url *url, int *exists);
int File_delete(struct Kelda_Context *context, const Url *url);
int File_rename(struct Kelda_Context *context, const Url *from, const Url *to);
int File_copy(struct Kelda_Context *context, const Url *from, const Url *to);
int File_createPath(const Url *url, struct Kelda_Context *context);

// ---- Control blocks for services that open files themselves.
int fs_createFcb(const Url *url, File **file);
void fs_destroyFcb(File *file);

// ---- The service table.
// The slot of the URL's scheme: 0, 1 (out of memory), 10 or 768.
int Fs_getFssByScheme(const Url *url, uint32_t *slot);
int Fs_canHandleUrl(struct Kelda_Context *context, const Url *url);
int Fs_isCacheFssEnabled(struct Kelda_Context *context);
int Fs_HttpFss_getOfflineMode(struct Kelda_Context *context);
// The file-system context of an engine context, or null.
Fs *Fs_get(struct Kelda_Context *context);
int Fs_initialise(struct Kelda_Context *context, Fs_Registrar registrar);
int Fs_initialiseMultiple(struct Kelda_Context *context, Fs_Registrar registrar, uint32_t magic);
void Fs_finalise(struct Kelda_Context *context, Fs_Registrar registrar);
void Fs_finaliseMultiple(struct Kelda_Context *context, Fs_Registrar registrar, uint32_t magic);

// ---- Names and paths.
// Path normalisation flags of File_fixPath.
enum {
  File_Fix_LeadingSlash = 1,
  File_Fix_Backslashes = 2,
  File_Fix_RepeatedSlashes = 4,
  File_Fix_TrailingSlash = 8,
  File_Fix_All = 15
};
// A new normalised copy of a 16-bit path; null on out of memory.
uint16_t *File_fixPath(const uint16_t *path, int flags);
// The same as new UTF-8; null on failure. name is for diagnostics.
char *File_fixPathUtf8(const char *name, const uint16_t *path, int flags);
// A Url for a file name (UTF-8): with prefix recognition on, text starting
// with a known scheme is parsed as it stands; any other name becomes a
// "file://localhost/" Url whose "%", "?" and "#" stay part of the name.
int Url_fromFilename(const char *name, Url **url, int recognisePrefixes);
int Url_fromUtf16Filename(const uint16_t *name, Url **url, int recognisePrefixes);

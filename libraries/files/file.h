// The file API: the only way the engine reaches bytes. This header is the
// callers' side; file_service.h is the side file-system services implement.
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
  File_Err_NotSupported = 769,  // [unsupported] operation absent, mode refused, or no room for a set
  File_Err_UnknownItem = 771,   // information item unknown; no file given
  File_Err_UnknownSetItem = 772,
  File_Err_TooLarge = 773,      // [too large] more than 4096 bytes in one read or write
  File_Err_BadArgument = 775,   // a required argument is missing
  File_Err_LoanOut = 776,       // a loan is already outstanding
  File_Err_NoLoan = 777,        // completion without a loan
  File_Err_WrongMode = 778,     // the file was not opened for this
  File_Err_Open = 780,          // the file cannot be opened (none there, a folder, outside the file folder, or not to be fetched)
  File_Err_Read = 782,
  File_Err_Write = 783,
  File_Err_Seek = 788,
  File_Err_Delete = 790,
  File_Err_Rename = 791,
  File_Err_Copy = 792,
  File_Err_Truncate = 798,
  File_Err_Flush = 799,
  File_Err_BadName = 794,       // a listed name that ends in "/"
  File_Err_InfoByPath = 801,
  File_Err_NotADirectory = 802,
  File_Err_ZipMode = 774,       // a package open that neither reads nor lists, or writes
  File_Err_Refused = 804,       // the URL may not reach the local file system
  File_Err_NoFolder = 802,      // listing a folder that nothing lies in
  File_Err_RequestFailed = 808, // a one-shot request answered other than 200
  File_Err_NotFound = 809,      // a one-shot request answered 404
  File_Err_Offline = 827,
  File_Err_NotCloudStorage = 847,
  File_Err_NotOnlineDocument = 848,
  File_Err_NotMcf = 868,
  File_Err_RamBadName = 872,    // a memory-file name that names no registered block
  File_Err_RamNotPrivate = 873, // a ram: Url that the engine did not make
  File_Err_RamNoAccess = 874,   // neither read nor write asked for
  File_Err_RamCapacity = 875,   // capacity below the length
  File_Err_RamNoCapacity = 876, // write asked for without a capacity
  File_Err_ArchiveMode = 893,   // an archive member opened other than to read or list
  File_Err_Meta = 890,
  File_Err_MetaByPath = 891,
  File_Err_LastEnumMeta = 892,
  File_Err_CheckRestFirst = 28418 // content check: show the checker the rest of the file
};

// Mode word.
enum {
  File_Mode_Read = 0x1,
  File_Mode_Append = 0x2,
  File_Mode_Write = 0x4,
  File_Mode_List = 0x8,
  File_Mode_RandomAccess = 0x10,
  File_Mode_Shared = 0x40,      // with write: a file created gets the usual permissions, not the owner's only
  File_Mode_Exclusive = 0x80,   // with write: create the file, fail when it exists
  File_Mode_OwnerOnly = 0x400,  // host files: the file and its folder are the user's alone (AlienFile_Private)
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

// ---- Opening and closing.
// Opens url with mode; on failure *file is null. *grantedMode may be null.
int File_open(const Url *url, uint32_t mode, File **file, uint32_t *grantedMode, struct Kelda_Context *context);
// The service's close result; the block is freed whatever it answered
// (unless the service has no close, 769). Null gives 0.
int File_close(File *file);

// ---- Loans.
// Lends up to maximum bytes at the position (at least maximum unless the
// file ends; possibly more) in *data/*length; 0 bytes at the end. The loan
// stays the file's until File_readDone.
int File_read(File *file, size_t maximum, const unsigned char **data, size_t *length);
// Ends the read loan, moving the position by the used bytes.
int File_readDone(File *file, size_t used);
// Lends a buffer of *available (at least wanted, at most 4096) bytes to fill.
int File_write(File *file, size_t wanted, unsigned char **buffer, size_t *available);
// Commits length bytes of the write loan at the position.
int File_writeDone(File *file, size_t length);

// ---- Position, size and other per-file operations.
// The position, and moving it; 788 when the service cannot seek there.
int File_getPos(File *file, uint64_t *position);
int File_setPos(File *file, uint64_t position);
// Cuts or extends the file to size; writes buffered data out.
int File_truncate(File *file, uint64_t size);
int File_flush(File *file);
// The value stays the file's unless the item says otherwise (the suggested
// name, item 0x2000, is the caller's to free).
int File_getInfo(File *file, uint32_t item, void **value);
// Sets a File_Set_* item; 772 for an item the service does not know.
int File_setInfo(File *file, uint32_t item, void *value);
// The file's Url, which the file keeps owning.
int File_getUrl(File *file, const Url **url);
// The granted mode word.
int File_getFlags(File *file, uint32_t *mode);
// A second control block on the same file, with its own position; the
// caller closes both.
int File_duplicateHandle(File *file, File **copy);
// Next entry name of a listing (kept by the file until the next call), null
// at the end.
int File_enumerateDirectory(File *file, const uint16_t **name);
// The information of the entry File_enumerateDirectory named last.
int File_getLastEnumInfo(File *file, uint32_t items, File_Info *record);
// Service-defined meta values (by op) of the file and of the last listed
// entry; 890/892 when the service has none.
int File_getMeta(File *file, int op, void **value);
int File_getLastEnumMeta(File *file, int op, void **value);
// Protocol headers of a network file (the file keeps the texts), and a
// replacement for a response header.
int File_getHeader(File *file, const char *name, const char **value);
int File_getAllHeaders(File *file, const char **text);
int File_overrideResponseHeader(File *file, const char *name, const char *value);
// Non-blocking files: the callback for the given event bits, the status
// bits, and how many bytes can be read without waiting.
int File_NonBlock_setCallback(File *file, File_NonBlockCallback callback, void *userData, uint32_t events);
uint32_t File_NonBlock_status(File *file);
int File_NonBlock_available(File *file, uint32_t *bytes);
// Turns the content check of an open file on (nonzero) or off.
int File_setContentCheck(File *file, int checkMode);

// ---- Operations on URLs.
// File_getInfo for a URL without opening it.
int File_getInfoByUrl(struct Kelda_Context *context, const Url *url, uint32_t item, void **value);
// *exists is nonzero when the file is there.
int File_exists(struct Kelda_Context *context, const Url *url, int *exists);
// Delete, rename and copy by URL through the service of the scheme; both
// URLs of a rename or copy must reach the same service.
int File_delete(struct Kelda_Context *context, const Url *url);
int File_rename(struct Kelda_Context *context, const Url *from, const Url *to);
int File_copy(struct Kelda_Context *context, const Url *from, const Url *to);
// Creates every missing folder of the URL's path.
int File_createPath(const Url *url, struct Kelda_Context *context);

// ---- Services.
// 1 when a service is installed for the URL's scheme, else 0.
int Fs_canHandleUrl(struct Kelda_Context *context, const Url *url);
// 1 when the caching service is installed.
int Fs_isCacheFssEnabled(struct Kelda_Context *context);
// 1 when the engine works offline (network services answer 827).
int Fs_HttpFss_getOfflineMode(struct Kelda_Context *context);
// Installs a set of services through its registrar, making the file-system
// context on the first set: 0, 1 (out of memory), or the registrar's error,
// with nothing installed. The Multiple forms tag the set with a magic word so
// that a set installed several times is counted once per magic.
int Fs_initialise(struct Kelda_Context *context, Fs_Registrar registrar);
int Fs_initialiseMultiple(struct Kelda_Context *context, Fs_Registrar registrar, uint32_t magic);
// Withdraws one use of a set; the context goes with the last set.
void Fs_finalise(struct Kelda_Context *context, Fs_Registrar registrar);
void Fs_finaliseMultiple(struct Kelda_Context *context, Fs_Registrar registrar, uint32_t magic);

// ---- Open requests.
// Request bits of the mode word of an open request: open directly through
// the scheme's service, non-blocking (with the request's callbacks), or
// conditionally (with its validators).
enum {
  File_Request_Direct = 0x10000,
  File_Request_NonBlocking = 0x20000,
  File_Request_Conditional = 0x40000,
  File_Option_Memory = 0x2 // request option: open the request's memory block
};
typedef void (*File_ProgressCallback)(void *data, uint64_t received, uint64_t total);
struct File_OpenRequest {
  const Url *url; // the caller keeps it
  uint32_t mode;
  uint32_t options;
  struct Kelda_Context *context;
  File_ProgressCallback progress;
  void *progressData;
  int fetchValue; // download priority: 0, 1 or 2
  int entryFlag;
  File_NonBlockCallback nonBlockCallback;
  void *nonBlockData;
  uint32_t eventBits;
  int64_t lastModified;   // -1: no validator
  const char *entityTag;  // null: no validator
  void *memoryData;
  size_t memorySize;
  int takeOwnership;      // nonzero: the file system frees memoryData
  uint32_t grantedMode;   // out
  int modified;           // out of a conditional open
};
// Zero-fills the request and sets url, mode, context and lastModified -1;
// a null request does nothing.
void Fs_initialiseOpenData(const Url *url, uint32_t mode, struct Kelda_Context *context,
                           struct File_OpenRequest *request);
// Opens by request: a memory block, a direct open, through the cache
// (769 while there is no caching service) or plainly, which then reports
// File_Request_Direct in the granted mode. *file is null on failure.
int File_openX(File **file, struct File_OpenRequest *request);
// Opens through the cache when there is one, else plainly.
int File_openCached(const Url *url, uint32_t mode, File **file, uint32_t *grantedMode, struct Kelda_Context *context,
                    File_ProgressCallback progress, void *progressData, int fetchValue);
// Opens only when the resource changed since the validators (*modified 1).
int File_openConditional(const Url *url, uint32_t mode, File **file, uint32_t *grantedMode,
                         struct Kelda_Context *context, int64_t lastModified, const char *entityTag, int *modified);
// A memory block as a read-only file; with takeOwnership the block is
// freed by the file system, also when the open fails.
int File_openMemFss(void *data, size_t size, int takeOwnership, uint32_t mode, File **file, uint32_t *grantedMode,
                    struct Kelda_Context *context);
// The whole file as one buffer that the file keeps owning (freed by
// File_close); null and 0 for an empty file. 778 unless opened to read only.
int File_readAll(File *file, unsigned char **buffer, uint64_t *length);

// ---- More operations on URLs.
int File_getMetaByUrl(struct Kelda_Context *context, const Url *url, int op, void **value);
// The HTTP form of a Url, when its service has one; else 0 and null.
int File_getHttpUrl(struct Kelda_Context *context, const Url *url, uint32_t mode, Url **httpUrl);
// The Url of the archive an archive member lies in; 0 and null without one.
int Fs_getOriginalUrl(const Url *url, Url **sourceUrl, struct Kelda_Context *context);
int Fs_Archive_releaseFileLock(const Url *url, struct Kelda_Context *context);
// 1 when the Url reaches the network (never a theme-package resource).
int File_isRemoteUrl(struct Kelda_Context *context, const Url *url);
int File_isRemoteUrlConst(struct Kelda_Context *context, const Url *url);
int File_isSecureUrl(struct Kelda_Context *context, const Url *url);
int File_isMcfUrl(struct Kelda_Context *context, const Url *url);

// ---- File types and MIME types. Ids 3-56 name the kinds of the engine's
// table, 57 is any other file ("application/octet-stream"), and 58 upwards
// the types learnt from the host's MIME lookup, in the order learnt.
enum { File_Type_Unknown = 57, File_Type_FirstRuntime = 58 };
// By the extension of the name's last component; *mime (when given) is the
// MIME type found, "application/octet-stream" when none.
uint32_t File_getTypeFromFileExtension(const uint16_t *name, const uint16_t **mime);
// By an exact MIME text of length units (letters folded).
uint32_t File_getTypeFromMimeString(const uint16_t *mime, size_t length);
// The MIME type and the extension of a type id; null for 57 and unknown ids.
void File_getMimeStringFromType(uint32_t type, const uint16_t **mime);
const char *File_getFileExtensionFromType(uint32_t type);
// By content, through the local service's lookup.
uint32_t File_getTypeFromFile(File *file, const uint16_t **mime);
// The open file's type and MIME type, worked out once: by the extension of
// its Url's path, else by content. 0 or 1.
int File_getType(File *file, const uint16_t **mime, uint32_t *type);
int File_getTypeFromUrl(const Url *url, const uint16_t **mime, uint32_t *type);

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
// The same for a 16-bit file name.
int Url_fromUtf16Filename(const uint16_t *name, Url **url, int recognisePrefixes);

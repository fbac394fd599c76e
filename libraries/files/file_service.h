// The file-system service interface: what a file-system service fills and
// reads. Callers use file.h; services include this header as well.
//
// A service is a record of operations (Fss) installed in one of the sixteen
// slots of the file-system context (Fs) by a registrar. The file API calls
// the slot's operations with the control block (File) it made for the open
// file; a service keeps its own state behind File.serviceHandle and in its
// field of Fs. A null operation means the service does not offer it, and the
// file API answers 769 for it.
#pragma once

#include "libraries/files/file.h"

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

// Control blocks for services that open files themselves: a block for url
// (copied), bound to no slot yet; freed with fs_destroyFcb.
int fs_createFcb(const Url *url, File **file);
void fs_destroyFcb(File *file);

// The body of every per-service registrar: flag 1 fills the slot with the
// record on its first use and counts the use; flag 0 withdraws one use.
// 0, or 16 without a file-system context.
int Fs_registerService(struct Kelda_Context *context, uint32_t slot, const Fss *record, int flag);
// Frees the file types learnt at run time.
void File_Types_finalise(Fs *fs);

// The slot of the URL's scheme: 0, 1 (out of memory), 10 or 768.
int Fs_getFssByScheme(const Url *url, uint32_t *slot);
// The file-system context of an engine context, or null.
Fs *Fs_get(struct Kelda_Context *context);

// Path strings for the explorer: 8-bit paths and URL texts split into
// folder, name and extension, walked up, compared, joined and percent-coded,
// cloud-service addresses recognised, file names checked and file sizes
// formatted for display. Nothing here touches the file system; results are
// pointers into the argument or new strings that the caller frees.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;

// Display colour (0xRRGGBB) of a file type id.
uint32_t FilePath_fileColourCode(int type);
// The file type id of a name by its extension (57 for none or a null name),
// with its category bit and its sort key (0 and 0x7FFFFFFF for types
// without); category and sortKey may be null.
uint32_t FilePath_fileType(const char *name, uint32_t *category, uint32_t *sortKey);

// ---- Components. Lengths may be null.
// The extension with its dot, in the last component; null when none.
const char *FilePath_getExtension(const char *name, size_t *length);
// The last component (for web addresses also after the last "?" or "=");
// null when empty.
const char *FilePath_getName(const char *path, size_t *length);
// parent 0: the last component (one trailing separator ignored);
// parent 1: the folder that holds it. Null when there is none.
const char *FilePath_getDirectory(const char *path, int parent, size_t *length);
// The path part of a URL text ("/" for null); *length is 0 when the text
// has no path part.
const char *FilePath_getPath(const char *text, size_t *length);
// The first component with the separators after it ("/" alone for a path
// that starts with one); null for an empty path.
const char *FilePath_getEnumeration(const char *path, size_t *length);
// The start of the component levels up from the end (the text before it is
// the ancestor folder); the end of the text for levels <= 0; null past the
// top. *offset is the index of the answer.
const char *FilePath_upDirectory(const char *text, int levels, size_t *offset);
// Adds exactly one "/" at the end (the buffer needs room for one more
// byte) and answers the new end, or removes the trailing run of "/".
char *FilePath_terminalSlash(char *path, int add);
// Every "\" after the first character becomes "/".
void FilePath_normaliseSlash(char *path);
// The pieces joined by single "/"; the list ends with null. Null on out of
// memory or for a null first piece.
char *FilePath_concat(const char *first, ...);

// ---- Comparisons, ignoring a leading "file://localhost/" and one
// trailing "/".
int FilePath_compare(const char *a, const char *b);
// 1 when path begins with folder; *rest points after it.
int FilePath_isParent(const char *path, const char *folder, const char **rest);

// ---- Percent coding (new strings; null on out of memory).
char *FilePath_percentEncode(const char *path, size_t start);
// A file's name as it goes into the path of a Url: "%", "#" and "?" are
// escaped, so that the name reads back as itself and never as more of the
// path, a query or a fragment.
char *FilePath_escapeName(const char *name);
// The address without the user information of its authority
// ("scheme://user:password@host/..." becomes "scheme://host/..."), for
// traces and messages; the text as it is when it has none. A new string,
// null on out of memory.
char *FilePath_withoutUserInfo(const char *address);
char *FilePath_percentUnencode(const char *path);
uint16_t *FilePath_percentUnencodeUnicode(const uint16_t *path, struct Kelda_Context *context);

// ---- Names and addresses.
int FilePath_isFilenameValid(const char *name);
int FilePath_isHttp(const char *path);
int FilePath_isDropbox(const char *path, int *api);
int FilePath_isBoxdotnet(const char *path, int *flag);
int FilePath_isGoogledocs(const char *path, int *needsExport);
char *FilePath_googleDocsStandardPath(const char *link, const char *kind, const char *name, const char *resourceId);

// ---- Hosts of the cloud services. The recognisers above use the built-in
// values; the cloud clients read each from its engine property (built-in
// value as default), which may carry ":port".
enum {
  FilePath_Host_StorageContent = 0,
  FilePath_Host_StorageApi = 1,
  FilePath_Host_BoxWeb = 2,
  FilePath_Host_DocumentsContent = 3, // a domain: matched as the end of a host
  FilePath_Host_Documents = 4,
  FilePath_Host_Spreadsheets = 5,
  FilePath_Host_SignIn = 6, // the online-documents service's sign-in host
  FilePath_HostCount = 7
};
// A new 8-bit text of one host: the property's value when the context has
// one set, else the built-in value (also for a null context). Null when out
// of memory or for an unknown index.
char *FilePath_serviceHost(struct Kelda_Context *context, int which);
// As FilePath_googleDocsStandardPath, with the service hosts of context.
char *FilePath_googleDocsStandardPathOn(struct Kelda_Context *context, const char *link, const char *kind,
                                        const char *name, const char *resourceId);

// ---- Sizes for display ("1023 B", "1.5 KB", "2.00 MB", "1.25 GB").
void FilePath_formatFileSize(char *buffer, size_t size, uint32_t bytes);
void FilePath_formatFileSize64(char *buffer, size_t size, uint64_t bytes);

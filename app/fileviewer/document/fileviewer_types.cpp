// The file types of extensions and MIME types, their colours and the
// application's web addresses (see fileviewer_document.h).
#include <string.h>

#include "app/fileviewer/document/fileviewer_document.h"
#include "libraries/platform/time/pal_locale.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ue2_error.h"

namespace {

// Turns file names, extensions and MIME types into type numbers and display colours, and builds
// the help, newsfeed and support addresses. Type queries end in one linear table search, where 0
// means unknown; a path is first cut down to its last extension, and a colour is chosen from the
// resulting type. Help and newsfeed addresses take their path from the locale and version, then
// join the support address in one shared step that adds a host or a configured base and writes the
// caller's buffer. Failures there come back as errors the caller owns.
struct Row {
  const char *name;
  int type;
};

// Compared exactly, case included, in this order.
const Row Extensions[] = {{".txt", ViewerFile_Text},     {".bmp", ViewerFile_Bmp},      {".wbmp", ViewerFile_Wbmp},
                          {".gif", ViewerFile_Gif},      {".png", ViewerFile_Png},      {".pngs", ViewerFile_Png},
                          {".jps", ViewerFile_Jpeg},     {".jpg", ViewerFile_Jpeg},     {".jpeg", ViewerFile_Jpeg},
                          {".emf", ViewerFile_Metafile}, {".wmf", ViewerFile_Metafile}, {".doc", ViewerFile_Word},
                          {".docx", ViewerFile_Word},    {".xl", ViewerFile_Sheet},     {".xls", ViewerFile_Sheet},
                          {".xlsx", ViewerFile_Sheet},   {".pdf", ViewerFile_Pdf},      {".ppt", ViewerFile_Slides},
                          {".pptx", ViewerFile_Slides},  {".pps", ViewerFile_Slides},   {".ppsx", ViewerFile_Slides},
                          {".hwp", ViewerFile_Hwp},      {".html", ViewerFile_Html}};

// Matching covers the whole string, so a type with parameters such as "text/html; charset=utf-8"
// finds no row and counts as unknown.
const Row Mimes[] = {{"text/plain", ViewerFile_Text},
                     {"image/x-ms-bmp", ViewerFile_Bmp},
                     {"image/gif", ViewerFile_Gif},
                     {"image/png", ViewerFile_Png},
                     {"image/jpeg", ViewerFile_Jpeg},
                     {"image/x-wmf", ViewerFile_Metafile},
                     {"application/msword", ViewerFile_Word},
                     {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ViewerFile_Word},
                     {"application/vnd.ms-excel", ViewerFile_Sheet},
                     {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ViewerFile_Sheet},
                     {"application/pdf", ViewerFile_Pdf},
                     {"application/powerpoint", ViewerFile_Slides},
                     {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ViewerFile_Slides},
                     {"application/vnd.openxmlformats-officedocument.presentationml.slideshow", ViewerFile_Slides},
                     {"application/hangul", ViewerFile_Hwp},
                     {"text/html", ViewerFile_Html}};

// Returns the type of the first row whose name is identical, or 0 for a null name or no match;
// ".PDF" gives 0 because only ".pdf" is listed. No row's type should therefore be 0, or it could
// not be told from a miss.
int lookup(const Row *rows, size_t count, const char *name) {
  if (name == nullptr) return 0;
  for (size_t i = 0; i < count; i++)
    if (strcmp(rows[i].name, name) == 0) return rows[i].type;
  return 0;
}

// Gives the last segment of the help address. A missing app counts as size 600, and every size
// other than 240, 320 and 480 maps to "tablet".
const char *layoutPart(const UE2FileViewerApp *app) {
  int size = app != nullptr ? app->blades.layoutSize : 600;
  return size == 240 ? "240" : size == 320 ? "320" : size == 480 ? "480" : "tablet";
}

UE2ClientContext *clientOf(UE2FileViewerApp *app) { return app != nullptr ? app->client : nullptr; }

// Writes base (null: the documentation host's) and the path: an error
// without a host, or when base and path do not fit the buffer together.
UE2Error *address(UE2FileViewerApp *app, char *buffer, size_t size, const char *base, const char *path,
                  const char *what) {
  if (buffer == nullptr || size == 0) return UE2Error_create(clientOf(app), 4, UE2Error_BadArgument, what, nullptr);
  // From here on an error leaves an empty string in the buffer instead of the caller's old
  // contents.
  buffer[0] = '\0';
  if (base != nullptr) {
    size_t n = strlen(base);
    while (n > 0 && base[n - 1] == '/') n--;
    // Equality is refused too, since the terminator needs a byte: 10 base characters and a
    // 5-character path need a size of at least 16.
    if (n + strlen(path) >= size)
      return UE2Error_create(clientOf(app), 4, UE2Error_BadArgument, what, "address too long");
    // The precision argument of "%.*s" must be an int, hence the cast; it stops the copy before
    // the dropped slashes.
    UE2String_snprintf(buffer, size, "%.*s%s", (int)n, base, path);
    return nullptr;
  }
  // Only a null host falls back to the built-in one. A host set to an empty string is kept and
  // ends in the error below.
  const char *host = app != nullptr && app->documentationHost != nullptr ? app->documentationHost
                                                                        : UE2FileViewerApp_documentationHost;
  if (host == nullptr || host[0] == '\0')
    return UE2Error_create(clientOf(app), 4, UE2Error_BadArgument, what, "no documentation host");
  UE2String_snprintf(buffer, size, "http://%s%s", host, path);
  return nullptr;
}

// The format must hold exactly four %s, filled in the order locale, version, "TabletOS", last.
// With no locale, version "1.2" and last "Phone", "/%s/%s/%s/%s" becomes
// "/en-gb/1.2/TabletOS/Phone".
UE2Error *versioned(UE2FileViewerApp *app, char *buffer, size_t size, const char *base, const char *format,
                    const char *last, const char *failure) {
  char *version = UE2FileViewer_getVersionNumberString();
  if (version == nullptr) {
    // This path returns before address() can check or clear the buffer, so both are done here.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return UE2Error_create(clientOf(app), 4, UE2Error_BadArgument, failure, nullptr);
  }
  const char *locale = Pal_getDeviceLocale();
  char path[256];
  // A device without a locale reads the British pages (an empty one too:
  // the address would otherwise hold "//").
  UE2String_snprintf(path, sizeof path, format, locale != nullptr && locale[0] != '\0' ? locale : "en-gb", version,
                     "TabletOS", last);
  // The version string belongs to this function; path already holds its text, so it can go before
  // the address is built.
  UE2Mem_free(version);
  return address(app, buffer, size, base, path, failure);
}

// The configured news endpoint (UE2Mem_free), or null when none is set.
char *newsEndpoint(UE2FileViewerApp *app) {
  UE2ClientContext *client = clientOf(app);
  if (client == nullptr) return nullptr;
  char *value = nullptr;
  UE2Error *e = UE2System_getStringProperty(client, UE2FileViewerApp_NewsfeedEndpointKey, "", &value);
  // A failed read and an empty value both mean that no endpoint is set, so the caller sees null in
  // either case and no error.
  if (e != nullptr || (value != nullptr && value[0] == '\0')) {
    UE2Error_dropExpected(e); // no endpoint set: the newsfeed is not fetched
    UE2Mem_free(value);
    return nullptr;
  }
  return value;
}

} // namespace

const char *const UE2FileViewerApp_documentationHost = "docs.kelda.invalid";
const char UE2FileViewerApp_NewsfeedEndpointKey[] = "News_feedEndpoint";
int UE2FileViewerApp_editionBuild = 0;
// Upper limit applied by UE2FileViewerApp_chromeHold; 0 means no limit.
uint32_t UE2FileViewerApp_chromeHoldMs = 0;
uint32_t UE2FileViewerApp_scrollbarHoldMs = 0;

// Shortens a hold time but never lengthens it: with a limit of 200, 500 becomes 200 and 100 stays
// 100, while a limit of 0 returns 500 unchanged.
uint32_t UE2FileViewerApp_chromeHold(uint32_t ms) {
  return UE2FileViewerApp_chromeHoldMs != 0 && ms > UE2FileViewerApp_chromeHoldMs ? UE2FileViewerApp_chromeHoldMs : ms;
}

int UE2FileViewerApp_fileTypeFromExtension(const char *extension) {
  // The row count comes from the array itself, so a new row needs no other change here.
  return lookup(Extensions, sizeof Extensions / sizeof Extensions[0], extension);
}

int UE2FileViewerApp_fileTypeFromMime(const char *mimeType) {
  return lookup(Mimes, sizeof Mimes / sizeof Mimes[0], mimeType);
}

// Uses the text from the last dot on: "a.tar.pdf" is looked up as ".pdf". A dot in a folder name
// does no harm, as "/a.b/readme" yields ".b/readme", which matches no row. Null or dotless paths
// give 0.
int UE2FileViewerApp_fileTypeFromPath(const char *path) {
  const char *dot = path != nullptr ? strrchr(path, '.') : nullptr;
  return dot != nullptr ? UE2FileViewerApp_fileTypeFromExtension(dot) : 0;
}

uint32_t UE2FileViewerApp_fileColourFromName(const char *name) {
  switch (UE2FileViewerApp_fileTypeFromPath(name)) {
  case ViewerFile_Word: return 0x4DA7E5;
  case ViewerFile_Sheet: return 0xA1CF00;
  case ViewerFile_Slides: return 0xE28700;
  case ViewerFile_Pdf: return 0xE12F00;
  case ViewerFile_Text: return 0xE2CA00;
  case ViewerFile_Bmp:
  case ViewerFile_Gif:
  case ViewerFile_Png:
  case ViewerFile_Jpeg:
  case ViewerFile_Metafile: return 0xAB009D;
  // Also reached by types without a case above, such as Hwp and Html, as well as by unknown names.
  default: return 0xB4B4B4;
  }
}

UE2Error *UE2FileViewerApp_getHelpUrl(UE2FileViewerApp *app, char *buffer, size_t size) {
  return versioned(app, buffer, size, nullptr, "/docs/user-guide/lumen-studio/%s/%s/%s/%s/introduction",
                   layoutPart(app), "UE2FileViewerApp_getHelpUrl version string == NULL");
}

UE2Error *UE2FileViewerApp_getNewsfeedUrl(UE2FileViewerApp *app, char *buffer, size_t size) {
  char *endpoint = newsEndpoint(app);
  const char *format = endpoint != nullptr ? "/%s/%s/%s/%s" : "/docs/feed/lumen-studio/%s/%s/%s/%s";
  UE2Error *e = versioned(app, buffer, size, endpoint, format, UE2FileViewerApp_useTablet(app) ? "Tablet" : "Phone",
                          "UE2FileViewerApp_getNewsfeedUrl version string == NULL");
  // The endpoint is read as the base while the address is written, so it is freed only afterwards,
  // on success and failure alike.
  UE2Mem_free(endpoint);
  return e;
}

UE2Error *UE2FileViewerApp_getSupportUrl(UE2FileViewerApp *app, char *buffer, size_t size) {
  // The support page depends on neither locale nor version, so this goes straight to address().
  return address(app, buffer, size, nullptr, "/support", "UE2FileViewerApp_getSupportUrl invalid params");
}

// The visual explorer's record: what the explorer knows of the folder it
// shows (its kind, options, folder, filter and sort order), the document
// index it lists from ("files.db" through the data-provider chain: data
// source, connection, current listing statement and result set), the ZIP
// listing, navigation history, storage volumes, templates and home folders.
// The user-interface side (panels, containers, entry pools, animations and
// handlers) keeps its own fields in the record's second half.
//
// Records are zero-filled at allocation. Every operation runs on the UE2
// client side, one at a time.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer_ui.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_dataprovider.h"
#include "ui/ue2/graphics/ue2_bitmap.h"

struct ArrayListPtr;
struct UE2Application;


// The explorer's modes: what the current folder is. Modes 0, 1, 4 and 8
// are listed from a query.
enum {
  VisualExplorer_Mode_Folder = 0,
  VisualExplorer_Mode_Home = 0x2,
  VisualExplorer_Mode_Recent = 0x4,
  VisualExplorer_Mode_Zip = 0x8,
  VisualExplorer_Mode_Templates = 0x10,
  VisualExplorer_Mode_Dropbox = 0x20,
  VisualExplorer_Mode_GoogleDocs = 0x40
};

// Configuration bits (the record's options).
enum {
  VisualExplorer_Option_Volumes = 0x1,
  VisualExplorer_Option_New = 0x2,
  VisualExplorer_Option_MyDocuments = 0x4,
  VisualExplorer_Option_MyPictures = 0x8,
  VisualExplorer_Option_RecentDocuments = 0x10,
  VisualExplorer_Option_RecentFolders = 0x20,
  VisualExplorer_Option_Dropbox = 0x40,
  VisualExplorer_Option_GoogleDocs = 0x80,
  VisualExplorer_Option_UpEntry = 0x200,
  VisualExplorer_Option_PressAnimation = 0x800,
  VisualExplorer_Option_Rollover = 0x1000,
  VisualExplorer_Option_ExactRange = 0x2000,
  VisualExplorer_Option_KeepSliderAlpha = 0x4000,
  VisualExplorer_Option_FoldersOnly = 0x8000,
  VisualExplorer_Option_CellPerEntry = 0x10000,
  VisualExplorer_Option_UpLabel = 0x20000,
  VisualExplorer_Option_TypeIcons = 0x40000,
  VisualExplorer_Option_Header = 0x80000
};

// The three template sets.
enum {
  VisualExplorer_Templates_Designs = 0xfffd,
  VisualExplorer_Templates_Blanks = 0xfffe,
  VisualExplorer_Templates_All = 0xffff
};

// Entry types of VisualExplorerEntryInfo.
enum {
  VisualExplorer_Entry_File = 0,
  VisualExplorer_Entry_Archive = 1,
  VisualExplorer_Entry_Folder = 2,
  VisualExplorer_Entry_Volume = 3,
  VisualExplorer_Entry_Card = 4,
  VisualExplorer_Entry_Template = 6,
  VisualExplorer_Entry_New = 8,
  VisualExplorer_Entry_MyDocuments = 9,
  VisualExplorer_Entry_MyPictures = 10,
  VisualExplorer_Entry_RecentDocuments = 11,
  VisualExplorer_Entry_RecentFolders = 12,
  VisualExplorer_Entry_Dropbox = 13,
  VisualExplorer_Entry_GoogleDocs = 15,
  VisualExplorer_Entry_Header = 19,
  VisualExplorer_Entry_NoThumbnail = 20
};

// One listing row as the entries see it. path usually points into the
// explorer's 512-byte path buffer: it holds until the next row is read, so
// a caller that keeps it copies it. extra and displayName are owned and
// released by the entry clear operation.
typedef struct VisualExplorerEntryInfo {
  int32_t id;             // File.id; -1 when none (archives, home, templates)
  uint32_t type;          // VisualExplorer_Entry_*
  char label[40];         // inline label (a volume's media name)
  char *path;             // full URL: folder + "/" + name
  char *extra;            // owned
  int32_t displayStringId;// resource string to resolve into displayName (0 none)
  char *displayName;      // owned
  const char *style;      // applied once to the name control, then cleared
  char *buffer;           // the caller's path buffer (never freed here)
  const char *icon;       // icon URL overriding the type's icon
  int32_t thumbnail;      // uses the thumbnail template
  const char *preview;    // image URL shown as the thumbnail (templates)
  int32_t nameOffset;     // offset of the name inside path
  int32_t row;
  int32_t attrib;         // File.attrib (4 folder, 32 volume)
  int64_t fileSize;       // File.fileSize
  uint32_t modifiedTime;
  uint32_t accessTime;
} VisualExplorerEntryInfo;

// One place of the navigation history: an owned folder URL and its two
// scroll values.
typedef struct VisualExplorerHistoryEntry {
  char *url;
  int32_t a;
  int32_t b;
} VisualExplorerHistoryEntry;

// The navigation history: at most 20 places, the current one at position
// (-1 when empty). Each place carries its scroll pair, so pairs move with
// their places when older ones are dropped.
typedef struct VisualExplorerHistory {
  VisualExplorerHistoryEntry *entries;
  int32_t count;
  int32_t capacity;
  int32_t position;
} VisualExplorerHistory;

typedef struct VisualExplorer VisualExplorer;
typedef struct ExplorerHost ExplorerHost;

// One cloud service's side of the explorer: its data source ("CLOUD:") and
// connection, the user name and password typed in the login dialog (owned),
// the login state (0 logged out, 1 logged in, 2 logging in, 3 login failed)
// and the suppress flag a user navigation sets, so that the next change
// event of a connection torn down is ignored.
typedef struct VisualExplorerCloud {
  UE2DataSource *dataSource;
  UE2Connection *connection;
  int32_t connected; // online documents: a connection has been made
  int32_t state;
  int32_t suppress;
  char *user;
  char *password;
} VisualExplorerCloud;

// Called once the user has dismissed a message shown by the message handler.
typedef void (*VisualExplorer_DismissFn)(VisualExplorer *explorer, void *argument, ExplorerHost *app);
// Shows message number message; returns 1 when it is shown (dismiss is then
// called on its dismissal), 0 when it is not.
typedef int (*VisualExplorer_MessageFn)(VisualExplorer *explorer, int message, VisualExplorer_DismissFn dismiss,
                                        void *argument, void *context);

struct VisualExplorer {
  /* ---- what is shown ---- */
  uint32_t mode;             // VisualExplorer_Mode_*
  uint32_t options;          // VisualExplorer_Option_*
  char *cwd;                 // current folder URL (owned)
  char *filter;              // comma-separated extensions, or null (owned)
  char *myDocuments;         // my-documents folder URL (owned, may be null)
  char *myPictures;          // my-pictures folder URL (owned, may be null)
  char *templatesRoot;       // the templates' resource folder (owned)
  int32_t recursive;         // lists everything below the folder
  int32_t toggle;
  int32_t sortOrder;         // listing order (VisualExplorer_statement)
  uint32_t templatesType;    // VisualExplorer_Templates_*
  VisualExplorerHistory history;
  // The resource-string lookup (number -> new string or null); blank
  // templates append their upper-case extension to it. The view sets the
  // resource one; a test may set its own; without one blanks have no
  // display name.
  char *(*stringLookup)(VisualExplorer *explorer, int number);
  int32_t previousTilt; // the tilt of the last recent entry laid out (VisualExplorer_nextTilt)

  /* ---- the data side ---- */
  struct UE2Application *application;
  UE2ClientContext *client;
  UE2DataSource *dataSource; // "FileSys:files.db"
  UE2Connection *connection;
  UE2Statement *statement;   // the current listing
  UE2ResultSet *resultSet;
  UE2DataSource *zipDataSource;
  UE2Connection *zipConnection;
  char *archiveUrl;          // the path up to and including ".zip" (owned)
  char pathBuffer[512];      // entry details' paths point here
  struct ArrayListPtr *volumes; // VisualExplorerVolumeInfo records
  char *placeholderFolder;   // folder of the placeholder thumbnails (owned)
  int32_t seed;              // seed the documents folder at start
  int32_t dropboxLoggedIn;    // the mirrors of the two services' login states (0 or 1)
  int32_t googleDocsLoggedIn;
  int32_t unusedCloud;

  /* ---- the cloud services and the explorer's dialog ---- */
  VisualExplorerCloud dropbox;
  VisualExplorerCloud googleDocs;
  struct VisualExplorerDialog *dialog; // the open dialog, or null
  VisualExplorer_MessageFn messageFn;  // shows a numbered message (see VisualExplorer_setMessageHandler)
  void *messageContext;

  /* ---- the listing ---- */
  int32_t populatedFirst;
  int32_t populatedLast;
  int32_t entryCount;
  int32_t firstVisible;
  int32_t lastVisible;
  int32_t pendingSelection;  // -1 none

  /* ---- the user-interface side: controls, pools, handlers, animations ---- */
  VisualExplorerUI ui;
};

// Allocates the explorer's data side: the history, the index connection
// ("FileSys:files.db"), home and templates; with a placeholder folder the
// documents folder is seeded (its failure ignored). Error "Explorer[initialise]"
// without application or output; *explorer is cleared first.
UE2Error *VisualExplorer_initialise(struct UE2Application *application, const char *placeholderFolder,
                                    VisualExplorer **explorer);
// Tears the data side down (listing, zip and index connections, history,
// home, templates, volumes, owned texts), frees the record and clears the
// pointer. The user-interface side must be destroyed first. Null allowed.
void VisualExplorer_finaliseData(VisualExplorer **explorer);

// An error against the explorer's client with a text (number 0x10000003
// when the text names missing arguments, else number).
UE2Error *VisualExplorer_error(VisualExplorer *explorer, int number, const char *text);

// The explorer's two cloud services: a cloud-storage service (listed under
// "dropbox://<api host>/") and an online-documents service (under
// "https://<documents host>/"). For each the explorer keeps a login state,
// connects through the cloud data provider ("CLOUD:") with the access token
// stored in the settings database ("SQLite:settings.db", table Cloud) or
// with the user name and password typed in the login dialog, lists folders
// with SQL over the provider's tables, renders the rows as entries, turns a
// chosen entry into the URL to load and opens the login and account
// dialogs.
//
// The service hosts are the engine's host settings (file_path.h); the
// redirect URL, the default mail domain, the download host and the OAuth
// client of the online-documents service are settings too
// ("Cloud_documentsRedirectUrl", "Cloud_documentsMailDomain",
// "Cloud_documentsDownloadHost", "Cloud_documentsClientId",
// "Cloud_documentsClientSecret"), with built-in defaults.
//
// Every value placed in a connection string is percent-encoded, and the
// strings are allocated to the length they need.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"

enum { VisualExplorer_Cloud_Storage = 0, VisualExplorer_Cloud_Documents = 1 };

// Login states.
enum {
  VisualExplorer_Login_LoggedOut = 0,
  VisualExplorer_Login_LoggedIn = 1,
  VisualExplorer_Login_LoggingIn = 2,
  VisualExplorer_Login_Failed = 3
};

/* ---- the cloud-storage service ---- */

// Connects and lists the current folder; the number of rows + 1 (the status
// entry, which takes the parent entry's place in a cloud listing).
int VisualExplorer_Dropbox_count(VisualExplorer *explorer, int max);
UE2Error *VisualExplorer_Dropbox_details(VisualExplorer *explorer, int max, int index, char *buffer, int size,
                                         VisualExplorerEntryInfo *entry);
// For an entry below the service root and url unset: the content URL to
// load (a new string). The explorer may be null.
UE2Error *VisualExplorer_Dropbox_getFileToLoad(VisualExplorer *explorer, VisualExplorerEntryInfo *entry, char **url);
// On the status entry: when logged in and no dialog is open, opens the
// account dialog.
UE2Error *VisualExplorer_Dropbox_info(VisualExplorer *explorer);
// The account's information as new strings (any output may be null; read
// failures leave the rest null). Never returns an error for missing data.
UE2Error *VisualExplorer_DropBox_getInfo(VisualExplorer *explorer, char **displayName, char **email, char **country,
                                         char **quota, char **normal, char **shared, char **usage);
void VisualExplorer_Dropbox_setLoginStatus(VisualExplorer *explorer, int status);
// Destroys an open dialog and the service's connection, data source and
// typed texts.
void VisualExplorer_Dropbox_finalise(VisualExplorer *explorer);

/* ---- the online-documents service ---- */

int VisualExplorer_GoogleDocs_count(VisualExplorer *explorer, int max);
UE2Error *VisualExplorer_GoogleDocs_details(VisualExplorer *explorer, int max, int index, char *buffer, int size,
                                            VisualExplorerEntryInfo *entry);
UE2Error *VisualExplorer_GoogleDocs_getFileToLoad(VisualExplorer *explorer, VisualExplorerEntryInfo *entry,
                                                  char **url);
UE2Error *VisualExplorer_GoogleDocs_info(VisualExplorer *explorer);
UE2Error *VisualExplorer_GoogleDocs_getInfo(VisualExplorer *explorer, char **displayName, char **email,
                                            char **country, char **quota, char **normal, char **shared,
                                            char **usage);
void VisualExplorer_GoogleDocs_setLoginStatus(VisualExplorer *explorer, int status);
void VisualExplorer_GoogleDocs_finalise(VisualExplorer *explorer);
// 0 for the types the service cannot save as (.xls, .xlsx, .docx, .pptx).
int VisualExplorer_GoogleDocs_canSaveAs(VisualExplorer *explorer, const char *url);
// 0 for the types the service cannot save (.ppt, .xlsx, .docx, .pptx).
int VisualExplorer_GoogleDocs_canSave(VisualExplorer *explorer, const char *url);
// For a URL of the download host holding "&resourceId=": *out = the
// service root + "dummy?x=x" + the URL from "&resourceId=" on (a new
// string); otherwise *out is left as it is.
UE2Error *VisualExplorer_GoogleDocs_substituteSaveFile(VisualExplorer *explorer, const char *url, char **out);
// *name becomes the percent-decoded last component of url (the old name
// freed) when decoding succeeds.
UE2Error *VisualExplorer_GoogleDocs_updateDisplayName(VisualExplorer *explorer, const char *url, char **name);
// The extension of an entry's document kind (from its resource id), or null.
const char *VisualExplorer_GoogleDocs_getExt(VisualExplorer *explorer, VisualExplorerEntryInfo *entry);

/* ---- shared ---- */

// The handler that shows the login messages 195-200 (see visual_explorer.h);
// null shows them through the explorer's error handler instead.
UE2Error *VisualExplorer_setMessageHandler(VisualExplorer *explorer, VisualExplorer_MessageFn fn, void *context);
// The explorer is at the service's root (state shown in the status entry).
void gotoDropBox(VisualExplorer *explorer);
void gotoGoogleDocs(VisualExplorer *explorer);
// The login dialog's command: takes the texts out of the link record, shows
// the busy indicator, sets logging in and lists the service root. The
// service is the one the explorer shows.
void linkCommand(VisualExplorer *explorer, void *linkRecord);
// The account dialog's command: forgets the stored token and secret of the
// service shown, logs out and lists the service root.
void unlinkCommand(VisualExplorer *explorer, void *argument);
// As unlinkCommand for one service, returning the settings database's
// error; on an error the login state is left as it was.
UE2Error *VisualExplorer_Cloud_unlink(VisualExplorer *explorer, int service);
void dropboxErrorDismissedFn(VisualExplorer *explorer, void *argument, ExplorerHost *app);
void googleErrorDismissedFn(VisualExplorer *explorer, void *argument, ExplorerHost *app);
// The data sources' change handlers: reason is the provider's event type,
// argument its reason code.
void VisualExplorer_Dropbox_ConnectionHandler(struct UE2Application *application, void *handle, int32_t reason,
                                              int32_t argument, int32_t row, int32_t column, void *explorer);
void VisualExplorer_Google_ConnectionHandler(struct UE2Application *application, void *handle, int32_t reason,
                                             int32_t argument, int32_t row, int32_t column, void *explorer);

// The connection strings (new strings, null when out of memory): with a
// stored token, or with a user name and password. The explorer (for its
// settings) may be null.
char *VisualExplorer_Cloud_tokenString(VisualExplorer *explorer, int service, const char *authority,
                                       const char *email, const char *token, const char *secret);
char *VisualExplorer_Cloud_userString(VisualExplorer *explorer, int service, const char *authority, const char *user,
                                      const char *password);
// The listing query of a folder URL (a new string): the folder's path below
// the service root, percent-encoded for the storage service, with "'"
// doubled for the documents service.
char *VisualExplorer_Cloud_listingQuery(VisualExplorer *explorer, int service, const char *folder);
// "used / quota (n%)" into buffer; the percentage only when quota > 0.
void VisualExplorer_Cloud_usageText(uint64_t used, uint64_t quota, char *buffer, size_t size);
// The service's root URL (a new string).
char *VisualExplorer_Cloud_root(VisualExplorer *explorer, int service);
// The user name the online-documents service is given: a name that is no
// valid e-mail address and has no "@" gets "@" and the default mail domain.
char *VisualExplorer_Cloud_documentsUser(VisualExplorer *explorer, const char *user);

// Records and enumerations that the engine and its host exchange.
//
// Every enumeration is a full 32-bit value; host-interface enumerations mostly
// start at 65536 (0x10000). Members whose names end in _Last are one past the
// last valid member. Strings are 8-bit and NUL-terminated. A field marked
// "host fills" is written by the host before it answers a request.
//
// Types that belong to one host service (threads, files, TCP, GPU) live in
// that service's header beside this one.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Opaque handles: the host never looks inside them.
struct Quarel_Context;
struct Kelda_Context;
struct Alien_Context;
struct Quarel_View;
struct Quarel_Download;
struct QuarelUserRequest_Internal;
struct Alien_AntiVirus_Context;
struct QuarelContacts_Field;
struct QuarelContacts_ContactInfo;

// These types are declared but have no body here, so code that includes this header can hold and
// pass pointers to them but cannot read a field, take sizeof or declare one by value. The typedefs
// let C code drop the struct keyword.
typedef struct Quarel_Context Quarel_Context;
typedef struct Kelda_Context Kelda_Context;
typedef struct Alien_Context Alien_Context;
typedef struct Quarel_View Quarel_View;
typedef struct Quarel_Download Quarel_Download;
typedef struct QuarelUserRequest_Internal QuarelUserRequest_Internal;
typedef struct Alien_AntiVirus_Context Alien_AntiVirus_Context;
typedef struct QuarelContacts_Field QuarelContacts_Field;
typedef struct QuarelContacts_ContactInfo QuarelContacts_ContactInfo;

typedef uint32_t QuarelFourCC;
// Red in bits 31-24, green 23-16, blue 15-8, alpha 7-0.
typedef uint32_t Quarel_ColourRgba;

/* ---- user requests ---------------------------------------------------- */

typedef enum QuarelUserRequest_Type {
  QuarelUserRequest_Type_Transition = 65536,
  QuarelUserRequest_Type_Authentication = 65537,
  QuarelUserRequest_Type_Document_Password = 65538,
  QuarelUserRequest_Type_Notify = 65539,
  QuarelUserRequest_Type_Query = 65540,
  QuarelUserRequest_Type_String = 65541,
  QuarelUserRequest_Type_GetClipboard = 65542,
  QuarelUserRequest_Type_GetImage = 65543,
  QuarelUserRequest_Type_Cookie = 65544,
  QuarelUserRequest_Type_HttpReferrer = 65545,
  QuarelUserRequest_Type_Certificate = 65546,
  QuarelUserRequest_Type_Redirect = 65547,
  QuarelUserRequest_Type_InsecureObjects = 65548,
  QuarelUserRequest_Type_ChooseFileName = 65549,
  QuarelUserRequest_Type_ValidateFileName = 65550,
  QuarelUserRequest_Type_AntiVirus_URL = 65551,
  QuarelUserRequest_Type_AntiVirus_Content = 65552,
  QuarelUserRequest_Type_FormAutoComplete = 65553,
  // QuarelUserRequest_Data has no member for this request, so what the header defines for it is
  // the type itself and the result in the request record. Do not cast requestData to a
  // neighbouring request's record.
  QuarelUserRequest_Type_FileSaveContentLoss = 65554,
  QuarelUserRequest_Type_DownloadConfirm = 65555,
  QuarelUserRequest_Type_DownloadData = 65556,
  QuarelUserRequest_Type_ContactsOperation = 65557,
  QuarelUserRequest_Type_DateTime = 65558,
  QuarelUserRequest_Type_OpenFolder = 65559,
  QuarelUserRequest_Type_SecretModeChange = 65560,
  QuarelUserRequest_Type_CreateBookmark = 65561,
  QuarelUserRequest_Type_SearchNextPage = 65562,
  // The value 65563 is skipped just before this one, so a table indexed by type - 65536 has an
  // empty slot at 27, and a range check against QuarelUserRequest__Last lets 65563 through. Give
  // lookups and switches a default case.
  QuarelUserRequest_Type_ExcelCellEdit = 65564,
  QuarelUserRequest_Type_PrintDocument = 65565,
  QuarelUserRequest_Type_MessageEdit = 65566,
  QuarelUserRequest_Type_SearchForPrinters = 65567,
  QuarelUserRequest__Last = 65568
} QuarelUserRequest_Type;

// The outcome of the request as a whole, kept apart from the answers inside the data records. The
// numbers overlap: 65537 is Rejected here but also QuarelUserRequest_Query_No, so the two kinds
// must not be stored in each other's fields.
typedef enum QuarelUserRequest_Result {
  QuarelUserRequest_Result_Accepted = 65536,
  QuarelUserRequest_Result_Rejected = 65537,
  QuarelUserRequest_Result_Error = 65538
} QuarelUserRequest_Result;

// One record for the whole exchange: type selects how requestData is read, and the host writes its
// answer into that data and into result. The host may answer later from a dialog, so the record
// and what it points to can still be in use after AlienUserRequest_request has returned.
typedef struct QuarelUserRequest_Request {
  QuarelUserRequest_Internal *internal;
  Quarel_View *quarelView;
  QuarelUserRequest_Type type;
  // Untyped, so the compiler cannot catch a wrong cast. With QuarelUserRequest_Type_Query it
  // points to a QuarelUserRequest_Query, whose first field is the caption pointer; read as a
  // QuarelUserRequest_String, the same bytes would be taken for a type number.
  void *requestData;               // one member of QuarelUserRequest_Data, by type
  QuarelUserRequest_Result result; // host fills
} QuarelUserRequest_Request;

typedef enum QuarelUserRequest_TransitionType {
  QuarelUserRequest_TransitionType_Normal = 65536,
  QuarelUserRequest_TransitionType_Popup = 65537,
  QuarelUserRequest_TransitionType_NewView = 65538,
  QuarelUserRequest_TransitionType_Refresh = 65539,
  QuarelUserRequest_TransitionType_Javascript = 65540,
  QuarelUserRequest_TransitionType_Reload = 65541
} QuarelUserRequest_TransitionType;

typedef enum QuarelUserRequest_TransitionResponse {
  QuarelUserRequest_Transition_Accept = 65536,
  QuarelUserRequest_Transition_Reject = 65537
} QuarelUserRequest_TransitionResponse;

// postbuf comes with its length in postlen, so take the size from there and not from a search for
// a NUL. The record has a view of its own beside the one in the request; nothing in the types
// makes the two equal.
typedef struct QuarelUserRequest_Transition {
  Quarel_View *quarelView;
  const char *targetUrl;
  const char *postbuf;
  int postlen;
  int frame;
  QuarelUserRequest_TransitionType type;
  QuarelUserRequest_TransitionResponse response; // host fills
} QuarelUserRequest_Transition;

typedef enum QuarelUserRequest_AuthenticationFields {
  QuarelUserRequest_Authentication_UserNamePassword = 65536,
  QuarelUserRequest_Authentication_UserNameOnly = 65537,
  QuarelUserRequest_Authentication_PasswordOnly = 65538
} QuarelUserRequest_AuthenticationFields;

// The record has room for both answers whatever is asked; fields tells which of username and
// password are wanted. The defaults are const input, while the host answers by storing a pointer
// in username or password. There is no capacity field, so these are not buffers to copy into, and
// the text stored there must stay valid until the engine has read it.
typedef struct QuarelUserRequest_Authentication {
  QuarelUserRequest_AuthenticationFields fields;
  const char *url;
  int digest;
  const char *usernameDefault;
  char *username; // host fills
  const char *passwordDefault;
  char *password; // host fills
  const char *realm;
  const char *host;
} QuarelUserRequest_Authentication;

typedef struct QuarelUserRequest_Password {
  const char *passwordDefault;
  char *password; // host fills
} QuarelUserRequest_Password;

typedef struct QuarelUserRequest_Notify {
  const char *caption;
} QuarelUserRequest_Notify;

// Both answers are nonzero: No is 65537, so a bare test such as if (response) would take it for a
// yes. Compare with the named members. A zero-filled record holds neither answer.
typedef enum QuarelUserRequest_QueryResponse {
  QuarelUserRequest_Query_Yes = 65536,
  QuarelUserRequest_Query_No = 65537
} QuarelUserRequest_QueryResponse;

typedef struct QuarelUserRequest_Query {
  const char *caption;
  QuarelUserRequest_QueryResponse response; // host fills
} QuarelUserRequest_Query;

// Counts from 0, unlike most enumerations here, so a zero-filled record reads as Common and not as
// an unset type.
typedef enum QuarelUserRequest_StringType {
  QuarelUserRequest_StringType_Common = 0,
  QuarelUserRequest_StringType_Edit = 1,
  QuarelUserRequest_StringType_Save = 2,
  QuarelUserRequest_StringType_Search = 3
} QuarelUserRequest_StringType;

typedef enum QuarelUserRequest_InputFormat {
  QuarelUserRequest_FormatSpec_None = 65536,
  QuarelUserRequest_FormatSpec_WCss = 65537
} QuarelUserRequest_InputFormat;

// Three states, not a boolean: False is 65537 and therefore true in a bare test, and NotSpecified
// has to be told apart from both other members.
typedef enum QuarelUserRequest_InputRequired {
  QuarelUserRequest_InputRequired_NotSpecified = 65536,
  QuarelUserRequest_InputRequired_False = 65537,
  QuarelUserRequest_InputRequired_True = 65538
} QuarelUserRequest_InputRequired;

typedef struct QuarelUserRequest_String {
  QuarelUserRequest_StringType type;
  const char *stringDefault;
  const char *caption;
  int maxChar;
  int multiline;
  char *string; // host fills
  int secret;
  const char *name;
  struct {
    QuarelUserRequest_InputFormat type;
    // A struct, not a union, so required and specification exist side by side whatever the format
    // type is.
    struct {
      QuarelUserRequest_InputRequired required;
      const char *specification;
    } data;
  } format;
} QuarelUserRequest_String;

// Carries clipboard text from the host to the engine. The other direction is not a request: the
// engine sends AlienInformation_ClipboardText with the text as event data.
typedef struct QuarelUserRequest_GetClipboard {
  char *string; // host fills
} QuarelUserRequest_GetClipboard;

typedef enum QuarelUserRequest_ImageType {
  QuarelUserRequest_ImageType_Filesystem = 0,
  QuarelUserRequest_ImageType_Camera = 1
} QuarelUserRequest_ImageType;

typedef struct QuarelUserRequest_GetImage {
  QuarelUserRequest_ImageType type;
  char *image; // host fills: a file path
} QuarelUserRequest_GetImage;

// The first member has the same number, 65536, as the first member of
// QuarelUserRequest_CookieType, so swapping action and type gives values that still look valid.
typedef enum QuarelUserRequest_CookieAction {
  QuarelUserRequest_Cookie_Receive = 65536,
  QuarelUserRequest_Cookie_ReceiveReplace = 65537,
  QuarelUserRequest_Cookie_Send = 65538
} QuarelUserRequest_CookieAction;

typedef enum QuarelUserRequest_CookieType {
  QuarelUserRequest_Cookie_Server = 65536,
  QuarelUserRequest_Cookie_Javascript = 65537
} QuarelUserRequest_CookieType;

// No field is marked for the host to fill, so the host's decision travels in the result of the
// request record.
typedef struct QuarelUserRequest_Cookie {
  const char *name;
  const char *domain;
  const char *data;
  QuarelUserRequest_CookieAction action;
  QuarelUserRequest_CookieType type;
} QuarelUserRequest_Cookie;

typedef struct QuarelUserRequest_HttpReferrer {
  const char *referrerUrl;
  const char *targetUrl;
} QuarelUserRequest_HttpReferrer;

// Consecutive numbers, not bits, so one value names one problem. OR-ing DateError and AuthError
// (65537 | 65538) gives 65539, which is HostError. The TCP status does use separate bits, where
// date and host together are 0x1400000, so code converting from it has to choose which problem to
// report.
typedef enum QuarelUserRequest_CertificateError {
  QuarelUserRequest_Certificate_CertError = 65536,
  QuarelUserRequest_Certificate_DateError = 65537,
  QuarelUserRequest_Certificate_AuthError = 65538,
  QuarelUserRequest_Certificate_HostError = 65539
} QuarelUserRequest_CertificateError;

typedef struct QuarelUserRequest_Certificate {
  QuarelUserRequest_CertificateError error;
  const char *message;
  const char *host;
  const char *subjectCN;
  const char *subject;
  const char *issuerCN;
  const char *issuer;
  // notBefore and notAfter are text whose layout this header does not fix; they must be parsed
  // before they can be compared with a clock.
  const char *notBefore;
  const char *notAfter;
  const char *dNS;
} QuarelUserRequest_Certificate;

typedef enum QuarelContentType {
  QuarelContentType_MainDocument = 65536,
  QuarelContentType_FrameDocument = 65537,
  QuarelContentType_EmbeddedContent = 65538
} QuarelContentType;

typedef struct QuarelUserRequest_Redirect {
  const char *sourceUrl;
  const char *destinationUrl;
  int insecure;
  int httpStatus;
  // An int, so the posted bytes themselves are not handed over here, unlike postbuf in
  // QuarelUserRequest_Transition.
  int postData;
  QuarelContentType contentType;
} QuarelUserRequest_Redirect;

typedef struct QuarelUserRequest_InsecureObjects {
  const char *parentUrl;
} QuarelUserRequest_InsecureObjects;

typedef struct QuarelUserRequest_ChooseFileName {
  const char *defaultFileName;
  char *fileName; // host fills
} QuarelUserRequest_ChooseFileName;

// Three outcomes, so code that handles just Accepted and Rejected leaves Ignore undecided. The
// members are nonzero and need a comparison by name.
typedef enum QuarelUserRequest_Validate {
  QuarelUserRequest_Validate_Accepted = 65536,
  QuarelUserRequest_Validate_Rejected = 65537,
  QuarelUserRequest_Validate_Ignore = 65538
} QuarelUserRequest_Validate;

typedef struct QuarelUserRequest_ValidateFileName {
  const char *fileName;
  QuarelUserRequest_Validate response; // host fills
} QuarelUserRequest_ValidateFileName;

typedef struct QuarelUserRequest_AntiVirus_URL {
  Alien_AntiVirus_Context *antiVirusContext;
  const char *url;
} QuarelUserRequest_AntiVirus_URL;

// data is counted by dataLength and may contain zero bytes, so string functions do not fit it. The
// eof flag allows content to be handed over in pieces: a piece with eof clear is not the whole
// content. The host answers with two fields, a verdict and a length, and has to set both.
typedef struct QuarelUserRequest_AntiVirus_Content {
  Alien_AntiVirus_Context *antiVirusContext;
  const char *url;
  const char *mimeType;
  const unsigned char *data;
  int dataLength;
  int eof;
  int virusDetected; // host fills
  int safeLength;    // host fills
} QuarelUserRequest_AntiVirus_Content;

typedef enum QuarelUserRequest_FormAutoCompleteType {
  QuarelUserRequest_FormAutoComplete_Fill = 65536,
  QuarelUserRequest_FormAutoComplete_Save = 65537
} QuarelUserRequest_FormAutoCompleteType;

// Says whether to fill or to save, and nothing else: the form's fields and values are not part of
// the record.
typedef struct QuarelUserRequest_FormAutoComplete {
  QuarelUserRequest_FormAutoCompleteType type;
} QuarelUserRequest_FormAutoComplete;

typedef enum QuarelUserRequest_HttpMethod {
  QuarelUserRequest_HttpPost = 65536,
  QuarelUserRequest_HttpGet = 65537
} QuarelUserRequest_HttpMethod;

// Decides which side takes over the download, or that it is dropped. This is separate from the
// request's own result, although the numbers overlap: AlienHandled and
// QuarelUserRequest_Result_Rejected are both 65537.
typedef enum QuarelUserRequest_DownloadConfirmResponse {
  QuarelUserRequest_DownloadConfirm_QuarelHandled = 65536,
  QuarelUserRequest_DownloadConfirm_AlienHandled = 65537,
  QuarelUserRequest_DownloadConfirm_CancelDownload = 65538
} QuarelUserRequest_DownloadConfirmResponse;

// Describes a download before it is taken on. Two lengths must be kept apart: bufferLength counts
// the bytes in buffer, while contentLength describes the content. Bounding a read of buffer by
// contentLength would run past its end when just part of the content is there.
typedef struct QuarelUserRequest_DownloadConfirm {
  Quarel_Download *downloadId;
  const char *url;
  const char *mime;
  // A 32-bit signed count, so lengths above 2147483647 bytes (just under 2 GiB) cannot be
  // expressed.
  int contentLength;
  int embedded;
  const unsigned char *buffer;
  int bufferLength;
  const char *cookies;
  const char *username;
  const char *password;
  const char *realm;
  const char *challenge;
  const char *referer;
  int httpStatusCode;
  QuarelUserRequest_HttpMethod httpMethod;
  QuarelUserRequest_DownloadConfirmResponse response; // host fills
  // QuarelUserRequest_DownloadData has a field of the same name and type next to its downloadId,
  // which gives the host a place for state that belongs to one download.
  void *alienData;
} QuarelUserRequest_DownloadConfirm;

// NoError is 0 while the failures start at 65536, so here a plain nonzero test does mean failure,
// unlike in the answer enumerations above.
typedef enum QuarelUserRequest_DownloadError {
  QuarelUserRequest_Download_NoError = 0,
  QuarelUserRequest_Download_LimitReached = 65536,
  QuarelUserRequest_Download_TcpError = 65537,
  QuarelUserRequest_Download_UnexpectedTermination = 65538,
  QuarelUserRequest_Download_InternalError = 65539
} QuarelUserRequest_DownloadError;

typedef enum QuarelUserRequest_DownloadStatus {
  QuarelUserRequest_DownloadData_Progressing = 65536,
  QuarelUserRequest_DownloadData_CompletedOk = 65537,
  QuarelUserRequest_DownloadData_CompletedError = 65538,
  QuarelUserRequest_DownloadData_TerminatedByAlien = 65539
} QuarelUserRequest_DownloadStatus;

// status tells whether the transfer is still going or how it ended; lastError tells why it failed.
// Detect the end from status, since a buffer length says nothing about it.
typedef struct QuarelUserRequest_DownloadData {
  Quarel_Download *downloadId;
  void *alienData;
  const unsigned char *buffer;
  int bufferLength;
  QuarelUserRequest_DownloadError lastError;
  QuarelUserRequest_DownloadStatus status;
} QuarelUserRequest_DownloadData;

typedef enum QuarelUserRequest_ContactsOperationType {
  QuarelUserRequest_ContactsOperation_Select = 65536,
  QuarelUserRequest_ContactsOperation_Create = 65537,
  QuarelUserRequest_ContactsOperation_Update = 65538
} QuarelUserRequest_ContactsOperationType;

// The contact types are merely declared in this header, so their contents cannot be read or
// created with what is defined here; the pointers can just be passed on to code that knows the
// layouts.
typedef struct QuarelUserRequest_ContactsOperation {
  QuarelUserRequest_ContactsOperationType type;
  QuarelContacts_Field *searchField;
  QuarelContacts_Field *changeField;
  QuarelContacts_ContactInfo *result;
} QuarelUserRequest_ContactsOperation;

typedef enum QuarelUserRequest_DateTimeGranularity {
  QuarelUserRequest_DateTime_Date = 65536,
  QuarelUserRequest_DateTime_DateTime = 65537
} QuarelUserRequest_DateTimeGranularity;

typedef struct QuarelUserRequest_DateTime {
  QuarelUserRequest_DateTimeGranularity granularity;
  // An unsigned 32-bit count: 0 is the start of 1970 and 86400 one day later. Dates before 1970
  // cannot be given, and the count runs out in 2106. The unit stays seconds even when the
  // granularity is a date without a time.
  unsigned dateTime; // host fills: seconds since 1970
} QuarelUserRequest_DateTime;

typedef enum QuarelUserRequest_OpenFolderResult {
  QuarelUserRequest_OpenFolder_Host = 65536,
  QuarelUserRequest_OpenFolder_Quarel = 65537
} QuarelUserRequest_OpenFolderResult;

// folder is a number, not a path. result shares its name with the field in the request record but
// has another type: 65537 means that Quarel opens the folder here, and Rejected there.
typedef struct QuarelUserRequest_OpenFolder {
  unsigned folder;
  QuarelUserRequest_OpenFolderResult result; // host fills
} QuarelUserRequest_OpenFolder;

typedef enum QuarelUserRequest_SecretModeRequest {
  QuarelUserRequest_SecretMode_Hide = 65536,
  QuarelUserRequest_SecretMode_Show = 65537
} QuarelUserRequest_SecretModeRequest;

typedef struct QuarelUserRequest_SecretModeChange {
  QuarelUserRequest_SecretModeRequest request;
  // A plain int with no enumeration behind it, so the members of QuarelUserRequest_Result (65536
  // and up) are not its declared values. The same holds for result in
  // QuarelUserRequest_CreateBookmark.
  int result; // host fills
} QuarelUserRequest_SecretModeChange;

typedef struct QuarelUserRequest_CreateBookmark {
  const char *url;
  const char *title;
  int result; // host fills
} QuarelUserRequest_CreateBookmark;

typedef struct QuarelUserRequest_SearchNextPage {
  int page;
} QuarelUserRequest_SearchNextPage;

typedef enum ExcelCellType {
  ExcelCellType_General = 65536,
  ExcelCellType_Text = 65537,
  ExcelCellType_Number = 65538,
  ExcelCellType_Fraction = 65539,
  ExcelCellType_Percentage = 65540,
  ExcelCellType_Scientific = 65541,
  ExcelCellType_Currency = 65542,
  ExcelCellType_Accounting = 65543,
  ExcelCellType_Date = 65544,
  ExcelCellType_Time = 65545,
  ExcelCellType_Custom = 65546
} ExcelCellType;

// formulae and descriptions are parallel arrays that share the one count formulaeLength:
// descriptions[i] belongs to formulae[i]. Adding or removing a formula means changing both arrays
// and the count together.
typedef struct FormulaeCategory {
  const char *title;
  const char **formulae;
  const char **descriptions;
  int formulaeLength;
} FormulaeCategory;

// Shares field names with QuarelUserRequest_String but not its layout: that record starts with a
// type, this one with stringDefault, so neither can be cast to the other. categories points to
// numberOfCategories records with their own formula counts; with two categories of 3 and 5
// formulae, numberOfCategories is 2, not 8.
typedef struct QuarelUserRequest_ExcelCellEdit {
  const char *stringDefault;
  const char *caption;
  int maxChar;
  int multiline;
  char *string; // host fills
  const char *name;
  FormulaeCategory *categories;
  int numberOfCategories;
  ExcelCellType cellType;
} QuarelUserRequest_ExcelCellEdit;

// Bit set of printer languages.
typedef enum QuarelPrint_Emulation {
  // The absence of bits, so it cannot be found with &, which gives 0 for it in every case; compare
  // with == instead. For the others use &: a printer with PCL6 and PCL5 has the value 6, which
  // equals neither member.
  QuarelPrint_Emulation_Unknown = 0,
  QuarelPrint_Emulation_PCL3GUI = 1,
  QuarelPrint_Emulation_PCL6 = 2,
  QuarelPrint_Emulation_PCL5 = 4,
  QuarelPrint_Emulation_GDI = 8,
  QuarelPrint_Emulation_ESCPR = 16,
  QuarelPrint_Emulation_SPL = 32
} QuarelPrint_Emulation;

// pages is an array of numPages entries, so the selection need not be a continuous range.
// identifier, colour and emulation have counterparts in QuarelPrint_PrinterInfo, from which a
// printer found by a search can be described here.
typedef struct QuarelUserRequest_PrintDocument {
  Quarel_View *quarelView;
  unsigned *pages;
  unsigned numPages;
  unsigned numCopies;
  const char *identifier;
  unsigned char colour;
  QuarelPrint_Emulation emulation;
  unsigned quality;
  const char *message;
} QuarelUserRequest_PrintDocument;

typedef enum MessageEditType {
  MessageEdit_Type_Unspecified = 65536,
  MessageEdit_Type_SMS = 65537,
  MessageEdit_Type_MMS = 65538,
  MessageEdit_Type_Email = 65539
} MessageEditType;

// attachments and mimetypes are parallel arrays of attachmentCount entries: mimetypes[i] describes
// attachments[i]. With a count of 0 neither array has an entry to read.
typedef struct QuarelUserRequest_MessageEdit {
  MessageEditType type;
  const char *from;
  const char *to;
  const char *cc;
  const char *bcc;
  const char *subject;
  const char *message;
  unsigned attachmentCount;
  const char **attachments;
  const char **mimetypes;
  char *resultMessage; // host fills
} QuarelUserRequest_MessageEdit;

typedef struct QuarelPrint_PrinterInfo {
  const char *identifier;
  const char *name;
  const char *description;
  QuarelPrint_Emulation emulation;
  unsigned char colour;
} QuarelPrint_PrinterInfo;

// The host answers with an array and its count, and must set the two together: the valid entries
// are printers[0] to printers[numPrinters - 1]. The array and the strings its entries point to
// have to outlive the search, until the engine has read them.
typedef struct QuarelUserRequest_SearchForPrinters {
  Quarel_View *quarelView;
  const char *identifier;
  QuarelPrint_PrinterInfo *printers; // host fills
  unsigned numPrinters;              // host fills
} QuarelUserRequest_SearchForPrinters;

// Storage large enough and suitably aligned for whichever record it holds. The union has no tag of
// its own; the valid member follows from type in QuarelUserRequest_Request. requestData points to
// a single member, so copying sizeof(QuarelUserRequest_Data) bytes from it may read past a smaller
// record; copy the size of the member instead. A new request type with data needs both a type
// value and a member here.
typedef union QuarelUserRequest_Data {
  QuarelUserRequest_Transition transition;
  QuarelUserRequest_Authentication authentication;
  QuarelUserRequest_Password password;
  QuarelUserRequest_Notify notify;
  QuarelUserRequest_Query query;
  QuarelUserRequest_String string;
  QuarelUserRequest_GetClipboard getClipboard;
  QuarelUserRequest_GetImage getImage;
  QuarelUserRequest_Cookie cookie;
  QuarelUserRequest_HttpReferrer httpReferrer;
  QuarelUserRequest_Certificate certificate;
  QuarelUserRequest_Redirect redirect;
  QuarelUserRequest_InsecureObjects insecureObjects;
  QuarelUserRequest_ChooseFileName chooseFileName;
  QuarelUserRequest_ValidateFileName validateFileName;
  QuarelUserRequest_AntiVirus_URL antiVirusUrl;
  QuarelUserRequest_AntiVirus_Content antiVirusContent;
  QuarelUserRequest_FormAutoComplete formAutoComplete;
  QuarelUserRequest_DownloadConfirm downloadConfirm;
  QuarelUserRequest_DownloadData downloadData;
  QuarelUserRequest_ContactsOperation contactsOperation;
  QuarelUserRequest_DateTime dateTime;
  QuarelUserRequest_OpenFolder openFolder;
  QuarelUserRequest_SecretModeChange secretModeChange;
  QuarelUserRequest_CreateBookmark createBookmark;
  QuarelUserRequest_SearchNextPage searchNextPage;
  QuarelUserRequest_ExcelCellEdit excelCellEdit;
  QuarelUserRequest_PrintDocument printDocument;
  QuarelUserRequest_MessageEdit messageEdit;
  QuarelUserRequest_SearchForPrinters searchForPrinters;
} QuarelUserRequest_Data;

/* ---- errors and information events ------------------------------------ */

typedef enum QuarelError {
  QuarelDocumentError_AgentMatchFailed = 65536,
  QuarelDocumentError_AgentMatchFailedNoData = 65537,
  QuarelDocumentError_DocumentTranslationFailed = 65538,
  QuarelDocumentError_InternalError = 65539,
  QuarelDocumentError_DocumentPasswordProtected = 65540,
  QuarelDocumentError_UnsupportedCharset = 65541,
  QuarelError_OutOfMemory = 65542,
  QuarelError_SettingsPathUndefined = 65543,
  QuarelError_UnsupportedJSPopup = 65544,
  QuarelError_UploadFileTooLarge = 65545,
  // The end marker of the list, though its name does not end in _Last: real errors run from 65536
  // to 65545.
  QuarelError_LastErrorUnused = 65546
} QuarelError;

// Gives the reason behind another error. Memory shortage appears in both enumerations: as an error
// in its own right, or as the cause of, say, DocumentTranslationFailed.
typedef enum QuarelErrorCause {
  QuarelErrorCause_Unknown = 65536,
  QuarelErrorCause_OutOfMemory = 65537
} QuarelErrorCause;

// engineError: the engine's own code of the failure (0 when none is known),
// which the host may name (Error_describe) beside the QuarelError.
typedef struct QuarelErrorData {
  Quarel_View *quarelView;
  QuarelErrorCause errorCause;
  int32_t engineError;
} QuarelErrorData;

// The event decides what the untyped eventData of AlienEvent_information points to, so check it
// before casting. The values have wide gaps (65538 is followed by 65545, then 65587), which makes
// a switch with a default case a better fit than an indexed table.
typedef enum AlienInformation_Event {
  AlienInformation_InitComplete = 65536,
  AlienInformation_InitFailed = 65537,
  // Bounds just the first group, InitComplete and InitFailed. Later events have higher numbers, so
  // this is no upper limit for the whole enumeration.
  AlienInformation_CoreLast = 65538,
  AlienInformation_ShutdownReady = 65545, // the application has finished and may end
  AlienInformation_SetRequestedOrientation = 65587,
  AlienInformation_InlineTextEntry = 65597,
  // The event data is the text itself, not a pointer to a record that holds it.
  AlienInformation_ClipboardText = 65598, // data: the UTF-8 text to put on the host's clipboard
  AlienInformation_ScreenTurned = 65599 // data: AlienInformation_ScreenTurnedInfo
} AlienInformation_Event;

// The application turned its own screen to width x height: a host that
// handles rotation turns its buffer (and window) to match, as it does for
// a turn of the device.
typedef struct AlienInformation_ScreenTurnedInfo {
  int32_t width, height;
} AlienInformation_ScreenTurnedInfo;

typedef enum AlienScreenOrientation {
  AlienScreenOrientation_Default = 65536,
  AlienScreenOrientation_Landscape = 65537,
  AlienScreenOrientation_Portrait = 65538
} AlienScreenOrientation;

// The event passes a pointer to this record, so the orientation has to be read through it; casting
// the pointer itself to the enumeration gives nonsense.
typedef struct AlienInformation_SetRequestedOrientationInfo {
  AlienScreenOrientation orientation;
} AlienInformation_SetRequestedOrientationInfo;

// Travels with an event, which returns nothing, and has no field for the host to fill. Typed text
// therefore cannot come back through it, as it does through string in QuarelUserRequest_String.
typedef struct AlienInformation_InlineTextEntryInfo {
  int sendText; // 1 shows the on-screen keyboard
  int secret;
  int reset;
} AlienInformation_InlineTextEntryInfo;

/* ---- screen and pointer ------------------------------------------------ */

typedef enum QuarelRotation {
  // NoChange is not the same as QuarelRotation0, which names an actual orientation. The members
  // are ordinals, not degrees: (value - 1) * 90 turns 4 into 270, but NoChange would become -90
  // and has to be handled first.
  QuarelRotationNoChange = 0,
  QuarelRotation0 = 1,
  QuarelRotation90 = 2,
  QuarelRotation180 = 3,
  QuarelRotation270 = 4
} QuarelRotation;

typedef enum QuarelPointerButton {
  QuarelPointerButton_None = 0,
  QuarelPointerButton_Left = 1,
  QuarelPointerButton_Middle = 2,
  QuarelPointerButton_Right = 3,
  QuarelPointerButton_TouchBase = 32768, // touch point n is 32768 + n
  // Values from here up are custom buttons, which leaves 32768 to 65535 for touch points: touch
  // point 2 is 32770. Test for this base before TouchBase, because a custom button is also greater
  // than 32768.
  QuarelPointerButton_CustomBase = 65536
} QuarelPointerButton;

typedef enum QuarelPointer_Visibility {
  QuarelPointer_Visible = 65536,
  QuarelPointer_Invisible = 65537
} QuarelPointer_Visibility;

// Values come from the host and other modules unchecked: any int is a value
// of the type (read as no format when it names none).
typedef enum QuarelScreenFormat : int {
  // Zero is a real format, so a zero-filled AlienScreenConfiguration claims 8-bit grey. The GPU
  // service makes images from g8, b5g6r5, r8g8b8 and r8g8b8x8; a tightly packed row of 100 pixels
  // takes 100, 200, 300 and 400 bytes in them. Its snapshots are narrower still: r8g8b8x8 or
  // b5g6r5.
  QuarelScreenFormat_g8 = 0,
  QuarelScreenFormat_r5g5b5x1 = 1,
  QuarelScreenFormat_b5g6r5 = 2,
  QuarelScreenFormat_r8g8b8x8 = 3,
  QuarelScreenFormat_r8g8b8 = 4,
  QuarelScreenFormat_b4g4r4x4 = 5,
  QuarelScreenFormat_ycbcr444 = 6,
  // Colour is stored at half the resolution both ways, so there is no whole number of bytes per
  // pixel: 4 x 4 pixels take 16 bytes of brightness and 4 + 4 of colour, 24 in total.
  QuarelScreenFormat_ycbcr420 = 7,
  QuarelScreenFormat_ycbcr422 = 8,
  QuarelScreenFormat_uyvy = 9
} QuarelScreenFormat;

// The members are byte counts apart from Default, which must be replaced by a real alignment
// before any arithmetic. Rounding 9 bytes up to a multiple of 4 gives 12; using Default as a
// number would give 65536.
typedef enum BufferAlignment {
  BufferAlignmentDefault = 65536,
  BufferAlignment4 = 4,
  BufferAlignment8 = 8,
  BufferAlignment16 = 16,
  BufferAlignment32 = 32
} BufferAlignment;

// The host describes its screen here when the engine calls AlienScreen_getConfiguration. The size
// the engine draws and the physical size are separate fields and may differ, so do not use one
// pair in place of the other.
typedef struct AlienScreenConfiguration {
  int landscape;
  int xTopLeft;
  int yTopLeft;
  int quarelScreenWidth;  // the size the engine draws
  int quarelScreenHeight;
  int physicalScreenWidth;
  int physicalScreenHeight;
  int maxNonRotateWidth;
  int maxNonRotateHeight;
  QuarelScreenFormat format;
  BufferAlignment alignment;
  // Dots per inch times 1000, which keeps fractions without floating point: 160 dpi is 160000.
  // Length in inches is pixels * 1000 / this value, so 1080 pixels give 6.75; a value of 0 has to
  // be ruled out before dividing.
  unsigned pixelsPerThousandInchesWidth;
  unsigned pixelsPerThousandInchesHeight;
} AlienScreenConfiguration;

/* ---- system and configuration ------------------------------------------ */

typedef enum AlienSystem_Property {
  // The real properties are 0 to 9, so a check against AlienSystem_Property_Last also turns away
  // None. To read one, ask AlienSystem_getProperty for the length with a null value first, then
  // pass one byte more: a text of 7 characters needs a size of 8 to come back terminated.
  AlienSystem_Property_ModelIdentifier = 0,
  AlienSystem_Property_FirmwareRev = 1,
  AlienSystem_Property_SoftwareRev = 2,
  AlienSystem_Property_DefaultWapUAstring = 3,
  AlienSystem_Property_DefaultHttpUAstring = 4,
  AlienSystem_Property_Backlight = 5,
  AlienSystem_Property_Manufacturer = 6,
  AlienSystem_Property_OsName = 7,
  AlienSystem_Property_OsVersion = 8,
  AlienSystem_Property_UniqueId = 9,
  AlienSystem_Property_Last = 10,
  AlienSystem_Property_None = 65536
} AlienSystem_Property;

typedef enum AlienSystem_Task {
  AlienSystem_Task_UrlLauncher = 0,
  AlienSystem_Task_None = 65536
} AlienSystem_Task;

typedef enum QuarelInputType {
  QuarelInputType_Command = 0,
  QuarelInputType_Key = 1
} QuarelInputType;

// Not interchangeable with QuarelRotation, and not evenly spaced: 65539 is unused and Ac90 is
// 65540. Working out an angle as (value - 65536) * 90 would give 360 for it, so map the members by
// name.
typedef enum QuarelConfig_Rotations {
  QuarelConfig_Rotation_None = 65536,
  QuarelConfig_Rotation_Cw90 = 65537,
  QuarelConfig_Rotation_180 = 65538,
  QuarelConfig_Rotation_Ac90 = 65540
} QuarelConfig_Rotations;

typedef enum QuarelConfig_stereoModeValues {
  QuarelConfig_StereoMode_None = 0,
  QuarelConfig_StereoMode_Scanlines = 1,
  QuarelConfig_StereoMode_Columns = 2,
  QuarelConfig_StereoMode_Anaglyph = 3,
  QuarelConfig_StereoMode_Shutter = 4,
  QuarelConfig_StereoMode_SideBySide = 5,
  QuarelConfig_StereoMode_ColourCode = 6,
  QuarelConfig_StereoMode_DualScreen = 7
} QuarelConfig_stereoModeValues;

typedef enum QuarelPal_stackDirection {
  QuarelPal_stackGrowsUp = 65539,
  QuarelPal_stackGrowsDown = 65540
} QuarelPal_stackDirection;

/* ---- content store ------------------------------------------------------ */

typedef enum AlienContent_Location {
  // None is 0 and passes a check against AlienContent_Location_Last, so exclude it separately
  // where a real location is needed. A table indexed by location needs 13 entries; All lies far
  // outside it and must be handled before indexing.
  AlienContent_Location_None = 0,
  AlienContent_Location_General = 1,
  AlienContent_Location_Ringtone = 2,
  AlienContent_Location_Wallpaper = 3,
  AlienContent_Location_Theme = 4,
  AlienContent_Location_ProtectedContent = 5,
  AlienContent_Location_Picture = 6,
  AlienContent_Location_Video = 7,
  AlienContent_Location_Audio = 8,
  AlienContent_Location_Application = 9,
  AlienContent_Location_Game = 10,
  AlienContent_Location_Document = 11,
  AlienContent_Location_QuarelContent = 12,
  AlienContent_Location_Last = 13,
  AlienContent_Location_All = 65536
} AlienContent_Location;

typedef enum AlienContent_Purpose {
  AlienContent_Purpose_Ringtone = 0,
  AlienContent_Purpose_Wallpaper = 1,
  AlienContent_Purpose_Theme = 2,
  AlienContent_Purpose_All = 65536
} AlienContent_Purpose;

typedef struct AlienContent_LocationStats {
  // Widen the high half before shifting, as in ((uint64_t)freeSpaceHi << 32) | freeSpaceLo,
  // because shifting a 32-bit value by 32 is undefined. A high half of 1 and a low half of 0 mean
  // 4294967296 bytes, 4 GiB.
  unsigned freeSpaceLo; // the two halves of a 64-bit byte count
  unsigned freeSpaceHi;
} AlienContent_LocationStats;

typedef enum AlienContent_CallbackType {
  AlienContent_CallbackType_Download = 0,
  AlienContent_CallbackType_None = 65536
} AlienContent_CallbackType;

typedef struct AlienContent_CallbackData {
  // Set it with sizeof: on a 64-bit build the fields take 4 + 4 + 8 + 4 bytes and padding brings
  // the record to 24.
  unsigned size; // size of the record
  AlienContent_CallbackType callbackType;
  void *callerData;
  int result;
} AlienContent_CallbackData;

// The function gets just this one pointer, so a caller reaches its own state through callerData in
// the record. The content store calls are no-ops on this host, so code must not wait for a
// callback in order to go on.
typedef void (*AlienContent_Callback)(AlienContent_CallbackData *data);
typedef int AlienContent_DownloadId;

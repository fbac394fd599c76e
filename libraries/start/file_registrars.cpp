// Registrars of the network-reaching services and of the legacy set; see
// file_registrars.h.
#include "libraries/start/file_registrars.h"

#include "libraries/files/file_fss.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/files_slot.h"
#include "libraries/network/network_slot.h"
#include "libraries/streams/file_zip.h"
#include "libraries/files/fs_network.h"
#include "libraries/network/cloud/dropbox_fss.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/multipart.h"
#include "libraries/network/netman.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/kelda_context.h"

namespace {

// Builds the part that the three network services share. The record starts zeroed, so an operation
// not set here or by the registrar stays null. It is returned by value, which lets each registrar
// add its own open and copy without touching the others. The name pointer is stored, not copied;
// the callers pass literals.
Fss httpOperations(const char *name) {
  Fss s = {};
  s.name = name;
  s.remote = 1;
  s.unifiedOpen = HttpFss_unifiedOpen;
  s.close = HttpFss_close;
  s.read = HttpFss_read;
  s.readDone = HttpFss_readDone;
  s.write = HttpFss_write;
  s.writeDone = HttpFss_writeDone;
  s.enumerateDirectory = HttpFss_enumerateDirectory;
  s.getPos = HttpFss_getPos;
  s.setPos = HttpFss_setPos;
  s.getInfo = HttpFss_getInfo;
  s.setInfo = HttpFss_setInfo;
  s.getHeader = HttpFss_getHeader;
  s.getAllHeaders = HttpFss_getAllHeaders;
  s.openConditional = HttpFss_openConditional;
  return s;
}

// Fetches the manager from the network slot at the time of the call, so the file layer needs
// nothing but the context.
int configureNetMan(Kelda_Context *context) { return NetMan_configure(Network_slot(context)->netMan); }

// The network as the file layer reaches it; installed with any network
// service and kept (its functions stand without the services).
const Fs_NetworkHooks NetworkHooks = {
    .openAsync = HttpFss_openAsync,
    .onlineDocumentGetInfoByUrl = GoogleDocsFss_getInfoByUrl,
    .cloudStorageCopy = DropboxFss_copy,
    .onlineDocumentCopy = GoogleDocsFss_copy,
    .configureNetMan = configureNetMan,
    .configureTcpCache = TcpCache_configure,
    .addPostFiles = Multipart_addPostFiles,
    .onlineDocumentVerifyUrl = GoogleDocsFss_verifyUrl,
};

// A withdrawal (flag 0) leaves the hooks in place, and so does a null context. Repeated
// registrations store the same address again.
void installNetwork(Kelda_Context *context, int flag) {
  if (context != nullptr && flag != 0) Files_slot(context)->fsNetwork = &NetworkHooks;
}

} // namespace

// Sets initialise and finalise, which the two cloud services below leave null, and copies through
// the general File_simpleCopy.
int Fs_Systems_registerHttpFss(struct Kelda_Context *context, int flag) {
  installNetwork(context, flag);
  Fss s = httpOperations("Http");
  s.initialise = HttpFss_initialise;
  s.finalise = HttpFss_finalise;
  s.open = HttpFss_open;
  s.copy = File_simpleCopy;
  return Fs_registerService(context, Fs_Slot_Http, &s, flag);
}

// Opening, deleting, copying and the URL queries are its own; reading, writing and closing stay
// with the HTTP functions.
int Fs_Systems_registerDropboxFss(struct Kelda_Context *context, int flag) {
  installNetwork(context, flag);
  Fss s = httpOperations("Dropbox");
  s.open = DropboxFss_open;
  s.deleteUrl = DropboxFss_delete;
  s.getInfoByUrl = DropboxFss_getInfoByUrl;
  s.copy = DropboxFss_copy;
  s.getHttpUrl = DropboxFss_getHttpUrl;
  return Fs_registerService(context, Fs_Slot_Dropbox, &s, flag);
}

int Fs_Systems_registerGoogleDocsFss(struct Kelda_Context *context, int flag) {
  installNetwork(context, flag);
  Fss s = httpOperations("GoogleDocs");
  s.open = GoogleDocsFss_open;
  s.copy = GoogleDocsFss_copy;
  return Fs_registerService(context, Fs_Slot_GoogleDocs, &s, flag);
}


// Both directions run the list forwards, withdrawals included. The order is fixed by the table
// alone.
int Fs_Systems_registerLegacy(struct Kelda_Context *context, int flag) {
  static const Fs_Registrar kOrder[] = {Fs_Systems_registerFileFss, Fs_Systems_registerZvfsFss,
                                         Fs_Systems_registerHttpFss, Fs_Systems_registerMemFss,
                                         Fs_Systems_registerCacheFss, Fs_Systems_registerMcfFss,
                                         Fs_Systems_registerResFss};
  for (Fs_Registrar registrar : kOrder) {
    int err = registrar(context, flag);
    // Nothing is undone here: if the Http registrar fails, File and Zvfs have already run and Mem
    // to Res have not, so the caller has to deal with the partial set.
    if (err != 0) return err;
  }
  return 0;
}

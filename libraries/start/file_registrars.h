// Registrars of the file-system services that live outside this library
// (networking, cloud storage, online documents) and of the sets of services
// the engine installs. A per-service registrar fills its slot on its first
// use and counts uses (flag 1), or withdraws one use (flag 0); a set
// registrar calls its services' registrars in a fixed order and stops at
// the first error.
#pragma once

struct Kelda_Context;

int Fs_Systems_registerHttpFss(struct Kelda_Context *context, int flag);
int Fs_Systems_registerDropboxFss(struct Kelda_Context *context, int flag);
int Fs_Systems_registerGoogleDocsFss(struct Kelda_Context *context, int flag);
// The caching service (cache/cache_service.cpp).
int Fs_Systems_registerCacheFss(struct Kelda_Context *context, int flag);
// The theme-package archive service (mcf_service.cpp).
int Fs_Systems_registerMcfFss(struct Kelda_Context *context, int flag);
// The resource service (res_service.cpp).
int Fs_Systems_registerResFss(struct Kelda_Context *context, int flag);
// File, Zvfs (with Zip), Http, Mem, Cache, Mcf, Res.
int Fs_Systems_registerLegacy(struct Kelda_Context *context, int flag);

// Buffered TCP connections and the keep-alive pool of them.
//
// A TcpBuffer wraps one connection (or a read function standing in for
// one) with a read buffer, so that a parser can take a byte at a time
// without a host request per byte. The pool hands out connections by
// (host key, port, secure), reuses idle ones, bounds the open sockets with
// a counting semaphore and closes idle connections after a quiet period.
#pragma once

#include "libraries/network/tcp.h"

typedef struct TcpBuffer TcpBuffer;
// Same contract as Tcp_readSome: 0 with *length set, 0 bytes at the end.
typedef int (*TcpBuffer_ReadFn)(void *data, void *destination, int *length);

int TcpBuffer_create(Kelda_Context *ctx, int buffered, int size, TcpBuffer **tb);
int TcpBuffer_createTcpConnection(Kelda_Context *ctx, const char *address, int port, int secure,
                                  int buffered, int size, int identifier, TcpBuffer **tb);
int TcpBuffer_createFnBasedConnection(Kelda_Context *ctx, TcpBuffer_ReadFn readFn, void *readFnData,
                                      int buffered, int size, TcpBuffer **tb);
int TcpBuffer_read(TcpBuffer *tb, void *dst, int *length);
int TcpBuffer_write(TcpBuffer *tb, const void *data, int length);
int TcpBuffer_startSsl(TcpBuffer *tb, const char *host, int port, const char *date, TcpSslStatus *status);
void TcpBuffer_destroyConnection(TcpBuffer *tb);
TcpConnection *TcpBuffer_getConn(TcpBuffer *tb);
int TcpBuffer_getId(TcpBuffer *tb);
void TcpBuffer_setReadFuncData(TcpBuffer *tb, void *data);

int TcpCache_initialise(Kelda_Context *ctx);
// Re-reads the settings; without a pool it succeeds and does nothing.
int TcpCache_configure(Kelda_Context *ctx);
void TcpCache_finalise(Kelda_Context *ctx);
int TcpCache_createConnection(Kelda_Context *ctx, const char *address, int port, int secure,
                              const char *hostKey, int keyPort, int *isNew, int forceNew, TcpBuffer **tb);
void TcpCache_connIdle(Kelda_Context *ctx, TcpBuffer *tb);
void TcpCache_connDestroy(Kelda_Context *ctx, TcpBuffer *tb);
void TcpCache_connClosePending(Kelda_Context *ctx, TcpBuffer *tb);
void TcpCache_setReadFunction(Kelda_Context *ctx, TcpBuffer_ReadFn readFn, void *data);
// Closes every idle connection (what the idle timer does).
void TcpCache_expireIdle(Kelda_Context *ctx);
// Entries in the pool and how many of them are idle (for tests).
void TcpCache_count(Kelda_Context *ctx, int *entries, int *idle);
// Free socket slots (for tests).
int TcpCache_freeSockets(Kelda_Context *ctx);

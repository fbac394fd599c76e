// TCP connections through the host's TCP service. Every operation is one
// request record handed to AlienTcp_request; the calling soft thread waits
// on its connection's semaphore until the host's notification, the
// request's expiry timer or a shutdown request wakes it. One request at a
// time per connection: its owner serialises them.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_tcp.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"

enum {
  Tcp_Err_Network = Error_Tcp + 0x02,         // network or limit error
  Tcp_Err_Version = Error_Tcp + 0x04, // [unsupported]
  Tcp_Err_Ssl = Error_Tcp + 0x06,             // TLS could not start or a check failed
  Tcp_Err_Thread = Error_Tcp + 0x07,
  Tcp_Err_NotFound = Error_Tcp + 0x08,
  Tcp_Err_Unreachable = Error_Tcp + 0x09,
  Tcp_Err_CreateConnection = Error_Tcp + 0x0B,
  Tcp_Err_Close = Error_Tcp + 0x0F,
  Tcp_Err_Read = Error_Tcp + 0x11,
  Tcp_Err_Write = Error_Tcp + 0x12,
  Tcp_Err_Closed = Error_Tcp + 0x15,          // the peer closed before the amount came
  Tcp_Err_BadArgument = Error_Tcp + 0x18,
  Tcp_Err_Internal = Error_Tcp + 0x19,
  Tcp_Err_Size = Error_Tcp + 0x1A,
  Tcp_Err_Socket = Error_Tcp + 0x1B,
  Tcp_Err_Unknown = Error_Tcp + 0x1C,
  Tcp_Err_NotSupported = Error_Tcp + 0x1D,    // [unsupported] also: the core is shutting down
  Tcp_Err_NoConnection = Error_Tcp + 0x1F,
  Tcp_Err_SendTimeout = Error_Tcp + 0x20,     // also: a write the host reports moving nothing
  Tcp_Err_ReceiveTimeout = Error_Tcp + 0x21,
  Tcp_Err_Prepare = Error_Tcp + 0x22,         // the host could not bring the network up
  Tcp_Err_TlsNotSupported = Error_Tcp + 0x23, // [unsupported]
  Tcp_Err_RetryOnNewSocket = Error_Tcp + 0x24,
  Tcp_Err_TooSlow = Error_Tcp + 0x25          // the peer's bytes came slower than the floor
};

typedef struct TcpConnection TcpConnection;

// Filled by Tcp_startSsl: problem bits 1 certificate error, 2 date,
// 4 unknown authority, 8 host name; the texts (16-bit, owned by the
// record's owner) and times when the host gives them.
typedef struct TcpSslStatus {
  int checkRoot;
  int problems;
  uint16_t *message;
  uint16_t *subjectAltName;
  uint16_t *subject;
  uint16_t *subjectCommonName;
  uint16_t *issuer;
  uint16_t *issuerCommonName;
  int64_t notBefore;
  int64_t notAfter;
} TcpSslStatus;
enum {
  TcpSsl_CertError = 1,
  TcpSsl_Date = 2,
  TcpSsl_Authority = 4,
  TcpSsl_HostName = 8
};
// Frees the texts of a status record and clears them.
void TcpSslStatus_clear(TcpSslStatus *status);

int Tcp_initialise(Kelda_Context *ctx);
void Tcp_finalise(Kelda_Context *ctx);
int Tcp_createConnection(Kelda_Context *ctx, const char *address, int port, int secure,
                         TcpConnection **conn);
int Tcp_startSsl(TcpConnection *conn, const char *host, int port, const char *date,
                 TcpSslStatus *status);
int Tcp_write(TcpConnection *conn, const void *buffer, int length);
int Tcp_readSome(TcpConnection *conn, void *buffer, int *length);
int Tcp_read(TcpConnection *conn, void *buffer, int *length);
int Tcp_checkStatus(TcpConnection *conn, int *alive);
void Tcp_closeConnection(TcpConnection *conn);
void Tcp_destroyConnection(TcpConnection *conn);
void TcpConnection_destroy(TcpConnection *conn);
int Tcp_prepareConnection(Kelda_Context *ctx);
// Bounds every later request on the connection by an instant of the
// millisecond clock (Pal_ms_clock): a request that would wait past it ends
// with the send or receive timeout then, one made after it at once. 0
// clears the bound. Null is ignored.
void Tcp_setDeadline(TcpConnection *conn, uint32_t deadlineMs);
// A floor under the rate of reading: from the first read after a write (or
// after this call), each window of windowMs must bring at least bytes,
// or the read waiting when the window ends fails with Tcp_Err_TooSlow. A
// window of 0 clears the floor. Null is ignored.
void Tcp_setRateFloor(TcpConnection *conn, uint32_t bytes, uint32_t windowMs);
int Tcp_waitForConnection(Kelda_Context *ctx, int port, TcpConnection **conn);
QuarelTcpRequest *TcpRequest_create(void);
void TcpRequest_destroy(QuarelTcpRequest *request);

// The host's notifications, reached through the core's host entries, which
// hold the host mutex. 1 when a waiting request was woken.
int Tcp_notify(Quarel_Context *core, unsigned sequenceNumber, void *requestHandle);
void Tcp_connectionReady(Quarel_Context *core, QuarelConnectionResult result);

// The engine code of a host status.
int Tcp_translateStatus(unsigned status);
// The sequence number the next request takes (for tests).
unsigned Tcp_peekSequence(Kelda_Context *ctx);
void Tcp_setSequence(Kelda_Context *ctx, unsigned last);

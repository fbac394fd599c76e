// The host's TCP service: the engine's networking creates and destroys
// connections and moves bytes by handing request records to
// AlienTcp_request.
//
// A create, read or write request is accepted at once (QuarelTcpAccept) and
// completed later on the connection's own host thread, which then tells the
// engine through QuarelTcp_notify under the host mutex. A read or write
// whose bytes can move without waiting is instead completed in the call
// (Success with its count, or the error). Any answer other than Accept
// means the request is already complete with that outcome. At most one read
// or write may be outstanding on a connection. A secure connection is TLS
// from the start, with the peer's certificate and host name checked against
// the system's trusted authorities; a certificate that fails the checks
// fails the create with StartSslError. StartSsl on a secure connection
// answers Success at once; on a plain one it is accepted and the thread runs
// the same verified handshake on the socket against the request's host: the
// notified status is Success, or StartSslError with the failed check's bit
// (date, authority, host name, or a general certificate error). The
// request's root and date words are not used: the host always verifies,
// against its own clock. A read that waits out its time answers
// RxTimeoutError, a write that moved nothing TxTimeoutError. CheckStatus
// answers Closed when the peer has ended the stream or the socket failed.
#pragma once

#include "libraries/platform/alien_types.h"

typedef struct AlienTcpConnection AlienTcpConnection;

typedef enum QuarelTcpRequestType {
  QuarelTcpCreateConnection = 65539,
  QuarelTcpStartSsl = 65540,
  QuarelTcpCloseConnection = 65541,
  QuarelTcpDestroyConnection = 65542,
  QuarelTcpWrite = 65543,
  QuarelTcpRead = 65544,
  QuarelTcpInitialise = 65545,
  QuarelTcpCheckStatus = 65546,
  QuarelTcpBenchmarkListen = 65792
} QuarelTcpRequestType;

typedef enum QuarelTcpReturnStatus {
  QuarelTcpAccept = 65539,
  QuarelTcpReject = 65540,
  QuarelTcpQueued = 65541,
  QuarelTcpBusy = 65542,
  QuarelTcpTerminated = 65543,
  QuarelTcpSuccess = 65544,
  QuarelTcpQueueError = 65545,
  QuarelTcpDuplicateError = 65546,
  QuarelTcpIdError = 65547,
  QuarelTcpAddressError = 65548,
  QuarelTcpClosed = 65549,
  QuarelTcpSizeError = 65550,
  QuarelTcpSelectSocketError = 65551,
  QuarelTcpMemoryError = 65552,
  QuarelTcpVersionError = 65553,
  QuarelTcpThreadError = 65554,
  QuarelTcpNotSupportedError = 65555,
  QuarelTcpSocketError = 65556,
  QuarelTcpInitialiseError = 65557,
  QuarelTcpCreateConnectionError = 65558,
  QuarelTcpStartSslError = 65559,
  QuarelTcpCloseConnectionError = 65560,
  QuarelTcpDestroyConnectionError = 65561,
  QuarelTcpWriteError = 65562,
  QuarelTcpReadError = 65563,
  QuarelTcpTxTimeoutError = 65564,
  QuarelTcpRxTimeoutError = 65565,
  QuarelTcpNetworkError = 65566,
  QuarelTcpLimitError = 65567,
  QuarelTcpNotFoundError = 65568,
  QuarelTcpUnreachableError = 65569,
  QuarelTcpTlsNotSupportedError = 65570,
  QuarelTcpRetryOnNewSocket = 65571,
  QuarelTcpUnknownError = 65572,
  // Certificate-check bits, above the codes.
  QuarelTcpSslBase = 0x100000,
  QuarelTcpSslCertOk = 0x100000,
  QuarelTcpSslCertError = 0x200000,
  QuarelTcpSslCertDate = 0x400000,
  QuarelTcpSslCertAuth = 0x800000,
  QuarelTcpSslCertHost = 0x1000000
} QuarelTcpReturnStatus;

typedef enum QuarelTcpX509Field {
  QuarelTcpSubject = 65539,
  QuarelTcpSubjectCN = 65540,
  QuarelTcpIssuer = 65541,
  QuarelTcpIssuerCN = 65542,
  QuarelTcpValidityNotBefore = 65543,
  QuarelTcpValidityNotAfter = 65544,
  QuarelTcpSubjectAltNameDNSName = 65545
} QuarelTcpX509Field;

typedef enum QuarelConnectionResult {
  QuarelConnection_Ready = 65536,
  QuarelConnection_Error = 65537
} QuarelConnectionResult;

typedef struct QuarelTcpCreateConnectionData {
  const char *address; // a host name or an IP literal, nothing else
  int port;
  int secure; // 1: TLS
} QuarelTcpCreateConnectionData;

typedef struct QuarelTcpStartSslData {
  const char *host;
  int port;
  const char *msg;
  int length;
  const char *root;
  const char *date;
} QuarelTcpStartSslData;

typedef struct QuarelTcpWriteData {
  const void *buffer;
  int length;
  int count; // bytes sent; host writes
} QuarelTcpWriteData;

typedef struct QuarelTcpReadData {
  void *buffer;
  int length;
  int count; // bytes received (-1 on error); host writes
} QuarelTcpReadData;

typedef struct QuarelTcpBenchmarkListenData {
  int port;
} QuarelTcpBenchmarkListenData;

typedef struct QuarelTcpRequest {
  unsigned requestSeqNum; // set by the engine
  QuarelTcpRequestType requestType;
  QuarelTcpReturnStatus requestStatus; // the outcome; host writes
  AlienTcpConnection *connection;      // set on create, cleared on destroy or failure
  Alien_Context *alienContext;
  void *requestHandle; // the engine's, returned in the notification
  union {
    QuarelTcpCreateConnectionData create;
    QuarelTcpStartSslData startSsl;
    QuarelTcpWriteData write;
    QuarelTcpReadData read;
    QuarelTcpBenchmarkListenData benchmarkListen;
  } data;
} QuarelTcpRequest;

// Takes a request (see above). The record stays the engine's; it must stay
// valid until the request is notified or the connection destroyed.
QuarelTcpReturnStatus AlienTcp_request(QuarelTcpRequest *tcpRequest);
// The engine gives up waiting for a request (under the host mutex): the
// request is detached, so the host never writes into it or notifies it
// again; an abandoned create takes the connection with it.
void AlienTcp_requestTerminate(QuarelTcpRequest *tcpRequest);
QuarelTcpReturnStatus AlienTcp_initialise(Alien_Context *alienContext);
// This host gives no certificate fields: 0.
int AlienTcp_getPeerCertificate(AlienTcpConnection *alienTcpConnection, QuarelTcpX509Field field,
                                unsigned char *value, int length);
// Answers at once, inside the call, with QuarelNetwork_connectionReady.
void AlienNetwork_prepareConnection(Alien_Context *alienContext);
void AlienNetwork_prepareConnectionTerminate(Alien_Context *alienContext);

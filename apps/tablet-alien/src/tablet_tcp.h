// Host-side settings of the TCP service (not part of the engine's
// interface): how long a connect may take, how long a read or write waits
// for the socket, and which certificate authorities a secure connection
// trusts. Set them before the first connection.
#pragma once

// Defaults: 30000 ms to connect; 60 waits of 1000 ms for a read or write.
void Tablet_Tcp_setTimeouts(int connectTimeoutMs, int attempts, int attemptMs);
// A file of trusted certificate authorities (PEM) used in place of the
// system's trust store; null returns to the system's store. The text is
// copied.
void Tablet_Tcp_setTrustedCertificates(const char *caFile);

// Waits until every connection's thread has ended (connections are
// destroyed without waiting for their threads); 1 when
// none is left within timeoutMs, else 0. For an orderly end of the process.
int Tablet_Tcp_waitForConnectionsClosed(int timeoutMs);

// Whether the host answers that the network is up when the engine asks it
// to prepare one (default 1); 0 has it answer that it could not be.
void Tablet_Tcp_setNetworkReady(int ready);

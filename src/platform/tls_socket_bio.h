#pragma once
// The socket under a TLS session. OpenSSL's own socket BIO sends with write(), which raises
// SIGPIPE when the peer has gone; this one sends with MSG_NOSIGNAL, so no TLS read, write,
// handshake or shutdown over it can end the process, and none pays a signal-mask system call.
// Everything else (reads, the descriptor, end of file, retries) is the socket BIO's own.

#include <openssl/bio.h>

namespace platform {

// A BIO over the connected socket (not closed with the BIO); null when none can be made. Give
// it to the session with SSL_set_bio(ssl, bio, bio), which takes it over.
BIO* newTlsSocketBio(int fd);

}  // namespace platform

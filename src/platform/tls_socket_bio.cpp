#include "platform/tls_socket_bio.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace platform {

namespace {

int sendWithoutSigpipe(BIO* bio, const char* bytes, int length) {
    const int fd = static_cast<int>(BIO_get_fd(bio, nullptr));
    errno = 0;
    const ssize_t sent = ::send(fd, bytes, static_cast<size_t>(length > 0 ? length : 0), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    const int result = static_cast<int>(sent);
    if (result <= 0 && BIO_sock_should_retry(result)) BIO_set_retry_write(bio);
    return result;
}

int putsWithoutSigpipe(BIO* bio, const char* text) {
    return sendWithoutSigpipe(bio, text, static_cast<int>(std::strlen(text)));
}

// The socket BIO's methods with the send above; made once, kept for the process.
const BIO_METHOD* tlsSocketMethod() {
    static const BIO_METHOD* method = [] {
        const BIO_METHOD* socket = BIO_s_socket();
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "socket without SIGPIPE");
        if (!m) return static_cast<BIO_METHOD*>(nullptr);
        if (BIO_meth_set_write(m, sendWithoutSigpipe) != 1 ||
            BIO_meth_set_read(m, BIO_meth_get_read(socket)) != 1 ||
            BIO_meth_set_puts(m, putsWithoutSigpipe) != 1 ||
            BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(socket)) != 1 ||
            BIO_meth_set_create(m, BIO_meth_get_create(socket)) != 1 ||
            BIO_meth_set_destroy(m, BIO_meth_get_destroy(socket)) != 1 ||
            BIO_meth_set_callback_ctrl(m, BIO_meth_get_callback_ctrl(socket)) != 1) {
            BIO_meth_free(m);
            return static_cast<BIO_METHOD*>(nullptr);
        }
        return m;
    }();
    return method;
}

}  // namespace

BIO* newTlsSocketBio(int fd) {
    const BIO_METHOD* method = tlsSocketMethod();
    if (!method || fd < 0) return nullptr;
    BIO* bio = BIO_new(method);
    if (!bio) return nullptr;
    BIO_set_fd(bio, fd, BIO_NOCLOSE);
    return bio;
}

}  // namespace platform

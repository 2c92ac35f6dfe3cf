// The entries of OpenSSL's TLS library (libssl) that the TLS component calls. libssl is
// opened when the component is first set up rather than linked: binding its symbols at
// load cost every process about 0.6 M instructions, and most processes never speak TLS.
// The certificate, key and digest functions stay in libcrypto, which is linked.
#pragma once

#include <openssl/ssl.h>

// X(name) for every entry.
#define RUV_SSL_ENTRIES(X)                                                                                   \
    X(OPENSSL_init_ssl)                                                                                      \
    X(TLS_client_method)                                                                                     \
    X(TLS_server_method)                                                                                     \
    X(TLS_method)                                                                                            \
    X(SSL_CTX_new)                                                                                           \
    X(SSL_CTX_free)                                                                                          \
    X(SSL_CTX_ctrl)                                                                                          \
    X(SSL_CTX_set_options)                                                                                   \
    X(SSL_CTX_get_cert_store)                                                                                \
    X(SSL_CTX_set_verify)                                                                                    \
    X(SSL_CTX_get_verify_mode)                                                                               \
    X(SSL_CTX_load_verify_file)                                                                              \
    X(SSL_CTX_load_verify_dir)                                                                               \
    X(SSL_CTX_load_verify_store)                                                                             \
    X(SSL_CTX_set_default_verify_file)                                                                       \
    X(SSL_CTX_set_default_verify_dir)                                                                        \
    X(SSL_CTX_set_default_verify_store)                                                                      \
    X(SSL_CTX_set_cipher_list)                                                                               \
    X(SSL_CTX_use_certificate)                                                                               \
    X(SSL_CTX_use_PrivateKey)                                                                                \
    X(SSL_new)                                                                                               \
    X(SSL_free)                                                                                              \
    X(SSL_set_bio)                                                                                           \
    X(SSL_ctrl)                                                                                              \
    X(SSL_get0_param)                                                                                        \
    X(SSL_connect)                                                                                           \
    X(SSL_accept)                                                                                            \
    X(SSL_get_error)                                                                                         \
    X(SSL_get_verify_result)                                                                                 \
    X(SSL_read)                                                                                              \
    X(SSL_write)                                                                                             \
    X(SSL_shutdown)                                                                                          \
    X(SSL_pending)

namespace RUV::Tls {

struct CApi {
#define RUV_SSL_ENTRY_MEMBER(name) decltype(&::name) name = nullptr;
    RUV_SSL_ENTRIES(RUV_SSL_ENTRY_MEMBER)
#undef RUV_SSL_ENTRY_MEMBER
};

// libssl's entries, the library opened on the first call of the process; null (logged
// once) when it cannot be opened or lacks an entry.
CApi const* Load();

// The entries once Load() has succeeded, else null; never opens the library.
CApi const* Loaded() noexcept;

} // namespace RUV::Tls

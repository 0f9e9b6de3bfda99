#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace vz {

// The functions of OpenSSL's libcrypto the signatures use, named as the
// library names them. libcrypto is loaded at its first use rather than with
// the program: an installation that verifies no signature never maps it.
#define VZ_CRYPTO_FUNCTIONS(X)                                                                                         \
    X(BIO_ctrl)                                                                                                        \
    X(BIO_free)                                                                                                        \
    X(BIO_new)                                                                                                         \
    X(BIO_new_mem_buf)                                                                                                 \
    X(BIO_s_mem)                                                                                                       \
    X(BN_CTX_free)                                                                                                     \
    X(BN_CTX_new)                                                                                                      \
    X(BN_add_word)                                                                                                     \
    X(BN_bin2bn)                                                                                                       \
    X(BN_cmp)                                                                                                          \
    X(BN_copy)                                                                                                         \
    X(BN_free)                                                                                                         \
    X(BN_is_zero)                                                                                                      \
    X(BN_mod_inverse)                                                                                                  \
    X(BN_mod_mul)                                                                                                      \
    X(BN_mod_sqr)                                                                                                      \
    X(BN_mod_sqrt)                                                                                                     \
    X(BN_new)                                                                                                          \
    X(BN_set_bit)                                                                                                      \
    X(BN_set_word)                                                                                                     \
    X(BN_sub)                                                                                                          \
    X(BN_sub_word)                                                                                                     \
    X(ERR_clear_error)                                                                                                 \
    X(ERR_error_string_n)                                                                                              \
    X(ERR_get_error)                                                                                                   \
    X(EVP_DigestSign)                                                                                                  \
    X(EVP_DigestSignInit)                                                                                              \
    X(EVP_DigestVerify)                                                                                                \
    X(EVP_DigestVerifyInit)                                                                                            \
    X(EVP_MD_CTX_free)                                                                                                 \
    X(EVP_MD_CTX_new)                                                                                                  \
    X(EVP_PKEY_Q_keygen)                                                                                               \
    X(EVP_PKEY_free)                                                                                                   \
    X(EVP_PKEY_get_id)                                                                                                 \
    X(EVP_PKEY_get_raw_public_key)                                                                                     \
    X(EVP_PKEY_new_raw_public_key)                                                                                     \
    X(OPENSSL_cleanse)                                                                                                 \
    X(PEM_read_bio_PrivateKey)                                                                                         \
    X(PEM_write_bio_PrivateKey)

struct CryptoLibrary {
#define VZ_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    VZ_CRYPTO_FUNCTIONS(VZ_CRYPTO_MEMBER)
#undef VZ_CRYPTO_MEMBER
};

// libcrypto, opened on the first call and kept. When it is missing or lacks
// a function, this call and every later one throw CryptoError.
const CryptoLibrary& libcrypto();

} // namespace vz

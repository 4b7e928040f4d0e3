#pragma once
// libcrypto (OpenSSL 3), opened on first use. Only the packages that do
// cryptography include this header.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "core/result.hpp"
#include "lazylib/loader.hpp"

namespace kov::lazylib {

#define KOV_CRYPTO_FUNCTIONS(X)                                                                                     \
  X(RAND_bytes) X(ERR_get_error) X(ERR_error_string_n) X(ERR_clear_error) X(CRYPTO_free)                            \
  X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_set_padding)                 \
  X(EVP_aes_256_gcm) X(EVP_aes_128_ctr) X(EVP_aes_192_ctr) X(EVP_aes_256_ctr) X(EVP_aes_128_cbc) X(EVP_aes_192_cbc) \
  X(EVP_aes_256_cbc) X(EVP_aes_128_gcm) X(EVP_aes_192_gcm) X(EVP_EncryptInit_ex) X(EVP_EncryptUpdate)              \
  X(EVP_EncryptFinal_ex)                                                                                            \
  X(EVP_DecryptInit_ex) X(EVP_DecryptUpdate) X(EVP_DecryptFinal_ex)                                                 \
  X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_new_from_name) X(EVP_PKEY_CTX_free) X(EVP_PKEY_encrypt_init)                    \
  X(EVP_PKEY_encrypt) X(EVP_PKEY_decrypt_init) X(EVP_PKEY_decrypt) X(EVP_PKEY_CTX_set_rsa_padding)                  \
  X(EVP_PKEY_CTX_set_rsa_oaep_md) X(EVP_PKEY_CTX_set_rsa_mgf1_md) X(EVP_PKEY_fromdata_init) X(EVP_PKEY_fromdata)    \
  X(EVP_PKEY_free) X(EVP_PKEY_get_base_id) X(EVP_PKEY_get_bits) X(EVP_PKEY_get_bn_param) X(EVP_PKEY_keygen_init)    \
  X(EVP_PKEY_generate) X(EVP_PKEY_CTX_set_rsa_keygen_bits)                                                          \
  X(EVP_sha1) X(EVP_sha256) X(EVP_sha512) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex)                 \
  X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) X(EVP_Digest) X(PKCS5_PBKDF2_HMAC) X(HMAC)                              \
  X(OSSL_PARAM_BLD_new) X(OSSL_PARAM_BLD_push_BN) X(OSSL_PARAM_BLD_to_param) X(OSSL_PARAM_BLD_free)                 \
  X(OSSL_PARAM_free) X(BN_new) X(BN_free) X(BN_dup) X(BN_bin2bn) X(BN_bn2bin) X(BN_num_bits) X(BN_CTX_new)         \
  X(BN_CTX_free) X(BN_sub) X(BN_div) X(BN_mod_inverse) X(BN_value_one)                                              \
  X(BIO_new) X(BIO_s_mem) X(BIO_new_mem_buf) X(BIO_free) X(BIO_ctrl) X(BIO_read) X(BIO_write)                       \
  X(PEM_read_bio_PrivateKey) X(PEM_read_bio_PUBKEY) X(PEM_write_bio_PrivateKey) X(PEM_write_bio_PUBKEY)

struct CryptoApi {
  KOV_CRYPTO_FUNCTIONS(KOV_LAZY_MEMBER)
};

// The loaded libcrypto; the first call loads it.
core::Result<const CryptoApi*> Crypto();

// Whether Crypto() was ever called in this process (for tests that prove a
// path stays clear of it).
bool CryptoOpened();

// The text of the newest OpenSSL error on this thread ("unknown error" when
// there is none), clearing the queue.
std::string CryptoErrorText(const CryptoApi& api);

}  // namespace kov::lazylib

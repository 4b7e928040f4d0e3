/*
 * Seals an account payload for an RSA SSH key, opens it again, and remembers what each process has
 * opened. Save draws a random data key and nonce, seals the payload with AES-GCM, wraps the data
 * key with RSA-OAEP to the key's public half, and writes the base64 fields as a JSON envelope.
 * Load reads the raw bytes and answers from an in-memory cache when they match what was last
 * opened. Otherwise it checks the key's fingerprint, unwraps the data key with the private half
 * and opens the ciphertext. The cache is a path-keyed map behind one mutex, filled by Load and
 * refreshed by Save only for a path Load already opened with the same key.
 */
#include "secureauth/encrypted_file.hpp"

#include <nlohmann/json.hpp>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>

#include "config/paths.hpp"
#include "core/base64.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "lazylib/crypto.hpp"

namespace kov::secureauth {

namespace {

// Sizes in bytes: a 32-byte data key means AES-256, 12 bytes is the only nonce length Load
// accepts, and a 16-byte GCM tag follows the ciphertext.
constexpr std::size_t kDataKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// Appends the library's error text to what, so the message names both the failing step and its
// cause.
core::Error cryptoError(const lazylib::CryptoApi& api, std::string_view what) {
  return core::NewError(std::string(what) + ": " + lazylib::CryptoErrorText(api));
}

// Views string bytes as the unsigned buffers the crypto calls take; the mutable overload writes
// into the string's own storage, so that string must already have its final size.
const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Holds a secret and zeroes its buffer on destruction, so the data key is wiped on every return
// path of Save and Load, including the error returns.
struct wiped {
  std::string value;
  ~wiped() {
    if (!value.empty()) explicit_bzero(value.data(), value.size());
  }
};

// Fills n bytes from the library's random generator; n is passed as int, and any return other than
// 1 becomes an error.
core::Result<std::string> randomBytes(const lazylib::CryptoApi& api, std::size_t n) {
  std::string out(n, '\0');
  if (api.RAND_bytes(bytes(out), int(n)) != 1) return cryptoError(api, "failed to read random bytes");
  return out;
}

// RSA-OAEP with SHA-256 as hash and mask-generation hash, empty label.
core::Result<std::string> rsaOAEP(const lazylib::CryptoApi& api, EVP_PKEY* pkey, std::string_view in, bool encrypt) {
  // Each setup step runs only if the one before it returned 1; a null context makes ok false
  // without any call on it.
  EVP_PKEY_CTX* ctx = api.EVP_PKEY_CTX_new(pkey, nullptr);
  bool ok = ctx && (encrypt ? api.EVP_PKEY_encrypt_init(ctx) : api.EVP_PKEY_decrypt_init(ctx)) == 1 &&
            api.EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
            api.EVP_PKEY_CTX_set_rsa_oaep_md(ctx, api.EVP_sha256()) == 1 &&
            api.EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, api.EVP_sha256()) == 1;
  std::size_t len = 0;
  auto run = [&](unsigned char* out, std::size_t* outLen) {
    return encrypt ? api.EVP_PKEY_encrypt(ctx, out, outLen, bytes(in), in.size())
                   : api.EVP_PKEY_decrypt(ctx, out, outLen, bytes(in), in.size());
  };
  // The first call, with a null buffer, only reports the needed length, which sizes out; the
  // second writes the result and sets len to the bytes actually produced, which for decryption can
  // be fewer, hence the resize below.
  ok = ok && run(nullptr, &len) == 1;
  std::string out(len, '\0');
  ok = ok && run(bytes(out), &len) == 1;
  // The error is composed before the context is freed and returned after it, so the context is
  // released on success and failure alike.
  core::Error err;
  if (!ok) err = cryptoError(api, encrypt ? "failed to wrap the data key" : "failed to unwrap the data key");
  api.EVP_PKEY_CTX_free(ctx);
  if (err) return err;
  out.resize(len);
  return out;
}

// Maps a key length in bytes to the matching AES-GCM cipher, for example 32 to AES-256-GCM; any
// other length gives null, which openGCM turns into an error.
const EVP_CIPHER* gcmFor(const lazylib::CryptoApi& api, std::size_t keyLen) {
  switch (keyLen) {
    case 16: return api.EVP_aes_128_gcm();
    case 24: return api.EVP_aes_192_gcm();
    case 32: return api.EVP_aes_256_gcm();
    default: return nullptr;
  }
}

core::Result<std::string> sealGCM(const lazylib::CryptoApi& api, std::string_view key, std::string_view nonce,
                                  std::string_view plain) {
  EVP_CIPHER_CTX* ctx = api.EVP_CIPHER_CTX_new();
  // GCM ciphertext is as long as the plaintext, and the 16-byte tag is written right after it: a
  // 100-byte payload yields 116 bytes.
  std::string out(plain.size() + kTagSize, '\0');
  int n = 0, fin = 0;
  // The cipher is set first, then the nonce length, and only then key and nonce, because the nonce
  // length must be known before the nonce is loaded.
  bool ok = ctx && api.EVP_EncryptInit_ex(ctx, api.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            api.EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
            api.EVP_EncryptInit_ex(ctx, nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
            api.EVP_EncryptUpdate(ctx, bytes(out), &n, bytes(plain), int(plain.size())) == 1 &&
            api.EVP_EncryptFinal_ex(ctx, bytes(out) + n, &fin) == 1 &&
            api.EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTagSize), bytes(out) + n + fin) == 1;
  core::Error err;
  if (!ok) err = cryptoError(api, "failed to encrypt");
  api.EVP_CIPHER_CTX_free(ctx);
  if (err) return err;
  out.resize(std::size_t(n + fin) + kTagSize);
  return out;
}

core::Result<std::string> openGCM(const lazylib::CryptoApi& api, std::string_view key, std::string_view nonce,
                                  std::string_view sealed) {
  const EVP_CIPHER* cipher = gcmFor(api, key.size());
  if (!cipher) return core::Errorf("invalid data key size %d", key.size());
  if (sealed.size() < kTagSize) return core::NewError("ciphertext too short");
  // Splits off the trailing tag: a 50-byte sealed value gives a 34-byte body and a 16-byte tag;
  // anything shorter than a tag was already refused above.
  std::string_view body = sealed.substr(0, sealed.size() - kTagSize);
  std::string tag(sealed.substr(body.size()));
  EVP_CIPHER_CTX* ctx = api.EVP_CIPHER_CTX_new();
  std::string out(body.size() + kTagSize, '\0');
  int n = 0, fin = 0;
  // The expected tag is set before EVP_DecryptFinal_ex, which is the call that checks it.
  bool ok = ctx && api.EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
            api.EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
            api.EVP_DecryptInit_ex(ctx, nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
            api.EVP_DecryptUpdate(ctx, bytes(out), &n, bytes(body), int(body.size())) == 1 &&
            api.EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1;
  // authentic separates a failed setup (ok false) from a tag mismatch, and the message below tells
  // the two apart.
  bool authentic = ok && api.EVP_DecryptFinal_ex(ctx, bytes(out) + n, &fin) == 1;
  api.EVP_CIPHER_CTX_free(ctx);
  // Clears the library's error queue on both paths, since this function reports its own messages
  // and leaves no stale entries behind for later cryptoError calls.
  api.ERR_clear_error();
  if (!authentic) {
    // On failure the partly decrypted bytes are zeroed before the buffer is dropped.
    explicit_bzero(out.data(), out.size());
    return core::NewError(ok ? "cipher: message authentication failed" : "failed to set up the cipher");
  }
  out.resize(std::size_t(n + fin));
  return out;
}

// Base64-decodes one envelope field and names that field in the error.
core::Result<std::string> decodeField(const char* name, const std::string& text) {
  auto raw = core::Base64Decode(text);
  if (!raw) return core::Errorf("invalid base64 in %s", name);
  return *raw;
}

// The file as this process last decrypted or wrote it: a run that loads the
// accounts again (most commands load them more than once, the terminal UI
// on every screen) reads them from here while the file holds the same
// bytes, and asks for the key's passphrase only the first time.
struct openedFile {
  std::string raw;
  LoadResult result;
};

// Function-local statics, so the mutex and the map are built on first use; every function here
// that touches the map takes this mutex first.
std::mutex& openedMu() {
  static std::mutex mu;
  return mu;
}

std::map<std::string, openedFile>& opened() {
  static std::map<std::string, openedFile> files;
  return files;
}

// A hit needs the same path and byte-for-byte the same file content; any other content misses and
// forces a real decrypt.
std::optional<LoadResult> openedAlready(const std::string& path, std::string_view raw) {
  std::lock_guard lk(openedMu());
  auto it = opened().find(path);
  if (it == opened().end() || it->second.raw != raw) return std::nullopt;
  return it->second.result;
}

// Overwrites any entry for the path; only Load calls it, after a successful decrypt.
void remember(const std::string& path, std::string raw, LoadResult result) {
  std::lock_guard lk(openedMu());
  opened()[path] = openedFile{std::move(raw), std::move(result)};
}

// After a save: the new content is known without decrypting it, once this
// process has opened the file with the same key (a save alone proves no
// hold of the private key).
void rememberSaved(const std::string& path, std::string raw, LoadResult result) {
  std::lock_guard lk(openedMu());
  auto it = opened().find(path);
  // With no entry, or with one opened under another key path or fingerprint, nothing changes, so
  // the next Load of the new bytes misses and decrypts with the key.
  if (it == opened().end() || it->second.result.keyPath != result.keyPath ||
      it->second.result.fingerprint != result.fingerprint) {
    return;
  }
  it->second = openedFile{std::move(raw), std::move(result)};
}

}  // namespace

// An error from the configuration directory passes through unchanged.
core::Result<std::string> Path() {
  auto dir = config::ConfigDir();
  if (!dir) return dir.err();
  return *dir + "/auth";
}

// A path error, an empty path or a failing stat all count as absent.
bool Exists() {
  auto p = Path();
  if (!p || p->empty()) return false;
  struct stat st{};
  return ::stat(p->c_str(), &st) == 0;
}

// Writes the six fields in a fixed order on one line with no spaces, the version as a bare integer
// and the rest as escaped JSON strings.
std::string marshalEnvelope(const envelope& e) {
  std::string out = "{\"version\":" + std::to_string(e.Version);
  auto field = [&](const char* key, const std::string& v) {
    out += ",\"";
    out += key;
    out += "\":";
    core::AppendJSONString(out, v);
  };
  field("key_path", e.KeyPath);
  field("fingerprint", e.Fingerprint);
  field("wrapped_key", e.WrappedKey);
  field("nonce", e.Nonce);
  field("ciphertext", e.Ciphertext);
  out += "}";
  return out;
}

core::Result<envelope> readEnvelope(const std::string& path) {
  auto raw = core::ReadFile(path);
  if (!raw) return raw.err();
  return parseEnvelope(path, *raw);
}

// Absent or null fields keep their defaults (version 0, empty strings), keys not listed are
// ignored, and a field of the wrong JSON type is an error naming it.
core::Result<envelope> parseEnvelope(const std::string& path, std::string_view raw) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(raw);
  } catch (const nlohmann::json::exception& ex) {
    return core::Errorf("failed to decode %s: %s", path, ex.what());
  }
  if (!j.is_object()) return core::Errorf("failed to decode %s: not a JSON object", path);
  envelope e;
  auto str = [&](const char* key, std::string& into) -> core::Error {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    if (!it->is_string()) return core::Errorf("failed to decode %s: %q is not a string", path, key);
    into = it->get<std::string>();
    return {};
  };
  // The version must be an integer number; a float or a string is refused.
  if (auto it = j.find("version"); it != j.end() && !it->is_null()) {
    if (!it->is_number_integer()) return core::Errorf("failed to decode %s: \"version\" is not an integer", path);
    e.Version = it->get<std::int64_t>();
  }
  for (auto [key, into] : {std::pair{"key_path", &e.KeyPath}, {"fingerprint", &e.Fingerprint},
                           {"wrapped_key", &e.WrappedKey}, {"nonce", &e.Nonce}, {"ciphertext", &e.Ciphertext}}) {
    if (auto err = str(key, *into)) return err;
  }
  return e;
}

core::Error Save(const std::string& path, const std::string& keyPath, std::string_view payload) {
  // Only the public half is loaded, and a non-RSA key is refused before any random bytes are
  // drawn.
  auto key = loadPublicKey(keyPath);
  if (!key) return key.err();
  if (!key->isRSA()) return core::NewError(kUnsupportedKeyType);
  auto fp = key->Fingerprint();
  if (!fp) return fp.err();
  auto api = lazylib::Crypto();
  if (!api) return api.err();
  const auto& c = **api;

  // A fresh data key and nonce are drawn on every save.
  auto dk = randomBytes(c, kDataKeySize);
  if (!dk) return dk.err();
  wiped dataKey{std::move(*dk)};
  auto nonce = randomBytes(c, kNonceSize);
  if (!nonce) return nonce.err();
  auto sealed = sealGCM(c, dataKey.value, *nonce, payload);
  if (!sealed) return sealed.err();
  // The data key is wrapped only after sealing succeeds, and both results exist before anything
  // touches the disk.
  auto wrapped = rsaOAEP(c, key->pkey(), dataKey.value, true);
  if (!wrapped) return wrapped.err();

  // Version 1, the key path as given and the current fingerprint, then the three binary values
  // base64-encoded.
  envelope e{1, keyPath, *fp, core::Base64Encode(*wrapped), core::Base64Encode(*nonce), core::Base64Encode(*sealed)};
  // The parent directory is prepared only when the path has a slash past its first character; a
  // bare name or a file directly under the root skips it.
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto err = core::EnsurePrivateDir(path.substr(0, slash))) return err;
  }
  std::string raw = marshalEnvelope(e);
  // The file is written before the cache update, so a failed write leaves the cache on the old
  // content.
  if (auto err = core::WriteFileAtomic(path, raw, 0600)) return err;
  rememberSaved(path, std::move(raw), LoadResult{std::string(payload), keyPath, *fp});
  return {};
}

// Empties the cache for every path at once.
void ForgetOpenedFiles() {
  std::lock_guard lk(openedMu());
  opened().clear();
}

core::Result<LoadResult> Load(const std::string& path) {
  auto raw = core::ReadFile(path);
  if (!raw) return raw.err();
  // Checked before parsing, so a cached hit needs no key at all.
  if (auto known = openedAlready(path, *raw)) return *known;
  auto env = parseEnvelope(path, *raw);
  if (!env) return env.err();
  // The public half tells, before any passphrase is asked, whether this is
  // still the key the file was encrypted for.
  auto pub = loadPublicKey(env->KeyPath);
  if (!pub) return pub.err();
  if (!pub->isRSA()) return core::NewError(kUnsupportedKeyType);
  auto fp = pub->Fingerprint();
  if (!fp) return fp.err();
  // An envelope without a fingerprint skips this check.
  if (!env->Fingerprint.empty() && env->Fingerprint != *fp) {
    return core::Errorf(
        "the SSH key %s has changed: the accounts were encrypted for the key %s, but the key there now is %s",
        env->KeyPath, env->Fingerprint, *fp);
  }
  // All three fields are decoded and the nonce length checked before the private key is loaded, so
  // a malformed file fails first.
  auto wrapped = decodeField("wrapped_key", env->WrappedKey);
  if (!wrapped) return wrapped.err();
  auto nonce = decodeField("nonce", env->Nonce);
  if (!nonce) return nonce.err();
  auto sealed = decodeField("ciphertext", env->Ciphertext);
  if (!sealed) return sealed.err();
  // Any nonce length other than 12 bytes is refused.
  if (nonce->size() != kNonceSize) return core::Errorf("invalid nonce length %d (want %d)", nonce->size(), kNonceSize);

  // A key already carrying its private half is reused; otherwise the private key is loaded from
  // the recorded path.
  auto key = pub->hasPrivate() ? std::move(pub) : loadPrivateKey(env->KeyPath);
  if (!key) return key.err();
  auto api = lazylib::Crypto();
  if (!api) return api.err();
  auto dk = rsaOAEP(**api, key->pkey(), *wrapped, false);
  if (!dk) return dk.err();
  wiped dataKey{std::move(*dk)};
  auto payload = openGCM(**api, dataKey.value, *nonce, *sealed);
  if (!payload) return payload.err();
  // keyPath comes from the envelope and fingerprint from the key just used; the file's raw bytes
  // and this result are cached for later Loads.
  LoadResult result{std::move(*payload), env->KeyPath, *fp};
  remember(path, std::move(*raw), result);
  return result;
}

}  // namespace kov::secureauth

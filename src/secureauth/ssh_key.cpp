#include "secureauth/ssh_key.hpp"

#include <cstring>
#include <mutex>
#include <string.h>
#include <string_view>
#include <vector>

#include "core/base64.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "lazylib/crypto.hpp"
#include "secureauth/bcrypt_pbkdf.hpp"

namespace kov::secureauth {

namespace {

std::mutex providerMu;

core::Result<std::string> defaultPassphraseProvider(const std::string& path) {
  return core::Errorf("private key %s requires a passphrase", path);
}

PassphraseProvider& provider() {
  static PassphraseProvider p = &defaultPassphraseProvider;
  return p;
}

core::Result<std::string> askPassphrase(const std::string& path) {
  PassphraseProvider p;
  {
    std::lock_guard lk(providerMu);
    p = provider();
  }
  return p ? p(path) : defaultPassphraseProvider(path);
}

// Clears a secret when it goes out of scope.
struct secret {
  std::string value;
  ~secret() {
    if (!value.empty()) explicit_bzero(value.data(), value.size());
  }
};

// Reads the SSH wire encoding: big-endian uint32 and length-prefixed strings.
class wireReader {
 public:
  explicit wireReader(std::string_view buf) : buf_(buf) {}
  bool u32(std::uint32_t& v) {
    if (buf_.size() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | static_cast<unsigned char>(buf_[std::size_t(i)]);
    buf_.remove_prefix(4);
    return true;
  }
  bool str(std::string_view& s) {
    std::uint32_t n;
    if (!u32(n) || buf_.size() < n) return false;
    s = buf_.substr(0, n);
    buf_.remove_prefix(n);
    return true;
  }
  bool bytes(std::size_t n, std::string_view& s) {
    if (buf_.size() < n) return false;
    s = buf_.substr(0, n);
    buf_.remove_prefix(n);
    return true;
  }
  std::string_view rest() const { return buf_; }

 private:
  std::string_view buf_;
};

void putU32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xff));
}

void putString(std::string& out, std::string_view s) {
  putU32(out, std::uint32_t(s.size()));
  out.append(s);
}

// An unsigned big-endian number as an SSH mpint: no leading zero bytes,
// except one when the top bit is set.
void putMPInt(std::string& out, std::string_view magnitude) {
  while (!magnitude.empty() && magnitude.front() == '\0') magnitude.remove_prefix(1);
  std::string v;
  if (!magnitude.empty() && (static_cast<unsigned char>(magnitude.front()) & 0x80)) v.push_back('\0');
  v.append(magnitude);
  putString(out, v);
}

std::string_view stripMPInt(std::string_view m) {
  while (!m.empty() && m.front() == '\0') m.remove_prefix(1);
  return m;
}

std::string rsaBlob(std::string_view e, std::string_view n) {
  std::string blob;
  putString(blob, "ssh-rsa");
  putMPInt(blob, e);
  putMPInt(blob, n);
  return blob;
}

struct cipherInfo {
  std::string_view name;
  const EVP_CIPHER* (*lazylib::CryptoApi::*cipher)();
  std::size_t keyLen, ivLen, blockSize, tagLen;
};

const cipherInfo kCiphers[] = {
    {"none", nullptr, 0, 0, 8, 0},
    {"aes128-ctr", &lazylib::CryptoApi::EVP_aes_128_ctr, 16, 16, 16, 0},
    {"aes192-ctr", &lazylib::CryptoApi::EVP_aes_192_ctr, 24, 16, 16, 0},
    {"aes256-ctr", &lazylib::CryptoApi::EVP_aes_256_ctr, 32, 16, 16, 0},
    {"aes128-cbc", &lazylib::CryptoApi::EVP_aes_128_cbc, 16, 16, 16, 0},
    {"aes192-cbc", &lazylib::CryptoApi::EVP_aes_192_cbc, 24, 16, 16, 0},
    {"aes256-cbc", &lazylib::CryptoApi::EVP_aes_256_cbc, 32, 16, 16, 0},
    {"aes128-gcm@openssh.com", &lazylib::CryptoApi::EVP_aes_128_gcm, 16, 12, 16, 16},
    {"aes256-gcm@openssh.com", &lazylib::CryptoApi::EVP_aes_256_gcm, 32, 12, 16, 16},
};

constexpr std::string_view kOpenSSHBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSSHEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSSHMagic{"openssh-key-v1\0", 15};

// The parts of an OpenSSH key file before its private section is opened.
struct opensshContainer {
  std::string raw;  // the decoded file; the views below point into it
  const cipherInfo* cipher = nullptr;
  std::string_view salt;
  std::uint32_t rounds = 0;
  std::string_view publicBlob;
  std::string_view privateSection;
  std::string_view tag;
};

core::Error parseError(const std::string& path, std::string_view what) {
  return core::Errorf("failed to parse private key %s: %s", path, what);
}

core::Result<opensshContainer> parseOpenSSH(const std::string& path, std::string_view text) {
  auto begin = text.find(kOpenSSHBegin);
  auto end = text.find(kOpenSSHEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
    return parseError(path, "malformed OpenSSH key block");
  }
  std::string b64;
  for (char c : text.substr(begin + kOpenSSHBegin.size(), end - begin - kOpenSSHBegin.size())) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') b64.push_back(c);
  }
  auto raw = core::Base64Decode(b64);
  if (!raw) return parseError(path, "invalid base64 in OpenSSH key");

  opensshContainer c;
  c.raw = std::move(*raw);
  std::string_view all(c.raw);
  if (all.substr(0, kOpenSSHMagic.size()) != kOpenSSHMagic) return parseError(path, "not an openssh-key-v1 key");
  wireReader r(all.substr(kOpenSSHMagic.size()));
  std::string_view cipherName, kdfName, kdfOptions;
  std::uint32_t count = 0;
  if (!r.str(cipherName) || !r.str(kdfName) || !r.str(kdfOptions) || !r.u32(count)) {
    return parseError(path, "truncated OpenSSH key");
  }
  if (count != 1) return parseError(path, core::Sprintf("%d keys in one file are not supported", count));
  if (!r.str(c.publicBlob) || !r.str(c.privateSection)) return parseError(path, "truncated OpenSSH key");
  for (const auto& info : kCiphers) {
    if (info.name == cipherName) c.cipher = &info;
  }
  if (!c.cipher) return parseError(path, core::Sprintf("unsupported cipher %q", cipherName));
  if (c.cipher->tagLen && !r.bytes(c.cipher->tagLen, c.tag)) return parseError(path, "truncated OpenSSH key");
  if (kdfName == "bcrypt") {
    wireReader k(kdfOptions);
    if (!k.str(c.salt) || !k.u32(c.rounds)) return parseError(path, "malformed bcrypt options");
  } else if (kdfName != "none") {
    return parseError(path, core::Sprintf("unsupported key derivation %q", kdfName));
  }
  if ((kdfName == "none") != (cipherName == "none")) return parseError(path, "cipher and key derivation disagree");
  if (c.privateSection.size() % c.cipher->blockSize != 0) return parseError(path, "private section is not block-aligned");
  return c;
}

core::Error cryptoError(const lazylib::CryptoApi& api, std::string_view what) {
  return core::NewError(std::string(what) + ": " + lazylib::CryptoErrorText(api));
}

// Opens the private section of an OpenSSH key with the passphrase.
core::Result<std::string> openPrivateSection(const lazylib::CryptoApi& api, const std::string& path,
                                             const opensshContainer& c, std::string_view pass) {
  if (!c.cipher->cipher) return std::string(c.privateSection);
  auto derived = bcryptPBKDF(pass, c.salt, c.rounds, c.cipher->keyLen + c.cipher->ivLen);
  if (!derived) return derived.err();
  secret keyIV{std::move(*derived)};
  auto* k = reinterpret_cast<const unsigned char*>(keyIV.value.data());
  EVP_CIPHER_CTX* ctx = api.EVP_CIPHER_CTX_new();
  if (!ctx) return cryptoError(api, "failed to decrypt private key");
  std::string out(c.privateSection.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  bool ok = api.EVP_DecryptInit_ex(ctx, (api.*(c.cipher->cipher))(), nullptr, nullptr, nullptr) == 1;
  if (ok && c.cipher->tagLen) ok = api.EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(c.cipher->ivLen), nullptr) == 1;
  ok = ok && api.EVP_DecryptInit_ex(ctx, nullptr, nullptr, k, k + c.cipher->keyLen) == 1;
  ok = ok && api.EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  ok = ok && api.EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                                   reinterpret_cast<const unsigned char*>(c.privateSection.data()),
                                   int(c.privateSection.size())) == 1;
  if (ok && c.cipher->tagLen) {
    ok = api.EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(c.tag.size()), const_cast<char*>(c.tag.data())) == 1;
  }
  bool final = ok && api.EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
  api.EVP_CIPHER_CTX_free(ctx);
  if (!final) {
    api.ERR_clear_error();
    explicit_bzero(out.data(), out.size());
    return core::Errorf("failed to decrypt private key %s: incorrect passphrase", path);
  }
  out.resize(std::size_t(n1 + n2));
  return out;
}

}  // namespace

void SetPassphraseProvider(PassphraseProvider p) {
  std::lock_guard lk(providerMu);
  provider() = std::move(p);
}

// Builds keys; owns the OpenSSL objects until they are handed over.
class sshKeyBuilder {
 public:
  explicit sshKeyBuilder(const lazylib::CryptoApi& api) : api_(api) {}

  sshKey make(std::string type, std::string blob, EVP_PKEY* pkey, bool priv) {
    sshKey k;
    k.private_ = priv;
    k.type_ = std::move(type);
    k.blob_ = std::move(blob);
    k.pkey_ = pkey;
    k.api_ = &api_;
    return k;
  }

  // An RSA key from its parts (big-endian magnitudes); only n and e for a
  // public key.
  core::Result<EVP_PKEY*> rsa(std::string_view n, std::string_view e, std::string_view d = {},
                              std::string_view p = {}, std::string_view q = {}, std::string_view iqmp = {}) {
    const auto& a = api_;
    bool priv = !d.empty();
    BN_CTX* bctx = a.BN_CTX_new();
    OSSL_PARAM_BLD* bld = a.OSSL_PARAM_BLD_new();
    std::vector<BIGNUM*> bns;
    auto bn = [&](std::string_view v) {
      BIGNUM* b = a.BN_bin2bn(reinterpret_cast<const unsigned char*>(v.data()), int(v.size()), nullptr);
      bns.push_back(b);
      return b;
    };
    bool ok = bctx && bld;
    BIGNUM *bd = nullptr, *bp = nullptr, *bq = nullptr;
    ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn(n)) == 1;
    ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, bn(e)) == 1;
    if (priv && ok) {
      bd = bn(d);
      bp = bn(p);
      bq = bn(q);
      BIGNUM* dmp1 = a.BN_new();
      BIGNUM* dmq1 = a.BN_new();
      BIGNUM* tmp = a.BN_new();
      bns.insert(bns.end(), {dmp1, dmq1, tmp});
      ok = dmp1 && dmq1 && tmp;
      ok = ok && a.BN_sub(tmp, bp, a.BN_value_one()) == 1 && a.BN_div(nullptr, dmp1, bd, tmp, bctx) == 1;
      ok = ok && a.BN_sub(tmp, bq, a.BN_value_one()) == 1 && a.BN_div(nullptr, dmq1, bd, tmp, bctx) == 1;
      ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, bd) == 1;
      ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, bp) == 1;
      ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, bq) == 1;
      ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1) == 1;
      ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1) == 1;
      ok = ok && a.OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, bn(iqmp)) == 1;
    }
    OSSL_PARAM* params = ok ? a.OSSL_PARAM_BLD_to_param(bld) : nullptr;
    EVP_PKEY_CTX* ctx = params ? a.EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr) : nullptr;
    EVP_PKEY* pkey = nullptr;
    ok = ctx && a.EVP_PKEY_fromdata_init(ctx) == 1 &&
         a.EVP_PKEY_fromdata(ctx, &pkey, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) == 1;
    core::Error err;
    if (!ok) err = cryptoError(a, "failed to build RSA key");
    a.EVP_PKEY_CTX_free(ctx);
    a.OSSL_PARAM_free(params);
    a.OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* b : bns) a.BN_free(b);
    a.BN_CTX_free(bctx);
    if (err) return err;
    return pkey;
  }

 private:
  const lazylib::CryptoApi& api_;
};

sshKey::sshKey(sshKey&& o) noexcept
    : type_(std::move(o.type_)), blob_(std::move(o.blob_)), pkey_(o.pkey_), private_(o.private_), api_(o.api_) {
  o.pkey_ = nullptr;
}

sshKey& sshKey::operator=(sshKey&& o) noexcept {
  if (this != &o) {
    if (pkey_) api_->EVP_PKEY_free(pkey_);
    type_ = std::move(o.type_);
    blob_ = std::move(o.blob_);
    pkey_ = o.pkey_;
    private_ = o.private_;
    api_ = o.api_;
    o.pkey_ = nullptr;
  }
  return *this;
}

sshKey::~sshKey() {
  if (pkey_) api_->EVP_PKEY_free(pkey_);
}

core::Result<std::string> sshKey::Fingerprint() const {
  if (blob_.empty()) return core::NewError("no public key to fingerprint");
  auto api = lazylib::Crypto();
  if (!api) return api.err();
  unsigned char md[32];
  unsigned len = 0;
  if ((*api)->EVP_Digest(blob_.data(), blob_.size(), md, &len, (*api)->EVP_sha256(), nullptr) != 1) {
    return cryptoError(**api, "failed to hash public key");
  }
  std::string b64 = core::Base64Encode(std::string_view(reinterpret_cast<const char*>(md), len));
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return "SHA256:" + b64;
}

namespace {

// The key type named at the start of a public key's wire form.
std::string blobType(std::string_view blob) {
  wireReader r(blob);
  std::string_view t;
  return r.str(t) ? std::string(t) : std::string();
}

core::Result<sshKey> opensshPublic(const lazylib::CryptoApi& api, const std::string& path,
                                   const opensshContainer& c) {
  sshKeyBuilder b(api);
  std::string type = blobType(c.publicBlob);
  if (type != "ssh-rsa") return b.make(type, std::string(c.publicBlob), nullptr, false);
  wireReader r(c.publicBlob);
  std::string_view t, e, n;
  if (!r.str(t) || !r.str(e) || !r.str(n)) return parseError(path, "malformed RSA public key");
  auto pkey = b.rsa(stripMPInt(n), stripMPInt(e));
  if (!pkey) return pkey.err();
  return b.make(type, std::string(c.publicBlob), *pkey, false);
}

core::Result<sshKey> opensshPrivate(const lazylib::CryptoApi& api, const std::string& path,
                                    const opensshContainer& c) {
  secret pass;
  if (c.cipher->cipher) {
    auto p = askPassphrase(path);
    if (!p) return p.err();
    pass.value = std::move(*p);
    if (pass.value.empty()) return core::Errorf("failed to decrypt private key %s: incorrect passphrase", path);
  }
  auto opened = openPrivateSection(api, path, c, pass.value);
  if (!opened) return opened.err();
  secret section{std::move(*opened)};
  wireReader r(section.value);
  std::uint32_t check1 = 0, check2 = 0;
  if (!r.u32(check1) || !r.u32(check2) || check1 != check2) {
    return core::Errorf("failed to decrypt private key %s: incorrect passphrase", path);
  }
  std::string_view type;
  if (!r.str(type)) return parseError(path, "truncated private section");
  sshKeyBuilder b(api);
  if (type != "ssh-rsa") {
    if (type != blobType(c.publicBlob)) return parseError(path, "private and public key differ");
    return b.make(std::string(type), std::string(c.publicBlob), nullptr, true);
  }
  std::string_view n, e, d, iqmp, p, q;
  if (!r.str(n) || !r.str(e) || !r.str(d) || !r.str(iqmp) || !r.str(p) || !r.str(q)) {
    return parseError(path, "truncated RSA private key");
  }
  std::string blob = rsaBlob(e, n);
  if (blob != c.publicBlob) return parseError(path, "private and public key differ");
  auto pkey = b.rsa(stripMPInt(n), stripMPInt(e), stripMPInt(d), stripMPInt(p), stripMPInt(q), stripMPInt(iqmp));
  if (!pkey) return pkey.err();
  return b.make("ssh-rsa", std::move(blob), *pkey, true);
}

struct pemPass {
  const std::string* pass = nullptr;
  bool asked = false;
};

// OpenSSL's passphrase callback: hands over the passphrase we hold, or
// reports that one is needed. Never prompts.
int pemPassCallback(char* buf, int size, int, void* u) {
  auto* p = static_cast<pemPass*>(u);
  p->asked = true;
  if (!p->pass) return -1;
  int n = int(p->pass->size());
  if (n > size) return -1;
  std::memcpy(buf, p->pass->data(), std::size_t(n));
  return n;
}

core::Result<std::string> bnParam(const lazylib::CryptoApi& api, EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (api.EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return cryptoError(api, "failed to read RSA key");
  std::string out(std::size_t((api.BN_num_bits(bn) + 7) / 8), '\0');
  api.BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  api.BN_free(bn);
  return out;
}

core::Result<sshKey> pemPrivate(const lazylib::CryptoApi& api, const std::string& path, const std::string& text) {
  auto read = [&](pemPass& pp) -> EVP_PKEY* {
    BIO* bio = api.BIO_new_mem_buf(text.data(), int(text.size()));
    if (!bio) return nullptr;
    EVP_PKEY* k = api.PEM_read_bio_PrivateKey(bio, nullptr, &pemPassCallback, &pp);
    api.BIO_free(bio);
    return k;
  };
  pemPass first;
  EVP_PKEY* pkey = read(first);
  if (!pkey && first.asked) {
    api.ERR_clear_error();
    auto p = askPassphrase(path);
    if (!p) return p.err();
    secret pass{std::move(*p)};
    pemPass second{&pass.value, false};
    pkey = read(second);
    if (!pkey) {
      api.ERR_clear_error();
      return core::Errorf("failed to decrypt private key %s: incorrect passphrase", path);
    }
  }
  if (!pkey) return parseError(path, lazylib::CryptoErrorText(api));
  sshKeyBuilder b(api);
  if (api.EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
    int id = api.EVP_PKEY_get_base_id(pkey);
    api.EVP_PKEY_free(pkey);
    std::string type = id == EVP_PKEY_ED25519 ? "ssh-ed25519" : id == EVP_PKEY_EC ? "ecdsa" : "unknown";
    return b.make(type, "", nullptr, true);
  }
  auto n = bnParam(api, pkey, OSSL_PKEY_PARAM_RSA_N);
  auto e = n ? bnParam(api, pkey, OSSL_PKEY_PARAM_RSA_E) : core::Result<std::string>(n.err());
  if (!e) {
    api.EVP_PKEY_free(pkey);
    return e.err();
  }
  return b.make("ssh-rsa", rsaBlob(*e, *n), pkey, true);
}

enum class part { publicOnly, whole };

core::Result<sshKey> load(const std::string& path, part what) {
  auto text = core::ReadFile(path);
  if (!text) return text.err();
  secret content{std::move(*text)};
  auto api = lazylib::Crypto();
  if (!api) return api.err();
  if (content.value.find(kOpenSSHBegin) != std::string::npos) {
    auto c = parseOpenSSH(path, content.value);
    if (!c) return c.err();
    auto key = what == part::publicOnly ? opensshPublic(**api, path, *c) : opensshPrivate(**api, path, *c);
    explicit_bzero(c->raw.data(), c->raw.size());
    return key;
  }
  if (content.value.find("-----BEGIN ") == std::string::npos) return parseError(path, "no PEM block found");
  return pemPrivate(**api, path, content.value);
}

}  // namespace

core::Result<sshKey> loadPrivateKey(const std::string& path) { return load(path, part::whole); }

core::Result<sshKey> loadPublicKey(const std::string& path) { return load(path, part::publicOnly); }

}  // namespace kov::secureauth

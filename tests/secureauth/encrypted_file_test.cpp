/*
 * Tests the encrypted auth file, where Save encrypts a payload for an RSA SSH key and Load reads
 * it back. A random data key encrypts the payload with AES-GCM, and RSA-OAEP with SHA-256 wraps
 * that data key. PassphraseFixture installs a process-wide passphrase provider that records every
 * path it is asked about and fails when its passphrase is empty. The tests cover each key
 * encoding, the exact one-line JSON envelope and the file modes, a Python implementation reading
 * and writing the same format, refused keys and passphrase failures, and damaged envelopes or
 * replaced keys.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "core/base64.hpp"
#include "core/fs.hpp"
#include "lazylib/crypto.hpp"
#include "secureauth/encrypted_file.hpp"
#include "support/run.hpp"
#include "support/ssh_keys.hpp"
#include "support/temp_env.hpp"

namespace kov::secureauth {
namespace {

using testing::GenerateSSHKey;

const std::string kPayload = "hosts:\n    github.com:\n        token: ghp_secret\n        user: alice\n";

// Returns only the permission bits, and 0 when stat fails, so a missing file never equals an
// expected mode such as 0600.
unsigned modeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Counts passphrase requests and answers with a fixed passphrase.
class PassphraseFixture : public ::testing::Test {
 protected:
  // Every call appends the path before answering, so a refused request still counts in asked. An
  // empty passphrase makes the provider fail with "prompt cancelled", which is how tests simulate
  // a user dismissing the prompt.
  void SetUp() override {
    SetPassphraseProvider([this](const std::string& path) -> core::Result<std::string> {
      asked.push_back(path);
      if (passphrase.empty()) return core::NewError("prompt cancelled");
      return passphrase;
    });
  }
  // The provider is global, so it is reset here; otherwise a later test would call a lambda that
  // captures this destroyed fixture.
  void TearDown() override { SetPassphraseProvider(nullptr); }

  testing::TempEnv env;
  std::string passphrase;
  std::vector<std::string> asked;
};

TEST_F(PassphraseFixture, RoundTripWithEachKeyForm) {
  struct Case {
    std::string name, passphrase, format;
    // asksOnSave and asksOnLoad are the expected provider calls. Only a protected PEM key needs
    // its passphrase to save, because Save only needs the public half, which an OpenSSH file keeps
    // unencrypted. Every protected key needs the passphrase once on load.
    int bits, asksOnSave, asksOnLoad;
  };
  const Case cases[] = {
      {"openssh", "", "", 0, 0, 0},
      {"openssh-protected", "s3cret pass", "", 0, 0, 1},
      {"pem", "", "PEM", 0, 0, 0},
      {"pem-protected", "s3cret pass", "PEM", 0, 1, 1},
      {"pkcs8", "", "PKCS8", 0, 0, 0},
      {"openssh-2048", "", "", 2048, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty format selects the generator's default OpenSSH encoding, and bits of 0 selects the
    // default size.
    std::string key = GenerateSSHKey(env.root() + "/" + c.name, "rsa", c.passphrase, c.format, c.bits);
    passphrase = c.passphrase;
    asked.clear();
    std::string path = env.configDir() + "/nested/auth";
    // Save returns an error value that tests false on success; the second Save call runs only on
    // failure, to print the message.
    ASSERT_FALSE(Save(path, key, kPayload)) << Save(path, key, kPayload).what();
    EXPECT_EQ(asked.size(), std::size_t(c.asksOnSave));
    asked.clear();
    auto loaded = Load(path);
    ASSERT_TRUE(loaded.ok()) << loaded.err().what();
    EXPECT_EQ(loaded->payload, kPayload);
    EXPECT_EQ(loaded->keyPath, key);
    EXPECT_EQ(loaded->fingerprint, testing::SSHFingerprint(key));
    EXPECT_EQ(asked.size(), std::size_t(c.asksOnLoad));
    // The file is 0600 and the intermediate "nested" directory, which Save created, is 0700.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(env.configDir() + "/nested"), 0700u);
  }
}

TEST_F(PassphraseFixture, EnvelopeShape) {
  std::string key = GenerateSSHKey(env.root() + "/id_rsa");
  std::string path = env.configDir() + "/auth";
  ::chmod(env.configDir().c_str(), 0755);
  ASSERT_FALSE(Save(path, key, kPayload));
  EXPECT_EQ(modeOf(env.configDir()), 0700u);  // a loose directory is tightened
  std::string raw = testing::ReadFileOrEmpty(path);
  // The envelope is written as a single line with no trailing newline.
  EXPECT_EQ(raw.find('\n'), std::string::npos);
  // The prefix pins the first four keys and their order: version, key_path, fingerprint, then the
  // start of wrapped_key. The find comparisons below pin nonce after wrapped_key and ciphertext
  // last.
  std::string prefix = "{\"version\":1,\"key_path\":\"" + key + "\",\"fingerprint\":\"" + testing::SSHFingerprint(key) +
                       "\",\"wrapped_key\":\"";
  EXPECT_EQ(raw.substr(0, prefix.size()), prefix);
  auto j = nlohmann::json::parse(raw);
  EXPECT_LT(raw.find("\"wrapped_key\""), raw.find("\"nonce\""));
  EXPECT_LT(raw.find("\"nonce\""), raw.find("\"ciphertext\""));
  // A 12-byte nonce. The wrapped key has the modulus length of the default key. The ciphertext is
  // the payload plus a 16-byte GCM tag, e.g. 64 + 16 = 80 bytes for a 64-byte payload.
  EXPECT_EQ(core::Base64Decode(j["nonce"].get<std::string>())->size(), 12u);
  EXPECT_EQ(core::Base64Decode(j["wrapped_key"].get<std::string>())->size(), 128u);  // the 1024-bit modulus
  EXPECT_EQ(core::Base64Decode(j["ciphertext"].get<std::string>())->size(), kPayload.size() + 16);

  // Each save draws a new key and nonce.
  std::string path2 = env.configDir() + "/auth2";
  ASSERT_FALSE(Save(path2, key, kPayload));
  // Two saves of the same payload with the same key differ in nonce, wrapped key and ciphertext,
  // which shows that each save draws fresh random values.
  auto a = *readEnvelope(path), b = *readEnvelope(path2);
  EXPECT_NE(a.Nonce, b.Nonce);
  EXPECT_NE(a.WrappedKey, b.WrappedKey);
  EXPECT_NE(a.Ciphertext, b.Ciphertext);
  EXPECT_EQ(Load(path2)->payload, kPayload);
}

// Reads an envelope independently. It loads the unencrypted private key named by key_path in
// OpenSSH or PEM form, unwraps the data key with OAEP (SHA-256 and MGF1-SHA-256, no label),
// decrypts with AES-GCM without associated data, and prints the plaintext.
const char* kPythonDecrypt = R"(
import base64, json, sys
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
env = json.load(open(sys.argv[1]))
data = open(env["key_path"], "rb").read()
if b"OPENSSH" in data:
    key = serialization.load_ssh_private_key(data, None)
else:
    key = serialization.load_pem_private_key(data, None)
oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(), label=None)
dk = key.decrypt(base64.b64decode(env["wrapped_key"]), oaep)
plain = AESGCM(dk).decrypt(base64.b64decode(env["nonce"]), base64.b64decode(env["ciphertext"]), None)
sys.stdout.write(plain.decode())
)";

// Writes an envelope independently from an OpenSSH private key. The fingerprint is "SHA256:" plus
// unpadded base64 of the SHA-256 of the public key blob. The data key is 32 random bytes and the
// nonce 12 random bytes, with the same OAEP parameters, and the keys are written in the order Save
// uses.
const char* kPythonEncrypt = R"(
import base64, hashlib, json, os, sys
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key_path, out, payload = sys.argv[1], sys.argv[2], sys.argv[3].encode()
pub = serialization.load_ssh_private_key(open(key_path, "rb").read(), None).public_key()
blob = base64.b64decode(pub.public_bytes(serialization.Encoding.OpenSSH, serialization.PublicFormat.OpenSSH).split()[1])
fp = "SHA256:" + base64.b64encode(hashlib.sha256(blob).digest()).decode().rstrip("=")
dk, nonce = os.urandom(32), os.urandom(12)
oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(), label=None)
env = {"version": 1, "key_path": key_path, "fingerprint": fp,
       "wrapped_key": base64.b64encode(pub.encrypt(dk, oaep)).decode(),
       "nonce": base64.b64encode(nonce).decode(),
       "ciphertext": base64.b64encode(AESGCM(dk).encrypt(nonce, payload, None)).decode()}
json.dump(env, open(out, "w"))
)";

TEST_F(PassphraseFixture, AnIndependentImplementationReadsAndWritesTheFile) {
  std::string dec = env.writeFile("dec.py", kPythonDecrypt);
  std::string enc = env.writeFile("enc.py", kPythonEncrypt);
  // Files that Save writes for both a default OpenSSH key and a PEM key must decrypt in Python;
  // after the loop the reverse direction is checked.
  for (const auto& format : {std::string(), std::string("PEM")}) {
    std::string key = GenerateSSHKey(env.root() + "/key-" + format, "rsa", "", format);
    std::string path = env.configDir() + "/auth";
    ASSERT_FALSE(Save(path, key, kPayload));
    auto r = testing::Run({"/usr/bin/python3", dec, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kPayload);
  }
  std::string key = GenerateSSHKey(env.root() + "/py-key", "rsa", "", "", 2048);
  std::string path = env.root() + "/py-auth";
  // The payload is passed as a plain argument, and the Python script encodes it to bytes before
  // encrypting.
  auto r = testing::Run({"/usr/bin/python3", enc, key, path, kPayload});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto loaded = Load(path);
  ASSERT_TRUE(loaded.ok()) << loaded.err().what();
  EXPECT_EQ(loaded->payload, kPayload);
}

TEST_F(PassphraseFixture, KeysThatAreRefused) {
  std::string path = env.configDir() + "/auth";
  // Each non-RSA type, in any encoding, is refused with the same message before anything is
  // written, which the FileExists check after the loop confirms.
  for (const auto& [type, format] : {std::pair{"ed25519", ""}, {"ecdsa", ""}, {"ecdsa", "PEM"}, {"ed25519", "PKCS8"}}) {
    std::string key = GenerateSSHKey(env.root() + "/" + type + format, type, "", format);
    EXPECT_EQ(Save(path, key, kPayload).what(),
              "unsupported private key type: only RSA keys are currently supported")
        << type << format;
  }
  EXPECT_FALSE(core::FileExists(path));

  // A protected key with no way to ask for its passphrase.
  SetPassphraseProvider(nullptr);
  std::string pem = GenerateSSHKey(env.root() + "/pem", "rsa", "pw-pem", "PEM");
  EXPECT_EQ(Save(path, pem, kPayload).what(), "private key " + pem + " requires a passphrase");
  std::string openssh = GenerateSSHKey(env.root() + "/openssh", "rsa", "pw-ssh");
  // A protected OpenSSH key still saves with no provider, but Load needs the private key to unwrap
  // the data key and fails.
  ASSERT_FALSE(Save(path, openssh, kPayload));  // the public half is in the clear
  EXPECT_EQ(Load(path).err().what(), "private key " + openssh + " requires a passphrase");

  // A wrong passphrase, and a provider that fails.
  SetUp();
  passphrase = "wrong";
  EXPECT_EQ(Load(path).err().what(), "failed to decrypt private key " + openssh + ": incorrect passphrase");
  passphrase.clear();
  // The provider's own error reaches the caller unchanged, with no prefix added.
  EXPECT_EQ(Load(path).err().what(), "prompt cancelled");
  passphrase = "pw-ssh";
  EXPECT_EQ(Load(path)->payload, kPayload);

  // A missing key file and a file without a PEM block fail before any envelope is written.
  EXPECT_EQ(Save(path, env.root() + "/missing", kPayload).what(),
            "open " + env.root() + "/missing: no such file or directory");
  std::string notAKey = env.writeFile("not-a-key", "hello\n");
  EXPECT_EQ(Save(path, notAKey, kPayload).what(), "failed to parse private key " + notAKey + ": no PEM block found");
}

// A 768-bit RSA key, too small to wrap a 32-byte key with OAEP and SHA-256.
std::string smallRSAKey(const std::string& path) {
  // Builds the key through the lazily loaded crypto library, writes it as unencrypted PEM into a
  // memory BIO, copies the bytes out, and frees the BIO, key and context before saving the file as
  // 0600.
  const auto& c = **lazylib::Crypto();
  EVP_PKEY_CTX* ctx = c.EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* pkey = nullptr;
  c.EVP_PKEY_keygen_init(ctx);
  c.EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 768);
  c.EVP_PKEY_generate(ctx, &pkey);
  BIO* bio = c.BIO_new(c.BIO_s_mem());
  c.PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  // On a memory BIO, BIO_CTRL_INFO points data at the internal buffer and returns its length, so
  // the string copies exactly the PEM text.
  long n = c.BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);
  std::string pem(data, std::size_t(n));
  c.BIO_free(bio);
  c.EVP_PKEY_free(pkey);
  c.EVP_PKEY_CTX_free(ctx);
  EXPECT_FALSE(core::WriteFileAtomic(path, pem, 0600));
  return path;
}

TEST_F(PassphraseFixture, DamagedFilesAndChangedKeys) {
  std::string key = GenerateSSHKey(env.root() + "/id_rsa");
  std::string path = env.configDir() + "/auth";
  ASSERT_FALSE(Save(path, key, kPayload));
  envelope good = *readEnvelope(path);
  // The helper replaces the file atomically with a hand-edited envelope, so each case below starts
  // from a known file.
  auto write = [&](const envelope& e) { ASSERT_FALSE(core::WriteFileAtomic(path, marshalEnvelope(e), 0600)); };

  // One changed byte of ciphertext.
  envelope e = good;
  std::string ct = *core::Base64Decode(e.Ciphertext);
  // Flipping one bit of ciphertext byte 3 breaks the GCM tag check, and Load reports an
  // authentication failure, not garbled text.
  ct[3] ^= 1;
  e.Ciphertext = core::Base64Encode(ct);
  write(e);
  EXPECT_EQ(Load(path).err().what(), "cipher: message authentication failed");

  // A nonce of another length is refused, never handed to the cipher.
  e = good;
  // "12345678" decodes to 8 bytes, which is valid base64 but the wrong length, and it is refused
  // with both lengths in the message.
  e.Nonce = core::Base64Encode("12345678");
  write(e);
  EXPECT_EQ(Load(path).err().what(), "invalid nonce length 8 (want 12)");
  // "***" is not base64, so decoding fails before the length check is reached.
  e.Nonce = "***";
  write(e);
  EXPECT_EQ(Load(path).err().what(), "invalid base64 in nonce");

  // The key at key_path was replaced by another one.
  write(good);
  std::string fp = good.Fingerprint;
  // A new key is generated at the same path; its fingerprint differs from the recorded one, and
  // Load names both fingerprints.
  ASSERT_EQ(std::remove(key.c_str()), 0);
  GenerateSSHKey(key);
  EXPECT_EQ(Load(path).err().what(), "the SSH key " + key + " has changed: the accounts were encrypted for the key " +
                                         fp + ", but the key there now is " + testing::SSHFingerprint(key));
  // Without a recorded fingerprint the other key fails at the unwrapping.
  e = good;
  e.Fingerprint.clear();
  write(e);
  EXPECT_EQ(Load(path).err().what().rfind("failed to unwrap the data key: ", 0), 0u) << Load(path).err().what();

  // A 768-bit modulus is 96 bytes, and OAEP with SHA-256 uses 2·32+2 = 66 of them, which leaves 30
  // bytes, too few for the 32-byte data key.
  std::string small = smallRSAKey(env.root() + "/small.pem");
  EXPECT_EQ(Save(path, small, kPayload).what().rfind("failed to wrap the data key: ", 0), 0u);

  // A file that is not JSON fails while decoding, and a missing file fails while opening it.
  env.writeFile(path, "{not json");
  EXPECT_EQ(Load(path).err().what().rfind("failed to decode " + path + ": ", 0), 0u);
  std::remove(path.c_str());
  EXPECT_EQ(Load(path).err().what(), "open " + path + ": no such file or directory");
}

TEST(EncryptedFilePath, FollowsTheConfigurationDirectory) {
  testing::TempEnv env;
  // Under TempEnv the path is the configuration directory plus "/auth". Exists follows the file's
  // presence, and clearing KOV_CONFIG_DIR falls back to a path under the home directory.
  EXPECT_EQ(*Path(), env.configDir() + "/auth");
  EXPECT_FALSE(Exists());
  env.writeFile("config/auth", "{}");
  EXPECT_TRUE(Exists());
  env.set("KOV_CONFIG_DIR", "");
  EXPECT_EQ(*Path(), env.home() + "/.config/kov/auth");
  EXPECT_FALSE(Exists());
}

}  // namespace
}  // namespace kov::secureauth

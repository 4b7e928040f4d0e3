#pragma once
// Reading and writing the content of an account file: the plaintext auth.yml
// and the payload inside the encrypted file. The reader is tolerant of the
// damage hand edits cause (top-level keys in any case, sections or entries
// written twice, text that is not YAML at all) and says when it had to
// repair something, so the file can be rewritten clean.
#include <string>
#include <string_view>
#include <tuple>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"
#include "yaml/node.hpp"

namespace kov::authstore {

struct decodedAuthFile {
  authFileData data;
  bool repaired = false;
  bool lenient = false;  // read line by line: YAML parsing failed
};

// Decodes content; empty content gives three absent maps.
core::Result<decodedAuthFile> unmarshalAuthFileDataWithRepairInfo(std::string_view content);

// Section decoders; the flag tells that an entry key came twice.
core::Result<std::pair<HostAuthMap, bool>> decodeHostAuthMapping(const std::string& key, const yaml::Node& value);
core::Result<std::pair<RepoAuthMap, bool>> decodeRepoAuthMapping(const std::string& key, const yaml::Node& value);
core::Result<RepoAuth> decodeRepoAuthValue(const yaml::Node& value);
core::Result<std::pair<ActiveAccountMap, bool>> decodeStringMapping(const std::string& key, const yaml::Node& value);

// The line-by-line reading of content that is not valid YAML; the flag
// tells whether any line was taken over.
struct lenientAuthFileParser {
  authFileData data;
  std::string section;
  std::string currentHost;
  std::int64_t hostIndent = -1;
  std::string currentRepo;
  std::int64_t repoIndent = -1;
  bool tookLine = false;

  void parseLine(std::string_view line);
  void parseHostLine(std::int64_t indent, const std::string& key, const std::string& value, bool hasValue);
  void parseRepoToAuthLine(std::int64_t indent, const std::string& key, const std::string& value, bool hasValue);
};

std::pair<authFileData, bool> parseLenientAuthFileData(std::string_view content);

// Splits a trimmed line at its first ":" into key, value and whether there
// is a value.
std::tuple<std::string, std::string, bool> splitYAMLKeyValue(std::string_view line);

// The plaintext file as the ordinary save writes it: top-level keys
// "activeaccounts", "hosts", "repotoauth".
std::string marshalAuthFileOrdinary(const authFileData& data);
// The repair form, also the payload of the encrypted file: "hosts",
// "repoToAuth", "activeAccounts".
std::string marshalAuthFileRepairForm(const authFileData& data);

}  // namespace kov::authstore

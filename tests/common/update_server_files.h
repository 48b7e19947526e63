// Test side of updates: a throw-away signing key, signed files, ZIP archives and answer texts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "update/update_signature.h"

namespace quillmar::testing {

// An Ed25519 key pair made for one test.
class UpdateSigningKey {
 public:
  UpdateSigningKey();
  UpdateSignature::PublicKey public_key() const { return public_key_; }
  // Standard base64 of the detached signature of the bytes.
  std::string Sign(const std::string& bytes) const;
  // The signature of an update file: its name, the answer's version and its bytes.
  std::string SignUpdate(const std::string& name, const std::string& version, const std::string& bytes) const;

 private:
  UpdateSignature::PublicKey public_key_{};
  std::vector<unsigned char> secret_key_;
};

// One entry of a test archive: a file with its content, or a link to `link_target`.
struct ZipEntry {
  std::string path;
  std::string content{};
  std::string link_target{};  // set: a symbolic link
  int mode = 0644;
};
// The archive's bytes.
std::string ZipArchiveBytes(const std::vector<ZipEntry>& entries);

// One url element of an answer.
struct AnswerFile {
  std::string name{};  // empty: no name attribute
  std::string zip{};   // empty: no zip attribute
  std::string url{};
  std::string signature{};
};
struct AnswerText {
  std::string version = "1.3";
  std::string info_en = "A new version is ready.";
  std::string info_de{};  // empty: no German text
  std::string help{};
  bool restart = true;
  std::string restart_en = "Restart now?";
  std::string execute{};
  std::vector<AnswerFile> files{};
  std::string Xml() const;
};

// Every file below the folder with its bytes, for before-and-after comparisons.
std::vector<std::pair<std::string, std::string>> FolderContents(const std::filesystem::path& folder);

}  // namespace quillmar::testing

// Signing keys, ZIP archives and update answers for the update tests.
#include "tests/common/update_server_files.h"

#include "text/wide_string.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

namespace quillmar::testing {

UpdateSigningKey::UpdateSigningKey() : secret_key_(crypto_sign_SECRETKEYBYTES) {
  if (sodium_init() < 0) return;
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
}

std::string UpdateSigningKey::Sign(const std::string& bytes) const {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       secret_key_.data());
  std::string text(sodium_base64_ENCODED_LEN(sizeof signature, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

std::string UpdateSigningKey::SignUpdate(const std::string& name, const std::string& version,
                                         const std::string& bytes) const {
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return Sign(UpdateSignature::Message(WideString::FromUtf8Text(name).view(),
                                       WideString::FromUtf8Text(version).view(), digest));
}

std::string ZipArchiveBytes(const std::vector<ZipEntry>& entries) {
  std::string bytes;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open(
      writer, &bytes, nullptr,
      [](archive*, void* user, const void* data, std::size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const ZipEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    if (!item.link_target.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, item.link_target.c_str());
      archive_entry_set_perm(entry, 0777);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, item.mode);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    }
    archive_write_header(writer, entry);
    if (item.link_target.empty()) archive_write_data(writer, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return bytes;
}

std::string AnswerText::Xml() const {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update><application>Quillmar</application>";
  xml += "<info><en>" + info_en + "</en>";
  if (!info_de.empty()) xml += "<de>" + info_de + "</de>";
  xml += "</info>";
  if (!help.empty()) xml += "<help>" + help + "</help>";
  xml += "<version>" + version + "</version><files>";
  for (const AnswerFile& file : files) {
    xml += "<url";
    if (!file.name.empty()) xml += " name=\"" + file.name + "\"";
    if (!file.zip.empty()) xml += " zip=\"" + file.zip + "\"";
    xml += " signature=\"" + file.signature + "\">" + file.url + "</url>";
  }
  if (!execute.empty()) xml += "<execute>" + execute + "</execute>";
  xml += "</files>";
  if (restart) xml += "<restart><en>" + restart_en + "</en></restart>";
  return xml + "</update>\n";
}

std::vector<std::pair<std::string, std::string>> FolderContents(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> contents;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    std::string bytes;
    if (item.is_regular_file()) {
      std::ifstream in(item.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    contents.emplace_back(std::filesystem::relative(item.path(), folder).string(), bytes);
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

}  // namespace quillmar::testing

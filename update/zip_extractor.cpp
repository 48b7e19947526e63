// ZIP extraction over libarchive: a checking pass over every entry, then the writing pass.
#include "update/zip_extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <vector>

#include "text/wide_string.h"

namespace quillmar {

namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Archives made on either desktop may separate folders with either slash.
std::vector<std::string_view> SplitParts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

ReadArchive OpenZip(std::u16string_view path) {
  ReadArchive reader(archive_read_new(), &archive_read_free);
  if (!reader) return reader;
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), WideString(path).ToUtf8Bytes().c_str(), 64 * 1024) !=
      ARCHIVE_OK) {
    reader.reset();
  }
  return reader;
}

bool IsAllowedEntry(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  if (path == nullptr || !ZipExtractor::IsContainedPath(path)) return false;
  if (const char* hard_target = archive_entry_hardlink(entry))
    return ZipExtractor::IsContainedPath(hard_target);
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return true;
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      return target != nullptr && ZipExtractor::IsContainedLink(path, target);
    }
    default:
      return false;
  }
}

bool CopyData(archive* reader, archive* writer) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int result = archive_read_data_block(reader, &block, &size, &offset);
    if (result == ARCHIVE_EOF) return true;
    if (result != ARCHIVE_OK) return false;
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) return false;
  }
}

}  // namespace

int ZipExtractor::IsContainedPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return 0;
  std::vector<std::string_view> parts = SplitParts(path);
  // A folder entry ends with a separator.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  for (std::string_view part : parts) {
    // "C:" would be a drive on the desktop the archive may come from.
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) return 0;
  }
  return 1;
}

int ZipExtractor::IsContainedLink(std::string_view link_path, std::string_view target) {
  if (target.empty() || target.front() == '/' || target.front() == '\\') return 0;
  // Walk from the link's own folder; the depth may never fall below the folder itself.
  std::vector<std::string_view> parts = SplitParts(link_path);
  long depth = static_cast<long>(parts.size()) - 1;
  for (std::string_view part : SplitParts(target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return 0;
    } else {
      if (part.find(':') != std::string_view::npos) return 0;
      ++depth;
    }
  }
  return 1;
}

int ZipExtractor::Check(std::u16string_view archive_path) {
  ReadArchive reader = OpenZip(archive_path);
  if (!reader) return 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int result = archive_read_next_header(reader.get(), &entry);
    if (result == ARCHIVE_EOF) return 1;
    if (result != ARCHIVE_OK || !IsAllowedEntry(entry)) return 0;
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) return 0;
  }
}

int ZipExtractor::Extract(std::u16string_view archive_path, std::u16string_view folder) {
  if (!Check(archive_path)) return 0;
  ReadArchive reader = OpenZip(archive_path);
  WriteArchive writer(archive_write_disk_new(), &archive_write_free);
  if (!reader || !writer) return 0;
  // Paths are made absolute below, so the absolute-path refusal cannot be used; the
  // checking pass has refused those already. No part of a path may be a link on disk
  // (an entry that would go through one fails); existing files are replaced.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_TIME);
  const std::string base = WideString(folder).ToUtf8Bytes();
  archive_entry* entry = nullptr;
  for (;;) {
    const int result = archive_read_next_header(reader.get(), &entry);
    if (result == ARCHIVE_EOF) break;
    if (result != ARCHIVE_OK || !IsAllowedEntry(entry)) return 0;
    archive_entry_copy_pathname(entry, (base + archive_entry_pathname(entry)).c_str());
    if (const char* hard_target = archive_entry_hardlink(entry)) {
      archive_entry_copy_hardlink(entry, (base + hard_target).c_str());
    }
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) return 0;
    if (archive_entry_size(entry) > 0 && !CopyData(reader.get(), writer.get())) return 0;
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return 0;
  }
  return archive_write_close(writer.get()) == ARCHIVE_OK ? 1 : 0;
}

}  // namespace quillmar

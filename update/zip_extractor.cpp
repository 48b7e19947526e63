// ZIP extraction over libarchive: a checking pass over every entry, then the writing pass,
// both relative to open handles.
#include "update/zip_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bytes/byte_reader.h"
#include "text/wide_string.h"
#include "update/folder_journal.h"

namespace quillmar {

namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Archives made on either desktop may separate folders with either slash.
std::vector<std::string_view> SplitParts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the last part is stored too: "a/b/"
  // gives "a", "b" and an empty part, "a//b" an empty part in the middle. The parts are views into
  // `path` and are valid only as long as its text is.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Owns one file descriptor and closes it at the end of its life; -1 means none. Moving from it
// leaves -1 behind, so no descriptor is closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    // The swap hands the old descriptor to `other`, whose end closes it. OpenParentFolder relies
    // on this to let go of each folder as it steps into the next.
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes or fails, also when the file ends early. pread leaves the file
// position alone, so a reader on the same descriptor is not disturbed.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Packed and unpacked sizes of every entry, in the order of the archive's central
// directory (the order libarchive reads them in), with ZIP64 sizes where given.
struct EntrySizes {
  std::uint64_t packed = 0;
  std::uint64_t unpacked = 0;
};

std::optional<std::vector<EntrySizes>> ReadDirectory(int fd) {
  struct stat information {};
  if (::fstat(fd, &information) != 0 || information.st_size < 22) return std::nullopt;
  const std::uint64_t size = static_cast<std::uint64_t>(information.st_size);
  // The end record lies in the last 22 bytes plus a comment of up to 65535.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, 22 + 65535);
  std::vector<std::uint8_t> tail(tail_size);
  if (!ReadAt(fd, size - tail_size, tail.data(), tail.size())) return std::nullopt;
  const std::span<const std::uint8_t> tail_bytes(tail);
  std::optional<std::size_t> end;
  for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
    if (ByteReader(tail_bytes.subspan(i, 4)).u32le() == 0x06054b50) {
      end = i;
      break;
    }
  }
  if (!end) return std::nullopt;
  ByteReader end_record(tail_bytes.subspan(*end));
  end_record.skip(10);  // signature, disk numbers, entries on this disk
  std::uint64_t count = end_record.u16le();
  std::uint64_t directory_size = end_record.u32le();
  std::uint64_t directory_offset = end_record.u32le();
  const std::uint64_t end_position = size - tail_size + *end;
  if (end_position >= 20) {
    std::uint8_t locator_bytes[20] = {};
    ByteReader locator(locator_bytes);
    if (ReadAt(fd, end_position - 20, locator_bytes, sizeof locator_bytes) && locator.u32le() == 0x07064b50) {
      locator.skip(4);  // disk of the ZIP64 end record
      std::uint8_t record_bytes[56] = {};
      ByteReader record(record_bytes);
      if (!ReadAt(fd, locator.u64le(), record_bytes, sizeof record_bytes) || record.u32le() != 0x06064b50) {
        return std::nullopt;
      }
      record.skip(28);  // record size, versions, disk numbers, entries on this disk
      count = record.u64le();
      directory_size = record.u64le();
      directory_offset = record.u64le();
    }
  }
  if (directory_offset > size || directory_size > size - directory_offset || count > directory_size / 46) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(directory_size));
  if (!ReadAt(fd, directory_offset, directory.data(), directory.size())) return std::nullopt;
  std::vector<EntrySizes> entries;
  ByteReader headers(directory);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (headers.u32le() != 0x02014b50) return std::nullopt;  // also when the header is cut short
    headers.skip(16);                                        // versions, flags, method, time, date, CRC
    EntrySizes sizes;
    sizes.packed = headers.u32le();
    sizes.unpacked = headers.u32le();
    const std::size_t name_length = headers.u16le();
    const std::size_t extra_length = headers.u16le();
    const std::size_t comment_length = headers.u16le();
    headers.skip(12 + name_length);  // disk, attributes, offset of the local header; the name
    ByteReader extra(headers.bytes(extra_length));
    headers.skip(comment_length);
    if (!headers.ok()) return std::nullopt;
    // The ZIP64 field holds, in this order, only the sizes the header left at all ones.
    while (extra.remaining() >= 4) {
      const std::uint16_t id = extra.u16le();
      const std::uint16_t length = extra.u16le();
      ByteReader field(extra.bytes(length));
      if (!extra.ok()) break;
      if (id == 0x0001) {
        if (sizes.unpacked == 0xFFFFFFFFu && field.remaining() >= 8) sizes.unpacked = field.u64le();
        if (sizes.packed == 0xFFFFFFFFu && field.remaining() >= 8) sizes.packed = field.u64le();
      }
    }
    entries.push_back(sizes);
  }
  return entries;
}

// The most an entry may unpack to. With the default limits 20000 packed bytes allow 2000000, while
// 500 would allow 50000 and get the floor of 1048576 instead. The division comes first so that the
// product cannot overflow, and a ratio of 0 is divided as 1.
std::uint64_t EntryLimit(const EntrySizes& sizes, const ZipLimits& limits) {
  const std::uint64_t by_ratio = sizes.packed > limits.total_bytes / std::max<std::uint64_t>(limits.ratio, 1)
                                     ? limits.total_bytes
                                     : sizes.packed * limits.ratio;
  return std::max(by_ratio, limits.ratio_floor);
}

ReadArchive OpenZip(int fd) {
  ReadArchive reader(archive_read_new(), &archive_read_free);
  if (!reader) return reader;
  archive_read_support_format_zip(reader.get());
  // Rewinds first, since libarchive reads on from the current position and Extract opens the same
  // descriptor a second time after Check. The reader does not close the descriptor; it stays the
  // caller's.
  if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK) {
    reader.reset();
  }
  return reader;
}

// Files and folders only: an update has no reason to carry links, and a link (even one
// that looks contained) can be chained with others to point out of the folder.
bool IsAllowedEntry(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  if (path == nullptr || !ZipExtractor::IsContainedPath(path)) return false;
  if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) return false;
  const auto type = archive_entry_filetype(entry);
  return type == AE_IFREG || type == AE_IFDIR;
}

// Walks to the folder of the entry's last part (making missing folders through the
// journal); no part may be a link on disk. The handle of that folder, or none.
Descriptor OpenParentFolder(int folder_fd, const std::vector<std::string_view>& parts, std::size_t count,
                            FolderJournal& journal) {
  // A duplicate, so that the result can be closed without closing the caller's folder. With a
  // count of 0 it is the target folder itself.
  Descriptor current(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count && current.get() >= 0; ++i) {
    const std::string name(parts[i]);
    // O_NOFOLLOW makes the open fail on a link. Only a name that does not exist is created, and
    // the new folder is opened with the same flags, so a link put there in between is refused as
    // well.
    int next = ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && journal.MakeFolder(current.get(), name)) {
      next = ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    current = Descriptor(next);
  }
  return current;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Writes one file entry beside its place under a fresh name, then moves what is there
// aside and the new file in.
bool ExtractFile(archive* reader, archive_entry* entry, int parent, const std::string& leaf,
                 std::uint64_t entry_limit, std::uint64_t& total, const ZipLimits& limits,
                 FolderJournal& journal) {
  const std::string fresh = FolderJournal::UnusedName(parent, leaf, ".update-");
  if (fresh.empty()) return false;
  // Only the nine permission bits are taken over, so set-user-ID and the like are dropped. The
  // file stays at 0600 until its content is complete; an entry with mode 0 gets 0644.
  const mode_t mode = static_cast<mode_t>(archive_entry_perm(entry) & 0777);
  Descriptor out(::openat(parent, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  // Noted right after the file exists, so that a rollback can remove it when a later step fails.
  journal.Created(parent, fresh);
  std::vector<char> buffer(1 << 16);
  std::uint64_t written = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    written += static_cast<std::uint64_t>(got);
    total += static_cast<std::uint64_t>(got);
    // The sizes an archive declares may lie; what is really unpacked is what counts.
    if (written > entry_limit || total > limits.total_bytes) return false;
    if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) return false;
  }
  if (::fchmod(out.get(), mode != 0 ? mode : 0644) != 0 || ::fsync(out.get()) != 0) return false;
  if (archive_entry_mtime_is_set(entry)) {
    const timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(entry), 0}};
    ::futimens(out.get(), times);
  }
  struct stat existing {};
  // Looks at the name itself, without following a link. A folder is not replaced by a file;
  // anything else is moved aside through the journal before the new file takes its name.
  if (::fstatat(parent, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) return false;
    const std::string aside = FolderJournal::UnusedName(parent, leaf, ".replaced-");
    if (aside.empty() || !journal.Move(parent, leaf, aside, true)) return false;
  }
  return journal.Move(parent, fresh, leaf);
}

}  // namespace

// "bin/" and "bin/tool" pass; "bin//tool" fails for its empty part and "../tool" for its first
// one.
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

int ZipExtractor::Check(int archive_fd, const ZipLimits& limits) {
  const std::optional<std::vector<EntrySizes>> sizes = ReadDirectory(archive_fd);
  if (!sizes) return 0;
  std::uint64_t total = 0;
  // The declared sizes are tested before libarchive opens anything. The walk afterwards must meet
  // exactly as many entries as the directory lists, because Extract pairs sizes and entries by
  // their position.
  for (const EntrySizes& entry : *sizes) {
    if (entry.unpacked > EntryLimit(entry, limits)) return 0;
    total += entry.unpacked;
    if (total > limits.total_bytes) return 0;
  }
  ReadArchive reader = OpenZip(archive_fd);
  if (!reader) return 0;
  archive_entry* entry = nullptr;
  std::size_t count = 0;
  for (;;) {
    const int result = archive_read_next_header(reader.get(), &entry);
    if (result == ARCHIVE_EOF) return count == sizes->size() ? 1 : 0;
    if (result != ARCHIVE_OK || !IsAllowedEntry(entry) || ++count > sizes->size()) return 0;
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) return 0;
  }
}

int ZipExtractor::Extract(int archive_fd, int folder_fd, FolderJournal& journal, const ZipLimits& limits) {
  // The whole archive is checked before the first write, so a forbidden last entry is refused
  // while the folder is still untouched.
  if (!Check(archive_fd, limits)) return 0;
  const std::optional<std::vector<EntrySizes>> sizes = ReadDirectory(archive_fd);
  ReadArchive reader = OpenZip(archive_fd);
  if (!sizes || !reader) return 0;
  archive_entry* entry = nullptr;
  std::uint64_t total = 0;
  for (std::size_t index = 0;; ++index) {
    const int result = archive_read_next_header(reader.get(), &entry);
    if (result == ARCHIVE_EOF) return 1;
    if (result != ARCHIVE_OK || !IsAllowedEntry(entry) || index >= sizes->size()) return 0;
    std::vector<std::string_view> parts = SplitParts(archive_entry_pathname(entry));
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    // A folder entry walks through all its parts, which creates the folder itself; a file entry
    // stops one part earlier, at the folder it goes into.
    const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
    const Descriptor parent =
        OpenParentFolder(folder_fd, parts, folder ? parts.size() : parts.size() - 1, journal);
    if (parent.get() < 0) return 0;
    if (folder) continue;
    if (!ExtractFile(reader.get(), entry, parent.get(), std::string(parts.back()),
                     EntryLimit((*sizes)[index], limits), total, limits, journal)) {
      return 0;
    }
  }
}

int ZipExtractor::Check(std::u16string_view archive_path, const ZipLimits& limits) {
  const Descriptor archive(::open(WideString(archive_path).ToUtf8Bytes().c_str(), O_RDONLY | O_CLOEXEC));
  return archive.get() >= 0 ? Check(archive.get(), limits) : 0;
}

int ZipExtractor::Extract(std::u16string_view archive_path, std::u16string_view folder,
                          const ZipLimits& limits) {
  const Descriptor archive(::open(WideString(archive_path).ToUtf8Bytes().c_str(), O_RDONLY | O_CLOEXEC));
  const Descriptor target(
      ::open(WideString(folder).ToUtf8Bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (archive.get() < 0 || target.get() < 0) return 0;
  FolderJournal journal;
  if (!Extract(archive.get(), target.get(), journal, limits)) {
    journal.Rollback();
    return 0;
  }
  journal.Commit();
  return 1;
}

}  // namespace quillmar

// Unpacks a ZIP archive into a folder, refusing every entry that would land outside it.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillmar {

class FolderJournal;

// How large an archive may unpack: in all, and per entry against its packed size (an
// entry packed a hundred times smaller than it unpacks is refused once it passes 1 MiB;
// real program files pack two to ten times smaller).
struct ZipLimits {
  std::uint64_t total_bytes = std::uint64_t{1} << 30;  // 1 GiB
  std::uint64_t ratio = 100;
  std::uint64_t ratio_floor = std::uint64_t{1} << 20;
};

// An entry may be a file or a folder; its path is relative and has no ".." part.
// Everything else (absolute paths, "..", links of either kind, devices, an archive that
// unpacks beyond its limits) makes the whole archive unusable.
class ZipExtractor {
 public:
  // 1 when the open file (read from its start) is a ZIP archive whose every entry may be
  // extracted, by the sizes its directory declares.
  static int Check(int archive_fd, const ZipLimits& limits = {});
  // Extracts the open archive into the open folder, entries with their relative folders,
  // existing files replaced, every change noted in the journal (the caller commits or
  // rolls back; on failure nothing is undone here). No part of a path may be a link on
  // disk, and the sizes actually unpacked are held to the limits as they are written.
  static int Extract(int archive_fd, int folder_fd, FolderJournal& journal, const ZipLimits& limits = {});

  // The same by path: the archive is opened once for both passes, the folder once, and a
  // failure leaves the folder as it was.
  static int Check(std::u16string_view archive, const ZipLimits& limits = {});
  static int Extract(std::u16string_view archive, std::u16string_view folder, const ZipLimits& limits = {});

  // 1 for a relative path without "..", "." only, empty or absolute parts.
  static int IsContainedPath(std::string_view path);
};

}  // namespace quillmar

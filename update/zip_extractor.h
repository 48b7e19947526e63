// Unpacks a ZIP archive into a folder, refusing every entry that would land outside it.
#pragma once

#include <string_view>

namespace quillmar {

// An entry may be a file, a folder, or a link that stays inside the folder; its path is
// relative and has no ".." part. Everything else (absolute paths, "..", links that point
// out of the folder or anywhere absolute, devices) makes the whole archive unusable.
class ZipExtractor {
 public:
  // 1 when the file is a ZIP archive whose every entry may be extracted.
  static int Check(std::u16string_view archive);
  // Extracts into the folder (with a trailing separator), entries with their relative
  // folders, existing files overwritten. The archive is checked whole first, so a refused
  // entry leaves the folder untouched; nothing is ever written through a link on disk.
  static int Extract(std::u16string_view archive, std::u16string_view folder);

  // 1 for a relative path without "..", "." only, empty or absolute parts.
  static int IsContainedPath(std::string_view path);
  // 1 when a link at `link_path` with this target resolves inside the folder.
  static int IsContainedLink(std::string_view link_path, std::string_view target);
};

}  // namespace quillmar

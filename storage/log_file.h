// Appends lines to a UTF-8 text file, opening and closing it for every line so the file
// can be read, copied or deleted while logging goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "text/wide_string.h"

namespace quillmar {

class LogFile {
 public:
  static constexpr int kLoggingOff = 4;
  static constexpr int kHexDumpOneLine = 44;

  // `folder` may be empty; `use_executable_folder` puts the file beside the executable.
  // The file name defaults to "Log.txt". A place that cannot be written falls back to
  // the per-user data folder under the executable's name; when that fails too, the path
  // stays empty and nothing is ever written.
  void SetFile(std::u16string_view folder, std::optional<std::u16string_view> file_name,
               bool use_executable_folder = false);
  const WideString& Path() const { return path_; }

  void SetFlags(int flags) { flags_ = flags; }
  int GetFlags() const { return flags_; }

  // Formats one line and appends it with CR LF; a new file starts with the UTF-8 mark.
  // Returns 1 when the line was written (callers may ignore it: a lost line is not reported).
  template <typename... Args>
  int WriteLine(std::u16string_view pattern, const Args&... args) {
    if (flags_ & kLoggingOff) return 0;
    WideString line;
    if constexpr (sizeof...(Args) == 0) {
      line.Assign(pattern);
    } else {
      line.Format(pattern, args...);
    }
    return WriteText(line.view());
  }
  int WriteText(std::u16string_view text);

  // Appends the one-line dump (options 44) of the bytes to `out`.
  static void HexDump(const std::uint8_t* bytes, std::size_t count, int options, WideString& out);

 private:
  bool TryPath(const WideString& folder, std::u16string_view file_name);

  WideString path_;
  int flags_ = 0;
};

}  // namespace quillmar

// A temporary folder that exists for the lifetime of a test and is removed afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace quillmar::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes bytes to a file inside the folder and returns its full path.
  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) const;
  // Reads a whole file as bytes; empty when it cannot be read.
  static std::string ReadFile(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};

// A path or a narrow (UTF-8) text as the program's wide text.
std::u16string Wide(const std::string& text);
inline std::u16string Wide(const char* text) { return Wide(std::string(text)); }
std::u16string Wide(const std::filesystem::path& path);

}  // namespace quillmar::testing

// Fuzz target: the ZIP check that stands between a downloaded update and the program folder.
// First byte even: the rest is an archive; whatever the check lets through is extracted into a
// folder, and nothing may then exist outside it, nor a link inside it that points out.
// First byte odd: the rest is an entry path, and a path the check accepts must resolve inside
// the folder. Link entries are refused whatever they point at, so no link rule is left to try.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/fuzz/fuzz_scratch.h"
#include "update/zip_extractor.h"

using namespace quillmar;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Parts(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

// Resolves an entry path by plain path arithmetic below a root that cannot be left by name;
// a path the check accepts must land inside that root.
void CheckPathRule(std::string_view path) {
  if (!ZipExtractor::IsContainedPath(path)) return;
  const fs::path root("/root-of-extraction");
  fs::path resolved = root;
  for (const std::string& part : Parts(path)) {
    if (!part.empty()) resolved /= part;
  }
  const fs::path relative = resolved.lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") std::abort();
}

void CheckExtraction(const std::uint8_t* data, std::size_t size) {
  const fs::path& scratch = fuzz::Scratch().path();
  const fs::path archive = fuzz::Scratch().Write("input.zip", data, size);
  const fs::path outside = scratch / "out";
  const fs::path inside = outside / "inside";
  std::error_code error;
  fs::remove_all(outside, error);
  fs::create_directories(inside, error);
  if (!ZipExtractor::Check(archive.u16string())) return;
  ZipExtractor::Extract(archive.u16string(), (inside.u16string() + u"/"));

  for (auto it = fs::recursive_directory_iterator(outside, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(inside);
    if (relative.empty() || *relative.begin() == "..") std::abort();
    if (it->is_symlink(error)) {
      const fs::path target = fs::read_symlink(it->path(), error);
      if (error) continue;
      if (target.is_absolute()) std::abort();
      const fs::path landed =
          (it->path().parent_path() / target).lexically_normal().lexically_relative(inside);
      if (landed.empty() || *landed.begin() == "..") std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    CheckExtraction(data + 1, size - 1);
    return 0;
  }
  CheckPathRule(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}

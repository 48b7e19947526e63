// Fuzz target: the ZIP check that stands between a downloaded update and the program folder.
// First byte even: the rest is an archive; whatever the check lets through is extracted into a
// folder, and nothing may then exist outside it, nor a link inside it that points out.
// First byte odd: the rest is an entry path and a link target (split at the first NUL), and a
// link the check accepts must resolve inside the folder.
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

// Resolves the target by plain path arithmetic from the link's folder below a root that
// cannot be left by name; the check's answer must agree with where that lands.
void CheckLinkRule(std::string_view link, std::string_view target) {
  if (!ZipExtractor::IsContainedPath(link) || !ZipExtractor::IsContainedLink(link, target)) return;
  const fs::path root("/root-of-extraction");
  std::vector<std::string> parts = Parts(link);
  parts.pop_back();
  fs::path resolved = root;
  for (const std::string& part : parts) resolved /= part;
  for (const std::string& part : Parts(target)) {
    if (!part.empty()) resolved /= part;
  }
  const fs::path normal = resolved.lexically_normal();
  const fs::path relative = normal.lexically_relative(root);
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
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.find('\0');
  if (split == std::string_view::npos) {
    ZipExtractor::IsContainedPath(rest);
    return 0;
  }
  CheckLinkRule(rest.substr(0, split), rest.substr(split + 1));
  return 0;
}

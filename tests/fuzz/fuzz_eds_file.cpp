// Fuzz target: any text read as an EDS file, then every parameter and assembly it names asked
// for the meaning of a few answers; nothing may crash, hang or read outside its buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/eds_meanings.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  auto file = ReadEdsText(text, &problems);
  if (!file) return 0;
  const EdsMeanings meanings(std::move(*file));
  // Answers of a few lengths cut from the input itself.
  const std::vector<std::uint8_t> answer(data, data + std::min<std::size_t>(size, 16));
  for (const EdsParameter& parameter : meanings.file().parameters) {
    const auto address = ReadLogicalPath(parameter.link_path);
    if (!address || !address->class_id || !address->instance || !address->attribute) continue;
    for (std::size_t length = 0; length <= answer.size(); length += 3) {
      meanings.Describe(*address->class_id, *address->instance, *address->attribute,
                        std::span(answer.data(), length));
    }
  }
  for (const EdsAssembly& assembly : meanings.file().assemblies) {
    const auto address = ReadLogicalPath(assembly.path);
    if (!address || !address->instance) continue;
    for (std::size_t length = 0; length <= answer.size(); length += 5) {
      meanings.Describe(4, *address->instance, 3, std::span(answer.data(), length));
    }
  }
  return 0;
}

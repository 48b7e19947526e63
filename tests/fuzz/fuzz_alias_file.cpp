// Fuzz target: the alias file. Whatever loads is saved again and must load back as the same
// records; a file that does not load must be left exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/alias_store.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quillmar;

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Texts are left out: XML may fold their line ends and spaces.
bool SameRecords(const std::vector<AliasRecord>& one, const std::vector<AliasRecord>& two) {
  if (one.size() != two.size()) return false;
  for (std::size_t i = 0; i < one.size(); ++i) {
    const AliasRecord& a = one[i];
    const AliasRecord& b = two[i];
    if (a.key.is_tag != b.key.is_tag || a.key.class_id != b.key.class_id ||
        a.key.instance != b.key.instance || a.key.attribute != b.key.attribute ||
        a.key.tag_name.view() != b.key.tag_name.view() || a.data.minimum != b.data.minimum ||
        a.data.maximum != b.data.maximum || a.data.flags != b.data.flags) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = fuzz::Scratch().Write("Quillmar.xml", data, size);
  const std::string original(reinterpret_cast<const char*>(data), size);
  AliasStore store;
  store.LoadAliases(file.u16string());
  if (store.no_save()) {
    // Kept by hand or unreadable: never written.
    store.SaveAliases(file.u16string());
    if (ReadAll(file) != original) std::abort();
    return 0;
  }
  // Loaded, then saved in place the way the program does at close: the file must read back
  // as the same records.
  const std::vector<AliasRecord> loaded = store.records();
  if (!store.SaveAliases(file.u16string())) return 0;
  AliasStore again;
  again.LoadAliases(file.u16string());
  if (again.no_save() || !SameRecords(loaded, again.records())) std::abort();
  return 0;
}

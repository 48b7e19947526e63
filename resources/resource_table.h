// The program's resources by type, name and language, and their look-up with language fallbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "resources/string_table.h"

namespace quillmar {

constexpr unsigned kResourceTypeString = 6;
constexpr unsigned kResourceTypeRcData = 10;

class ResourceTable {
 public:
  void Add(unsigned type, unsigned name, unsigned language, std::vector<std::uint8_t> data);
  // The resource stored under exactly this language, or none.
  const std::vector<std::uint8_t>* Lookup(unsigned type, unsigned name, unsigned language) const;

  // String-table blocks: block b (name) holds the texts (b - 1) * 16 to (b - 1) * 16 + 15,
  // each a 16-bit character count followed by that many UTF-16 characters.
  static ResourceTable FromStringTable(const std::vector<StringTableEntry>& entries);
  // The program's own resources (built once, never changed afterwards).
  static const ResourceTable& Program();

 private:
  std::map<std::tuple<unsigned, unsigned, unsigned>, std::vector<std::uint8_t>> resources_;
};

// Tries the language, its primary language with the default sublanguage, the primary
// language alone, 1033, 2057, 9 and 1031, and gives the data of the first that exists
// (an empty resource counts as missing). `size` may be null.
const std::uint8_t* FindLocalizedResource(const ResourceTable& table, unsigned type, unsigned name,
                                          unsigned language, std::size_t* size);

}  // namespace quillmar

// Finding a key given twice in one object of a JSON array, which a JSON reader silently resolves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::cli {

struct DuplicateKey {
  std::size_t element = 0;  // the array element (from 0) whose object holds the key twice
  std::string key;          // as decoded, UTF-8
};

// The first key given twice within one of the objects that are elements of the top-level
// array of `json`, which must be well-formed JSON (already read by a JSON reader). A reader
// keeps only one of the two values, so the file would mean something other than it says.
std::optional<DuplicateKey> FindDuplicateKey(std::string_view json);

}  // namespace quillmar::cli

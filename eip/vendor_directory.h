// Vendor numbers to names, from the list file "VendorNames.csv" beside the executable.
#pragma once

#include <cstdint>
#include <vector>

#include "support/wide_string.h"

namespace quillmar {

struct VendorEntry {
  std::uint32_t number = 0;
  WideString name;
};

class VendorDirectory {
 public:
  // The list file in the given folder (which ends with a separator).
  static WideString ListFilePath(std::u16string_view folder);

  // Loads the list file when it exists. Downloading a fresh list is not part of this
  // build yet: an old or missing file is used as it is (or the directory stays empty).
  void Refresh(std::u16string_view folder);
  // 1 when the file could be opened; appends its entries in file order.
  int Load(std::u16string_view list_file);
  // "%u [%s]" and 1 for a known number, "%u" and 0 otherwise; the first entry counts.
  int VendorText(std::uint32_t number, WideString& text) const;
  void Clear() { entries_.clear(); }
  std::size_t Count() const { return entries_.size(); }

 private:
  std::vector<VendorEntry> entries_;
};

// Reads an unsigned decimal number: white space before the digits is skipped, digits run
// to the first other character. Absent when the text does not start with a digit.
bool ReadUnsignedDecimal(std::u16string_view text, std::uint32_t& value);

}  // namespace quillmar

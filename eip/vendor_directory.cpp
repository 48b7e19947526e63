// Loading the vendor list file and naming vendors.
#include "eip/vendor_directory.h"

#include "support/file.h"

namespace quillmar {

bool ReadUnsignedDecimal(std::u16string_view text, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
  std::uint32_t result = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Wraps like the C library's unsigned conversion would within 32 bits.
    result = result * 10u + static_cast<std::uint32_t>(text[i] - u'0');
  }
  value = result;
  return true;
}

WideString VendorDirectory::ListFilePath(std::u16string_view folder) {
  WideString path;
  path.Format(u"%sVendorNames.csv", folder);
  return path;
}

void VendorDirectory::Refresh(std::u16string_view folder) { Load(ListFilePath(folder).view()); }

int VendorDirectory::Load(std::u16string_view list_file) {
  File file;
  if (!file.Open(list_file, File::kRead, 0, File::kShareReadWrite)) return 0;
  WideString line;
  // One byte per character: names keep their bytes as characters U+0000 to U+00FF.
  while (file.ReadLine(line, false)) {
    WideString field;
    if (!line.NextToken(field, u";")) continue;
    VendorEntry entry;
    if (!ReadUnsignedDecimal(field.view(), entry.number)) continue;
    entry.name = line;  // the rest after the field's ";", further ";" included
    entries_.push_back(std::move(entry));
  }
  return 1;
}

int VendorDirectory::VendorText(std::uint32_t number, WideString& text) const {
  for (const auto& entry : entries_) {
    if (entry.number == number) {
      text.Format(u"%u [%s]", number, entry.name);
      return 1;
    }
  }
  text.Format(u"%u", number);
  return 0;
}

}  // namespace quillmar

// Names of CIP service codes and classes as the request fields and the value table show them.
#include "core/request_names.h"

#include <span>

#include "eip/library/codes/cip_codes.h"

namespace quillmar {
namespace {

// The code in hexadecimal, followed by its text when the table holds one.
WideString NameFromTable(std::span<const cip::CodeText> table, std::uint32_t code) {
  WideString text;
  text.Format(u"0x%02X", code);
  if (const auto name = cip::findCodeText(table, code)) {
    text.Append(u" ");
    text.Append(WideString::FromUtf8Text(*name).view());
  }
  return text;
}

}  // namespace

WideString ServiceName(std::uint32_t service) {
  return NameFromTable(cip::kServiceTexts, service);
}

WideString ClassName(std::uint32_t class_id) {
  return NameFromTable(cip::kClassTexts, class_id);
}

}  // namespace quillmar

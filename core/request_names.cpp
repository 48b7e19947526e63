// Names of CIP service codes and classes as the request fields and the value table show them.
#include "core/request_names.h"

#include <span>

namespace quillmar {
namespace {

struct CodeName {
  std::uint32_t code;
  const char16_t* format;
};

constexpr CodeName kServiceNames[] = {
    {0x01, u"0x%02X Get Attribute All"},  {0x03, u"0x%02X Get Attribute List"},
    {0x0E, u"0x%02X Get Attribute Single"}, {0x10, u"0x%02X Set Attribute Single"},
    {0x4C, u"0x%02X Read Tag"},           {0x4D, u"0x%02X Write Tag"},
};

constexpr CodeName kClassNames[] = {
    {0x01, u"0x%02X Identity Object"},
    {0x04, u"0x%02X Assembly Object"},
    {0x06, u"0x%02X Connection Manager Service"},
};

WideString NameFromTable(std::span<const CodeName> table, std::uint32_t code) {
  const char16_t* format = u"0x%02X";
  for (const CodeName& entry : table) {
    if (entry.code == code) format = entry.format;
  }
  WideString text;
  text.Format(format, code);
  return text;
}

}  // namespace

WideString ServiceName(std::uint32_t service) { return NameFromTable(kServiceNames, service); }

WideString ClassName(std::uint32_t class_id) { return NameFromTable(kClassNames, class_id); }

}  // namespace quillmar

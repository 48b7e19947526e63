// What an answer means: an attribute's name and its value decoded by the attribute's data
// type, from the standard objects' table and from what a device's data sheet adds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eip/library/codes/cip_attributes.h"

namespace quillmar {

// One value decoded by its type. Nothing is ever read past the answer: a value cut short
// shows what there is and is marked incomplete.
struct TypedValue {
  std::string text;                // UTF-8, as people read it
  std::vector<std::string> lines;  // one per field or array element ("IP address: 10.0.0.2")
  std::optional<double> number;    // for a single numeric value that was all there
  bool complete = true;            // false when the answer ended before the type did
  std::size_t used = 0;            // bytes the type took from the answer
};

TypedValue DecodeTypedValue(const cip::AttributeInfo& info, std::span<const std::uint8_t> bytes);

// A padded path as readable segments ("Class 0xF6, Instance 1"); a segment it does not know
// ends the text with its bytes in hex.
std::string EpathText(std::span<const std::uint8_t> path);

// What the Meaning column shows for one answer.
struct AttributeMeaning {
  std::string name;              // the attribute's or parameter's name
  std::string text;              // "name: value", or the name alone when there is no answer
  std::string detail;            // lines for a tooltip (fields, elements, assembly members); may be empty
  std::optional<double> number;  // the typed number where the type is numeric
};

// What a device's own description adds to the standard objects. Implementations are read
// from several threads at once and must not change after they are shared.
class MeaningSource {
 public:
  virtual ~MeaningSource() = default;
  // Nothing when the source does not know the address. `bytes` is empty when there is no
  // answer: the name alone then.
  virtual std::optional<AttributeMeaning> Describe(std::uint32_t class_id, std::uint32_t instance,
                                                   std::uint32_t attribute,
                                                   std::span<const std::uint8_t> bytes) const = 0;
};

// The meaning of a Get Attribute Single answer: the device's source first, then the standard
// objects' table. Nothing for other services or unknown addresses.
std::optional<AttributeMeaning> DescribeAttribute(const MeaningSource* device, std::uint32_t service,
                                                  std::uint32_t class_id, std::uint32_t instance,
                                                  std::uint32_t attribute,
                                                  std::span<const std::uint8_t> bytes);

// The standard objects' table alone.
std::optional<AttributeMeaning> DescribeStandardAttribute(std::uint32_t class_id, std::uint32_t instance,
                                                          std::uint32_t attribute,
                                                          std::span<const std::uint8_t> bytes);

// "name: value" with the marks for an answer cut short ("…") or longer than the type
// ("[+N bytes]"); shared by the standard table and the device sources.
AttributeMeaning MeaningOf(std::string name, const TypedValue& value, std::size_t answer_size);

// A BOOL as the Meaning column shows it: "true" or "false".
constexpr std::string_view TruthText(bool value) {
  return value ? "true" : "false";
}

// What the Meaning column shows for a tag answer (type code, then the elements): for a BOOL
// tag its elements as "true"/"false" separated by ", " (any byte but 0 is true); nothing for
// other types, whose numbers the value columns show.
std::optional<std::string> DescribeTagAnswer(std::span<const std::uint8_t> answer);

// Device text as UTF-8: bytes are ISO 8859-1 characters, control characters show as '.'.
std::string DeviceText(std::span<const std::uint8_t> bytes);

// The characters that never reach a terminal or a cell as they are: the C0 controls (line
// breaks, ESC, BEL among them), DEL and the C1 controls. Shown as '.'.
constexpr bool IsControlCharacter(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// A UTF-8 text from outside (a product name, an EDS name) for display: control characters
// show as '.', as in DeviceText.
std::string DisplayText(std::string_view utf8);

}  // namespace quillmar

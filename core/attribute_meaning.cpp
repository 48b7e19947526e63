// Decoding answers by their CIP data type, never past the end of the answer.
#include "core/attribute_meaning.h"

#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "eip/library/api/cip_data_types.h"
#include "endpoint/ipv4_endpoint.h"
#include "text/hex_text.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

using cip::AttributeType;

// A read position over the answer; every take checks that the bytes are there.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t left() const { return bytes_.size() - position_; }
  std::size_t position() const { return position_; }
  // A little-endian number of `width` bytes, or nothing (and the cursor at the end) when
  // fewer are left.
  std::optional<std::uint64_t> Number(std::size_t width) {
    if (width > left()) {
      position_ = bytes_.size();
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value |= static_cast<std::uint64_t>(bytes_[position_ + i]) << (8 * i);
    position_ += width;
    return value;
  }
  // Up to `count` bytes; fewer when the answer ends first.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    const std::size_t taken = count < left() ? count : left();
    const std::span<const std::uint8_t> part = bytes_.subspan(position_, taken);
    position_ += taken;
    return part;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

std::string Printf(const char* format, auto... values) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

std::size_t ElementWidth(AttributeType type) {
  switch (type) {
    case AttributeType::kBool:
    case AttributeType::kSint:
    case AttributeType::kUsint:
    case AttributeType::kByte:
      return 1;
    case AttributeType::kInt:
    case AttributeType::kUint:
    case AttributeType::kWord:
      return 2;
    case AttributeType::kDint:
    case AttributeType::kUdint:
    case AttributeType::kDword:
    case AttributeType::kReal:
    case AttributeType::kIpAddress:
      return 4;
    case AttributeType::kLint:
    case AttributeType::kUlint:
    case AttributeType::kLword:
    case AttributeType::kLreal:
      return 8;
    case AttributeType::kRevision:
      return 2;
    case AttributeType::kMacAddress:
      return 6;
    default:
      return 0;  // variable length
  }
}

std::string HexBytes(std::span<const std::uint8_t> bytes, std::size_t limit = 64) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (i > 0) text += ' ';
    text += Printf("%02X", static_cast<unsigned>(bytes[i]));
  }
  if (bytes.size() > limit) text += " …";
  return text;
}

std::string FlagsText(std::uint64_t value, std::span<const cip::FlagText> flags) {
  std::string named;
  for (const cip::FlagText& flag : flags) {
    const bool single_bit = std::has_single_bit(flag.mask);
    std::string part;
    if (single_bit) {
      if ((value & flag.mask) != 0) part = std::string(flag.text);
    } else {
      const std::uint32_t field =
          static_cast<std::uint32_t>(value & flag.mask) >> std::countr_zero(flag.mask);
      const auto value_text = cip::findCodeText(flag.values, field);
      part = std::string(flag.text) + ": " + (value_text ? std::string(*value_text) : std::to_string(field));
    }
    if (part.empty()) continue;
    if (!named.empty()) named += ", ";
    named += part;
  }
  return named;
}

struct Element {
  std::string text;
  std::optional<double> number;
  bool complete = true;
};

Element DecodeElement(AttributeType type, Cursor& cursor, const cip::AttributeInfo* info,
                      std::string_view unit);

// The shortest text that reads back as the same value, in every locale: a float shown with
// six digits ("1.23457e+06") would hide the digits an engineer compares against.
template <typename Floating>
std::string ShortestText(Floating value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

Element DecodeFixed(AttributeType type, Cursor& cursor, const cip::AttributeInfo* info,
                    std::string_view unit) {
  const std::size_t width = ElementWidth(type);
  const auto raw = cursor.Number(width);
  if (!raw) return {"…", std::nullopt, false};
  const std::uint64_t value = *raw;
  Element element;
  switch (type) {
    case AttributeType::kBool:
      element.text = std::string(TruthText(value != 0));
      element.number = value ? 1.0 : 0.0;
      break;
    case AttributeType::kSint:
    case AttributeType::kInt:
    case AttributeType::kDint:
    case AttributeType::kLint: {
      const unsigned shift = static_cast<unsigned>(64 - 8 * width);
      const auto signed_value = static_cast<std::int64_t>(value << shift) >> shift;
      element.text = std::to_string(signed_value);
      element.number = static_cast<double>(signed_value);
      break;
    }
    case AttributeType::kUsint:
    case AttributeType::kUint:
    case AttributeType::kUdint:
    case AttributeType::kUlint:
      element.text =
          info && info->shown_as_hex ? HexText(value, static_cast<int>(2 * width)) : std::to_string(value);
      element.number = static_cast<double>(value);
      break;
    case AttributeType::kReal:
      element.number = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(value)));
      element.text = ShortestText(std::bit_cast<float>(static_cast<std::uint32_t>(value)));
      break;
    case AttributeType::kLreal:
      element.number = std::bit_cast<double>(value);
      element.text = ShortestText(*element.number);
      break;
    case AttributeType::kByte:
    case AttributeType::kWord:
    case AttributeType::kDword:
    case AttributeType::kLword:
      element.text = HexText(value, static_cast<int>(2 * width));
      element.number = static_cast<double>(value);
      if (info && !info->flags.empty()) {
        const std::string named = FlagsText(value, info->flags);
        if (!named.empty()) element.text += " (" + named + ")";
      }
      break;
    case AttributeType::kRevision:
      element.text =
          Printf("%u.%u", static_cast<unsigned>(value & 0xFF), static_cast<unsigned>((value >> 8) & 0xFF));
      break;
    case AttributeType::kIpAddress:
      element.text = FormatIpv4(static_cast<std::uint32_t>(value));
      break;
    case AttributeType::kMacAddress:
      for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0) element.text += ':';
        element.text += Printf("%02X", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
      }
      break;
    default:
      break;
  }
  if (info && !info->values.empty()) {
    if (const auto name = cip::findCodeText(info->values, static_cast<std::uint32_t>(value))) {
      element.text = std::string(*name) + " (" + element.text + ")";
    }
  }
  if (!unit.empty()) element.text += " " + std::string(unit);
  return element;
}

Element DecodeCharacters(Cursor& cursor, std::size_t length_width) {
  const auto length = cursor.Number(length_width);
  if (!length) return {"…", std::nullopt, false};
  const std::span<const std::uint8_t> characters = cursor.Bytes(static_cast<std::size_t>(*length));
  Element element{DeviceText(characters), std::nullopt, characters.size() == *length};
  if (!element.complete) element.text += "…";
  return element;
}

// A SHORT_STRING or STRING as it appears inside a structure: a STRING keeps an even
// length, so a pad byte follows an odd one when the answer has it.
Element DecodeString(Cursor& cursor) {
  const std::size_t before = cursor.position();
  Element element = DecodeCharacters(cursor, 2);
  if (element.complete && (cursor.position() - before) % 2 != 0 && cursor.left() > 0) cursor.Bytes(1);
  return element;
}

Element DecodeEpath(std::span<const std::uint8_t> path, bool complete) {
  Element element{EpathText(path), std::nullopt, complete};
  if (!complete) element.text += "…";
  return element;
}

Element DecodeElement(AttributeType type, Cursor& cursor, const cip::AttributeInfo* info,
                      std::string_view unit) {
  switch (type) {
    case AttributeType::kShortString:
      return DecodeCharacters(cursor, 1);
    case AttributeType::kString:
      return DecodeString(cursor);
    case AttributeType::kEpath:
      return DecodeEpath(cursor.Bytes(cursor.left()), true);
    case AttributeType::kSizedEpath: {
      const auto words = cursor.Number(2);
      if (!words) return {"…", std::nullopt, false};
      const std::span<const std::uint8_t> path = cursor.Bytes(static_cast<std::size_t>(*words) * 2);
      return DecodeEpath(path, path.size() == *words * 2);
    }
    case AttributeType::kBytes: {
      const std::span<const std::uint8_t> bytes = cursor.Bytes(cursor.left());
      return {HexBytes(bytes), std::nullopt, true};
    }
    case AttributeType::kCountedUints: {
      const auto count = cursor.Number(2);
      if (!count) return {"…", std::nullopt, false};
      Element element{std::to_string(*count) + ":", std::nullopt, true};
      for (std::uint64_t i = 0; i < *count; ++i) {
        const auto code = cursor.Number(2);
        if (!code) {
          element.text += " …";
          element.complete = false;
          break;
        }
        element.text += (i == 0 ? " " : ", ") + Printf("0x%02X", static_cast<unsigned>(*code));
      }
      return element;
    }
    case AttributeType::kStruct:
      return {};  // handled by the caller, field by field
    default: {
      if (ElementWidth(type) > cursor.left()) {
        // Show what there is of a value cut short, as bytes.
        return {HexBytes(cursor.Bytes(cursor.left())) + "…", std::nullopt, false};
      }
      return DecodeFixed(type, cursor, info, unit);
    }
  }
}

}  // namespace

std::optional<std::string> DescribeTagAnswer(std::span<const std::uint8_t> answer) {
  Cursor cursor(answer);
  if (cursor.Number(2) != std::optional<std::uint64_t>(CIP_TYPE_BOOL) || cursor.left() == 0) {
    return std::nullopt;
  }
  std::string text;
  while (cursor.left() > 0) {
    if (!text.empty()) text += ", ";
    text += TruthText(*cursor.Number(1) != 0);
  }
  return text;
}

std::string DeviceText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const std::uint8_t byte : bytes) {
    if (IsControlCharacter(byte)) {
      text += '.';
    } else if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string DisplayText(std::string_view utf8) {
  std::u16string text = DecodeUtf8(utf8);
  for (char16_t& c : text) {
    if (IsControlCharacter(c)) c = u'.';
  }
  return EncodeUtf8(text);
}

std::string EpathText(std::span<const std::uint8_t> path) {
  static constexpr const char* kLogicalNames[] = {"Class",     "Instance", "Member",  "Connection Point",
                                                  "Attribute", "Special",  "Service", "Reserved"};
  Cursor cursor(path);
  std::string text;
  const auto append = [&text](const std::string& part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  while (cursor.left() > 0) {
    const std::size_t start = cursor.position();
    const auto segment = static_cast<std::uint8_t>(*cursor.Number(1));
    if ((segment & 0xE0) == 0x20) {
      const unsigned format = segment & 0x03;
      std::optional<std::uint64_t> value;
      if (format == 0) {
        value = cursor.Number(1);
      } else if (format == 1 || format == 2) {
        // The wider forms have a pad byte before the value.
        if (cursor.Number(1)) value = cursor.Number(format == 1 ? 2 : 4);
      }
      if (!value) {
        append(HexBytes(path.subspan(start)));
        break;
      }
      append(Printf("%s 0x%02" PRIX64, kLogicalNames[(segment >> 2) & 0x07], *value));
    } else if ((segment & 0xE0) == 0x00) {
      const unsigned port = segment & 0x0F;
      const bool extended = (segment & 0x10) != 0;
      std::optional<std::uint64_t> size = extended ? cursor.Number(1) : std::optional<std::uint64_t>(1);
      if (!size || *size > cursor.left()) {
        append(HexBytes(path.subspan(start)));
        break;
      }
      const std::span<const std::uint8_t> address = cursor.Bytes(static_cast<std::size_t>(*size));
      std::string part = Printf("Port %u, address ", port);
      part += address.size() == 1 ? std::to_string(address[0]) : DeviceText(address);
      append(part);
      // The segment keeps an even length.
      if ((cursor.position() - start) % 2 != 0 && cursor.left() > 0) cursor.Bytes(1);
    } else {
      append(HexBytes(path.subspan(start)));
      break;
    }
  }
  return text;
}

TypedValue DecodeTypedValue(const cip::AttributeInfo& info, std::span<const std::uint8_t> bytes) {
  Cursor cursor(bytes);
  TypedValue value;
  if (info.type == AttributeType::kStruct) {
    for (const cip::FieldInfo& field : info.fields) {
      if (cursor.left() == 0) {
        value.complete = false;
        break;
      }
      const Element element = DecodeElement(field.type, cursor, nullptr, field.unit);
      value.lines.push_back(std::string(field.name) + ": " + element.text);
      // An empty field (a domain name not set) adds nothing, not a dangling separator.
      if (!element.text.empty()) {
        if (!value.text.empty()) value.text += ", ";
        value.text += element.text;
      }
      if (!element.complete) {
        value.complete = false;
        break;
      }
    }
    if (!value.complete) value.text += " …";
  } else if (info.count == 1) {
    Element element = DecodeElement(info.type, cursor, &info, info.unit);
    value.text = std::move(element.text);
    value.complete = element.complete;
    if (element.complete) value.number = element.number;
  } else {
    const std::size_t width = ElementWidth(info.type);
    std::size_t index = 0;
    // A fixed count asks for that many; a count of 0 takes every whole element.
    while ((info.count == 0 && width > 0 && cursor.left() >= width) ||
           (info.count != 0 && index < info.count)) {
      if (cursor.left() == 0) {
        value.complete = false;
        break;
      }
      const Element element = DecodeElement(info.type, cursor, nullptr, info.unit);
      value.lines.push_back(Printf("[%zu]: ", index) + element.text);
      if (!value.text.empty()) value.text += ", ";
      value.text += element.text;
      ++index;
      if (!element.complete) {
        value.complete = false;
        break;
      }
    }
    if (!value.complete) value.text += " …";
  }
  value.used = cursor.position();
  return value;
}

AttributeMeaning MeaningOf(std::string name, const TypedValue& value, std::size_t answer_size) {
  AttributeMeaning meaning;
  meaning.name = std::move(name);
  meaning.text = meaning.name + ": " + value.text;
  if (value.complete && value.used < answer_size) {
    meaning.text += Printf(" [+%zu bytes]", answer_size - value.used);
  }
  for (const std::string& line : value.lines) {
    if (!meaning.detail.empty()) meaning.detail += '\n';
    meaning.detail += line;
  }
  // A number from an answer of the wrong length is not trusted to be the value.
  if (value.complete && value.used == answer_size) meaning.number = value.number;
  return meaning;
}

std::optional<AttributeMeaning> DescribeStandardAttribute(std::uint32_t class_id, std::uint32_t instance,
                                                          std::uint32_t attribute,
                                                          std::span<const std::uint8_t> bytes) {
  const cip::AttributeInfo* info = cip::findAttribute(class_id, instance, attribute);
  if (info == nullptr) return std::nullopt;
  if (bytes.empty())
    return AttributeMeaning{std::string(info->name), std::string(info->name), {}, std::nullopt};
  return MeaningOf(std::string(info->name), DecodeTypedValue(*info, bytes), bytes.size());
}

std::optional<AttributeMeaning> DescribeAttribute(const MeaningSource* device, std::uint32_t service,
                                                  std::uint32_t class_id, std::uint32_t instance,
                                                  std::uint32_t attribute,
                                                  std::span<const std::uint8_t> bytes) {
  if (service != cip::kGetAttributeSingle) return std::nullopt;
  if (device != nullptr) {
    if (auto meaning = device->Describe(class_id, instance, attribute, bytes)) return meaning;
  }
  return DescribeStandardAttribute(class_id, instance, attribute, bytes);
}

}  // namespace quillmar

// Turning the text typed into a value cell into the bytes of a write.
#include "core/value_encoding.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <variant>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "core/request.h"
#include "core/request_number_list.h"
#include "core/value_decoding.h"
#include "resources/string_table.h"

namespace quillmar {
namespace {

// "%f": white space and a sign, then a decimal number, "inf" or "nan" up to the first
// character that does not belong. Independent of the process locale.
struct ScannedFloat {
  float value = 0.0f;
  std::size_t end = 0;        // where the number ends in the text
  bool out_of_range = false;  // a finite number beyond the largest single-precision number
};

std::optional<ScannedFloat> ScanFloat(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  const std::size_t first = i;
  std::string ascii;
  for (; i < text.size() && text[i] < 0x80 && ascii.size() < 512; ++i) ascii.push_back(static_cast<char>(text[i]));
  bool negative = false;
  std::size_t start = 0;
  if (!ascii.empty() && (ascii[0] == '+' || ascii[0] == '-')) {
    negative = ascii[0] == '-';
    start = 1;
  }
  if (start < ascii.size() && (ascii[start] == '+' || ascii[start] == '-')) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
  if (end == ascii.data() + start) return std::nullopt;
  ScannedFloat scanned;
  scanned.end = first + static_cast<std::size_t>(end - ascii.data());
  if (error == std::errc::result_out_of_range) {
    // Too large or too small even for a double: look at the exponent's sign.
    const std::string_view number(ascii.data() + start, static_cast<std::size_t>(end - ascii.data() - start));
    const auto e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    scanned.out_of_range = !tiny;
  }
  if (negative) value = -value;
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    value = std::copysign(std::numeric_limits<double>::infinity(), value);
    scanned.out_of_range = true;
  }
  scanned.value = static_cast<float>(value);
  return scanned;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// An integer as typed into the Hex or Dec column: its sign and size, before anything is cut.
struct ScannedInteger {
  bool negative = false;
  std::uint64_t magnitude = 0;  // saturates at 2^64 - 1
  std::size_t end = 0;
};

std::optional<ScannedInteger> ScanInteger(std::u16string_view text, int base) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  ScannedInteger scanned;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    scanned.negative = text[i] == u'-';
    ++i;
  }
  const auto digit_of = [base](char16_t c) {
    int digit = 99;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    return digit < base ? digit : -1;
  };
  if (base == 16 && i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
      digit_of(text[i + 2]) >= 0) {
    i += 2;
  }
  bool any_digit = false;
  for (; i < text.size(); ++i) {
    const int digit = digit_of(text[i]);
    if (digit < 0) break;
    any_digit = true;
    const auto d = static_cast<std::uint64_t>(digit);
    const auto b = static_cast<std::uint64_t>(base);
    scanned.magnitude = scanned.magnitude > (UINT64_MAX - d) / b ? UINT64_MAX : scanned.magnitude * b + d;
  }
  if (!any_digit) return std::nullopt;
  if (scanned.magnitude == 0) scanned.negative = false;
  scanned.end = i;
  return scanned;
}

// How the number of a row is read: its bit pattern in any notation, and in the Dec column
// the range of its type.
enum class RowNumberKind {
  kUnknownSign,  // an EPath value: the device does not say whether it is signed
  kSigned,
  kUnsigned,
  kBool,
};

// Whether the typed integer fits a value of `width` bytes of that kind. The Hex column types
// the bit pattern, so it takes every pattern of the width; the Dec column takes the type's
// range (both ranges when the sign is unknown).
bool IntegerFits(const ScannedInteger& number, std::size_t width, RowNumberKind kind, ValueColumn column) {
  const unsigned bits = static_cast<unsigned>(8 * width);
  const std::uint64_t unsigned_max = bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
  const std::uint64_t signed_max = unsigned_max >> 1;
  const std::uint64_t negative_max = signed_max + 1;  // the magnitude of the smallest number
  if (kind == RowNumberKind::kBool) return !number.negative && number.magnitude <= 1;
  if (number.negative) return kind != RowNumberKind::kUnsigned && number.magnitude <= negative_max;
  if (column == kDecColumn && kind == RowNumberKind::kSigned) return number.magnitude <= signed_max;
  return number.magnitude <= unsigned_max;
}

std::uint32_t TwosComplement(const ScannedInteger& number) {
  const auto low = static_cast<std::uint32_t>(number.magnitude);
  return number.negative ? ~low + 1 : low;
}

// What may follow the number in a cell: blanks, and in tag form the other elements of the
// cell after a comma (the first element is the one written).
bool OnlyTheNumber(std::u16string_view text, std::size_t end, bool elements_may_follow) {
  while (end < text.size() && IsBlank(text[end])) ++end;
  return end == text.size() || (elements_may_follow && text[end] == u',');
}

// The 32-bit pattern of the text typed into `column` for a row of `width` bytes, or why not.
std::variant<std::uint32_t, StatusMessage> ReadRowNumber(ValueColumn column, std::u16string_view text,
                                                         std::size_t width, RowNumberKind kind, bool tag_form,
                                                         unsigned range_text) {
  if (column == kFloatColumn) {
    const std::optional<ScannedFloat> number = ScanFloat(text);
    if (!number) return StatusMessage(kTextNotANumber);
    if (!OnlyTheNumber(text, number->end, tag_form)) return StatusMessage(kTextMoreThanANumber);
    if (width != 4) return StatusMessage(kTextFloatNeedsFourBytes, static_cast<std::uint32_t>(width));
    if (number->out_of_range) return StatusMessage(kTextFloatOutOfRange);
    return std::bit_cast<std::uint32_t>(number->value);
  }
  if (column != kHexColumn && column != kDecColumn) return StatusMessage(kTextNotANumber);
  const std::optional<ScannedInteger> number = ScanInteger(text, column == kHexColumn ? 16 : 10);
  if (!number) return StatusMessage(kTextNotANumber);
  if (!OnlyTheNumber(text, number->end, tag_form)) {
    // The Hex column of an EPath number also takes its bytes as pairs, as in "12 34".
    if (column == kHexColumn && !tag_form) {
      if (const std::optional<ByteBuffer> bytes = ParseHexDump(text)) {
        if (bytes->size() != width) {
          return StatusMessage(kTextWrongByteCount, static_cast<std::uint32_t>(bytes->size()),
                               static_cast<std::uint32_t>(width));
        }
        std::uint32_t value = 0;
        for (const std::uint8_t byte : *bytes) value = (value << 8) | byte;
        return value;
      }
    }
    return StatusMessage(kTextMoreThanANumber);
  }
  if (!IntegerFits(*number, width, kind, column)) {
    return StatusMessage(range_text, static_cast<std::uint32_t>(width));
  }
  return TwosComplement(*number);
}

}  // namespace

std::optional<std::uint32_t> ParseCellValue(ValueColumn column, std::u16string_view text) {
  switch (column) {
    case kHexColumn:
    case kDecColumn: {
      const auto value = ScanUnsigned(text, column == kHexColumn ? 16 : 10);
      if (!value) return std::nullopt;
      return static_cast<std::uint32_t>(*value);
    }
    case kFloatColumn: {
      const auto value = ScanFloat(text);
      if (!value) return std::nullopt;
      return std::bit_cast<std::uint32_t>(value->value);
    }
    default: return std::nullopt;
  }
}

std::optional<ByteBuffer> ParseHexDump(std::u16string_view text) {
  ByteBuffer bytes;
  int pending = -1;  // the high digit of a byte whose low digit is still to come
  for (const char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u'-') continue;
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return std::nullopt;
    if (pending < 0) {
      pending = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
      pending = -1;
    }
  }
  if (pending >= 0) return std::nullopt;
  return bytes;
}

std::optional<StatusMessage> WriteCellText(Request& request, std::uint32_t row, ValueColumn column,
                                           std::u16string_view text, EPathByteOrder order, WriteSink& sink) {
  PendingWrite write;
  {
    std::lock_guard guard(request.lock());
    if (row >= request.entry_count()) return kTextRowGone;
    const AddressEntry& entry = request.entry(row);
    // Without a good answer the size and type of the value are unknown.
    if (entry.read_status != 1 || entry.response.empty()) return kTextReadFirst;
    if (request.epath_form()) {
      const std::size_t width = entry.response.size();
      if (width != 1 && width != 2 && width != 4) {
        if (column != kHexColumn) return kTextUseHexColumn;
        std::optional<ByteBuffer> bytes = ParseHexDump(text);
        if (!bytes) return kTextNotHexDump;
        if (bytes->size() != width) {
          return StatusMessage(kTextWrongByteCount, static_cast<std::uint32_t>(bytes->size()),
                               static_cast<std::uint32_t>(width));
        }
        write.data = std::move(*bytes);
      } else {
        const auto value = ReadRowNumber(column, text, width, RowNumberKind::kUnknownSign, false, kTextValueTooWide);
        if (const auto* refused = std::get_if<StatusMessage>(&value)) return *refused;
        ByteWriter data;
        if (order == EPathByteOrder::kCip) {
          data.uintLe(std::get<std::uint32_t>(value), width);
        } else {
          data.uintBe(std::get<std::uint32_t>(value), width);
        }
        write.data = data.take();
      }
    } else {
      if (entry.response.size() < 2) return kTextTypeNotWritable;
      const std::uint16_t type_code = ByteReader(entry.response).u16le();
      const CipDataType* type = DecodedTagType(type_code);
      // A cell's number has 32 bits: 8-byte values are shown but not written from a cell.
      if (type == nullptr || type->width > 4) return kTextTypeNotWritable;
      const std::size_t width = type->width;
      const RowNumberKind kind = type_code == CIP_TYPE_BOOL ? RowNumberKind::kBool
                                 : type->isSigned         ? RowNumberKind::kSigned
                                                          : RowNumberKind::kUnsigned;
      const auto value = ReadRowNumber(column, text, width, kind, true, kTextValueOutsideType);
      if (const auto* refused = std::get_if<StatusMessage>(&value)) return *refused;
      ByteWriter data;
      data.u16le(type_code);
      data.u16le(1);  // one element
      data.uintLe(std::get<std::uint32_t>(value), width);
      write.data = data.take();
    }
    write.row = row;
    write.list_generation = request.generation();
    write.epath_form = request.epath_form();
    write.class_id = entry.class_id;
    write.instance = entry.instance;
    write.attribute = entry.attribute;
    write.tag_name = entry.tag_name;
  }
  if (!sink.PostWrite(std::move(write))) return kTextCannotWrite;
  return std::nullopt;
}

std::optional<StatusMessage> CheckTypedNumber(std::uint16_t type_code, std::u16string_view text) {
  const CipDataType* type = DecodedTagType(type_code);
  if (type == nullptr) return kTextTypeNotWritable;
  const RowNumberKind kind = type_code == CIP_TYPE_BOOL ? RowNumberKind::kBool
                             : type->isSigned           ? RowNumberKind::kSigned
                                                        : RowNumberKind::kUnsigned;
  const ValueColumn column = type_code == CIP_TYPE_REAL ? kFloatColumn : kDecColumn;
  const auto value = ReadRowNumber(column, text, type->width, kind, false, kTextValueOutsideType);
  if (const auto* refused = std::get_if<StatusMessage>(&value)) return *refused;
  return std::nullopt;
}

}  // namespace quillmar

// Turning the text typed into a value cell into the bytes of a write.
#include "core/value_encoding.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "core/request.h"
#include "core/request_number_list.h"
#include "core/value_decoding.h"
#include "resources/string_table.h"

namespace quillmar {
namespace {

// "%f": white space and a sign, then a decimal number, "inf" or "nan" up to the first
// character that does not belong. Independent of the process locale.
std::optional<float> ScanFloat(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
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
  if (error == std::errc::result_out_of_range) {
    // Too large or too small even for a double: look at the exponent's sign.
    const std::string_view number(ascii.data() + start, static_cast<std::size_t>(end - ascii.data() - start));
    const auto e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  if (negative) value = -value;
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    value = std::copysign(std::numeric_limits<double>::infinity(), value);
  }
  return static_cast<float>(value);
}

void AppendLittleEndian(ByteBuffer& data, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendBigEndian(ByteBuffer& data, std::uint32_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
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
      return std::bit_cast<std::uint32_t>(*value);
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
        const std::optional<std::uint32_t> value = ParseCellValue(column, text);
        if (!value) return kTextNotANumber;
        if (order == EPathByteOrder::kCip) {
          AppendLittleEndian(write.data, *value, width);
        } else {
          AppendBigEndian(write.data, *value, width);
        }
      }
    } else {
      if (entry.response.size() < 2) return kTextTypeNotWritable;
      const auto type_code = static_cast<std::uint16_t>(entry.response[0] | (entry.response[1] << 8));
      const CipDataType* type = DecodedTagType(type_code);
      if (type == nullptr) return kTextTypeNotWritable;
      const std::optional<std::uint32_t> value = ParseCellValue(column, text);
      if (!value) return kTextNotANumber;
      const std::size_t width = type->width;
      write.data.reserve(width + 4);
      AppendLittleEndian(write.data, type_code, 2);
      AppendLittleEndian(write.data, 1, 2);  // one element
      AppendLittleEndian(write.data, *value, width);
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

}  // namespace quillmar

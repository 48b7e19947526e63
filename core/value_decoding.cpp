// Turning an address entry's answer into the texts and the value of its table row.
#include "core/value_decoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "core/request_names.h"
#include "storage/log_file.h"

namespace quillmar {
namespace {

// Reads `width` bytes at `offset` as one number; nothing when they are not all there.
std::optional<std::uint64_t> ReadElement(std::span<const std::uint8_t> bytes, std::size_t offset,
                                         std::size_t width, bool big_endian) {
  if (offset > bytes.size() || width > bytes.size() - offset || width > 8) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint64_t byte = bytes[offset + i];
    value |= big_endian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
  }
  return value;
}

// Sign-extends to 32 bits for widths up to 4 (the pattern of a 32-bit cell), to 64 bits for 8.
std::uint64_t SignExtend(std::uint64_t value, std::size_t width) {
  if (width == 1) return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
  if (width == 2) return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
  return value;
}

double RowValueOf(std::uint64_t raw, bool is_signed, std::uint64_t width = 4) {
  if (width == 8)
    return is_signed ? static_cast<double>(static_cast<std::int64_t>(raw)) : static_cast<double>(raw);
  const auto low = static_cast<std::uint32_t>(raw);
  return is_signed ? static_cast<double>(static_cast<std::int32_t>(low)) : static_cast<double>(low);
}

bool HasNumber(std::uint64_t width) {
  return width == 1 || width == 2 || width == 4 || width == 8;
}

void AppendColumn(WideString& column, std::u16string_view text) {
  if (text.empty()) return;
  if (!column.IsEmpty()) column.Append(u", ");
  column.Append(text);
}

// Only magnitudes between 2^-19 and just below 2^20 (and +0) show as a float, so that
// integers and garbage do not fill the column with huge or tiny numbers.
bool ShowsAsFloat(std::uint64_t raw) {
  const std::uint64_t exponent = (raw >> 23) & 0xFF;
  return raw == 0 || (exponent >= 108 && exponent <= 146);
}

// An LREAL shows as "%.3f" within the same kind of range, from 2^-19 up to just below 2^53
// (the integers a double holds exactly), and in exponent form for other finite values.
void AppendDoubleText(std::uint64_t raw, WideString& column) {
  const double number = std::bit_cast<double>(raw);
  if (!std::isfinite(number)) return;
  const double magnitude = std::fabs(number);
  WideString text;
  if (magnitude == 0.0 || (magnitude >= 0x1p-19 && magnitude < 0x1p53)) {
    text.Format(u"%.3f", number);
  } else {
    text.Format(u"%.6e", number);
  }
  AppendColumn(column, text);
}

WideString BinaryText(std::uint64_t raw, std::size_t width) {
  std::u16string text;
  const std::size_t bits = width * 8;
  text.reserve(bits + bits / 4);
  // Built from bit 0 upwards, each character put in front: a blank inside each byte, a "-"
  // between bytes.
  for (std::size_t bit = 0; bit < bits; ++bit) {
    if (bit % 8 == 4) text.insert(text.begin(), u' ');
    if (bit != 0 && bit % 8 == 0) text.insert(text.begin(), u'-');
    text.insert(text.begin(), ((raw >> bit) & 1) ? u'1' : u'0');
  }
  return WideString(text);
}

// The one number of an EPath answer, read in the chosen byte order; no number (width other
// than 1, 2 or 4) for answers of any other length.
ElementValue EpathElement(std::span<const std::uint8_t> bytes, const AliasData& alias, EPathByteOrder order) {
  ElementValue value;
  value.width = bytes.size();
  value.is_signed = (alias.flags & AliasData::kSignedFlag) != 0;
  if (value.width == 1 || value.width == 2 || value.width == 4) {
    value.raw = *ReadElement(bytes, 0, bytes.size(), order == EPathByteOrder::kMostSignificantFirst);
    if (value.is_signed) value.raw = SignExtend(value.raw, bytes.size());
  } else if (value.width == 8) {
    // An EPath answer is one number of at most 32 bits; 8 bytes are shown as bytes, as any
    // other length is, not as the 8-byte number of a tag element.
    value.width = 0;
  }
  return value;
}

// A tag row's value is the number its data type holds: signed integers as signed, a REAL
// as its floating-point value (its pattern read as an integer would make Min, Max,
// Percent and the graph meaningless). A REAL that is not a finite number counts as 0.
double TagRowValue(const ElementValue& value, std::uint16_t type_code) {
  if (type_code == CIP_TYPE_REAL) {
    const float number = std::bit_cast<float>(static_cast<std::uint32_t>(value.raw));
    return std::isfinite(number) ? static_cast<double>(number) : 0.0;
  }
  if (type_code == CIP_TYPE_LREAL) {
    const double number = std::bit_cast<double>(value.raw);
    return std::isfinite(number) ? number : 0.0;
  }
  return RowValueOf(value.raw, value.is_signed, value.width);
}

// A typed array: a little-endian type code, then the elements without gaps. Calls `each`
// with every whole element and its type code; a last element cut short is left out.
template <typename EachElement>
void ForEachTagElement(std::span<const std::uint8_t> bytes, EachElement each) {
  if (bytes.size() <= 2) return;
  const auto type_code = static_cast<std::uint16_t>(*ReadElement(bytes, 0, 2, false));
  const CipDataType* type = DecodedTagType(type_code);
  if (!type) return;
  const std::size_t width = type->width;
  const bool is_signed = type->isSigned != 0;
  for (std::size_t offset = 2; offset < bytes.size(); offset += width) {
    const auto raw = ReadElement(bytes, offset, width, false);
    if (!raw) break;
    const ElementValue value{is_signed ? SignExtend(*raw, width) : *raw, width, is_signed,
                             type_code == CIP_TYPE_LREAL};
    if (!each(value, type_code)) break;
  }
}

// The EPath answer's value goes into the history as its pattern, read in the chosen byte order;
// the graph decides how to place it by the signed flag. The attribute's typed number, where its
// type is known, is the Meaning column's: the row value stays the number the Dec column shows,
// so that Min, Max, Percent and the graph agree with it.
double PushEpathValue(AddressEntry& entry, const AliasData& alias, EPathByteOrder order) {
  const ElementValue value = EpathElement(entry.response, alias, order);
  entry.history.Push(static_cast<std::int32_t>(static_cast<std::uint32_t>(value.raw)));
  return RowValueOf(value.raw, value.is_signed);
}

// A tag answer's first element is the row's value; an answer without one whole element
// pushes nothing and counts as 0.
double PushTagValue(AddressEntry& entry) {
  double row_value = 0.0;
  ForEachTagElement(entry.response, [&](const ElementValue& value, std::uint16_t type_code) {
    row_value = TagRowValue(value, type_code);
    entry.history.Push(row_value);
    return false;
  });
  return row_value;
}

double WidenExtremesAndPercent(AddressEntry& entry, const AliasData& alias, double x) {
  if (x > entry.maximum) entry.maximum = x;
  if (x < entry.minimum) entry.minimum = x;
  if (alias.minimum != alias.maximum) {
    // The span of the limits is taken as a signed 32-bit number, as the limits themselves are.
    const auto span = static_cast<std::int32_t>(static_cast<std::uint32_t>(alias.maximum) -
                                                static_cast<std::uint32_t>(alias.minimum));
    return (x - alias.minimum) * 100.0 / static_cast<double>(span);
  }
  if (entry.minimum != entry.maximum) return (x - entry.minimum) * 100.0 / (entry.maximum - entry.minimum);
  return 0.0;
}

// The controller STRING's elements as text: each a DINT length and up to 82 characters
// (bytes shown as the code points of the same number), in quotes, joined by ", ".
WideString StringElementsText(std::span<const std::uint8_t> values) {
  WideString text;
  for (std::size_t offset = 0; offset + 4 <= values.size(); offset += CIP_STRING_SIZE) {
    const auto length = *ReadElement(values, offset, 4, false);
    const std::size_t available = std::min<std::size_t>(values.size() - offset - 4, CIP_STRING_CHARACTERS);
    const auto characters = values.subspan(offset + 4, std::min<std::uint64_t>(length, available));
    std::u16string element = u"\"";
    for (const std::uint8_t c : characters) element.push_back(static_cast<char16_t>(c));
    element.push_back(u'"');
    AppendColumn(text, element);
  }
  return text;
}

}  // namespace

const CipDataType* DecodedTagType(std::uint16_t type_code) {
  // Every elementary type of the table is a number of 1, 2, 4 or 8 bytes.
  return cipDataTypeOf(type_code);
}

std::vector<double> RowNumbers(const AddressEntry& entry, bool epath_form, const AliasData& alias,
                               EPathByteOrder order, const MeaningSource* meanings) {
  std::vector<double> numbers;
  if (entry.read_status != 1) return numbers;
  if (epath_form) {
    const auto meaning = DescribeAttribute(meanings, entry.service, entry.class_id, entry.instance,
                                           entry.attribute, entry.response);
    if (meaning && meaning->number) {
      numbers.push_back(*meaning->number);
      return numbers;
    }
    const ElementValue value = EpathElement(entry.response, alias, order);
    if (value.width == 1 || value.width == 2 || value.width == 4) {
      numbers.push_back(RowValueOf(value.raw, value.is_signed));
    }
    return numbers;
  }
  ForEachTagElement(entry.response, [&](const ElementValue& value, std::uint16_t type_code) {
    if (type_code == CIP_TYPE_REAL) {
      numbers.push_back(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(value.raw))));
    } else if (type_code == CIP_TYPE_LREAL) {
      numbers.push_back(std::bit_cast<double>(value.raw));
    } else {
      numbers.push_back(RowValueOf(value.raw, value.is_signed, value.width));
    }
    return true;
  });
  return numbers;
}

namespace {

// The Hex, Dec and Bin texts of one element.
void FormatIntegerTexts(const ElementValue& value, DecodedRow& row) {
  const std::uint64_t width = value.width;
  const bool has_number = HasNumber(width);
  const auto low = static_cast<std::uint32_t>(value.raw);
  WideString text;
  if (width == 1) {
    text.Format(u"0x%02X", low & 0xFFu);
    AppendColumn(row.hex, text);
  } else if (width == 2) {
    text.Format(u"0x%04X", low & 0xFFFFu);
    AppendColumn(row.hex, text);
  } else if (width == 4) {
    text.Format(u"0x%08X", low);
    AppendColumn(row.hex, text);
  } else if (width == 8) {
    text.Format(u"0x%016llX", static_cast<unsigned long long>(value.raw));
    AppendColumn(row.hex, text);
  }
  if (width == 8) {
    if (value.is_signed) {
      text.Format(u"%lld", static_cast<long long>(value.raw));
    } else {
      text.Format(u"%llu", static_cast<unsigned long long>(value.raw));
    }
    AppendColumn(row.dec, text);
  } else if (value.is_signed) {
    text.Format(u"%d", static_cast<std::int32_t>(low));
    AppendColumn(row.dec, text);
  } else if (has_number) {
    text.Format(u"%u", low);
    AppendColumn(row.dec, text);
  }
  if (has_number) AppendColumn(row.bin, BinaryText(value.raw, static_cast<std::size_t>(width)));
}

// The Float text of one element; empty when it does not show as a float.
WideString FloatText(const ElementValue& value) {
  WideString text;
  const auto low = static_cast<std::uint32_t>(value.raw);
  if (value.width == 4 && ShowsAsFloat(low)) {
    text.Format(u"%.3f", static_cast<double>(std::bit_cast<float>(low)));
  } else if (value.width == 8 && value.is_double) {
    AppendDoubleText(value.raw, text);
  }
  return text;
}

// The columns of a typed array. The Float column keeps one place per element once any element
// shows as a float, so that every float stays under its own element: a place without a float
// holds kNoFloatPlace. A column without any float stays empty.
// Returns whether the answer held any whole element of a decoded type.
bool FormatTagElements(std::span<const std::uint8_t> bytes, DecodedRow& row) {
  std::vector<WideString> floats;
  bool any_float = false;
  ForEachTagElement(bytes, [&](const ElementValue& value, std::uint16_t) {
    FormatIntegerTexts(value, row);
    floats.push_back(FloatText(value));
    any_float = any_float || !floats.back().IsEmpty();
    return true;
  });
  if (!any_float) return !floats.empty();
  for (std::size_t i = 0; i < floats.size(); ++i) {
    if (i > 0) row.float_text.Append(u", ");
    row.float_text.Append(floats[i].IsEmpty() ? std::u16string_view(kNoFloatPlace) : floats[i].view());
  }
  return true;
}

// Tag form: the elements of a decoded type through FormatTagElements. Anything else (a structure,
// a type the table does not hold, an answer without one whole element) is shown as a hex
// dump after its type: "0x00DA: ..." for a type code, "0x0FCE: ..." for a structure's handle;
// a controller STRING also gives its text in the Meaning column.
void FormatTagTexts(std::span<const std::uint8_t> bytes, DecodedRow& row) {
  if (FormatTagElements(bytes, row) || bytes.size() <= 2) return;
  const bool structure =
      bytes.size() >= 4 && bytes[0] == CIP_STRUCTURE_MARKER && bytes[1] == CIP_STRUCTURE_MARKER_LENGTH;
  const std::size_t type_size = structure ? 4 : 2;
  const auto type = static_cast<std::uint16_t>(*ReadElement(bytes, type_size - 2, 2, false));
  row.hex.Format(u"0x%04X: ", type);
  AppendHexDump(bytes.subspan(type_size), row.hex);
  if (structure && type == CIP_STRING_STRUCTURE_HANDLE) row.meaning = StringElementsText(bytes.subspan(4));
}

}  // namespace

void FormatValue(const ElementValue& value, DecodedRow& row) {
  FormatIntegerTexts(value, row);
  AppendColumn(row.float_text, FloatText(value).view());
}

void AppendHexDump(std::span<const std::uint8_t> bytes, WideString& text) {
  // The log file's one-line dump, without its trailing blanks.
  WideString dump;
  LogFile::HexDump(bytes.data(), bytes.size(), LogFile::kHexDumpOneLine, dump);
  dump.TrimEnd();
  text.Append(dump.view());
}

RowStatistics UpdateRowStatistics(AddressEntry& entry, bool epath_form, const AliasData& alias,
                                  EPathByteOrder order) {
  if (entry.read_status != 1) return {};
  RowStatistics statistics;
  statistics.value = epath_form ? PushEpathValue(entry, alias, order) : PushTagValue(entry);
  statistics.percent = WidenExtremesAndPercent(entry, alias, statistics.value);
  return statistics;
}

bool RowSnapshot::Take(const AddressEntry& entry, bool epath, const AliasData& alias_data, double percent_now,
                       EPathByteOrder order) {
  // Field by field, so that a row that did not change costs no allocation.
  bool changed = false;
  const auto take = [&changed](auto& field, const auto& value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  take(epath_form, epath);
  take(byte_order, order);
  take(service, entry.service);
  take(class_id, entry.class_id);
  take(instance, entry.instance);
  take(attribute, entry.attribute);
  take(tag_name, entry.tag_name);
  take(read_status, entry.read_status);
  take(outcome, entry.outcome);
  take(response, entry.response);
  take(minimum, entry.minimum);
  take(maximum, entry.maximum);
  take(percent, percent_now);
  take(alias.text, alias_data.text);
  take(alias.minimum, alias_data.minimum);
  take(alias.maximum, alias_data.maximum);
  take(alias.flags, alias_data.flags);
  return changed;
}

void FormatRowTexts(const RowSnapshot& snapshot, DecodedRow& row) {
  row = DecodedRow();
  if (snapshot.epath_form) {
    row.name.Format(u"%s / %u / %u", ClassName(snapshot.class_id), snapshot.instance, snapshot.attribute);
  } else {
    row.name.Format(u"%s", snapshot.tag_name);
  }
  const std::span<const std::uint8_t> bytes(snapshot.response);
  if (snapshot.epath_form) {
    const std::span<const std::uint8_t> answer =
        snapshot.read_status == 1 ? bytes : std::span<const std::uint8_t>();
    if (const auto meaning = DescribeAttribute(snapshot.meanings, snapshot.service, snapshot.class_id,
                                               snapshot.instance, snapshot.attribute, answer)) {
      row.meaning = WideString::FromUtf8Text(meaning->text);
      row.meaning_detail = WideString::FromUtf8Text(meaning->detail);
    }
  } else if (snapshot.read_status == 1) {
    if (const auto meaning = DescribeTagAnswer(bytes)) row.meaning = WideString::FromUtf8Text(*meaning);
  }
  if (snapshot.read_status != 1) return;
  row.size.Format(u"%u", static_cast<std::uint32_t>(bytes.size()));
  if (snapshot.epath_form) {
    const ElementValue value = EpathElement(bytes, snapshot.alias, snapshot.byte_order);
    FormatValue(value, row);
    if (value.width != 1 && value.width != 2 && value.width != 4) AppendHexDump(bytes, row.hex);
  } else {
    FormatTagTexts(bytes, row);
  }
  row.percent.Format(u"%.1f%%", snapshot.percent);
  row.minimum.Format(u"%.3f", snapshot.minimum);
  row.maximum.Format(u"%.3f", snapshot.maximum);
}

void DecodeRow(AddressEntry& entry, bool epath_form, const AliasData& alias, DecodedRow& row,
               EPathByteOrder order, const MeaningSource* meanings) {
  const RowStatistics statistics = UpdateRowStatistics(entry, epath_form, alias, order);
  RowSnapshot snapshot;
  snapshot.Take(entry, epath_form, alias, statistics.percent, order);
  snapshot.meanings = meanings;
  FormatRowTexts(snapshot, row);
  row.value = statistics.value;
}

}  // namespace quillmar

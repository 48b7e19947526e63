// Reading EDS text: sections, entries of comma-separated fields up to ';' (across lines),
// quoted strings with escapes, '$' comments; then the sections this program uses.
#include "core/eds_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace quillmar {
namespace {

struct Field {
  std::string text;
  bool quoted = false;
};

struct Entry {
  std::string section;  // lower case
  std::string keyword;  // as written
  std::vector<Field> fields;
  std::size_t line = 0;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

void Problem(std::vector<std::string>* problems, std::size_t line, const std::string& text) {
  // A hostile file could fill the list; the first few hundred say enough.
  if (problems != nullptr && problems->size() < 500)
    problems->push_back("line " + std::to_string(line) + ": " + text);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text of the file as UTF-8: kept when it is valid UTF-8 already, else read as ISO 8859-1 (the
// older files' character set), so that no invalid sequence reaches the window.
std::string Utf8OrLatin1(const std::string& text) {
  std::size_t i = 0;
  bool valid = true;
  while (i < text.size() && valid) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) {
      valid = false;
      break;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) valid = false;
    }
    i += length;
  }
  if (valid) return text;
  std::string converted;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
    } else {
      converted += static_cast<char>(0xC0 | (byte >> 6));
      converted += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return converted;
}

// Splits the text into entries. Every loop moves forward by at least one character, so any
// text ends in time proportional to its length.
class Scanner {
 public:
  Scanner(std::string_view text, std::vector<std::string>* problems) : text_(text), problems_(problems) {}

  // The next entry, one at a time, so that only one entry's fields are ever held; false at
  // the end of the text or after kMaxEdsEntries entries.
  bool Next(Entry& entry) {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c == '\n') {
        ++line_;
        ++position_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++position_;
      } else if (c == '$') {
        SkipLine();
      } else if (c == '[') {
        ReadSection();
      } else {
        entry = Entry();
        if (!ReadEntry(entry)) continue;
        if (++count_ > kMaxEdsEntries) {
          Problem(problems_, entry.line, "too many entries; the rest of the file is left out");
          position_ = text_.size();
          return false;
        }
        return true;
      }
    }
    return false;
  }

 private:
  void SkipLine() {
    while (position_ < text_.size() && text_[position_] != '\n') ++position_;
  }

  void ReadSection() {
    const std::size_t end = text_.find_first_of("]\n", position_);
    if (end == std::string_view::npos || text_[end] != ']') {
      Problem(problems_, line_, "a section name without ']'");
      SkipLine();
      return;
    }
    section_ = Lower(Trim(text_.substr(position_ + 1, end - position_ - 1)));
    position_ = end + 1;
  }

  bool AtLineStart(std::size_t at) const { return at == 0 || text_[at - 1] == '\n'; }

  // A keyword, '=', fields up to ';'. A bad entry is skipped up to its ';' or to the next
  // section, with a problem line.
  bool ReadEntry(Entry& entry) {
    entry.line = line_;
    entry.section = section_;
    const std::size_t equals = text_.find_first_of("=;\n", position_);
    if (equals == std::string_view::npos || text_[equals] != '=') {
      Problem(problems_, line_, "an entry without '='");
      SkipLine();
      return false;
    }
    entry.keyword = std::string(Trim(text_.substr(position_, equals - position_)));
    position_ = equals + 1;
    Field field;
    std::string raw;  // the unquoted text of the current field
    const auto finish_field = [&] {
      field.text = field.quoted ? Utf8OrLatin1(field.text) : Utf8OrLatin1(std::string(Trim(raw)));
      entry.fields.push_back(std::move(field));
      field = Field();
      raw.clear();
    };
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c == '"') {
        if (!ReadQuoted(field.text)) {
          Problem(problems_, entry.line, entry.keyword + ": a string without its closing quote");
          return false;
        }
        field.quoted = true;
        continue;
      }
      if (c == '$') {
        SkipLine();
        continue;
      }
      if (c == '[' && AtLineStart(position_)) {
        Problem(problems_, entry.line, entry.keyword + ": no ';' before the next section");
        return false;
      }
      ++position_;
      if (c == '\n') {
        ++line_;
        raw += ' ';
      } else if (c == ',') {
        if (entry.fields.size() >= kMaxEdsFields) {
          Problem(problems_, entry.line, entry.keyword + ": too many fields");
          SkipTo(';');
          return false;
        }
        finish_field();
      } else if (c == ';') {
        finish_field();
        return true;
      } else if (!field.quoted) {
        raw += c;
      }
    }
    Problem(problems_, entry.line, entry.keyword + ": no ';' before the end of the file");
    return false;
  }

  void SkipTo(char stop) {
    bool quoted = false;
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '\n') ++line_;
      if (c == '"') quoted = !quoted;
      if (c == stop && !quoted) return;
    }
  }

  // A string from its opening quote; false when the text ends first. The escapes are the C
  // ones; an unknown escape keeps its character.
  bool ReadQuoted(std::string& out) {
    ++position_;
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return true;
      if (c == '\n') ++line_;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (position_ >= text_.size()) return false;
      const char escaped = text_[position_++];
      switch (escaped) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'x': {
          int value = 0;
          int digits = 0;
          while (digits < 2 && position_ < text_.size() && HexDigit(text_[position_]) >= 0) {
            value = value * 16 + HexDigit(text_[position_++]);
            ++digits;
          }
          out += digits ? static_cast<char>(value) : 'x';
          break;
        }
        default:
          if (escaped >= '0' && escaped <= '7') {
            int value = escaped - '0';
            for (int digits = 1;
                 digits < 3 && position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '7';
                 ++digits) {
              value = value * 8 + (text_[position_++] - '0');
            }
            out += static_cast<char>(value & 0xFF);
          } else {
            if (escaped == '\n') ++line_;
            out += escaped;
          }
      }
    }
    return false;
  }

  std::string_view text_;
  std::vector<std::string>* problems_;
  std::size_t position_ = 0;
  std::size_t line_ = 1;
  std::size_t count_ = 0;
  std::string section_;
};

// What the kept data of one file may take: kMaxEdsKeptBytesPerByte times the file's size.
// Charged by what each kept item costs in memory, so that a file of the smallest entries
// that are kept ("1,," per enumeration value) cannot make much more of itself.
class KeptBudget {
 public:
  explicit KeptBudget(std::size_t file_bytes)
      : left_(kMaxEdsKeptBytesPerByte * file_bytes + kEdsKeptBytesAllowance) {}
  bool Take(std::size_t bytes) {
    if (bytes > left_) {
      left_ = 0;
      return false;
    }
    left_ -= bytes;
    return true;
  }

 private:
  std::size_t left_;
};

std::size_t KeptBytes(const EdsParameter& parameter) {
  // The parameter and the look-up entries the meanings make for it.
  return sizeof(EdsParameter) + 2 * 64 + parameter.link_path.size() + parameter.name.size() +
         parameter.units.size() + parameter.help.size();
}

std::size_t KeptBytes(const std::vector<std::pair<std::int64_t, std::string>>& texts) {
  std::size_t bytes = 64;
  for (const auto& [value, text] : texts) bytes += sizeof(value) + sizeof(std::string) + text.size();
  return bytes;
}

std::size_t KeptBytes(const EdsAssembly& assembly) {
  return sizeof(EdsAssembly) + 64 + assembly.name.size() + assembly.path.size() +
         assembly.members.size() * sizeof(EdsAssemblyMember);
}

std::optional<std::int64_t> Integer(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > (1ULL << 62)) {
    return std::nullopt;
  }
  const auto signed_value = static_cast<std::int64_t>(value);
  return negative ? -signed_value : signed_value;
}

std::optional<double> Number(std::string_view text) {
  if (const auto integer = Integer(text)) return static_cast<double>(*integer);
  text = Trim(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> Unsigned(std::string_view text) {
  const auto value = Integer(text);
  if (!value || *value < 0 || *value > 0xFFFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// "20 04 24 64" (spaces optional between pairs) as bytes; nothing for any other text.
std::optional<std::vector<std::uint8_t>> PathBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
    i += 2;
  }
  return bytes;
}

// The N of "ParamN", "EnumN", "AssemN" (case as written does not matter).
std::optional<std::uint32_t> NumberAfter(std::string_view keyword, std::string_view prefix) {
  if (keyword.size() <= prefix.size() || keyword.size() > prefix.size() + 9) return std::nullopt;
  if (Lower(keyword.substr(0, prefix.size())) != prefix) return std::nullopt;
  const std::string_view digits = keyword.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return Unsigned(digits);
}

const std::string& FieldText(const Entry& entry, std::size_t index) {
  static const std::string kEmpty;
  return index < entry.fields.size() ? entry.fields[index].text : kEmpty;
}

void ReadDevice(const Entry& entry, EdsFile& file, bool& has_vendor, bool& has_product) {
  const std::string key = Lower(entry.keyword);
  const std::string& value = FieldText(entry, 0);
  const auto number = Unsigned(value);
  if (key == "vendcode" && number) {
    file.vendor_code = *number;
    has_vendor = true;
  } else if (key == "prodcode" && number) {
    file.product_code = *number;
    has_product = true;
  } else if (key == "prodtype" && number) {
    file.product_type = *number;
  } else if (key == "majrev" && number) {
    file.major_revision = *number;
  } else if (key == "minrev" && number) {
    file.minor_revision = *number;
  } else if (key == "vendname") {
    file.vendor_name = value;
  } else if (key == "prodname") {
    file.product_name = value;
  }
}

std::optional<EdsParameter> ReadParameter(const Entry& entry, std::uint32_t number,
                                          std::vector<std::string>* problems) {
  if (entry.fields.size() < 7) {
    Problem(problems, entry.line, entry.keyword + ": fewer than 7 fields");
    return std::nullopt;
  }
  EdsParameter parameter;
  parameter.number = number;
  if (const auto path = PathBytes(FieldText(entry, 2))) {
    parameter.link_path = *path;
  } else {
    Problem(problems, entry.line, entry.keyword + ": a link path that is not hex bytes");
  }
  parameter.descriptor = Unsigned(FieldText(entry, 3)).value_or(0);
  parameter.data_type = Unsigned(FieldText(entry, 4)).value_or(0);
  parameter.data_size = Unsigned(FieldText(entry, 5)).value_or(0);
  parameter.name = FieldText(entry, 6);
  parameter.units = FieldText(entry, 7);
  parameter.help = FieldText(entry, 8);
  parameter.minimum = Number(FieldText(entry, 9));
  parameter.maximum = Number(FieldText(entry, 10));
  parameter.default_value = Number(FieldText(entry, 11));
  parameter.multiplier = Number(FieldText(entry, 12)).value_or(1);
  parameter.divisor = Number(FieldText(entry, 13)).value_or(1);
  parameter.base = Number(FieldText(entry, 14)).value_or(1);
  parameter.offset = Number(FieldText(entry, 15)).value_or(0);
  parameter.decimals =
      static_cast<int>(std::clamp<std::int64_t>(Integer(FieldText(entry, 20)).value_or(0), 0, 9));
  if (parameter.divisor == 0) {
    Problem(problems, entry.line, entry.keyword + ": a scaling divisor of 0, taken as 1");
    parameter.divisor = 1;
  }
  return parameter;
}

std::vector<std::pair<std::int64_t, std::string>> ReadEnum(const Entry& entry,
                                                           std::vector<std::string>* problems) {
  std::vector<std::pair<std::int64_t, std::string>> texts;
  for (std::size_t i = 0; i + 1 < entry.fields.size(); i += 2) {
    const auto value = Integer(entry.fields[i].text);
    if (!value) {
      Problem(problems, entry.line, entry.keyword + ": an enumeration value that is no number");
      continue;
    }
    texts.emplace_back(*value, entry.fields[i + 1].text);
  }
  return texts;
}

std::optional<EdsAssembly> ReadAssembly(const Entry& entry, std::uint32_t number,
                                        std::vector<std::string>* problems) {
  if (entry.fields.size() < 2) {
    Problem(problems, entry.line, entry.keyword + ": fewer than 2 fields");
    return std::nullopt;
  }
  EdsAssembly assembly;
  assembly.number = number;
  assembly.name = FieldText(entry, 0);
  if (const auto path = PathBytes(FieldText(entry, 1))) assembly.path = *path;
  assembly.size = Unsigned(FieldText(entry, 2));
  for (std::size_t i = 6; i + 1 < entry.fields.size(); i += 2) {
    EdsAssemblyMember member;
    const auto bits = Unsigned(entry.fields[i].text);
    if (!bits) {
      Problem(problems, entry.line, entry.keyword + ": a member size that is no number");
      return assembly;  // the members after it could not be placed
    }
    member.size_bits = *bits;
    member.parameter = NumberAfter(Trim(entry.fields[i + 1].text), "param");
    assembly.members.push_back(member);
  }
  return assembly;
}

}  // namespace

const EdsParameter* EdsFile::Parameter(std::uint32_t number) const {
  // Kept in the order of their numbers.
  const auto found = std::lower_bound(parameters.begin(), parameters.end(), number,
                                      [](const EdsParameter& p, std::uint32_t n) { return p.number < n; });
  return found != parameters.end() && found->number == number ? &*found : nullptr;
}

std::optional<LogicalAddress> ReadLogicalPath(const std::vector<std::uint8_t>& path) {
  LogicalAddress address;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::uint8_t segment = path[i];
    if ((segment & 0xE0) != 0x20) return std::nullopt;
    const unsigned format = segment & 0x03;
    std::uint32_t value = 0;
    if (format == 0) {
      if (i + 2 > path.size()) return std::nullopt;
      value = path[i + 1];
      i += 2;
    } else if (format == 1) {
      if (i + 4 > path.size()) return std::nullopt;
      value = path[i + 2] | (static_cast<std::uint32_t>(path[i + 3]) << 8);
      i += 4;
    } else {
      return std::nullopt;
    }
    switch ((segment >> 2) & 0x07) {
      case 0:
        address.class_id = value;
        break;
      case 1:
        address.instance = value;
        break;
      case 4:
        address.attribute = value;
        break;
      default:
        return std::nullopt;
    }
  }
  return address;
}

std::optional<EdsFile> ReadEdsText(std::string_view text, std::vector<std::string>* problems) {
  if (text.size() > kMaxEdsFileBytes) {
    Problem(problems, 0, "larger than " + std::to_string(kMaxEdsFileBytes) + " bytes");
    return std::nullopt;
  }
  // A byte-order mark is no part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Scanner scanner(text, problems);
  KeptBudget budget(text.size());
  bool over_budget = false;
  const auto keep = [&](std::size_t bytes, std::size_t line) {
    if (budget.Take(bytes)) return true;
    if (!over_budget) Problem(problems, line, "the file's data outgrows its bound; the rest is left out");
    over_budget = true;
    return false;
  };

  EdsFile file;
  bool has_vendor = false;
  bool has_product = false;
  std::unordered_set<std::uint32_t> parameter_numbers;
  std::unordered_map<std::uint32_t, std::vector<std::pair<std::int64_t, std::string>>> enums;
  Entry entry;
  while (!over_budget && scanner.Next(entry)) {
    if (entry.section == "device") {
      ReadDevice(entry, file, has_vendor, has_product);
    } else if (entry.section == "file") {
      if (Lower(entry.keyword) == "desctext") file.description = FieldText(entry, 0);
    } else if (entry.section == "params") {
      const auto number = NumberAfter(entry.keyword, "param");
      if (!number) continue;
      if (parameter_numbers.contains(*number)) {
        Problem(problems, entry.line, entry.keyword + ": given twice; the first one counts");
        continue;
      }
      auto parameter = ReadParameter(entry, *number, problems);
      if (!parameter || !keep(KeptBytes(*parameter), entry.line)) continue;
      parameter_numbers.insert(*number);
      file.parameters.push_back(std::move(*parameter));
    } else if (entry.section == "enumpar" || entry.section == "enum") {
      const auto number = NumberAfter(entry.keyword, "enum");
      if (!number) continue;
      auto texts = ReadEnum(entry, problems);
      if (keep(KeptBytes(texts), entry.line)) enums[*number] = std::move(texts);
    } else if (entry.section == "assembly") {
      const auto number = NumberAfter(entry.keyword, "assem");
      if (!number) continue;
      auto assembly = ReadAssembly(entry, *number, problems);
      if (assembly && keep(KeptBytes(*assembly), entry.line)) file.assemblies.push_back(std::move(*assembly));
    }
  }
  if (!has_vendor || !has_product) {
    Problem(problems, 0, "no [Device] section with VendCode and ProdCode");
    return std::nullopt;
  }
  for (EdsParameter& parameter : file.parameters) {
    const auto found = enums.find(parameter.number);
    if (found != enums.end()) parameter.enum_texts = std::move(found->second);
  }
  std::sort(file.parameters.begin(), file.parameters.end(),
            [](const EdsParameter& a, const EdsParameter& b) { return a.number < b.number; });
  return file;
}

}  // namespace quillmar

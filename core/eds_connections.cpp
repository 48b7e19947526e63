// Reading the [Connection Manager] section of an EDS file: application type, sizes, RPIs and the connection
// path.
#include "core/eds_connections.h"

#include <cctype>
#include <cstdlib>

#include "core/eds_file.h"

namespace quillmar {

namespace {

// Trigger and transport word: bits 24-26 name the application type.
constexpr std::uint32_t kListenOnlyBit = 1u << 24;
constexpr std::uint32_t kInputOnlyBit = 1u << 25;
constexpr std::uint32_t kExclusiveOwnerBit = 1u << 26;
// Connection parameters word: bits 20-23 the T->O connection types (bit 21 multicast, 22 point-to-point).
constexpr std::uint32_t kT2oMulticastBit = 1u << 21;
constexpr std::uint32_t kT2oPointToPointBit = 1u << 22;
// Field positions in a ConnectionN entry.
enum Field : std::size_t {
  kTriggerTransport = 0,
  kParameters = 1,
  kO2tRpi = 2,
  kO2tSize = 3,
  kO2tFormat = 4,
  kT2oRpi = 5,
  kT2oSize = 6,
  kT2oFormat = 7,
  kName = 12,
  kPath = 14,
};

struct RawEntry {
  std::size_t line = 0;
  std::string keyword;
  std::vector<std::string> fields;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The entries of the [Connection Manager] section: keyword = fields separated by ',' up to
// ';', '$' comments to the end of a line, quoted strings kept whole. One pass over the text.
std::vector<RawEntry> SectionEntries(std::string_view text) {
  std::vector<RawEntry> entries;
  bool inside = false;
  std::size_t line = 1;
  RawEntry entry;
  std::string field;
  bool quoted = false;
  bool haveKeyword = false;
  for (std::size_t i = 0; i < text.size() && text.size() <= kMaxEdsFileBytes; ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (quoted) {
      if (c == '"')
        quoted = false;
      else
        field += c;
      continue;
    }
    if (c == '$') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    if (c == '[' && !haveKeyword && Trim(field).empty()) {
      const auto end = text.find(']', i);
      if (end == std::string_view::npos) break;
      inside = Lower(Trim(text.substr(i + 1, end - i - 1))) == "connection manager";
      i = end;
      field.clear();
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '=' && !haveKeyword) {
      entry.keyword = Trim(field);
      entry.line = line;
      haveKeyword = true;
      field.clear();
    } else if ((c == ',' || c == ';') && haveKeyword) {
      if (entry.fields.size() < kMaxEdsFields) entry.fields.push_back(Trim(field));
      field.clear();
      if (c == ';') {
        if (inside) entries.push_back(std::move(entry));
        entry = RawEntry{};
        haveKeyword = false;
      }
    } else {
      field += c;
    }
  }
  return entries;
}

std::optional<std::uint32_t> Unsigned(const std::string& text) {
  if (text.empty() || text[0] == '-') return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (*end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> After(const std::string& text, std::string_view prefix) {
  if (Lower(text.substr(0, prefix.size())) != prefix) return std::nullopt;
  return Unsigned(text.substr(prefix.size()));
}

// A number, or a ParamN whose default stands for it.
std::optional<std::uint32_t> Value(const std::string& text, const EdsFile* file) {
  if (auto number = Unsigned(text)) return number;
  if (auto param = After(text, "param"); param && file) {
    if (const EdsParameter* p = file->Parameter(*param); p && p->default_value && *p->default_value >= 0) {
      return static_cast<std::uint32_t>(*p->default_value);
    }
  }
  return std::nullopt;
}

// A size, or else the size of the AssemN the format field names.
std::optional<std::uint32_t> Size(const std::string& size, const std::string& format, const EdsFile* file) {
  if (auto value = Value(size, file)) return value;
  if (auto assembly = After(format, "assem"); assembly && file) {
    for (const EdsAssembly& a : file->assemblies) {
      if (a.number == *assembly && a.size) return a.size;
    }
  }
  return std::nullopt;
}

// Hex byte pairs, spaces between them allowed.
std::optional<std::vector<std::uint8_t>> PathBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) return std::nullopt;
  return bytes;
}

// Class 0x04, configuration instance (0x24/0x25), then one or two connection points
// (0x2C/0x2D): with two, the first is consumed (O->T). XXX: the access library reads the same
// segments on its side; the program keeps its own small reader of the EDS text's path.
bool ReadPath(const std::vector<std::uint8_t>& path, EdsConnection& connection) {
  std::vector<std::uint16_t> points;
  for (std::size_t i = 0; i < path.size();) {
    const std::uint8_t segment = path[i];
    std::uint16_t value = 0;
    if (segment == 0x80) break;  // configuration data follow; the rest is not ours to read
    if (segment & 0x01) {
      if (i + 4 > path.size()) return false;
      value = static_cast<std::uint16_t>(path[i + 2] | path[i + 3] << 8);
      i += 4;
    } else {
      if (i + 2 > path.size()) return false;
      value = path[i + 1];
      i += 2;
    }
    switch (segment & 0xFE) {
      case 0x20:
        break;
      case 0x24:
        connection.config_instance = value;
        break;
      case 0x2C:
        points.push_back(value);
        break;
      default:
        return false;
    }
  }
  if (points.empty() || points.size() > 2) return false;
  if (points.size() == 2) connection.o2t_instance = points[0];
  connection.t2o_instance = points.back();
  return true;
}

}  // namespace

std::vector<EdsConnection> ReadEdsConnections(std::string_view text, std::vector<std::string>* problems) {
  const auto file = ReadEdsText(text);
  const EdsFile* eds = file ? &*file : nullptr;
  std::vector<EdsConnection> connections;
  auto problem = [&](const RawEntry& entry, const std::string& what) {
    if (problems)
      problems->push_back("line " + std::to_string(entry.line) + ": " + entry.keyword + ": " + what);
  };
  for (const RawEntry& entry : SectionEntries(text)) {
    const auto number = After(entry.keyword, "connection");
    if (!number) continue;
    if (entry.fields.size() <= kPath) {
      problem(entry, "fewer fields than a connection has");
      continue;
    }
    EdsConnection connection;
    connection.number = *number;
    connection.name = entry.fields[kName];
    connection.trigger_transport = Unsigned(entry.fields[kTriggerTransport]).value_or(0);
    connection.parameters = Unsigned(entry.fields[kParameters]).value_or(0);
    connection.kind = connection.trigger_transport & kExclusiveOwnerBit ? EdsConnectionKind::kExclusiveOwner
                      : connection.trigger_transport & kInputOnlyBit    ? EdsConnectionKind::kInputOnly
                      : connection.trigger_transport & kListenOnlyBit   ? EdsConnectionKind::kListenOnly
                                                                        : EdsConnectionKind::kOther;
    connection.t2o_multicast_only =
        (connection.parameters & kT2oMulticastBit) && !(connection.parameters & kT2oPointToPointBit);
    connection.o2t_rpi_microseconds = Value(entry.fields[kO2tRpi], eds);
    connection.t2o_rpi_microseconds = Value(entry.fields[kT2oRpi], eds);
    connection.o2t_size = Size(entry.fields[kO2tSize], entry.fields[kO2tFormat], eds);
    connection.t2o_size = Size(entry.fields[kT2oSize], entry.fields[kT2oFormat], eds);
    const auto path = PathBytes(entry.fields[kPath]);
    if (!path || !ReadPath(*path, connection)) {
      problem(entry, "a path other than assembly instances: " + entry.fields[kPath]);
      continue;
    }
    if (!connection.t2o_size) {
      problem(entry, "no T->O size");
      continue;
    }
    connections.push_back(std::move(connection));
  }
  return connections;
}

const EdsConnection* FindEdsConnection(const std::vector<EdsConnection>& connections, std::string_view name) {
  for (const EdsConnection& connection : connections) {
    if (connection.name == name) return &connection;
  }
  return nullptr;
}

}  // namespace quillmar

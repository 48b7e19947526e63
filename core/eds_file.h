// A device's data sheet (EDS file): its identity, parameters, enumerations and assemblies,
// read from the text without ever failing on one bad entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

// One [Params] entry "ParamN = ...".
struct EdsParameter {
  std::uint32_t number = 0;
  std::vector<std::uint8_t> link_path;  // the path bytes; empty when the entry gives none
  std::uint32_t descriptor = 0;
  std::uint32_t data_type = 0;  // the CIP type code (0xC7 UINT ...)
  std::uint32_t data_size = 0;
  std::string name;
  std::string units;
  std::string help;
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::optional<double> default_value;
  double multiplier = 1;
  double divisor = 1;
  double base = 1;
  double offset = 0;
  int decimals = 0;
  std::vector<std::pair<std::int64_t, std::string>> enum_texts;  // from the [EnumPar] entry

  // The descriptor's bit that says the scaling fields apply.
  static constexpr std::uint32_t kScalingBit = 0x0004;
};

struct EdsAssemblyMember {
  std::uint32_t size_bits = 0;
  std::optional<std::uint32_t> parameter;  // the ParamN it refers to
};

// One [Assembly] entry "AssemN = ...".
struct EdsAssembly {
  std::uint32_t number = 0;
  std::string name;
  std::vector<std::uint8_t> path;
  std::optional<std::uint32_t> size;  // bytes
  std::vector<EdsAssemblyMember> members;
};

struct EdsFile {
  std::string description;  // [File] DescText
  std::uint32_t vendor_code = 0;
  std::string vendor_name;
  std::uint32_t product_type = 0;
  std::uint32_t product_code = 0;
  std::uint32_t major_revision = 0;
  std::uint32_t minor_revision = 0;
  std::string product_name;
  std::vector<EdsParameter> parameters;  // ordered by number
  std::vector<EdsAssembly> assemblies;

  // In the order of their numbers (each number once).
  const EdsParameter* Parameter(std::uint32_t number) const;
};

// The limits that keep a hostile file from taking the program's memory or time.
inline constexpr std::size_t kMaxEdsFileBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxEdsFields = 4096;  // per entry
inline constexpr std::size_t kMaxEdsEntries = 100000;
// What is kept of a file (parameters, enumeration texts, assemblies and the look-ups made for
// them, counted by their size in memory) stays below this many times the file's size, plus
// a small allowance; what would go past it is left out with a problem line.
inline constexpr std::size_t kMaxEdsKeptBytesPerByte = 8;
inline constexpr std::size_t kEdsKeptBytesAllowance = 64 * 1024;

// Reads the text of an EDS file. An entry that cannot be read is skipped with a line in
// `problems` ("line 12: Param3: ..."); nothing at all (nullopt) when the text is no EDS
// file: too large, or without a [Device] section that names vendor and product.
std::optional<EdsFile> ReadEdsText(std::string_view text, std::vector<std::string>* problems = nullptr);

// The logical class, instance and attribute a path names; nullopt for a path of other
// segments or one cut short.
struct LogicalAddress {
  std::optional<std::uint32_t> class_id;
  std::optional<std::uint32_t> instance;
  std::optional<std::uint32_t> attribute;
};
std::optional<LogicalAddress> ReadLogicalPath(const std::vector<std::uint8_t>& path);

}  // namespace quillmar

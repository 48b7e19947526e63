// quillmar-cli's output: value rows and devices as an aligned table, CSV or JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_arguments.h"
#include "core/value_export.h"

namespace quillmar::cli {

// One value row as the value table shows it.
struct ValueRow {
  std::string name;  // the alias when the address has one, else the address name
  std::string size;
  std::string hex;
  std::string dec;
  std::string float_text;
  std::string bin;
  std::string alias;
  bool ok = false;
  std::string meaning;          // the Meaning column: "Product Name: Quillmar Demo Adapter"
  std::string meaning_name;     // the attribute's or parameter's name alone
  std::optional<double> typed;  // the typed number where the attribute's type is numeric
  // Why the row's read ended as it did; JSON carries it as "status".
  struct Status {
    std::string kind = "success";
    std::uint32_t general = 0;
    std::vector<std::uint16_t> extended;
    std::string text;
  } status;
  std::string time;          // when the answer came, ISO 8601 (JSON carries it)
  std::int64_t time_ns = 0;  // the same moment in nanoseconds since 1970 UTC (line protocol)
  // The row's address: service, class, instance and attribute, or the tag and its element count.
  struct Address {
    bool epath = true;
    std::uint32_t service = 0;
    std::uint32_t class_id = 0;
    std::uint32_t instance = 0;
    std::uint32_t attribute = 0;
    std::string tag;
    std::uint32_t elements = 0;
  } address;
  // What the answer holds as numbers: one, one per element of a tag array, or none.
  std::vector<double> numbers;
};

// One device of a search.
struct DeviceRow {
  std::string address;
  std::uint32_t port = 0;
  std::uint32_t vendor_id = 0;
  std::string vendor;  // "%u [name]" or the number
  std::uint32_t device_type = 0;
  std::uint32_t product_code = 0;
  std::uint32_t revision_major = 0;
  std::uint32_t revision_minor = 0;
  std::uint32_t serial_number = 0;
  std::uint32_t status = 0;
  std::string product_name;
};

// Table: a header and aligned columns, the Meaning column last. CSV: the value log's lines
// ("d.m.yyyy;h:mm:ss;name; hex;float;alias") with the given time. JSON: one array per line for
// each cycle, with numbers as numbers. JSON lines: one object per row. Influx: one line per row
// and per number (see InfluxLines). `host` names the device: the table's first column, the JSON
// objects' "host", the influx tag; empty leaves it out.
std::string FormatValueRows(const std::vector<ValueRow>& rows, OutputFormat format, const LocalTime& time,
                            const std::string& host = {});

// A row as InfluxDB line protocol: measurement "quillmar", the tags host, class, instance and
// attribute (service where it is not Get Attribute Single) or tag, sorted by key as the database
// prefers; the fields value (a float) and status (the outcome's kind); the row's time in
// nanoseconds. A row of several numbers gives a line per element with the tag element (from 0);
// a row without a number gives the status alone.
std::string InfluxLines(const ValueRow& row, const std::string& host);

// A tag key, tag value or field key as line protocol takes it: commas, equals signs, blanks and
// backslashes escaped with a backslash (a name ending in a backslash would otherwise escape the
// character after it); line breaks, which the protocol cannot carry, become blanks.
std::string InfluxTagText(const std::string& text);
std::string FormatDeviceRows(const std::vector<DeviceRow>& devices, OutputFormat format);

// A text as a JSON string literal, with quotes.
std::string JsonString(const std::string& text);

}  // namespace quillmar::cli

// Writing value rows and devices for people (aligned table), for the value log's CSV layout and as JSON.
#include "cli/row_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "eip/library/codes/cip_codes.h"

#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

std::string AlignedTable(const std::vector<std::vector<std::string>>& lines, const std::vector<bool>& right) {
  std::vector<std::size_t> widths;
  for (const auto& line : lines) {
    widths.resize(std::max(widths.size(), line.size()), 0);
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], DecodeUtf8(line[c]).size());
  }
  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      const std::size_t pad = widths[c] - DecodeUtf8(line[c]).size();
      const bool last = c + 1 == line.size();
      if (c > 0) text += "  ";
      if (c < right.size() && right[c]) text += std::string(pad, ' ') + line[c];
      else text += line[c] + (last ? std::string() : std::string(pad, ' '));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

// The numbers of a ", "-separated cell ("1, -2, 3.500") as a JSON array; texts that are no
// number (an empty cell, a hex dump) give an empty array.
std::string JsonNumbers(const std::string& cell) {
  std::string out = "[";
  std::size_t start = 0;
  bool first = true;
  while (start < cell.size()) {
    std::size_t end = cell.find(", ", start);
    if (end == std::string::npos) end = cell.size();
    const std::string item = cell.substr(start, end - start);
    double number = 0;
    const auto [ptr, error] = std::from_chars(item.data(), item.data() + item.size(), number);
    if (error == std::errc() && ptr == item.data() + item.size() && !item.empty()) {
      if (!first) out += ",";
      out += item;
      first = false;
    } else if (!item.empty()) {
      return "[]";
    }
    start = end + 2;
  }
  return out + "]";
}

// A finite number in the shortest form that reads back the same; JSON has no NaN or infinity.
std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "null";
}

// The fields of a JSON value row after its name and time (and host): ",\"ok\":...", up to its
// status object.
std::string JsonRowFields(const ValueRow& row) {
  std::string out = std::string(",\"ok\":") + (row.ok ? "true" : "false");
  if (row.ok) {
    std::uint64_t size = 0;
    std::from_chars(row.size.data(), row.size.data() + row.size.size(), size);
    out += ",\"size\":" + std::to_string(size) + ",\"hex\":" + JsonString(row.hex) +
           ",\"dec\":" + JsonNumbers(row.dec) + ",\"float\":" + JsonNumbers(row.float_text) +
           ",\"bin\":" + JsonString(row.bin);
  }
  out += ",\"alias\":" + JsonString(row.alias);
  // The row's "name" is its address or alias; what the attribute is called and what its
  // value means are fields of their own.
  out += ",\"meaning\":" + JsonString(row.meaning) + ",\"meaning_name\":" + JsonString(row.meaning_name);
  if (row.typed) out += ",\"typed\":" + JsonNumber(*row.typed);
  out += ",\"status\":{\"kind\":" + JsonString(row.status.kind) +
         ",\"general\":" + std::to_string(row.status.general) + ",\"extended\":[";
  for (std::size_t w = 0; w < row.status.extended.size(); ++w) {
    out += (w > 0 ? "," : "") + std::to_string(row.status.extended[w]);
  }
  return out + "],\"text\":" + JsonString(row.status.text) + "}";
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string FormatValueRows(const std::vector<ValueRow>& rows, OutputFormat format, const LocalTime& time,
                            const std::string& host) {
  switch (format) {
    case OutputFormat::kTable: {
      std::vector<std::vector<std::string>> lines = {
          {"Name", "Size", "Hex", "Dec", "Float", "Bin", "Meaning"}};
      for (const ValueRow& row : rows) {
        if (row.ok) {
          lines.push_back({row.name, row.size, row.hex, row.dec, row.float_text, row.bin, row.meaning});
        } else {
          // The meaning of a failed row is the attribute's name alone.
          lines.push_back({row.name, "-", "no answer", "", "", "", row.meaning});
        }
      }
      std::vector<bool> right = {false, true, true, true, true, true, false};
      if (!host.empty()) {
        lines[0].insert(lines[0].begin(), "Host");
        for (std::size_t i = 1; i < lines.size(); ++i) lines[i].insert(lines[i].begin(), host);
        right.insert(right.begin(), false);
      }
      return AlignedTable(lines, right);
    }
    case OutputFormat::kCsv: {
      std::string out;
      for (const ValueRow& row : rows) {
        const ValueRowTexts texts{WideString(DecodeUtf8(row.name)), WideString(DecodeUtf8(row.hex)),
                                  WideString(DecodeUtf8(row.float_text)), WideString(DecodeUtf8(row.alias))};
        out += EncodeUtf8(ValueLogLine(time, texts).view()) + "\r\n";  // the log file ends each line so
      }
      return out;
    }
    case OutputFormat::kJson: {
      std::string out = "[";
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const ValueRow& row = rows[i];
        if (i > 0) out += ",";
        out += "{\"name\":" + JsonString(row.name) + ",\"time\":" + JsonString(row.time);
        if (!host.empty()) out += ",\"host\":" + JsonString(host);
        out += JsonRowFields(row) + "}";
      }
      return out + "]\n";
    }
    case OutputFormat::kJsonLines: {
      std::string out;
      for (const ValueRow& row : rows) {
        out += "{\"time\":" + JsonString(row.time);
        if (!host.empty()) out += ",\"host\":" + JsonString(host);
        out += ",\"name\":" + JsonString(row.name);
        const ValueRow::Address& a = row.address;
        if (a.epath) {
          out += ",\"service\":" + std::to_string(a.service) + ",\"class\":" + std::to_string(a.class_id) +
                 ",\"instance\":" + std::to_string(a.instance) +
                 ",\"attribute\":" + std::to_string(a.attribute);
        } else {
          out += ",\"tag\":" + JsonString(a.tag) + ",\"elements\":" + std::to_string(a.elements);
        }
        // One number as itself, the elements of an array as an array; no number, no "value".
        if (row.numbers.size() == 1) {
          out += ",\"value\":" + JsonNumber(row.numbers[0]);
        } else if (!row.numbers.empty()) {
          out += ",\"value\":[";
          for (std::size_t i = 0; i < row.numbers.size(); ++i)
            out += (i > 0 ? "," : "") + JsonNumber(row.numbers[i]);
          out += "]";
        }
        out += JsonRowFields(row) + "}\n";
      }
      return out;
    }
    case OutputFormat::kInflux: {
      std::string out;
      for (const ValueRow& row : rows) out += InfluxLines(row, host);
      return out;
    }
  }
  return {};
}

std::string InfluxTagText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      out += "\\ ";
      continue;
    }
    if (c == ',' || c == '=' || c == ' ') out += '\\';
    out += c;
  }
  return out;
}

std::string InfluxLines(const ValueRow& row, const std::string& host) {
  // Tags sorted by key; a tag without a value is left out, as the protocol requires.
  std::vector<std::pair<std::string, std::string>> tags;
  const ValueRow::Address& a = row.address;
  if (a.epath) {
    tags = {{"attribute", std::to_string(a.attribute)},
            {"class", std::to_string(a.class_id)},
            {"instance", std::to_string(a.instance)}};
    if (a.service != cip::kGetAttributeSingle) tags.emplace_back("service", std::to_string(a.service));
  } else {
    tags = {{"tag", a.tag}};
  }
  if (!host.empty()) tags.emplace_back("host", host);
  std::string status = row.status.kind;
  for (char& c : status) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string escaped_status;
  for (const char c : status) {
    if (c == '"' || c == '\\') escaped_status += '\\';
    escaped_status += c;
  }
  const std::string time = std::to_string(row.time_ns);
  const auto line = [&](const std::vector<std::pair<std::string, std::string>>& extra,
                        std::optional<double> value) {
    std::vector<std::pair<std::string, std::string>> all = tags;
    all.insert(all.end(), extra.begin(), extra.end());
    std::sort(all.begin(), all.end());
    std::string out = "quillmar";
    for (const auto& [key, text] : all) {
      if (!text.empty()) out += "," + key + "=" + InfluxTagText(text);
    }
    out += " ";
    // A float field; a number that is not finite has no line protocol form and is left out.
    if (value && std::isfinite(*value)) out += "value=" + JsonNumber(*value) + ",";
    out += "status=\"" + escaped_status + "\" " + time + "\n";
    return out;
  };
  if (row.numbers.size() <= 1) {
    return line({}, row.numbers.empty() ? std::nullopt : std::optional<double>(row.numbers[0]));
  }
  std::string out;
  for (std::size_t i = 0; i < row.numbers.size(); ++i)
    out += line({{"element", std::to_string(i)}}, row.numbers[i]);
  return out;
}

std::string FormatDeviceRows(const std::vector<DeviceRow>& devices, OutputFormat format) {
  const auto revision = [](const DeviceRow& d) {
    return std::to_string(d.revision_major) + "." + std::to_string(d.revision_minor);
  };
  const auto hex = [](std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return std::string(text);
  };
  switch (format) {
    case OutputFormat::kTable: {
      std::vector<std::vector<std::string>> lines = {
          {"Address", "Port", "Vendor", "Type", "Product", "Revision", "Serial", "Status", "Name"}};
      for (const DeviceRow& d : devices) {
        lines.push_back({d.address, std::to_string(d.port), d.vendor, std::to_string(d.device_type),
                         std::to_string(d.product_code), revision(d), hex(d.serial_number, 8),
                         hex(d.status, 4), d.product_name});
      }
      return AlignedTable(lines, {false, true, false, true, true, true, false, false, false});
    }
    case OutputFormat::kCsv: {
      std::string out = "Address;Port;Vendor;Type;Product;Revision;Serial;Status;Name\r\n";
      for (const DeviceRow& d : devices) {
        out += d.address + ";" + std::to_string(d.port) + ";" + d.vendor + ";" + std::to_string(d.device_type) + ";" +
               std::to_string(d.product_code) + ";" + revision(d) + ";" + hex(d.serial_number, 8) + ";" +
               hex(d.status, 4) + ";" + d.product_name + "\r\n";
      }
      return out;
    }
    case OutputFormat::kJson: {
      std::string out = "[";
      for (std::size_t i = 0; i < devices.size(); ++i) {
        const DeviceRow& d = devices[i];
        if (i > 0) out += ",";
        out += "{\"address\":" + JsonString(d.address) + ",\"port\":" + std::to_string(d.port) +
               ",\"vendor_id\":" + std::to_string(d.vendor_id) + ",\"vendor\":" + JsonString(d.vendor) +
               ",\"device_type\":" + std::to_string(d.device_type) + ",\"product_code\":" +
               std::to_string(d.product_code) + ",\"revision\":" + JsonString(revision(d)) +
               ",\"serial_number\":" + std::to_string(d.serial_number) + ",\"status\":" + std::to_string(d.status) +
               ",\"product_name\":" + JsonString(d.product_name) + "}";
      }
      return out + "]\n";
    }
    case OutputFormat::kJsonLines:
    case OutputFormat::kInflux:
      break;  // the command line refuses them for a search
  }
  return {};
}

}  // namespace quillmar::cli

// Writing value rows and devices for people (aligned table), for the value log's CSV layout and as JSON.
#include "cli/row_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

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

std::string FormatValueRows(const std::vector<ValueRow>& rows, OutputFormat format, const LocalTime& time) {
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
      return AlignedTable(lines, {false, true, true, true, true, true, false});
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
        out += "{\"name\":" + JsonString(row.name) + ",\"time\":" + JsonString(row.time) +
               ",\"ok\":" + (row.ok ? "true" : "false");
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
        out +=
            ",\"meaning\":" + JsonString(row.meaning) + ",\"meaning_name\":" + JsonString(row.meaning_name);
        if (row.typed) out += ",\"typed\":" + JsonNumber(*row.typed);
        out += ",\"status\":{\"kind\":" + JsonString(row.status.kind) +
               ",\"general\":" + std::to_string(row.status.general) + ",\"extended\":[";
        for (std::size_t w = 0; w < row.status.extended.size(); ++w) {
          out += (w > 0 ? "," : "") + std::to_string(row.status.extended[w]);
        }
        out += "],\"text\":" + JsonString(row.status.text) + "}}";
      }
      return out + "]\n";
    }
  }
  return {};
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
  }
  return {};
}

}  // namespace quillmar::cli

// Formatting of discovered identity items as the discovery text.
#include "eip/library/wire/discovery_text.h"

#include "endpoint/ipv4_endpoint.h"

namespace quillmar::eip {

namespace {

void appendLine(std::string& text, const char* key, const std::string& value) {
  text.append(key);
  text.push_back(';');
  text.append(value);
  text.push_back('\n');
}

std::string recordOf(const IdentityItem& item) {
  std::string text;
  appendLine(text, "device", FormatIpv4(item.address));
  appendLine(text, "device.port", std::to_string(item.port));
  appendLine(text, "device.vendor_id", std::to_string(item.vendorId));
  appendLine(text, "device.device_type", std::to_string(item.deviceType));
  appendLine(text, "device.product_code", std::to_string(item.productCode));
  appendLine(text, "device.revision_major", std::to_string(item.revisionMajor));
  appendLine(text, "device.revision_minor", std::to_string(item.revisionMinor));
  appendLine(text, "device.status", std::to_string(item.status));
  appendLine(text, "device.serial_number", std::to_string(item.serialNumber));
  appendLine(text, "device.product_name", productNameForText(item.productName));
  return text;
}

std::string leftOutLine(std::size_t count) {
  return std::string(kLeftOutKey) + ";" + std::to_string(count) + "\n";
}

}  // namespace

std::string productNameForText(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (const char c : name) {
    if (c == '\n') {
      text.append(kLineFeedPicture);
    } else if (c == '\r') {
      text.append(kCarriageReturnPicture);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string formatDiscoveryText(const std::vector<IdentityItem>& items) {
  std::string text;
  for (const IdentityItem& item : items) text += recordOf(item);
  return text;
}

std::string advertisedLine(std::uint32_t address, std::uint16_t port) {
  return std::string(kAdvertisedKey) + ";" + FormatIpv4Endpoint(address, port) + "\n";
}

std::optional<std::string> formatDiscoveryText(const std::vector<IdentityItem>& items, std::size_t capacity,
                                               std::size_t alreadyLeftOut,
                                               std::span<const std::string> extraLines) {
  const auto recordAt = [&](std::size_t index) {
    std::string record = recordOf(items[index]);
    if (index < extraLines.size()) record += extraLines[index];
    return record;
  };
  std::string text;
  for (std::size_t index = 0; index < items.size(); ++index) text += recordAt(index);
  if (alreadyLeftOut == 0 && text.size() <= capacity) return text;
  // Room for the closing line is kept with the largest count it could carry.
  const std::size_t reserve = leftOutLine(items.size() + alreadyLeftOut).size();
  if (reserve > capacity) return std::nullopt;
  text.clear();
  std::size_t kept = 0;
  for (; kept < items.size(); ++kept) {
    const std::string record = recordAt(kept);
    if (text.size() + record.size() + reserve > capacity) break;
    text += record;
  }
  text += leftOutLine(items.size() - kept + alreadyLeftOut);
  return text;
}

}  // namespace quillmar::eip

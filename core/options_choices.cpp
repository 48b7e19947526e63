// Broadcast address items and refresh period parsing of the options dialog.
#include "core/options_choices.h"

namespace quillmar {

std::uint32_t BroadcastOf(std::uint32_t address, std::uint32_t mask) { return address | ~mask; }

bool ParseDottedAddress(std::u16string_view text, std::uint32_t& address) {
  std::uint32_t result = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::uint32_t part = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 4) {
      part = part * 10 + static_cast<std::uint32_t>(text[i] - u'0');
      ++i;
      ++digits;
    }
    if (digits == 0 || part > 255) return false;
    result = (result << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != u'.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  address = result;
  return true;
}

WideString BroadcastItemText(std::u16string_view broadcast, std::u16string_view interface_name) {
  WideString text(broadcast);
  if (!interface_name.empty()) {
    text.Append(u" - ");
    text.Append(interface_name);
  }
  return text;
}

std::vector<WideString> BroadcastItems(const InterfaceEnumerator& enumerator) {
  std::vector<WideString> items;
  for (const auto& record : enumerator.interfaces()) {
    WideString address, mask;
    for (std::size_t i = 0; record.AddressAt(i, address, mask); ++i) {
      std::uint32_t a = 0, m = 0;
      if (!ParseDottedAddress(address.view(), a) || !ParseDottedAddress(mask.view(), m)) continue;
      items.push_back(BroadcastItemText(DottedAddress(BroadcastOf(a, m)).view(), record.name().view()));
    }
  }
  return items;
}

WideString BroadcastFromItem(std::u16string_view item_text) {
  // "address - interface" or "address (all interfaces)": a dotted address has no blank.
  const std::size_t separator = item_text.find(u' ');
  return WideString(item_text.substr(0, separator));
}

std::uint32_t ParseRefreshPeriod(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  // A plus sign reads as "%u" reads it; a minus sign would wrap there into a period of
  // weeks, so a negative text counts as no number.
  if (i < text.size() && text[i] == u'+') ++i;
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return 0;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - u'0');
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;  // a longer number than the period can hold
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace quillmar

// What the options dialog offers and takes: broadcast items of the local interfaces and the
// refresh period typed by the user.
#pragma once

#include <cstdint>
#include <vector>

#include "net/interface_list.h"
#include "text/wide_string.h"

namespace quillmar {

// The network's broadcast address: address OR NOT mask.
std::uint32_t BroadcastOf(std::uint32_t address, std::uint32_t mask);
// Parses dotted IPv4 text ("192.168.1.20") into host byte order.
bool ParseDottedAddress(std::u16string_view text, std::uint32_t& address);
// "broadcast - name", or just the broadcast address when the name is empty.
WideString BroadcastItemText(std::u16string_view broadcast, std::u16string_view interface_name);
// One item per IPv4 address of every interface, in list order (the combo box sorts them).
std::vector<WideString> BroadcastItems(const InterfaceEnumerator& enumerator);
// The broadcast address of an item: its text up to the first blank (" - name", " (all interfaces)").
WideString BroadcastFromItem(std::u16string_view item_text);
// The refresh field as an unsigned decimal number; anything else gives 0.
std::uint32_t ParseRefreshPeriod(std::u16string_view text);

}  // namespace quillmar

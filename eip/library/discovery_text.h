// The key;value text that describes discovered devices to the program.
#pragma once

#include <string>
#include <vector>

#include "eip/library/identity_item.h"

namespace quillmar::eip {

// Ten lines per item in the given order, each "key;value" ended by one line feed.
std::string formatDiscoveryText(const std::vector<IdentityItem>& items);

}  // namespace quillmar::eip

// The bytes of the discovery text as wide text: UTF-8 where they are UTF-8, Latin-1 where not.
#pragma once

#include <string_view>

#include "text/wide_string.h"

namespace quillmar {

// Devices name themselves in whatever encoding their maker chose, not in this machine's
// locale: modern ones in UTF-8, older ones in a Windows code page such as cp1252. Each run
// of bytes that forms valid UTF-8 is decoded as UTF-8; every other byte stands for the
// Latin-1 character of its value, so "Ger\xE4t" reads "Gerät" instead of a replacement mark.
// Nothing is lost: every byte becomes a character.
WideString DecodeDiscoveryText(std::string_view bytes);

}  // namespace quillmar

// The common packet format: a counted list of typed items carried in SendRRData and ListIdentity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::eip {

using cip::CpfItemType;

struct CpfItem {
  std::uint16_t typeId = 0;
  std::vector<std::uint8_t> data;
};

struct CommonPacketFormat {
  std::vector<CpfItem> items;

  // Fails only when an item or the item count does not fit its 16-bit field.
  bool encode(ByteWriter& writer) const;
  // Reads the count and every item; an item whose length runs past the input is an error.
  static std::optional<CommonPacketFormat> decode(ByteReader& reader);

  const CpfItem* find(CpfItemType type) const;
};

}  // namespace quillmar::eip

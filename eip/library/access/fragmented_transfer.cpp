// Read Tag and Write Tag carried on in fragments at growing byte offsets.
#include "eip/library/access/fragmented_transfer.h"

#include <algorithm>
#include <cstdint>

#include "bytes/byte_reader.h"
#include "eip/library/access/eip_error.h"
#include "eip/library/api/cip_data_types.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/tag_fragments.h"
#include "eip/library/wire/tag_request.h"

namespace quillmar::eip {

namespace {

constexpr std::size_t kPieceAlignment = 8;  // the widest element: LINT, ULINT, LREAL, LWORD

std::vector<std::uint8_t> checked(std::optional<std::vector<std::uint8_t>> request) {
  if (!request) throw EipError("not a tag name", FailureKind::kBadArguments);
  return std::move(*request);
}

}  // namespace

MessageRouterResponse readWholeTag(const TagExchange& exchange, std::string_view tagName,
                                   std::uint16_t elementCount, std::size_t answerLimit) {
  MessageRouterResponse response = exchange(checked(buildReadTagRequest(tagName, elementCount)));
  if (response.generalStatus != cip::kPartialTransfer) return response;
  // An answer of an elementary type cannot hold more than its elements: a device that goes on
  // past them is not followed.
  std::size_t expected = SIZE_MAX;
  if (const auto split = splitTagData(response.data); split && split->type.size() == 2) {
    if (const CipDataType* type =
            cipDataTypeOf(static_cast<std::uint16_t>(split->type[0] | split->type[1] << 8))) {
      expected = 2 + std::size_t{elementCount} * type->width;
    }
  }
  TagFragmentAssembly assembly(std::min(answerLimit, expected));
  // Every piece adds at least one byte within the limit, so this ends.
  for (;;) {
    if (!assembly.add(response.data)) {
      const auto split = splitTagData(response.data);
      if (split && !split->values.empty() && assembly.whole().size() + split->values.size() > answerLimit &&
          expected > answerLimit) {
        throw EipError("tag answer longer than " + std::to_string(answerLimit) + " bytes",
                       FailureKind::kAnswerTooLong);
      }
      throw EipError("a fragment that does not continue the tag answer", FailureKind::kMalformedAnswer);
    }
    if (response.generalStatus == cip::kSuccess) {
      response.data = assembly.whole();
      return response;
    }
    if (assembly.whole().size() == expected) {
      throw EipError("a partial transfer that goes on past its elements", FailureKind::kMalformedAnswer);
    }
    response = exchange(checked(buildReadTagFragmentedRequest(tagName, elementCount, assembly.nextOffset())));
    if (response.generalStatus != cip::kSuccess && response.generalStatus != cip::kPartialTransfer) {
      return response;
    }
  }
}

MessageRouterResponse writeWholeTag(const TagExchange& exchange, std::string_view tagName,
                                    std::span<const std::uint8_t> data, std::size_t requestLimit) {
  auto whole = checked(buildWriteTagRequest(tagName, data));
  const auto split = splitTagData(data);
  if (whole.size() <= requestLimit || !split || split->values.size() < 2) {
    return exchange(whole);
  }
  ByteReader reader(split->values);
  const std::uint16_t elementCount = reader.u16le();
  const std::span<const std::uint8_t> values = split->values.subspan(2);
  // The piece's own fields besides its bytes: the request without them, for an empty piece.
  const std::size_t fixed =
      checked(buildWriteTagFragmentedRequest(tagName, split->type, elementCount, 0, {})).size();
  if (fixed + kPieceAlignment > requestLimit) {
    throw EipError("tag path too long for a fragment", FailureKind::kBadArguments);
  }
  const std::size_t pieceSize = (requestLimit - fixed) / kPieceAlignment * kPieceAlignment;
  MessageRouterResponse response;
  std::size_t offset = 0;
  do {
    const std::size_t size = std::min(pieceSize, values.size() - offset);
    response = exchange(checked(buildWriteTagFragmentedRequest(tagName, split->type, elementCount,
                                                               static_cast<std::uint32_t>(offset),
                                                               values.subspan(offset, size))));
    if (response.generalStatus != cip::kSuccess) return response;
    offset += size;
  } while (offset < values.size());
  return response;
}

}  // namespace quillmar::eip

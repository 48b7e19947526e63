// Formatting a device outcome with the string table and the shared CIP code tables.
#include "core/outcome_text.h"

#include <cstdio>
#include <string>

#include "eip/library/codes/cip_codes.h"
#include "resources/string_table.h"
#include "text/hex_text.h"

namespace quillmar {

namespace {

// "0x0204 Unconnected request timed out", or the word alone when no table explains it.
std::string ExtendedText(std::uint8_t general, std::uint16_t word) {
  std::string text = HexText(word, 4);
  if (const auto name = cip::extendedStatusText(general, word)) text += " " + std::string(*name);
  return text;
}

}  // namespace

WideString OutcomeText(const DeviceOutcome& outcome, ResourceTextSource& texts) {
  using Kind = DeviceOutcome::Kind;
  WideString text;
  switch (outcome.kind) {
    case Kind::kSuccess:
      break;
    case Kind::kNoReason:
      text = texts.FormatText(kTextReasonNone);
      break;
    case Kind::kNoConnection:
      text = texts.FormatText(kTextReasonNoConnection);
      break;
    case Kind::kConnectionRefused:
      text = texts.FormatText(kTextReasonRefused);
      break;
    case Kind::kTimeout:
      text = texts.FormatText(kTextReasonTimeout, outcome.timeout_seconds);
      break;
    case Kind::kConnectionClosed:
      text = texts.FormatText(kTextReasonClosed);
      break;
    case Kind::kEncapsulationStatus:
      text = texts.FormatText(kTextReasonEncapsulation, HexText(outcome.encapsulation_status, 4),
                              cip::encapsulationStatusText(outcome.encapsulation_status));
      break;
    case Kind::kCipStatus: {
      text = texts.FormatText(kTextReasonCip, HexText(outcome.general_status, 2),
                              cip::generalStatusText(outcome.general_status));
      for (const std::uint16_t word : outcome.extended_status) {
        WideString extended(
            texts.FormatText(kTextReasonExtended, ExtendedText(outcome.general_status, word)));
        text.Append(u", ");
        text.Append(extended.view());
      }
      break;
    }
    case Kind::kMalformedAnswer:
      text = texts.FormatText(kTextReasonMalformed);
      break;
    case Kind::kAnswerTooLong:
      text = texts.FormatText(kTextReasonTooLong, outcome.capacity);
      break;
    case Kind::kBadArguments:
      if (outcome.tag_name_position != 0 && !outcome.tag_name_character.empty()) {
        text = texts.FormatText(kTextReasonTagNameCharacter, outcome.tag_name_character,
                                outcome.tag_name_position);
      } else if (outcome.tag_name_position != 0) {
        text = texts.FormatText(kTextReasonTagNameEnds, outcome.tag_name_position);
      } else {
        text = texts.FormatText(kTextReasonBadArguments);
      }
      break;
  }
  return text;
}

}  // namespace quillmar

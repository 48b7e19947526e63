// Decoding traced packets field by field with their offsets, from the shared code tables.
#include "core/trace_decoding.h"

#include <cstdio>

#include "bytes/byte_reader.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar {

namespace {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

std::string Named(std::span<const cip::CodeText> table, std::uint32_t code, int digits) {
  std::string text = Hex(code, digits);
  if (const auto name = cip::findCodeText(table, code)) text += " " + std::string(*name);
  return text;
}

// A cursor over the shared byte reader that records each field it reads; a field past the
// end marks the packet incomplete and moves the cursor to the end.
class FieldReader {
 public:
  FieldReader(std::span<const std::uint8_t> bytes, DecodedTrace& trace) : reader_(bytes), trace_(trace) {}

  bool Has(std::size_t count) const { return count <= reader_.remaining(); }
  std::size_t position() const { return reader_.position(); }
  std::size_t remaining() const { return reader_.remaining(); }

  // Little-endian number of 1, 2 or 4 bytes; 0 and incomplete when it is not there.
  std::uint32_t Number(std::size_t size) {
    if (!Has(size)) {
      trace_.complete = false;
      reader_.rest();
      return 0;
    }
    switch (size) {
      case 1:
        return reader_.u8();
      case 2:
        return reader_.u16le();
      default:
        return reader_.u32le();
    }
  }
  std::uint32_t Field(const char* name, std::size_t size, std::span<const cip::CodeText> table = {}) {
    const std::size_t at = position();
    const std::uint32_t value = Number(size);
    if (position() - at == size) {
      trace_.fields.push_back({at, size, name,
                               table.empty() ? Hex(value, static_cast<int>(size * 2))
                                             : Named(table, value, static_cast<int>(size * 2))});
    }
    return value;
  }
  std::span<const std::uint8_t> Bytes(const char* name, std::size_t size) {
    if (!Has(size)) {
      trace_.complete = false;
      size = remaining();
    }
    const std::size_t at = position();
    if (size > 0) trace_.fields.push_back({at, size, name, std::to_string(size) + " bytes"});
    return reader_.bytes(size);
  }

 private:
  ByteReader reader_;
  DecodedTrace& trace_;
};

void DecodeMessageRouter(FieldReader& in, std::size_t end, bool sent, DecodedTrace& trace) {
  const std::uint8_t service = static_cast<std::uint8_t>(in.Number(1));
  const std::uint8_t code = service & static_cast<std::uint8_t>(~cip::kReplyFlag);
  trace.fields.push_back(
      {in.position() - 1, 1, sent ? "CIP service" : "CIP reply service",
       Named(cip::kServiceTexts, code, 2) + ((service & cip::kReplyFlag) ? " (reply)" : "")});
  trace.service = Named(cip::kServiceTexts, code, 2) + ((service & cip::kReplyFlag) ? " (reply)" : "");
  if (sent) {
    const std::uint32_t words = in.Field("CIP request path size (words)", 1);
    in.Bytes("CIP request path", words * 2);
    if (in.position() < end) in.Bytes("CIP request data", end - in.position());
    return;
  }
  in.Field("Reserved", 1);
  const std::size_t at = in.position();
  const std::uint8_t general = static_cast<std::uint8_t>(in.Number(1));
  trace.fields.push_back(
      {at, 1, "CIP general status", Hex(general, 2) + " " + cip::generalStatusText(general)});
  trace.status = Hex(general, 2) + " " + cip::generalStatusText(general);
  const std::uint32_t words = in.Field("CIP additional status size (words)", 1);
  for (std::uint32_t i = 0; i < words && in.Has(2); ++i) {
    const std::size_t word_at = in.position();
    const std::uint16_t word = static_cast<std::uint16_t>(in.Number(2));
    std::string value = Hex(word, 4);
    if (const auto text = cip::extendedStatusText(general, word)) value += " " + std::string(*text);
    trace.fields.push_back({word_at, 2, "CIP additional status", value});
  }
  if (in.position() < end) in.Bytes("CIP reply data", end - in.position());
}

}  // namespace

DecodedTrace DecodeTracedPacket(std::span<const std::uint8_t> bytes, bool sent) {
  DecodedTrace trace;
  FieldReader in(bytes, trace);
  const std::uint32_t command = in.Field("Encapsulation command", 2, cip::kEncapsulationCommandTexts);
  trace.command = cip::codeText(cip::kEncapsulationCommandTexts, command);
  const std::uint32_t length = in.Field("Encapsulation length", 2);
  in.Field("Session handle", 4);
  const std::size_t status_at = in.position();
  const std::uint32_t status = in.Number(4);
  if (in.position() - status_at == 4) {
    trace.fields.push_back(
        {status_at, 4, "Encapsulation status", Hex(status, 8) + " " + cip::encapsulationStatusText(status)});
    if (status != 0) trace.status = Hex(status, 4) + " " + cip::encapsulationStatusText(status);
  }
  in.Bytes("Sender context", 8);
  in.Field("Options", 4);
  if (!trace.complete) return trace;
  if (in.remaining() != length) trace.complete = false;

  using cip::EncapsulationCommand;
  const auto is = [command](EncapsulationCommand named) {
    return command == static_cast<std::uint32_t>(named);
  };
  const bool items = is(EncapsulationCommand::kSendRRData) || is(EncapsulationCommand::kSendUnitData) ||
                     (is(EncapsulationCommand::kListIdentity) && !sent);
  if (is(EncapsulationCommand::kRegisterSession) && in.remaining() >= 4) {
    in.Field("Protocol version", 2);
    in.Field("Option flags", 2);
  } else if (items) {
    if (!is(EncapsulationCommand::kListIdentity)) {
      in.Field("Interface handle", 4);
      in.Field("Time-out", 2);
    }
    const std::uint32_t count = in.Field("Item count", 2);
    for (std::uint32_t item = 0; item < count && trace.complete; ++item) {
      const std::uint32_t type = in.Field("Item type", 2, cip::kCpfItemTexts);
      const std::uint32_t size = in.Field("Item length", 2);
      if (!in.Has(size)) {
        trace.complete = false;
        break;
      }
      const std::size_t end = in.position() + size;
      if (type == static_cast<std::uint32_t>(cip::CpfItemType::kUnconnectedData) && size > 0) {
        DecodeMessageRouter(in, end, sent, trace);
      } else if (size > 0) {
        in.Bytes("Item data", size);
      }
    }
  }
  if (in.remaining() > 0) in.Bytes("Further data", in.remaining());
  return trace;
}

std::string TraceHexDump(std::span<const std::uint8_t> bytes) {
  std::string dump;
  char text[24];
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    std::snprintf(text, sizeof text, "%04zX ", line);
    dump += text;
    std::string ascii;
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        std::snprintf(text, sizeof text, " %02X", bytes[i]);
        dump += text;
        ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
      } else {
        dump += "   ";
      }
      if (i == line + 7) dump += ' ';
    }
    dump += "  " + ascii + "\n";
  }
  return dump;
}

std::string TraceHexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

}  // namespace quillmar

// Decoding traced packets field by field with their offsets, from the shared code tables.
#include "core/trace_decoding.h"

#include <cstdio>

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

// A cursor that records each field it reads; a field past the end marks the packet incomplete.
class FieldReader {
 public:
  FieldReader(std::span<const std::uint8_t> bytes, DecodedTrace& trace) : bytes_(bytes), trace_(trace) {}

  bool Has(std::size_t count) const { return position_ + count <= bytes_.size(); }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }

  // Little-endian number of 1, 2 or 4 bytes; 0 and incomplete when it is not there.
  std::uint32_t Number(std::size_t size) {
    if (!Has(size)) {
      trace_.complete = false;
      position_ = bytes_.size();
      return 0;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
      value |= static_cast<std::uint32_t>(bytes_[position_ + i]) << (8 * i);
    position_ += size;
    return value;
  }
  std::uint32_t Field(const char* name, std::size_t size, std::span<const cip::CodeText> table = {}) {
    const std::size_t at = position_;
    const std::uint32_t value = Number(size);
    if (position_ - at == size) {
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
    const std::size_t at = position_;
    position_ += size;
    if (size > 0) trace_.fields.push_back({at, size, name, std::to_string(size) + " bytes"});
    return bytes_.subspan(at, size);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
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

// A class 1 I/O datagram has no encapsulation header: two items, the sequenced address item
// (0x8002) first. No encapsulation command is 0x0002, so its first four bytes tell it apart.
bool IsIoDatagram(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x02 && bytes[1] == 0x00 && bytes[2] == 0x02 && bytes[3] == 0x80;
}

DecodedTrace DecodeIoDatagram(std::span<const std::uint8_t> bytes) {
  DecodedTrace trace;
  trace.command = "I/O (class 1)";
  FieldReader in(bytes, trace);
  const std::uint32_t count = in.Field("Item count", 2);
  for (std::uint32_t item = 0; item < count && trace.complete; ++item) {
    const std::uint32_t type = in.Field("Item type", 2, cip::kCpfItemTexts);
    const std::uint32_t size = in.Field("Item length", 2);
    if (!in.Has(size)) {
      trace.complete = false;
      break;
    }
    if (type == 0x8002 && size == 8) {
      in.Field("Connection id", 4);
      in.Field("Encapsulation sequence number", 4);
    } else if (type == 0x00B1 && size >= 2) {
      in.Field("CIP sequence count", 2);
      in.Bytes("I/O data", size - 2);
    } else if (size > 0) {
      in.Bytes("Item data", size);
    }
  }
  if (in.remaining() > 0) in.Bytes("Further data", in.remaining());
  return trace;
}

}  // namespace

DecodedTrace DecodeTracedPacket(std::span<const std::uint8_t> bytes, bool sent) {
  if (IsIoDatagram(bytes)) return DecodeIoDatagram(bytes);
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

  const bool items = command == 0x006F || command == 0x0070 || (command == 0x0063 && !sent);
  if (command == 0x0065 && in.remaining() >= 4) {
    in.Field("Protocol version", 2);
    in.Field("Option flags", 2);
  } else if (items) {
    if (command != 0x0063) {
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
      if (type == 0x00B2 && size > 0) {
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

// The reads and writes of one device for a command: its request, aliases and meanings, its rows.
#include "cli/command_session.h"

#include <chrono>
#include <cstdio>
#include <variant>
#include <vector>

#include "bytes/byte_reader.h"
#include "cli/byte_order_choice.h"
#include "cli/cli_runner.h"
#include "cli/device_eds_match.h"
#include "cli/iso_time.h"
#include "cli/row_output.h"
#include "core/outcome_text.h"
#include "core/request_names.h"
#include "core/value_decoding.h"
#include "core/value_encoding.h"
#include "core/worker_commands.h"
#include "eip/device_batch.h"
#include "eip/library/codes/cip_codes.h"
#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

std::string Utf8(const WideString& text) {
  return EncodeUtf8(text.view());
}

// Collects the writes of every entry first: one entry whose value is refused leaves every
// entry unwritten.
class CollectedWrites final : public WriteSink {
 public:
  int PostWrite(PendingWrite write) override {
    writes.push_back(std::move(write));
    return 1;
  }
  void RefuseWrite(const StatusMessage&) override {}
  std::vector<PendingWrite> writes;
};

RequestFields FieldsOf(const FieldOptions& a) {
  RequestFields fields;
  fields.epath_form = !a.tag_form();
  fields.zero_addresses = true;
  const auto wide = [](const std::optional<std::string>& text, const WideString& fallback) {
    return text ? WideString(DecodeUtf8(*text)) : fallback;
  };
  fields.service = wide(a.service, ServiceName(cip::kGetAttributeSingle));
  fields.class_text = wide(a.class_text, u"");
  fields.instance = wide(a.instance, u"");
  fields.attribute = wide(a.attribute, u"");
  fields.tag = wide(a.tag, u"");
  fields.count = wide(a.count, u"1");
  fields.device = 1;
  return fields;
}

ValueColumn ColumnOf(ValueNotation notation) {
  switch (notation) {
    case ValueNotation::kHex:
      return kHexColumn;
    case ValueNotation::kDec:
    case ValueNotation::kTyped:
      return kDecColumn;
    case ValueNotation::kFloat:
      return kFloatColumn;
  }
  return kDecColumn;
}

// "true" or "false" in any case, with blanks around, as a BOOL may be written.
std::optional<bool> TruthOf(std::u16string_view text) {
  std::u16string word;
  for (const char16_t c : text) {
    if (c == u' ' || c == u'\t') continue;
    word.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
  }
  if (word == u"true") return true;
  if (word == u"false") return false;
  return std::nullopt;
}

// Whether the text reads as a number at all in the notation; a typed value reads as an integer,
// a floating-point number or a truth value.
bool ReadsAsNumber(ValueNotation notation, std::u16string_view text) {
  if (notation == ValueNotation::kTyped) {
    return ParseCellValue(kDecColumn, text) || ParseCellValue(kFloatColumn, text) || TruthOf(text);
  }
  const ValueColumn column = ColumnOf(notation);
  // The Hex notation also takes the bytes of a longer value as a hex dump.
  return ParseCellValue(column, text) || (column == kHexColumn && ParseHexDump(text));
}

std::string HexCode(std::uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(code));
  return text;
}

}  // namespace

CommandSession::CommandSession(const CliArguments& arguments, const HostRequest& target,
                               AccessLibrary& library, OutputChannel& output, std::string host_label)
    : arguments_(arguments),
      target_(target),
      record_(&library),
      device_(record_, arguments.timeout_seconds ? std::optional<std::uint32_t>(arguments.timeout_seconds)
                                                 : std::nullopt),
      output_(output),
      host_label_(std::move(host_label)),
      byte_order_(ChosenByteOrder(arguments.byte_order)) {
  record_.address = WideString(DecodeUtf8(target.host));
  record_.port = target.port;
}

std::optional<int> CommandSession::Prepare(std::shared_ptr<const MeaningSource> meanings,
                                           std::shared_ptr<const AliasStore> aliases, EdsLibraryLoader& eds) {
  aliases_ = std::move(aliases);
  eds_ = &eds;
  meanings_ = std::move(meanings);
  request_.TakeRequest(FieldsOf(target_.fields));
  if (request_.truncated()) {
    output_.Fail(Where() + "the request was cut at " + std::to_string(Request::kMaxEntries) + " addresses");
  }
  if (request_.entry_count() == 0) {
    output_.Fail(Where() + "the fields give no address");
    return kExitUsage;
  }
  return std::nullopt;
}

int CommandSession::ReadOnce() {
  LookUpMeanings();
  return ReadCycle() ? kExitSuccess : kExitDeviceFailure;
}

int CommandSession::Write() {
  LookUpMeanings();
  // The value is encoded for the size and type of the row's answer, so the row must be read first.
  if (!ReadCycle(false)) {
    ReadCycle();
    return kExitDeviceFailure;
  }
  const std::u16string text = DecodeUtf8(*arguments_.value);
  if (!ReadsAsNumber(arguments_.notation, text)) {
    output_.Fail("'" + *arguments_.value + "' is not a number of that notation");
    return kExitUsage;
  }
  CollectedWrites collected;
  for (std::uint32_t i = 0; i < request_.entry_count(); ++i) {
    const std::variant<ValueCell, std::string> cell = CellOf(i, text);
    std::string refusal;
    if (const auto* reason = std::get_if<std::string>(&cell)) {
      refusal = *reason;
    } else {
      const auto& [column, cell_text, type_code] = std::get<ValueCell>(cell);
      if (const std::optional<StatusMessage> refused =
              WriteCellText(request_, i, column, cell_text, byte_order_, collected)) {
        refusal = RefusalText(*refused, type_code);
      }
    }
    if (!refusal.empty()) {
      output_.Fail(Where() + "entry " + std::to_string(i + 1) + " (" + EntryName(i) + "): " + refusal +
                   " (nothing was written)");
      return kExitDeviceFailure;
    }
  }
  std::size_t written = 0;
  for (const PendingWrite& write : collected.writes) {
    if (request_.WriteEntry(write, device_) == WriteOutcome::kWritten) ++written;
  }
  const bool all_written = written == collected.writes.size();
  if (!all_written) {
    output_.Fail(Where() + std::to_string(collected.writes.size() - written) + " of " +
                 std::to_string(collected.writes.size()) + " writes failed");
  }
  const bool read_back = ReadCycle();
  return all_written && read_back ? kExitSuccess : kExitDeviceFailure;
}

std::variant<CommandSession::ValueCell, std::string> CommandSession::CellOf(std::uint32_t row,
                                                                            std::u16string_view text) {
  if (arguments_.notation != ValueNotation::kTyped) {
    return ValueCell{ColumnOf(arguments_.notation), std::u16string(text), std::nullopt};
  }
  std::optional<std::uint16_t> type_code = arguments_.value_type;
  {
    std::lock_guard lock(request_.lock());
    const AddressEntry& entry = request_.entry(row);
    if (request_.epath_form()) {
      // An EPath answer says nothing of its type: a stated one must be as wide as the answer.
      if (type_code) {
        const CipDataType* type = cipDataTypeOf(*type_code);
        if (entry.response.size() != type->width) {
          return std::string("a ") + type->name + " takes " + std::to_string(type->width) +
                 " bytes, the value holds " + std::to_string(entry.response.size());
        }
        if (const std::optional<StatusMessage> refused = CheckTypedNumber(*type_code, text)) {
          return RefusalText(*refused, type_code);
        }
      }
    } else if (entry.response.size() >= 2) {
      const std::uint16_t answered = ByteReader(entry.response).u16le();
      if (type_code && *type_code != answered) {
        const CipDataType* answered_type = cipDataTypeOf(answered);
        return std::string("the tag is ") +
               (answered_type ? std::string("a ") + answered_type->name : "of type 0x" + HexCode(answered)) +
               ", not a " + cipDataTypeOf(*type_code)->name;
      }
      type_code = answered;
    }
  }
  // A REAL or LREAL takes the number as the Float cell reads it; the integer types as the Dec
  // cell does, which also keeps the value within the type's range.
  const ValueColumn column =
      type_code == CIP_TYPE_REAL || type_code == CIP_TYPE_LREAL ? kFloatColumn : kDecColumn;
  std::u16string cell_text(text);
  if (type_code == CIP_TYPE_BOOL) {
    if (const std::optional<bool> truth = TruthOf(text)) cell_text = *truth ? u"1" : u"0";
  }
  return ValueCell{column, std::move(cell_text), type_code};
}

std::string CommandSession::RefusalText(const StatusMessage& refused,
                                        std::optional<std::uint16_t> type_code) {
  // The cell's message speaks of "the tag's type" by its width; where the type is known, name it.
  if (refused.text_id == kTextValueOutsideType && type_code) {
    if (const CipDataType* type = cipDataTypeOf(*type_code)) {
      return std::string("Not written: the value is outside the range of a ") + type->name;
    }
  }
  return WideString(texts_.FormatText(refused.text_id, refused.first, refused.second)).ToUtf8Bytes();
}

std::string CommandSession::EntryName(std::uint32_t row) {
  std::lock_guard lock(request_.lock());
  const AddressEntry& entry = request_.entry(row);
  if (!request_.epath_form()) return Utf8(entry.tag_name);
  return Utf8(ClassName(entry.class_id)) + " / " + std::to_string(entry.instance) + " / " +
         std::to_string(entry.attribute);
}

void CommandSession::PollCycle(bool keep_across) {
  LookUpMeanings();
  if (keep_across) kept_.Use(record_);
  {
    const DeviceBatch batch(record_, arguments_.keep_connection && !keep_across);
    all_ok_ = ReadCycle() && all_ok_;
  }
  if (keep_across) kept_.Touch();
}

void CommandSession::LookUpMeanings() {
  if (meanings_looked_up_) return;
  meanings_looked_up_ = true;
  if (!meanings_) meanings_ = MatchingEds(device_, *eds_->Wait(), Request::kTimeoutSeconds);
}

bool CommandSession::ReadCycle(bool print) {
  struct Moment {
    std::string iso;
    std::int64_t nanoseconds = 0;
  };
  const auto now = [] {
    const auto clock = std::chrono::system_clock::now();
    return Moment{IsoTime(clock),
                  std::chrono::duration_cast<std::chrono::nanoseconds>(clock.time_since_epoch()).count()};
  };
  std::vector<Moment> times;
  const auto read_list = [&] {
    times.clear();
    if (arguments_.combine_reads) {
      request_.ReadEntries(0, request_.entry_count(), device_);
      times.assign(request_.entry_count(), now());
    } else {
      for (std::uint32_t i = 0; i < request_.entry_count(); ++i) {
        request_.ReadEntry(i, device_);
        times.push_back(now());
      }
    }
  };
  read_list();
  // A structured tag's first answer turns into its members' rows, read at once.
  if (request_.ExpandStructures(device_)) read_list();
  std::vector<ValueRow> rows;
  std::string failures;
  bool all_ok = true;
  {
    std::lock_guard lock(request_.lock());
    for (std::uint32_t i = 0; i < request_.entry_count(); ++i) {
      AddressEntry& entry = request_.entry(i);
      AliasData alias;
      aliases_->LookupAlias(AliasStore::KeyOf(entry, request_.epath_form()), alias);
      DecodedRow decoded;
      DecodeRow(entry, request_.epath_form(), alias, decoded, byte_order_, meanings_.get());
      ValueRow row{Utf8(decoded.name),
                   Utf8(decoded.size),
                   Utf8(decoded.hex),
                   Utf8(decoded.dec),
                   Utf8(decoded.float_text),
                   Utf8(decoded.bin),
                   Utf8(alias.text),
                   entry.read_status == 1,
                   Utf8(decoded.meaning),
                   std::string(),
                   std::nullopt,
                   {.kind = std::string(OutcomeKindName(entry.outcome.kind)),
                    .general = entry.outcome.general_status,
                    .extended = entry.outcome.extended_status,
                    .text = Utf8(OutcomeText(entry.outcome, texts_))},
                   std::string(),
                   0,
                   {},
                   {}};
      if (i < times.size()) {
        row.time = times[i].iso;
        row.time_ns = times[i].nanoseconds;
      }
      row.address = {.epath = request_.epath_form(),
                     .service = entry.service,
                     .class_id = entry.class_id,
                     .instance = entry.instance,
                     .attribute = entry.attribute,
                     .tag = Utf8(entry.tag_name),
                     .elements = entry.element_count};
      row.numbers = RowNumbers(entry, request_.epath_form(), alias, byte_order_, meanings_.get());
      if (request_.epath_form()) {
        const std::span<const std::uint8_t> answer =
            row.ok ? std::span<const std::uint8_t>(entry.response) : std::span<const std::uint8_t>();
        if (const auto meaning = DescribeAttribute(meanings_.get(), entry.service, entry.class_id,
                                                   entry.instance, entry.attribute, answer)) {
          row.meaning_name = meaning->name;
          row.typed = meaning->number;
        }
      }
      if (!alias.text.IsEmpty()) row.name = row.alias;
      if (!row.ok) {
        all_ok = false;
        failures += "quillmar-cli: " + Where() + "entry " + std::to_string(i + 1) + " (" +
                    Utf8(decoded.name) + "): " + row.status.text + "\n";
      }
      rows.push_back(std::move(row));
    }
  }
  output_.Write(
      print ? FormatValueRows(rows, arguments_.format, LocalTime::Now(), host_label_) : std::string(),
      failures);
  return all_ok;
}

}  // namespace quillmar::cli

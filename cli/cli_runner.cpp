// quillmar-cli's commands: a search, and reads, writes and cycles of the request the options describe.
#include "cli/cli_runner.h"

#include <chrono>
#include <csignal>
#include <mutex>
#include <ostream>
#include <thread>

#include "cli/row_output.h"
#include "core/alias_store.h"
#include "core/request.h"
#include "core/request_names.h"
#include "core/value_decoding.h"
#include "core/value_encoding.h"
#include "core/worker_commands.h"
#include "eip/access_library.h"
#include "eip/device_batch.h"
#include "eip/library/cip_codes.h"
#include "resources/resource_text_source.h"
#include "resources/string_table.h"
#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

constexpr std::uint32_t kDefaultDiscoveryTimeout = 2;

std::string Utf8(const WideString& text) { return EncodeUtf8(text.view()); }

// The device operations of one device with the command's own time-out in place of the
// request's fixed one.
class TimedDevice final : public DeviceOperations {
 public:
  TimedDevice(DeviceOperations& device, std::uint32_t timeout_seconds)
      : device_(device), timeout_seconds_(timeout_seconds) {}
  int ReadAttribute(std::uint32_t, std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                    std::uint16_t attribute, ByteBuffer& response) override {
    return device_.ReadAttribute(timeout_seconds_, service, class_id, instance, attribute, response);
  }
  int WriteAttribute(std::uint32_t, std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                     std::uint16_t attribute, std::span<const std::uint8_t> data) override {
    return device_.WriteAttribute(timeout_seconds_, service, class_id, instance, attribute, data);
  }
  int ReadTag(std::uint32_t, std::string_view tag_name, std::uint16_t element_count, ByteBuffer& response) override {
    return device_.ReadTag(timeout_seconds_, tag_name, element_count, response);
  }
  int WriteTag(std::uint32_t, std::string_view tag_name, std::span<const std::uint8_t> data) override {
    return device_.WriteTag(timeout_seconds_, tag_name, data);
  }

 private:
  DeviceOperations& device_;
  std::uint32_t timeout_seconds_;
};

// Writes go straight to the device: the command line has no worker thread to queue them on.
class ImmediateWrites final : public WriteSink {
 public:
  ImmediateWrites(Request& request, DeviceOperations& device) : request_(request), device_(device) {}
  int PostWrite(PendingWrite write) override {
    ++posted;
    if (request_.WriteEntry(write, device_) == WriteOutcome::kWritten) ++written;
    return 1;
  }
  void RefuseWrite(const StatusMessage&) override {}
  int posted = 0;
  int written = 0;

 private:
  Request& request_;
  DeviceOperations& device_;
};

RequestFields FieldsOf(const CliArguments& a) {
  RequestFields fields;
  fields.epath_form = !a.tag_form();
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
    case ValueNotation::kHex: return kHexColumn;
    case ValueNotation::kDec: return kDecColumn;
    case ValueNotation::kFloat: return kFloatColumn;
  }
  return kDecColumn;
}

class CommandSession {
 public:
  CommandSession(const CliArguments& arguments, std::ostream& out, std::ostream& err)
      : arguments_(arguments), out_(out), err_(err) {}

  int Discover(AccessLibrary& library) {
    const std::uint32_t timeout = arguments_.timeout_seconds ? arguments_.timeout_seconds : kDefaultDiscoveryTimeout;
    if (!library.DiscoverDevices(DecodeUtf8(arguments_.broadcast), arguments_.discovery_port, timeout)) {
      err_ << "quillmar-cli: the search on " << arguments_.broadcast << " port " << arguments_.discovery_port
           << " failed\n";
      return kExitDeviceFailure;
    }
    std::vector<DeviceRow> rows;
    {
      std::lock_guard lock(library.devices().mutex());
      for (std::size_t i = 0; i < library.devices().Count(); ++i) {
        const DeviceIdentity& d = *library.devices().At(i);
        WideString vendor;
        library.vendors().VendorText(d.vendor_id, vendor);
        rows.push_back({Utf8(d.address), d.port, d.vendor_id, Utf8(vendor), d.device_type, d.product_code,
                        d.revision_major, d.revision_minor, d.serial_number, d.status, Utf8(d.product_name)});
      }
    }
    out_ << FormatDeviceRows(rows, arguments_.format);
    return kExitSuccess;
  }

  int ReadOrWrite(AccessLibrary& library) {
    DeviceIdentity record(&library);
    record.address = WideString(DecodeUtf8(arguments_.host));
    record.port = arguments_.port;
    TimedDevice device(record, arguments_.timeout_seconds ? arguments_.timeout_seconds : Request::kTimeoutSeconds);
    aliases_.LoadAliases(AliasStore::DefaultFilePath().view());

    Request request;
    request.TakeRequest(FieldsOf(arguments_));
    if (request.truncated()) {
      err_ << "quillmar-cli: the request was cut at " << Request::kMaxEntries << " addresses\n";
    }
    if (request.entry_count() == 0) {
      err_ << "quillmar-cli: the fields give no address\n";
      return kExitUsage;
    }

    switch (arguments_.command) {
      case CommandKind::kRead: return ReadCycle(request, device) ? kExitSuccess : kExitDeviceFailure;
      case CommandKind::kWrite: return Write(request, device);
      case CommandKind::kPoll: return Poll(request, device, record);
      default: return kExitUsage;
    }
  }

 private:
  // Reads every entry and prints the rows; false when any read failed.
  bool ReadCycle(Request& request, DeviceOperations& device, bool print = true) {
    for (std::uint32_t i = 0; i < request.entry_count(); ++i) request.ReadEntry(i, device);
    std::vector<ValueRow> rows;
    bool all_ok = true;
    {
      std::lock_guard lock(request.lock());
      for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
        AddressEntry& entry = request.entry(i);
        AliasData alias;
        aliases_.LookupAlias(AliasStore::KeyOf(entry, request.epath_form()), alias);
        DecodedRow decoded;
        DecodeRow(entry, request.epath_form(), alias, decoded);
        ValueRow row{Utf8(decoded.name), Utf8(decoded.size),       Utf8(decoded.hex), Utf8(decoded.dec),
                     Utf8(decoded.float_text), Utf8(decoded.bin), Utf8(alias.text), entry.read_status == 1};
        if (!alias.text.IsEmpty()) row.name = row.alias;
        if (!row.ok) {
          all_ok = false;
          err_ << "quillmar-cli: " << arguments_.host << ":" << arguments_.port << ": entry " << (i + 1) << " ("
               << Utf8(decoded.name) << "): no answer or an error status\n";
        }
        rows.push_back(std::move(row));
      }
    }
    if (print) out_ << FormatValueRows(rows, arguments_.format, LocalTime::Now());
    out_.flush();
    return all_ok;
  }

  int Write(Request& request, DeviceOperations& device) {
    // The value is encoded as an edited cell of the row would be, so the row must be read first.
    if (!ReadCycle(request, device, false)) {
      ReadCycle(request, device);
      return kExitDeviceFailure;
    }
    const ValueColumn column = ColumnOf(arguments_.notation);
    const std::u16string text = DecodeUtf8(*arguments_.value);
    // The Hex notation also takes the bytes of a longer value as a hex dump.
    if (!ParseCellValue(column, text) && !(column == kHexColumn && ParseHexDump(text))) {
      err_ << "quillmar-cli: '" << *arguments_.value << "' is not a number of that notation\n";
      return kExitUsage;
    }
    ImmediateWrites writes(request, device);
    bool encoded = true;
    ResourceTextSource texts(ResourceTable::Program(), kLanguageEnglishUk);
    for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
      const std::optional<StatusMessage> refused =
          WriteCellText(request, i, column, text, EPathByteOrder::kMostSignificantFirst, writes);
      if (refused) {
        encoded = false;
        err_ << "quillmar-cli: " << arguments_.host << ":" << arguments_.port << ": entry " << (i + 1) << ": "
             << WideString(texts.FormatText(refused->text_id, refused->first, refused->second)).ToUtf8Bytes()
             << "\n";
      }
    }
    const bool all_written = encoded && writes.written == writes.posted;
    if (writes.written != writes.posted) {
      err_ << "quillmar-cli: " << arguments_.host << ":" << arguments_.port << ": " << (writes.posted - writes.written)
           << " of " << writes.posted << " writes failed\n";
    }
    const bool read_back = ReadCycle(request, device);
    return all_written && read_back ? kExitSuccess : kExitDeviceFailure;
  }

  // `record` is the device under `device`, named for its batch: with --keep-connection each
  // cycle's reads share one connection; between cycles nothing stays open.
  int Poll(Request& request, DeviceOperations& device, const DeviceIdentity& record) {
    bool all_ok = true;
    for (std::uint32_t cycle = 0; !arguments_.cycles || cycle < *arguments_.cycles; ++cycle) {
      if (cycle > 0) std::this_thread::sleep_for(std::chrono::milliseconds(arguments_.period_milliseconds));
      if (arguments_.format == OutputFormat::kTable && cycle > 0) out_ << "\n";
      const DeviceBatch batch(record, arguments_.keep_connection);
      all_ok = ReadCycle(request, device) && all_ok;
    }
    return all_ok ? kExitSuccess : kExitDeviceFailure;
  }

  const CliArguments& arguments_;
  std::ostream& out_;
  std::ostream& err_;
  AliasStore aliases_;
};

}  // namespace

int RunCommand(const CliArguments& arguments, std::u16string_view library_folder, std::ostream& out,
               std::ostream& err) {
  AccessLibrary library;
  if (!library.Load(library_folder)) {
    err << "quillmar-cli: the access library " << EncodeUtf8(library_folder) << "libEtherNetIP.so could not be loaded\n";
    return kExitDeviceFailure;
  }
  CommandSession session(arguments, out, err);
  const int status =
      arguments.command == CommandKind::kDiscover ? session.Discover(library) : session.ReadOrWrite(library);
  library.Unload();
  return status;
}

}  // namespace quillmar::cli

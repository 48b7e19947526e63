// quillmar-cli's commands: a search, and reads, writes and cycles of the request the options describe.
#include "cli/cli_runner.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <ostream>
#include <thread>

#include "cli/row_output.h"
#include "core/address_range.h"
#include "core/alias_store.h"
#include "core/eds_library.h"
#include "core/kept_connection.h"
#include "core/main_settings.h"
#include "core/outcome_text.h"
#include "core/pcapng_writer.h"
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
#include "storage/settings_store.h"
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
  DeviceOutcome LastOutcome() const override { return device_.LastOutcome(); }
  void ReadMany(std::uint32_t, std::span<DeviceRead> reads) override {
    device_.ReadMany(timeout_seconds_, reads);
  }

 private:
  DeviceOperations& device_;
  std::uint32_t timeout_seconds_;
};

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

// The byte order of EPath values: the option, or else the user's setting as the window keeps it.
EPathByteOrder ByteOrderOf(const CliArguments& arguments) {
  if (arguments.byte_order) return *arguments.byte_order;
  SettingsStore store;
  std::uint64_t cip = 0;
  if (store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey)) {
    cip = store.ReadNumber(u"EPathByteOrder", 0);
    store.Close();
  }
  return cip == 1 ? EPathByteOrder::kCip : EPathByteOrder::kMostSignificantFirst;
}

// Now as ISO 8601 local time with milliseconds and the offset from UTC.
std::string IsoTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(milliseconds),
                offset_minutes < 0 ? '-' : '+', std::labs(offset_minutes) / 60, std::labs(offset_minutes) % 60);
  return text;
}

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

// The trace of a command, written to its pcapng file as the packets come.
class TraceFile {
 public:
  explicit TraceFile(const std::string& path)
      : file_(path, std::ios::binary | std::ios::trunc), writer_(file_) {}
  bool ok() const { return file_.is_open() && writer_.ok(); }
  bool Close() {
    std::lock_guard lock(mutex_);
    file_.close();
    return !file_.fail();
  }
  static void OnRecord(const EtherNetIP_TraceRecord* record, void* context) {
    auto* self = static_cast<TraceFile*>(context);
    if (record == nullptr || self == nullptr) return;
    std::lock_guard lock(self->mutex_);
    self->writer_.Write(TracedPacket::FromRecord(*record));
  }

 private:
  std::mutex mutex_;
  std::ofstream file_;
  PcapngWriter writer_;
};

class CommandSession {
 public:
  CommandSession(const CliArguments& arguments, std::ostream& out, std::ostream& err)
      : arguments_(arguments), out_(out), err_(err) {}

  int Discover(AccessLibrary& library) {
    const std::uint32_t timeout = arguments_.timeout_seconds ? arguments_.timeout_seconds : kDefaultDiscoveryTimeout;
    const bool unicast = arguments_.discover_range || !arguments_.discover_hosts.empty();
    if (unicast && !library.OffersUnicastSearch()) {
      err_ << "quillmar-cli: the access library cannot search by unicast (--host, --range)\n";
      return kExitDeviceFailure;
    }
    int status = kExitSuccess;
    if (arguments_.discover_range) {
      const RangeReading range = ParseAddressRange(*arguments_.discover_range);
      if (!range.range || !library.DiscoverRange(DecodeUtf8(FormatIpv4(range.range->first)),
                                                 DecodeUtf8(FormatIpv4(range.range->last)),
                                                 arguments_.discovery_port, timeout, {})) {
        err_ << "quillmar-cli: the search of " << *arguments_.discover_range << " port "
             << arguments_.discovery_port << " failed\n";
        return kExitDeviceFailure;
      }
    } else if (!unicast && !library.DiscoverDevices(DecodeUtf8(arguments_.broadcast),
                                                    arguments_.discovery_port, timeout)) {
      err_ << "quillmar-cli: the search on " << arguments_.broadcast << " port " << arguments_.discovery_port
           << " failed\n";
      return kExitDeviceFailure;
    }
    // Hosts asked by name or address join the search's devices; each silent one is named.
    for (const std::string& text : arguments_.discover_hosts) {
      const auto host = ParseHostAndPort(text, arguments_.discovery_port);
      if (!host) continue;  // refused with the command line
      std::vector<std::unique_ptr<DeviceIdentity>> found;
      switch (library.AskHost(DecodeUtf8(host->host), host->port, timeout, found)) {
        case AccessLibrary::HostAnswer::kAnswered:
          library.AddDevices(std::move(found));
          break;
        case AccessLibrary::HostAnswer::kSilent:
          err_ << "quillmar-cli: " << text << " did not answer\n";
          status = kExitDeviceFailure;
          break;
        case AccessLibrary::HostAnswer::kUnknownHost:
        case AccessLibrary::HostAnswer::kNotOffered:
          err_ << "quillmar-cli: " << text << " cannot be asked (unknown host or no single host)\n";
          status = kExitDeviceFailure;
          break;
      }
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
    return status;
  }

  int ReadOrWrite(AccessLibrary& library) {
    DeviceIdentity record(&library);
    record.address = WideString(DecodeUtf8(arguments_.host));
    record.port = arguments_.port;
    TimedDevice device(record, arguments_.timeout_seconds ? arguments_.timeout_seconds : Request::kTimeoutSeconds);
    aliases_.LoadAliases(AliasStore::DefaultFilePath().view());
    if (arguments_.eds_file) {
      meanings_ = EdsLibrary::ReadFile(DecodeUtf8(*arguments_.eds_file));
      if (!meanings_) {
        err_ << "quillmar-cli: the EDS file " << *arguments_.eds_file << " could not be read\n";
        return kExitUsage;
      }
    } else {
      meanings_ = MatchingEds(device);
    }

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
  // The EDS folder's file for the device. Only when the folder holds any does the device's
  // identity get read (vendor, product code, revision): a command line without EDS files
  // sends no request besides its own.
  std::shared_ptr<const EdsMeanings> MatchingEds(DeviceOperations& device) {
    EdsLibrary library;
    library.Load(EdsLibrary::DefaultFolder().view(), false);
    if (library.size() == 0) return nullptr;
    std::uint32_t identity[3] = {};
    const std::uint16_t attributes[3] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
      ByteBuffer answer;
      if (device.ReadAttribute(0, cip::kGetAttributeSingle, cip::kIdentityClass, 1, attributes[i], answer) !=
              1 ||
          answer.size() < 2) {
        return nullptr;
      }
      // Vendor and product code are UINTs; of the revision only the major (first) byte counts.
      identity[i] = i == 2 ? answer[0] : static_cast<std::uint32_t>(answer[0] | (answer[1] << 8));
    }
    return library.Find(identity[0], identity[1], identity[2]);
  }

  // Reads every entry and prints the rows; false when any read failed.
  bool ReadCycle(Request& request, DeviceOperations& device, bool print = true) {
    std::vector<std::string> times;
    if (arguments_.combine_reads) {
      request.ReadEntries(0, request.entry_count(), device);
      times.assign(request.entry_count(), IsoTimeNow());
    } else {
      for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
        request.ReadEntry(i, device);
        times.push_back(IsoTimeNow());
      }
    }
    std::vector<ValueRow> rows;
    bool all_ok = true;
    {
      std::lock_guard lock(request.lock());
      for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
        AddressEntry& entry = request.entry(i);
        AliasData alias;
        aliases_.LookupAlias(AliasStore::KeyOf(entry, request.epath_form()), alias);
        DecodedRow decoded;
        DecodeRow(entry, request.epath_form(), alias, decoded, byte_order_, meanings_.get());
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
                     std::string()};
        if (i < times.size()) row.time = times[i];
        if (request.epath_form()) {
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
          err_ << "quillmar-cli: " << arguments_.host << ":" << arguments_.port << ": entry " << (i + 1)
               << " (" << Utf8(decoded.name) << "): " << row.status.text << "\n";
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
    ResourceTextSource texts(ResourceTable::Program(), kLanguageEnglishUk);
    CollectedWrites collected;
    for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
      const std::optional<StatusMessage> refused = WriteCellText(request, i, column, text, byte_order_, collected);
      if (refused) {
        err_ << "quillmar-cli: " << arguments_.host << ":" << arguments_.port << ": entry " << (i + 1) << ": "
             << WideString(texts.FormatText(refused->text_id, refused->first, refused->second)).ToUtf8Bytes()
             << " (nothing was written)\n";
        return kExitDeviceFailure;
      }
    }
    std::size_t written = 0;
    for (const PendingWrite& write : collected.writes) {
      if (request.WriteEntry(write, device) == WriteOutcome::kWritten) ++written;
    }
    const bool all_written = written == collected.writes.size();
    if (!all_written) {
      err_ << "quillmar-cli: " << arguments_.host << ":" << arguments_.port << ": "
           << (collected.writes.size() - written) << " of " << collected.writes.size() << " writes failed\n";
    }
    const bool read_back = ReadCycle(request, device);
    return all_written && read_back ? kExitSuccess : kExitDeviceFailure;
  }

  // `record` is the device under `device`, named for its batch: with --keep-connection the
  // cycles' reads share one connection, kept from cycle to cycle when the period is short
  // enough for a device to keep an idle session (KeptConnection), else one per cycle.
  int Poll(Request& request, DeviceOperations& device, const DeviceIdentity& record) {
    bool all_ok = true;
    const bool across =
        arguments_.keep_connection && KeptConnection::KeepsAcross(arguments_.period_milliseconds);
    KeptConnection kept;
    for (std::uint32_t cycle = 0; !arguments_.cycles || cycle < *arguments_.cycles; ++cycle) {
      if (cycle > 0) std::this_thread::sleep_for(std::chrono::milliseconds(arguments_.period_milliseconds));
      if (arguments_.format == OutputFormat::kTable && cycle > 0) out_ << "\n";
      if (across) kept.Use(record);
      const DeviceBatch batch(record, arguments_.keep_connection && !across);
      all_ok = ReadCycle(request, device) && all_ok;
      if (across) kept.Touch();
    }
    return all_ok ? kExitSuccess : kExitDeviceFailure;
  }

  const CliArguments& arguments_;
  std::ostream& out_;
  std::ostream& err_;
  AliasStore aliases_;
  // Reasons are given in English, as the rest of the command line's output.
  ResourceTextSource texts_{ResourceTable::Program(), kLanguageEnglishUk};
  // What a data sheet adds to the standard objects' meanings (null: the standard ones only).
  std::shared_ptr<const MeaningSource> meanings_;
  EPathByteOrder byte_order_ = ByteOrderOf(arguments_);
};

}  // namespace

int RunCommand(const CliArguments& arguments, std::u16string_view library_folder, std::ostream& out,
               std::ostream& err) {
  AccessLibrary library;
  if (!library.Load(library_folder)) {
    err << "quillmar-cli: the access library " << EncodeUtf8(library_folder) << "libEtherNetIP.so could not be loaded\n";
    return kExitDeviceFailure;
  }
  std::unique_ptr<TraceFile> trace;
  if (arguments.trace_file) {
    trace = std::make_unique<TraceFile>(*arguments.trace_file);
    if (!trace->ok()) {
      err << "quillmar-cli: cannot write the trace file " << *arguments.trace_file << "\n";
      library.Unload();
      return kExitUsage;
    }
    if (!library.SetTraceCallback(&TraceFile::OnRecord, trace.get())) {
      err << "quillmar-cli: the access library offers no packet trace; " << *arguments.trace_file
          << " stays empty\n";
    }
  }
  CommandSession session(arguments, out, err);
  const int status =
      arguments.command == CommandKind::kDiscover ? session.Discover(library) : session.ReadOrWrite(library);
  library.Unload();  // ends the trace before the file goes
  if (trace && !trace->Close()) {
    err << "quillmar-cli: the trace file " << *arguments.trace_file << " could not be written completely\n";
  }
  return status;
}

}  // namespace quillmar::cli

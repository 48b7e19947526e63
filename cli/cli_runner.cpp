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

#include "cli/host_cycles.h"
#include "cli/requests_file.h"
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
#include "eip/library/codes/cip_codes.h"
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

// A moment as ISO 8601 local time with milliseconds and the offset from UTC.
std::string IsoTime(std::chrono::system_clock::time_point now) {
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

RequestFields FieldsOf(const FieldOptions& a) {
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

// A search, printed as a table of devices.
int Discover(const CliArguments& arguments, AccessLibrary& library, std::ostream& out, std::ostream& err) {
  const std::uint32_t timeout =
      arguments.timeout_seconds ? arguments.timeout_seconds : kDefaultDiscoveryTimeout;
  const bool unicast = arguments.discover_range || !arguments.discover_hosts.empty();
  if (unicast && !library.OffersUnicastSearch()) {
    err << "quillmar-cli: the access library cannot search by unicast (--host, --range)\n";
    return kExitDeviceFailure;
  }
  int status = kExitSuccess;
  if (arguments.discover_range) {
    const RangeReading range = ParseAddressRange(*arguments.discover_range);
    if (!range.range || !library.DiscoverRange(DecodeUtf8(FormatIpv4(range.range->first)),
                                               DecodeUtf8(FormatIpv4(range.range->last)),
                                               arguments.discovery_port, timeout, {})) {
      err << "quillmar-cli: the search of " << *arguments.discover_range << " port "
          << arguments.discovery_port << " failed\n";
      return kExitDeviceFailure;
    }
  } else if (!unicast &&
             !library.DiscoverDevices(DecodeUtf8(arguments.broadcast), arguments.discovery_port, timeout)) {
    err << "quillmar-cli: the search on " << arguments.broadcast << " port " << arguments.discovery_port
        << " failed\n";
    return kExitDeviceFailure;
  }
  // Hosts asked by name or address join the search's devices; each silent one is named.
  for (const std::string& text : arguments.discover_hosts) {
    const auto host = ParseHostAndPort(text, arguments.discovery_port);
    if (!host) continue;  // refused with the command line
    std::vector<std::unique_ptr<DeviceIdentity>> found;
    switch (library.AskHost(DecodeUtf8(host->host), host->port, timeout, found)) {
      case AccessLibrary::HostAnswer::kAnswered:
        library.AddDevices(std::move(found));
        break;
      case AccessLibrary::HostAnswer::kSilent:
        err << "quillmar-cli: " << text << " did not answer\n";
        status = kExitDeviceFailure;
        break;
      case AccessLibrary::HostAnswer::kUnknownHost:
      case AccessLibrary::HostAnswer::kNotOffered:
        err << "quillmar-cli: " << text << " cannot be asked (unknown host or no single host)\n";
        status = kExitDeviceFailure;
        break;
    }
  }
  std::vector<DeviceRow> rows;
  std::size_t left_out = 0;
  {
    std::lock_guard lock(library.devices().mutex());
    left_out = library.devices().LeftOut();
    for (std::size_t i = 0; i < library.devices().Count(); ++i) {
      const DeviceIdentity& d = *library.devices().At(i);
      WideString vendor;
      library.vendors().VendorText(d.vendor_id, vendor);
      rows.push_back({Utf8(d.address), d.port, d.vendor_id, Utf8(vendor), d.device_type, d.product_code,
                      d.revision_major, d.revision_minor, d.serial_number, d.status, Utf8(d.product_name)});
    }
  }
  out << FormatDeviceRows(rows, arguments.format);
  // Said beside the rows rather than in them, so every output format stays as it is; the
  // search still succeeded with the devices that fit.
  if (left_out != 0) err << "quillmar-cli: " << left_out << " more devices answered and were left out\n";
  return status;
}

// The output of a command's devices: a cycle's rows and its failure lines are written whole
// under one lock, so the lines of devices polled side by side never interleave.
class OutputChannel {
 public:
  OutputChannel(std::ostream& out, std::ostream& err, OutputFormat format)
      : out_(out), err_(err), format_(format) {}

  void Write(const std::string& rows, const std::string& failures) {
    std::lock_guard lock(mutex_);
    // People read the table's cycles as blocks apart.
    if (format_ == OutputFormat::kTable && wrote_rows_ && !rows.empty()) out_ << "\n";
    out_ << rows;
    out_.flush();
    err_ << failures;
    err_.flush();
    wrote_rows_ = wrote_rows_ || !rows.empty();
  }
  void Fail(const std::string& line) { Write({}, "quillmar-cli: " + line + "\n"); }

 private:
  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFormat format_;
  bool wrote_rows_ = false;
};

// Reads and writes of one device: its request, aliases and meanings, its rows.
class CommandSession {
 public:
  // `host_label`: what the rows name the device by; empty for a command of one device in the
  // formats that have always named none.
  CommandSession(const CliArguments& arguments, const HostRequest& target, AccessLibrary& library,
                 OutputChannel& output, std::string host_label)
      : arguments_(arguments),
        target_(target),
        record_(&library),
        device_(record_, arguments.timeout_seconds ? arguments.timeout_seconds : Request::kTimeoutSeconds),
        output_(output),
        host_label_(std::move(host_label)) {
    record_.address = WideString(DecodeUtf8(target.host));
    record_.port = target.port;
  }

  // Takes the request and the file of meanings the options name (`meanings`, shared by every
  // device; null: the EDS folder's file for the device, looked up by its first cycle). A usage
  // exit status when the fields give no address, else none.
  std::optional<int> Prepare(std::shared_ptr<const MeaningSource> meanings) {
    aliases_.LoadAliases(AliasStore::DefaultFilePath().view());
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

  int ReadOnce() {
    LookUpMeanings();
    return ReadCycle() ? kExitSuccess : kExitDeviceFailure;
  }

  int Write() {
    LookUpMeanings();
    // The value is encoded as an edited cell of the row would be, so the row must be read first.
    if (!ReadCycle(false)) {
      ReadCycle();
      return kExitDeviceFailure;
    }
    const ValueColumn column = ColumnOf(arguments_.notation);
    const std::u16string text = DecodeUtf8(*arguments_.value);
    // The Hex notation also takes the bytes of a longer value as a hex dump.
    if (!ParseCellValue(column, text) && !(column == kHexColumn && ParseHexDump(text))) {
      output_.Fail("'" + *arguments_.value + "' is not a number of that notation");
      return kExitUsage;
    }
    CollectedWrites collected;
    for (std::uint32_t i = 0; i < request_.entry_count(); ++i) {
      const std::optional<StatusMessage> refused =
          WriteCellText(request_, i, column, text, byte_order_, collected);
      if (refused) {
        output_.Fail(
            Where() + "entry " + std::to_string(i + 1) + ": " +
            WideString(texts_.FormatText(refused->text_id, refused->first, refused->second)).ToUtf8Bytes() +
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

  // One poll cycle on the calling thread. `keep_across`: the session stays open for the next
  // cycle (KeptConnection), which must then run on this thread too; else with --keep-connection
  // the cycle's reads share one session that ends with the cycle.
  void PollCycle(bool keep_across) {
    LookUpMeanings();
    if (keep_across) kept_.Use(record_);
    {
      const DeviceBatch batch(record_, arguments_.keep_connection && !keep_across);
      all_ok_ = ReadCycle() && all_ok_;
    }
    if (keep_across) kept_.Touch();
  }
  // After the last cycle, on the thread of the cycles.
  void EndPolling() { kept_.Close(); }
  bool all_ok() const { return all_ok_; }

 private:
  // "HOST:PORT: ", as failure lines name the device.
  std::string Where() const { return target_.host + ":" + std::to_string(target_.port) + ": "; }

  // Without a file of meanings from the options, the EDS folder's file for the device, once.
  void LookUpMeanings() {
    if (meanings_looked_up_) return;
    meanings_looked_up_ = true;
    if (!meanings_) meanings_ = MatchingEds(device_);
  }

  // The EDS folder's file for the device. Only when the folder holds any does the device's
  // identity get read (vendor, product code, revision): a command line without EDS files
  // sends no request besides its own.
  static std::shared_ptr<const EdsMeanings> MatchingEds(DeviceOperations& device) {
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
  bool ReadCycle(bool print = true) {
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
    if (arguments_.combine_reads) {
      request_.ReadEntries(0, request_.entry_count(), device_);
      times.assign(request_.entry_count(), now());
    } else {
      for (std::uint32_t i = 0; i < request_.entry_count(); ++i) {
        request_.ReadEntry(i, device_);
        times.push_back(now());
      }
    }
    std::vector<ValueRow> rows;
    std::string failures;
    bool all_ok = true;
    {
      std::lock_guard lock(request_.lock());
      for (std::uint32_t i = 0; i < request_.entry_count(); ++i) {
        AddressEntry& entry = request_.entry(i);
        AliasData alias;
        aliases_.LookupAlias(AliasStore::KeyOf(entry, request_.epath_form()), alias);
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

  const CliArguments& arguments_;
  const HostRequest& target_;
  DeviceIdentity record_;
  TimedDevice device_;
  OutputChannel& output_;
  std::string host_label_;
  Request request_;
  AliasStore aliases_;
  // Reasons are given in English, as the rest of the command line's output.
  ResourceTextSource texts_{ResourceTable::Program(), kLanguageEnglishUk};
  // What a data sheet adds to the standard objects' meanings (null: the standard ones only).
  std::shared_ptr<const MeaningSource> meanings_;
  bool meanings_looked_up_ = false;
  EPathByteOrder byte_order_ = ByteOrderOf(arguments_);
  KeptConnection kept_;
  bool all_ok_ = true;
};

// Reads, writes or polls the devices of the command.
int RunDevices(CliArguments arguments, AccessLibrary& library, std::ostream& out, std::ostream& err) {
  if (arguments.requests_file) {
    if (const std::string error = ReadRequestsFile(*arguments.requests_file, arguments.hosts);
        !error.empty()) {
      err << "quillmar-cli: " << error << "\n";
      return kExitUsage;
    }
  }
  const bool several = arguments.hosts.size() > 1;
  if (several && arguments.format == OutputFormat::kCsv) {
    // The value log's line has no field for the device; rows of several would be mixed up.
    err << "quillmar-cli: --format csv names no device: for several devices take jsonl, influx, json or "
           "table\n";
    return kExitUsage;
  }
  std::shared_ptr<const MeaningSource> meanings;
  if (arguments.eds_file) {
    meanings = EdsLibrary::ReadFile(DecodeUtf8(*arguments.eds_file));
    if (!meanings) {
      err << "quillmar-cli: the EDS file " << *arguments.eds_file << " could not be read\n";
      return kExitUsage;
    }
  }
  // The formats made for many devices always name the device; the older ones only when there
  // are several, so that the output of one device stays as it always was.
  const bool labelled =
      several || arguments.format == OutputFormat::kJsonLines || arguments.format == OutputFormat::kInflux;
  OutputChannel output(out, err, arguments.format);
  std::vector<std::unique_ptr<CommandSession>> sessions;
  for (const HostRequest& host : arguments.hosts) {
    sessions.push_back(std::make_unique<CommandSession>(arguments, host, library, output,
                                                        labelled ? host.Label() : std::string()));
    if (const auto refused = sessions.back()->Prepare(meanings)) return *refused;
  }

  switch (arguments.command) {
    case CommandKind::kRead:
      return sessions[0]->ReadOnce();
    case CommandKind::kWrite:
      return sessions[0]->Write();
    case CommandKind::kPoll:
      break;
    default:
      return kExitUsage;
  }
  const HostCycles::Plan plan{.hosts = sessions.size(),
                              .workers = arguments.workers ? arguments.workers : kDefaultWorkers,
                              .cycles = arguments.cycles,
                              .period = std::chrono::milliseconds(arguments.period_milliseconds)};
  // A session kept from cycle to cycle belongs to the thread that opened it, so it is kept only
  // where each device has a thread of its own; else each cycle's reads share one that ends with it.
  const bool keep_across = arguments.keep_connection &&
                           KeptConnection::KeepsAcross(arguments.period_milliseconds) &&
                           HostCycles::Pinned(plan);
  HostCycles::Run(
      plan, [&](std::size_t host) { sessions[host]->PollCycle(keep_across); },
      [&](std::size_t host) { sessions[host]->EndPolling(); });
  for (const auto& session : sessions) {
    if (!session->all_ok()) return kExitDeviceFailure;
  }
  return kExitSuccess;
}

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
  const int status = arguments.command == CommandKind::kDiscover ? Discover(arguments, library, out, err)
                                                                 : RunDevices(arguments, library, out, err);
  library.Unload();  // ends the trace before the file goes
  if (trace && !trace->Close()) {
    err << "quillmar-cli: the trace file " << *arguments.trace_file << " could not be written completely\n";
  }
  return status;
}

}  // namespace quillmar::cli

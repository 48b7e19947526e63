// quillmar-cli's commands: a search, or reads, writes and cycles of the devices the options name.
#include "cli/cli_runner.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include "cli/command_session.h"
#include "cli/device_reach.h"
#include "cli/discover_command.h"
#include "cli/host_cycles.h"
#include "cli/output_channel.h"
#include "cli/requests_file.h"
#include "cli/trace_file.h"
#include "core/alias_store.h"
#include "core/cross_cycle_batch.h"
#include "core/eds_library.h"
#include "core/eds_library_loader.h"
#include "eip/access_library.h"
#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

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
  if (const auto refused = ApplyDeviceReach(arguments, library, err)) return *refused;
  OutputChannel output(out, err, arguments.format);
  // Read once for all devices: the alias file now, the EDS folder when a device first needs it.
  auto aliases = std::make_shared<AliasStore>();
  aliases->LoadAliases(AliasStore::DefaultFilePath().view());
  EdsLibraryLoader eds(EdsLibrary::DefaultFolder(), false);
  std::vector<std::unique_ptr<CommandSession>> sessions;
  for (const HostRequest& host : arguments.hosts) {
    sessions.push_back(std::make_unique<CommandSession>(arguments, host, library, output,
                                                        labelled ? host.Label() : std::string()));
    if (const auto refused = sessions.back()->Prepare(meanings, aliases, eds)) return *refused;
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
                           CrossCycleBatch::KeepsAcross(arguments.period_milliseconds) &&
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

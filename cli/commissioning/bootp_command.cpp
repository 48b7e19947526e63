// Reading the bootp command's options, starting the server and printing what it sees.
#include "cli/commissioning/bootp_command.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <list>
#include <mutex>
#include <ostream>
#include <thread>

#include "cli/cli_runner.h"
#include "cli/commissioning/bootp_rows.h"
#include "cli/commissioning/command_words.h"
#include "core/commissioning/address_assign_model.h"
#include "core/commissioning/static_follow_up.h"
#include "dhcp/dhcp_codes.h"
#include "dhcp/dhcp_server.h"
#include "eip/access_library.h"

namespace quillmar::cli {
namespace {

// The server that Ctrl+C stops: the one process-wide handle a signal handler can reach.
std::atomic<dhcp::DhcpServer*> g_interruptible_server = nullptr;
std::atomic<bool> g_interrupted = false;

extern "C" void StopServingOnSignal(int) {
  g_interrupted = true;
  if (dhcp::DhcpServer* server = g_interruptible_server.load()) server->Stop();
}

// A whole number of seconds from 1 to `maximum`, or none.
std::optional<std::uint32_t> Seconds(const std::string& text, std::uint32_t maximum) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > maximum) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string BootpUsage() {
  return "usage: quillmar-cli bootp --interface IF --assign MAC=ADDRESS/PREFIX[,GATEWAY[,DNS]]...\n"
         "                          [--seconds S] [--lease S|infinite] [--format table|jsonl]\n"
         "                          [--then-static [--discovery-port P]]\n"
         "  Answers BOOTP and DHCP requests on UDP 67 of the one interface IF, for the assigned MACs\n"
         "  only; every request is listed. Without --seconds it serves until interrupted. The lease\n"
         "  time is one day (86400 s) unless --lease says otherwise. Binding port 67 needs the right\n"
         "  cap_net_bind_service (sudo setcap cap_net_bind_service=+ep quillmar-cli).\n"
         "  --then-static: once an assigned device got its address, it is looked for there (unicast\n"
         "  ListIdentity to port P, 44818 by default, once a second for 15 s), its BOOTP/DHCP request\n"
         "  is switched off (TCP/IP attribute 3 to the stored configuration) and its address read back;\n"
         "  one row per step.\n";
}

int RunBootpCommand(const std::vector<std::string>& words, std::u16string_view library_folder,
                    std::ostream& out, std::ostream& err) {
  const CommandWords read =
      ReadCommandWords(words, {"help", "then-static"},
                       {"interface", "seconds", "lease", "format", "discovery-port"}, {"assign"});
  const auto usage_error = [&](const std::string& error) {
    err << "quillmar-cli: " << error << "\n" << BootpUsage();
    return kExitUsage;
  };
  if (!read.error.empty()) return usage_error(read.error);
  if (read.has("help")) {
    out << BootpUsage();
    return kExitSuccess;
  }
  if (!read.positional.empty()) return usage_error("bootp takes no argument '" + read.positional[0] + "'");
  const auto interface_name = read.value("interface");
  if (!interface_name) return usage_error("bootp needs --interface: the one interface the devices are on");

  dhcp::AssignmentTable assignments;
  // The same assignments, to know which answer gave an assigned device its address.
  AddressAssignModel follow_ups;
  if (read.has("assign")) {
    for (const std::string& text : read.options.at("assign")) {
      const dhcp::AssignmentParse parsed = dhcp::ParseAssignment(text);
      if (!parsed.assignment) return usage_error("--assign " + parsed.error);
      if (std::string clash = assignments.Add(*parsed.assignment); !clash.empty()) return usage_error(clash);
      const std::size_t equals = text.find('=');
      follow_ups.Assign(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  FollowUpSetup follow_up_setup;
  if (const auto text = read.value("discovery-port")) {
    const auto port = Seconds(*text, 0xFFFF);
    if (!port)
      return usage_error("--discovery-port takes a port number from 1 to 65535, not '" + *text + "'");
    if (!read.has("then-static")) return usage_error("--discovery-port goes with --then-static");
    follow_up_setup.discovery_port = static_cast<std::uint16_t>(*port);
  }
  std::optional<std::uint32_t> seconds;
  if (const auto text = read.value("seconds")) {
    seconds = Seconds(*text, 7 * 86400);
    if (!seconds) return usage_error("--seconds takes a whole number from 1 to 604800, not '" + *text + "'");
  }
  std::uint32_t lease = dhcp::kDefaultLeaseSeconds;
  if (const auto text = read.value("lease")) {
    const auto number =
        *text == "infinite" ? std::optional(dhcp::kInfiniteLease) : Seconds(*text, 0xFFFFFFFE);
    if (!number) return usage_error("--lease takes seconds or 'infinite', not '" + *text + "'");
    lease = *number;
  }
  const std::string format = read.value("format").value_or("table");
  if (format != "table" && format != "jsonl")
    return usage_error("--format takes table or jsonl, not '" + format + "'");

  AccessLibrary library;
  if (read.has("then-static")) {
    if (!library.Load(library_folder)) {
      err << "quillmar-cli: the access library could not be loaded\n";
      return kExitDeviceFailure;
    }
    if (!library.OffersServices()) {
      err << "quillmar-cli: the access library offers no generic service call\n";
      return kExitDeviceFailure;
    }
  }

  dhcp::ServerStart start = dhcp::DhcpServer::Start(*interface_name, std::move(assignments), lease);
  if (!start.server) {
    err << "quillmar-cli: " << start.error << "\n";
    return kExitDeviceFailure;
  }
  if (format == "table")
    out << dhcp::Ipv4Text(start.server->server_identifier()) << " serves on " << *interface_name << "\n"
        << BootpTableHeader() << std::flush;
  g_interruptible_server = start.server.get();
  auto* previous_interrupt = std::signal(SIGINT, StopServingOnSignal);
  auto* previous_terminate = std::signal(SIGTERM, StopServingOnSignal);
  const auto until = seconds ? std::chrono::steady_clock::now() + std::chrono::seconds(*seconds)
                             : std::chrono::steady_clock::time_point::max();
  // The follow-ups run beside the server, so that a device being looked for holds up no answer
  // to another; every row goes out whole, under one lock.
  std::mutex rows;
  std::atomic<bool> interrupted = false;
  std::list<std::thread> follow_up_threads;
  const auto print = [&](const std::string& row) {
    std::lock_guard lock(rows);
    out << row << std::flush;
  };
  start.server->Serve(until, [&](const dhcp::ServerEvent& event) {
    print(format == "table" ? BootpTableRow(event) : BootpJsonRow(event));
    if (!read.has("then-static")) return;
    const std::optional<FollowUpLookup> lookup = follow_ups.Take(event);
    if (!lookup) return;
    follow_up_threads.emplace_back([&, lookup = *lookup] {
      FollowUpAssignedDevice(
          library, dhcp::Ipv4Text(lookup.address), follow_up_setup,
          [&](const FollowUpStep& step) {
            const auto now = std::chrono::system_clock::now();
            print(format == "table" ? BootpFollowUpTableRow(now, lookup.mac, step)
                                    : BootpFollowUpJsonRow(now, lookup.mac, step));
          },
          [&] { return interrupted.load(); });
    });
  });
  // Serving ended at its time or by a signal; a follow-up under way ends at once only on a signal.
  interrupted = g_interrupted.load();
  for (std::thread& thread : follow_up_threads) thread.join();
  std::signal(SIGINT, previous_interrupt);
  std::signal(SIGTERM, previous_terminate);
  g_interruptible_server = nullptr;
  g_interrupted = false;
  if (library.IsBound()) library.Unload();
  return kExitSuccess;
}

}  // namespace quillmar::cli

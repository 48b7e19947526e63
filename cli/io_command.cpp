// Runs `quillmar-cli io`: binds the I/O exports, opens the connection, prints packets and the summary.
#include "cli/io_command.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "cli/cli_runner.h"
#include "cli/io_arguments.h"
#include "core/eds_connections.h"
#include "core/eds_file.h"
#include "eip/io_access.h"
#include "eip/library/api/ethernetip_io.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar::cli {

namespace {

// Set by SIGINT/SIGTERM so that the connection is closed (outputs Idle, Forward Close) first.
std::atomic<bool> stop_requested{false};

void RequestStop(int) {
  stop_requested = true;
}

std::string Hex(const unsigned char* data, std::uint32_t length) {
  std::string text;
  char byte[3];
  for (std::uint32_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", data[i]);
    text += byte;
  }
  return text;
}

// ISO 8601 in UTC with microseconds.
std::string Iso8601(std::int64_t microseconds) {
  const std::time_t seconds = static_cast<std::time_t>(microseconds / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long long>(microseconds % 1000000));
  return text;
}

std::string Refusal(const EtherNetIP_Outcome& outcome) {
  switch (outcome.kind) {
    case EtherNetIP_OutcomeCipStatus:
      break;
    case EtherNetIP_OutcomeNoConnection:
      return "not opened: the device could not be reached";
    case EtherNetIP_OutcomeConnectionRefused:
      return "not opened: nothing listens on the device's port";
    case EtherNetIP_OutcomeTimeout:
      return "not opened: no answer in time";
    case EtherNetIP_OutcomeBadArguments:
      // Most often the UDP port: another program on this host holds 2222 on the same address.
      return "not opened: the local address or UDP port could not be used (another program on "
             "port 2222? give each its own --local-address)";
    default:
      return "not opened: the device's answer could not be read (outcome " + std::to_string(outcome.kind) +
             ")";
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%02X", outcome.generalStatus);
  std::string text = std::string("refused: ") + code + " " + cip::generalStatusText(outcome.generalStatus);
  for (std::uint8_t i = 0; i < outcome.extendedCount; ++i) {
    std::snprintf(code, sizeof code, "0x%04X", outcome.extended[i]);
    text += std::string(i == 0 ? "; " : ", ") + code;
    if (i == 0) {
      if (auto meaning = cip::extendedStatusText(outcome.generalStatus, outcome.extended[0])) {
        text += " " + std::string(*meaning);
      }
    }
  }
  // An invalid size names, in its next word, the size the device wants.
  if (outcome.extendedCount >= 2 && outcome.extended[0] == 0x0109) {
    text += " (the device wants a connection size of " + std::to_string(outcome.extended[1]) + " bytes)";
  }
  return text;
}

const char* StateText(std::int32_t state) {
  switch (state) {
    case EtherNetIP_IoStateOpen:
      return "open";
    case EtherNetIP_IoStateTimedOut:
      return "timed out";
    default:
      return "closed";
  }
}

}  // namespace

int RunIoCommand(const std::vector<std::string>& words, std::u16string_view library_folder, std::ostream& out,
                 std::ostream& err) {
  ParsedIoArguments parsed = ParseIoArguments(words);
  if (parsed.arguments.help) {
    out << IoUsageText();
    return kExitSuccess;
  }
  if (!parsed.error.empty()) {
    err << "quillmar-cli: " << parsed.error << "\n" << IoUsageText();
    return kExitUsage;
  }
  IoArguments& a = parsed.arguments;
  std::vector<EdsConnection> eds_connections;
  const EdsConnection* chosen = nullptr;
  if (!a.eds_file.empty()) {
    std::ifstream file(a.eds_file, std::ios::binary);
    std::string text;
    if (file) {
      text.resize(kMaxEdsFileBytes + 1);
      file.read(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(static_cast<std::size_t>(file.gcount()));
    }
    if (!file && !file.eof()) {
      err << "quillmar-cli: cannot read " << a.eds_file << "\n";
      return kExitUsage;
    }
    eds_connections = ReadEdsConnections(text);
    chosen = FindEdsConnection(eds_connections, a.connection_name);
    if (!chosen) {
      err << "quillmar-cli: " << a.eds_file << " names no connection \"" << a.connection_name << "\"\n";
      return kExitUsage;
    }
  }
  if (const std::string error = CompleteIoArguments(a, chosen); !error.empty()) {
    err << "quillmar-cli: " << error << "\n" << IoUsageText();
    return kExitUsage;
  }
  IoAccess access;
  if (!access.Load(library_folder)) {
    err << "quillmar-cli: the access library could not be loaded or offers no class 1 I/O\n";
    return kExitDeviceFailure;
  }
  const EtherNetIP_IoFunctions& io = access.functions();

  EtherNetIP_IoParameters p{};
  p.connectionType = a.connection_type;
  p.multicast = a.multicast ? 1 : 0;
  p.configInstance = a.config_instance;
  p.configData = a.config_data.empty() ? nullptr : a.config_data.data();
  p.configDataLength = static_cast<std::uint32_t>(a.config_data.size());
  p.o2tInstance = *a.o2t_instance;
  p.o2tSize = a.o2t_size;
  p.t2oInstance = a.t2o_instance;
  p.t2oSize = a.t2o_size;
  p.o2tRpiMicroseconds = p.t2oRpiMicroseconds =
      static_cast<std::uint32_t>(std::lround(a.rpi_milliseconds * 1000));
  p.timeoutMultiplier = 2;  // x16: a connection survives a few late packets, not a pause
  p.localAddress = a.local_address.c_str();
  EtherNetIP_Outcome outcome{};
  std::int32_t connection = 0;
  if (io.open(a.host.c_str(), a.port, 5, &p, &outcome, &connection) != 1) {
    err << "quillmar-cli: " << a.host << ": the I/O connection was " << Refusal(outcome) << "\n";
    return kExitDeviceFailure;
  }
  stop_requested = false;
  auto previous_int = std::signal(SIGINT, RequestStop);
  auto previous_term = std::signal(SIGTERM, RequestStop);
  if (!a.output.empty())
    io.setOutput(connection, a.output.data(), static_cast<std::uint32_t>(a.output.size()));
  if (a.run) io.setRun(connection, 1);

  if (!a.jsonl) out << "time                         sequence  interval_ms  data\n";
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(a.seconds);
  std::vector<unsigned char> data(65536);
  EtherNetIP_IoStatistics figures{};
  while (!stop_requested && std::chrono::steady_clock::now() < end) {
    EtherNetIP_IoPacket packet{};
    if (io.receive(connection, 100, &packet, data.data(), static_cast<std::uint32_t>(data.size())) == 1) {
      char interval[32];
      std::snprintf(interval, sizeof interval, "%.3f", packet.intervalMilliseconds);
      const std::string hex = Hex(data.data(), packet.length);
      if (a.jsonl) {
        out << "{\"time\":\"" << Iso8601(packet.timeMicroseconds) << "\",\"sequence\":" << packet.sequence
            << ",\"data\":\"" << hex << "\",\"interval_ms\":" << interval << "}\n";
      } else {
        char line[96];
        std::snprintf(line, sizeof line, "%-28s %9u  %11s  ", Iso8601(packet.timeMicroseconds).c_str(),
                      packet.sequence, interval);
        out << line << hex << "\n";
      }
      continue;
    }
    io.getStatistics(connection, &figures);
    if (figures.state != EtherNetIP_IoStateOpen) break;
  }
  io.getStatistics(connection, &figures);
  const bool timed_out = figures.state == EtherNetIP_IoStateTimedOut;
  io.close(connection, 5);
  std::signal(SIGINT, previous_int);
  std::signal(SIGTERM, previous_term);
  char summary[512];
  std::snprintf(summary, sizeof summary,
                "quillmar-cli: %s: packets %llu, lost %llu, duplicated %llu, out of order %llu; interval ms "
                "mean %.3f min %.3f max %.3f, p99 deviation %.3f (RPI %.3f); connection %s\n",
                a.host.c_str(), static_cast<unsigned long long>(figures.packetsReceived),
                static_cast<unsigned long long>(figures.lost),
                static_cast<unsigned long long>(figures.duplicated),
                static_cast<unsigned long long>(figures.outOfOrder), figures.intervalMeanMilliseconds,
                figures.intervalMinMilliseconds, figures.intervalMaxMilliseconds,
                figures.deviationP99Milliseconds, figures.t2oApiMicroseconds / 1000.0,
                timed_out ? "timed out (no packet within RPI x 16)" : StateText(figures.state));
  err << summary;
  return timed_out ? kExitDeviceFailure : kExitSuccess;
}

}  // namespace quillmar::cli

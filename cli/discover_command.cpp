// quillmar-cli discover: a search (broadcast, range or hosts), printed as a table of devices.
#include "cli/discover_command.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/row_output.h"
#include "core/address_range.h"
#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

constexpr std::uint32_t kDefaultDiscoveryTimeout = 2;

std::string Utf8(const WideString& text) {
  return EncodeUtf8(text.view());
}

}  // namespace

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
        // A device reached through a gateway is read where it was asked; where it says it is
        // goes beside the rows, so that every output format stays as it is.
        for (const auto& record : found) {
          if (!record->advertised.IsEmpty()) {
            err << "quillmar-cli: " << text << " advertises " << Utf8(record->advertised)
                << "; it is read where it was asked\n";
          }
        }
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

}  // namespace quillmar::cli

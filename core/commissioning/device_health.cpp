// Reading and describing the health values of a device.
#include "core/commissioning/device_health.h"

#include <cstdio>

#include "bytes/byte_reader.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/commissioning_codes.h"

namespace quillmar {
namespace {

ServiceAnswer Get(const ServiceSender& send, std::uint16_t class_id, std::uint16_t attribute) {
  return send(ServiceCall{cip::kGetAttributeSingle, class_id, 1, attribute, {}});
}

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

void AddCounters(std::vector<HealthValue>& values, const char* group, const ServiceAnswer& answer,
                 const std::vector<const char*>& names) {
  ByteReader reader(answer.data);
  for (const char* name : names) {
    HealthValue value{group, name, std::nullopt, {}, true, false};
    const std::uint32_t number = reader.u32le();
    if (answer.ok && reader.ok()) {
      value.number = number;
      value.text = std::to_string(number);
    } else {
      value.text = answer.ok ? "not in the answer" : AnswerReason(answer);
    }
    values.push_back(value);
  }
}

}  // namespace

std::string IdentityStatusText(std::uint16_t status) {
  static const char* const kExtended[] = {"self-testing or unknown",
                                          "firmware update in progress",
                                          "at least one faulted I/O connection",
                                          "no I/O connections established",
                                          "non-volatile configuration bad",
                                          "major fault",
                                          "at least one I/O connection in run mode",
                                          "at least one I/O connection established, all in idle mode"};
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (status & cip::kIdentityOwned) add("owned");
  add(status & cip::kIdentityConfigured ? "configured" : "not configured");
  const unsigned extended = (status & cip::kIdentityExtendedStatusMask) >> 4;
  add("extended status " + std::to_string(extended) + " (" +
      (extended < 8 ? kExtended[extended] : "vendor or reserved") + ")");
  if (status & cip::kIdentityMinorRecoverableFault) add("minor recoverable fault");
  if (status & cip::kIdentityMinorUnrecoverableFault) add("minor unrecoverable fault");
  if (status & cip::kIdentityMajorRecoverableFault) add("major recoverable fault");
  if (status & cip::kIdentityMajorUnrecoverableFault) add("major unrecoverable fault");
  if ((status & 0x0F00) == 0) add("no faults");
  return text;
}

std::vector<HealthValue> ReadDeviceHealth(const ServiceSender& send) {
  std::vector<HealthValue> values;
  const ServiceAnswer status = Get(send, cip::kIdentityClass, 5);
  ByteReader status_reader(status.data);
  const std::uint16_t word = status_reader.u16le();
  values.push_back({"Identity", "Status", std::nullopt,
                    status.ok && status_reader.ok() ? Hex(word, 4) + " (" + IdentityStatusText(word) + ")"
                                                    : AnswerReason(status),
                    false, false});

  static const char* const kConnectionCounters[] = {
      "Open requests",  "Open format rejects",   "Open resource rejects", "Open other rejects",
      "Close requests", "Close format requests", "Close other requests",  "Connection time-outs"};
  for (std::uint16_t attribute = 1; attribute <= cip::kConnectionManagerCounterCount; ++attribute) {
    const ServiceAnswer answer = Get(send, cip::kConnectionManagerClass, attribute);
    ByteReader reader(answer.data);
    const std::uint16_t number = reader.u16le();
    HealthValue value{
        "Connection Manager", kConnectionCounters[attribute - 1], std::nullopt, {}, true, false};
    if (answer.ok && reader.ok()) {
      value.number = number;
      value.text = std::to_string(number);
    } else {
      value.text = AnswerReason(answer);
    }
    values.push_back(value);
  }

  const ServiceAnswer speed = Get(send, cip::kEthernetLinkClass, cip::kLinkInterfaceSpeed);
  ByteReader speed_reader(speed.data);
  const std::uint32_t mbps = speed_reader.u32le();
  values.push_back({"Ethernet Link", "Interface speed", std::nullopt,
                    speed.ok && speed_reader.ok() ? std::to_string(mbps) + " Mbit/s" : AnswerReason(speed),
                    false, false});
  const ServiceAnswer flags = Get(send, cip::kEthernetLinkClass, cip::kLinkInterfaceFlags);
  ByteReader flags_reader(flags.data);
  const std::uint32_t flag_word = flags_reader.u32le();
  std::string flag_text = AnswerReason(flags);
  if (flags.ok && flags_reader.ok()) {
    flag_text = Hex(flag_word, 8) + " (" + (flag_word & cip::kLinkFlagLinkActive ? "link up" : "link down") +
                ", " + (flag_word & cip::kLinkFlagFullDuplex ? "full duplex" : "half duplex") + ")";
  }
  values.push_back({"Ethernet Link", "Interface flags", std::nullopt, flag_text, false, false});
  AddCounters(values, "Ethernet Link", Get(send, cip::kEthernetLinkClass, cip::kLinkInterfaceCounters),
              {"In octets", "In unicast packets", "In non-unicast packets", "In discards", "In errors",
               "In unknown protocols", "Out octets", "Out unicast packets", "Out non-unicast packets",
               "Out discards", "Out errors"});
  AddCounters(values, "Ethernet Link", Get(send, cip::kEthernetLinkClass, cip::kLinkMediaCounters),
              {"Alignment errors", "FCS errors", "Single collisions", "Multiple collisions",
               "SQE test errors", "Deferred transmissions", "Late collisions", "Excessive collisions",
               "MAC transmit errors", "Carrier sense errors", "Frame too long", "MAC receive errors"});

  const ServiceAnswer timeout = Get(send, cip::kTcpIpInterfaceClass, cip::kTcpIpInactivityTimeout);
  ByteReader timeout_reader(timeout.data);
  const std::uint16_t seconds = timeout_reader.u16le();
  values.push_back({"TCP/IP", "Encapsulation inactivity time-out", std::nullopt,
                    timeout.ok && timeout_reader.ok()
                        ? (seconds == 0 ? std::string("off") : std::to_string(seconds) + " s")
                        : AnswerReason(timeout),
                    false, false});
  return values;
}

void MarkGrowth(std::vector<HealthValue>& now, const std::vector<HealthValue>& before) {
  for (HealthValue& value : now) {
    if (!value.counter || !value.number) continue;
    for (const HealthValue& earlier : before) {
      if (earlier.group == value.group && earlier.name == value.name && earlier.number) {
        value.grew = *value.number > *earlier.number;
      }
    }
  }
}

}  // namespace quillmar

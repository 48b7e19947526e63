// The access library's sender, and the one text of why a service was not carried out.
#include "core/commissioning/service_answer.h"

#include <cstdio>

#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar {

ServiceSender LibrarySender(AccessLibrary& library, const DeviceIdentity& device,
                            std::uint32_t timeout_seconds) {
  return [&library, &device, timeout_seconds](const ServiceCall& call) {
    ServiceAnswer answer;
    ByteBuffer response;
    answer.ok = library.SendService(device, timeout_seconds, call.service, call.class_id, call.instance,
                                    call.attribute, call.data, response) != 0;
    answer.outcome = answer.ok ? DeviceOutcome::Success() : AccessLibrary::LastOutcome();
    if (answer.ok) answer.data = std::move(response);
    return answer;
  };
}

std::string AnswerReason(const ServiceAnswer& answer) {
  using Kind = DeviceOutcome::Kind;
  switch (answer.outcome.kind) {
    case Kind::kSuccess:
      return "accepted";
    case Kind::kCipStatus: {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", answer.outcome.general_status);
      const auto text = cip::findCodeText(cip::kGeneralStatusTexts, answer.outcome.general_status);
      return std::string(code) + " " + std::string(text.value_or("Unknown status"));
    }
    case Kind::kTimeout:
      return "no answer within the time-out";
    case Kind::kNoConnection:
    case Kind::kConnectionRefused:
      return "no connection to the device";
    case Kind::kConnectionClosed:
      return "the device closed the connection";
    case Kind::kMalformedAnswer:
      return "the answer could not be read";
    case Kind::kAnswerTooLong:
      return "the answer was too long";
    case Kind::kEncapsulationStatus:
      return "the device refused the encapsulation";
    case Kind::kBadArguments:
      return "the request was refused before it was sent";
    case Kind::kNoReason:
      break;
  }
  return "the access library cannot send this service";
}

}  // namespace quillmar

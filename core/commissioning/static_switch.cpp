// Setting configuration control to static and reading the interface back.
#include "core/commissioning/static_switch.h"

#include "eip/library/codes/commissioning_codes.h"

namespace quillmar {

StaticSwitch SwitchToStaticConfiguration(const ServiceSender& send) {
  StaticSwitch result;
  std::string why;
  const std::optional<TcpIpInterface> before = ReadTcpIpInterface(send, why);
  if (!before) {
    result.answer = "the TCP/IP Interface object could not be read: " + why;
    return result;
  }
  if ((before->control & cip::kConfigurationMethodMask) ==
      static_cast<std::uint32_t>(ConfigurationMethod::kStatic)) {
    result.already_static = true;
    result.accepted = true;
    result.answer = "configuration control already reads static; nothing was sent";
    result.read_back = before;
    return result;
  }
  TcpIpChange change;
  change.method = ConfigurationMethod::kStatic;
  const TcpIpPlan plan = PlanTcpIpChange(*before, change);
  if (!plan.refusal.empty()) {
    result.answer = plan.refusal;
    result.read_back = before;
    return result;
  }
  result.needs_reset = plan.needs_reset;
  const std::vector<TcpIpStepResult> sent = ApplyTcpIpPlan(send, plan);
  if (sent.empty() || !sent.back().answer.ok) {
    result.answer = sent.empty() ? "nothing was sent" : AnswerReason(sent.back().answer);
    result.read_back = before;
    return result;
  }
  const std::optional<TcpIpInterface> after = ReadTcpIpInterface(send, why);
  if (!after) {
    result.accepted = true;
    result.answer = "accepted; the interface could not be read back: " + why;
    return result;
  }
  result.read_back = after;
  const std::uint32_t method = after->control & cip::kConfigurationMethodMask;
  if (method == static_cast<std::uint32_t>(ConfigurationMethod::kStatic)) {
    result.accepted = true;
    result.answer = "accepted; configuration control reads static";
  } else if (plan.needs_reset) {
    // Such a device reads the old method until it is reset; its answer is what counts.
    result.accepted = true;
    result.answer = "accepted; the device takes it after a reset";
  } else {
    result.answer = "accepted, but configuration control still reads method " + std::to_string(method);
  }
  return result;
}

}  // namespace quillmar

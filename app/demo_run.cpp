// The request and discovery settings of a run against the built-in demo device.
#include "app/demo_run.h"

#include "core/request_names.h"
#include "eip/library/codes/cip_codes.h"
#include "tools/simulator/demo_device.h"

namespace quillmar {

void UseDemoDevice(MainWindowOptions& options, std::int32_t discovery_port) {
  options.broadcast_override = WideString(u"127.255.255.255");
  options.discovery_port = discovery_port;
  options.store_settings = false;
  options.start_polling = true;
  // The demo device keeps its attributes in CIP order, as a real device does.
  options.epath_byte_order = EPathByteOrder::kCip;
  RequestPreset preset;
  preset.epath_form = true;
  preset.texts.service = ServiceName(cip::kGetAttributeSingle);
  preset.texts.class_text = ClassName(simulator::DemoDevice::kDemoClass);
  preset.texts.instance = WideString(u"1");
  preset.texts.attribute = WideString(u"1-4");
  preset.texts.tag = WideString(u"TankLevels");
  preset.texts.count = WideString(u"3");
  options.request_preset = preset;
}

}  // namespace quillmar

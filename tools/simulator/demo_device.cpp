// Demo device: identity, attributes and tags, with values updated five times a second.
#include "tools/simulator/demo_device.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bytes/byte_writer.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar::simulator {

namespace {

// Attributes and tags alike in CIP's own order, least significant byte first, as a real
// device keeps them; a demo run shows EPath values in that order.
std::vector<std::uint8_t> UintValue(std::uint32_t value, std::size_t width) {
  ByteWriter bytes;
  bytes.uintLe(value, width);
  return bytes.take();
}

std::vector<std::uint8_t> RealValue(float value) {
  return UintValue(std::bit_cast<std::uint32_t>(value), 4);
}

// The demo tags at `t` seconds after the start: the engine's speed (REAL) and three tank
// levels (INT[3]), each moving on a sine of its own.
std::vector<TagDefinition> demoTags(double t) {
  TagDefinition speed;
  speed.name = "EngineSpeed";
  speed.type = CIP_TYPE_REAL;
  speed.values = RealValue(static_cast<float>(1500.0 + 300.0 * std::sin(t / 3.0)));
  TagDefinition levels;
  levels.name = "TankLevels";
  levels.type = CIP_TYPE_INT;
  levels.elementCount = 3;
  ByteWriter level_values;
  for (int k = 0; k < 3; ++k) {
    const auto level = static_cast<std::int16_t>(50 + 45 * std::sin(t / (2.0 + k)));
    level_values.u16le(static_cast<std::uint16_t>(level));
  }
  levels.values = level_values.take();
  return {speed, levels};
}

}  // namespace

DemoDevice::DemoDevice(unsigned short discoveryPort) : discoveryPort_(discoveryPort) {}

DemoDevice::~DemoDevice() {
  stop();
}

std::string DemoDevice::start() {
  SimulatorConfig config;
  config.bindAddress = "127.0.0.1";
  config.udpPort = discoveryPort_;
  config.identity.vendorId = 1;
  config.identity.deviceType = 12;
  config.identity.productCode = 4711;
  config.identity.revisionMajor = 1;
  config.identity.revisionMinor = 1;
  config.identity.status = 0x0030;
  config.identity.serialNumber = 0x00C0FFEE;
  config.identity.productName = "Quillmar Demo Adapter";
  config.attributes = {
      {kDemoClass, 1, 1, UintValue(1000, 2), true},  // sine wave around 1000
      {kDemoClass, 1, 2, UintValue(0, 4), true},     // counter
      {kDemoClass, 1, 3, RealValue(20.0f), true},    // temperature
      {kDemoClass, 1, 4, UintValue(0, 2), true},     // a value to write
  };
  config.tags = demoTags(0.0);
  // A controller's directory beside them: two structures (BOOLs, a nested one, an array, a
  // STRING), tags of them and a program with tags of its own, for the tag browser to show.
  const std::string directoryError = applyOptions(
      {"--udt", "Valve=Open:BOOL,Closed:BOOL,Position:REAL", "--udt",
       "Pump=Running:BOOL,Fault:BOOL,Speed:REAL,Inlet:Valve,History:DINT[8],Label:STRING", "--tag",
       "Pump1:Pump", "--tag", "Valves:Valve[4]", "--program-tag", "Filling/Level:REAL=42.5", "--program-tag",
       "Filling/Batch:DINT=17", "--program-tag", "Filling/Feed:Pump"},
      config);
  if (!directoryError.empty()) return directoryError;
  // The commissioning objects, so that the health view and the TCP/IP settings have a device
  // to show; it keeps its loopback address, asked for by BOOTP as a device fresh from the factory.
  CommissioningConfig commissioning;
  commissioning.address = 0x7F000001;
  commissioning.mask = 0xFF000000;
  commissioning.gateway = 0;
  commissioning.hostName = "quillmar-demo";
  config.commissioning = commissioning;
  // One I/O connection to start from the toolbar (and input only and listen only beside it):
  // eight input bytes, a packet counter and the four output bytes applied, at any RPI.
  const std::string ioError = applyOptions(
      {"--assembly", "100:8", "--assembly", "150:4", "--assembly", "198:0", "--assembly", "199:0",
       "--connection-point", "exclusive-owner:150:100", "--connection-point", "input-only:198:100",
       "--connection-point", "listen-only:199:100", "--moving-input", "100", "--mirror-output", "150:100@4",
       // A free port, named in the Forward Open reply: an originator on this host keeps 2222.
       "--io-port", "0"},
      config);
  if (!ioError.empty()) return ioError;

  device_ = std::make_unique<DeviceSimulator>(config);
  std::string error = device_->start();
  if (!error.empty()) {
    device_.reset();
    return error;
  }
  stopping_ = false;
  animator_ = std::thread([this] { animate(); });
  return {};
}

unsigned short DemoDevice::tcpPort() const {
  return device_ ? device_->tcpPort() : 0;
}

unsigned short DemoDevice::discoveryPort() const {
  return device_ ? device_->udpPort() : discoveryPort_;
}

void DemoDevice::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (animator_.joinable()) animator_.join();
  if (device_) device_->stop();
  device_.reset();
}

void DemoDevice::animate() {
  std::uint32_t tick = 0;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; })) {
    ++tick;
    const double t = tick * 0.2;
    auto& model = device_->model();
    model.setAttribute(
        {kDemoClass, 1, 1, UintValue(static_cast<std::uint16_t>(1000 + 800 * std::sin(t)), 2), true});
    model.setAttribute({kDemoClass, 1, 2, UintValue(tick, 4), true});
    model.setAttribute(
        {kDemoClass, 1, 3, RealValue(static_cast<float>(20.0 + 5.0 * std::sin(t / 7.0))), true});
    for (const TagDefinition& tag : demoTags(t)) model.setTag(tag);
  }
}

}  // namespace quillmar::simulator

// Demo device: identity, attributes and tags, with values updated five times a second.
#include "tools/simulator/demo_device.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "tools/simulator/device_simulator.h"

namespace quillmar::simulator {

namespace {

// Attributes and tags alike in CIP's own order, least significant byte first, as a real
// device keeps them; a demo run shows EPath values in that order.
template <typename T>
std::vector<std::uint8_t> LittleEndian(T value) {
  std::vector<std::uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));  // the demo runs on little-endian machines only
  return bytes;
}

}  // namespace

DemoDevice::DemoDevice(unsigned short discovery_port) : discovery_port_(discovery_port) {}

DemoDevice::~DemoDevice() { Stop(); }

std::string DemoDevice::Start() {
  SimulatorConfig config;
  config.bindAddress = "127.0.0.1";
  config.udpPort = discovery_port_;
  config.identity.vendorId = 1;
  config.identity.deviceType = 12;
  config.identity.productCode = 4711;
  config.identity.revisionMajor = 1;
  config.identity.revisionMinor = 1;
  config.identity.status = 0x0030;
  config.identity.serialNumber = 0x00C0FFEE;
  config.identity.productName = "Quillmar Demo Adapter";
  config.attributes = {
      {kDemoClass, 1, 1, LittleEndian<std::uint16_t>(1000), true},  // sine wave around 1000
      {kDemoClass, 1, 2, LittleEndian<std::uint32_t>(0), true},  // counter
      {kDemoClass, 1, 3, LittleEndian<float>(20.0f), true},      // temperature
      {kDemoClass, 1, 4, LittleEndian<std::uint16_t>(0), true},  // a value to write
  };
  TagDefinition speed;
  speed.name = "EngineSpeed";
  speed.type = CIP_TYPE_REAL;
  speed.values = LittleEndian<float>(1500.0f);
  TagDefinition levels;
  levels.name = "TankLevels";
  levels.type = CIP_TYPE_INT;
  levels.elementCount = 3;
  levels.values.assign(6, 0);
  config.tags = {speed, levels};

  device_ = std::make_unique<DeviceSimulator>(config);
  std::string error = device_->start();
  if (!error.empty()) {
    device_.reset();
    return error;
  }
  stopping_ = false;
  animator_ = std::thread([this] { Animate(); });
  return {};
}

unsigned short DemoDevice::tcp_port() const { return device_ ? device_->tcpPort() : 0; }

unsigned short DemoDevice::discovery_port() const { return device_ ? device_->udpPort() : discovery_port_; }

void DemoDevice::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (animator_.joinable()) animator_.join();
  if (device_) device_->stop();
  device_.reset();
}

void DemoDevice::Animate() {
  std::uint32_t tick = 0;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; })) {
    ++tick;
    const double t = tick * 0.2;
    auto& model = device_->model();
    model.setAttribute(
        {kDemoClass, 1, 1, LittleEndian<std::uint16_t>(static_cast<std::uint16_t>(1000 + 800 * std::sin(t))), true});
    model.setAttribute({kDemoClass, 1, 2, LittleEndian<std::uint32_t>(tick), true});
    model.setAttribute({kDemoClass, 1, 3, LittleEndian<float>(static_cast<float>(20.0 + 5.0 * std::sin(t / 7.0))), true});
    TagDefinition speed;
    speed.name = "EngineSpeed";
    speed.type = CIP_TYPE_REAL;
    speed.values = LittleEndian<float>(static_cast<float>(1500.0 + 300.0 * std::sin(t / 3.0)));
    model.setTag(speed);
    TagDefinition levels;
    levels.name = "TankLevels";
    levels.type = CIP_TYPE_INT;
    levels.elementCount = 3;
    for (int k = 0; k < 3; ++k) {
      const auto level = static_cast<std::int16_t>(50 + 45 * std::sin(t / (2.0 + k)));
      const auto bytes = LittleEndian<std::int16_t>(level);
      levels.values.insert(levels.values.end(), bytes.begin(), bytes.end());
    }
    model.setTag(levels);
  }
}

}  // namespace quillmar::simulator

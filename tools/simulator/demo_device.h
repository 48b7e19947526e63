// The built-in demo device: a simulated adapter on loopback whose values move over time,
// so that a newcomer sees devices, identity, rows and moving graphs at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillmar::simulator {

class DeviceSimulator;

class DemoDevice {
 public:
  // The demo answers discovery on this port on every loopback address (0: a free port).
  explicit DemoDevice(unsigned short discoveryPort);
  ~DemoDevice();
  DemoDevice(const DemoDevice&) = delete;
  DemoDevice& operator=(const DemoDevice&) = delete;

  // Empty on success, else why the device could not start.
  std::string start();
  void stop();
  // The port the demo answers discovery on, once started.
  unsigned short discoveryPort() const;
  // The TCP port of its sessions on 127.0.0.1, once started; 0 before.
  unsigned short tcpPort() const;

  // Demo values: class 0x64, instance 1, attributes 1 to 4, and a few tags.
  static constexpr unsigned kDemoClass = 0x64;
  // Its I/O connection: exclusive owner of outputs 150 (4 bytes) with inputs 100 (8 bytes: a
  // packet counter, then the outputs applied).
  static constexpr unsigned kDemoOutputAssembly = 150;
  static constexpr unsigned kDemoOutputSize = 4;
  static constexpr unsigned kDemoInputAssembly = 100;
  static constexpr unsigned kDemoInputSize = 8;

 private:
  void animate();

  unsigned short discoveryPort_;
  std::unique_ptr<DeviceSimulator> device_;
  std::thread animator_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace quillmar::simulator

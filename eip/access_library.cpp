// Loading and binding the access library, device searches and device operations.
#include "eip/access_library.h"

#include <memory>
#include <string>

#include "eip/discovery_text_decoding.h"
#include "text/text_encoding.h"

namespace quillmar {

namespace {

std::string Narrow(const WideString& text) { return EncodeLocaleNarrow(text.view()); }

void* Resolve(void* library, const char* name) {
  return static_cast<const LibraryLoader*>(library)->Resolve(name);
}

// The discovery keys with a number value, and the record field each one fills.
struct NumberKey {
  std::u16string_view key;
  std::uint32_t DeviceIdentity::*field;
};
constexpr NumberKey kNumberKeys[] = {
    {u"device.port", &DeviceIdentity::port},
    {u"device.vendor_id", &DeviceIdentity::vendor_id},
    {u"device.device_type", &DeviceIdentity::device_type},
    {u"device.product_code", &DeviceIdentity::product_code},
    {u"device.revision_major", &DeviceIdentity::revision_major},
    {u"device.revision_minor", &DeviceIdentity::revision_minor},
    {u"device.status", &DeviceIdentity::status},
    {u"device.serial_number", &DeviceIdentity::serial_number},
};

}  // namespace

int AccessLibrary::Load(std::u16string_view folder) {
  Unload();
  WideString path(folder);
  path.Append(kLibraryFileName);
  if (!library_.Load(path.view())) return 0;
  if (!EtherNetIP_BindFunctions(Resolve, &library_, &functions_)) {
    // A library with a missing export is not used at all, so no call can reach half of it.
    ForgetEntryPoints();
    library_.Free();
    return 0;
  }
  const int ready = functions_.init();
  vendors_.Refresh(folder, vendor_source_);
  return ready;
}

void AccessLibrary::Unload() {
  devices_.Clear();
  vendors_.Clear();
  if (functions_.deInit != nullptr) functions_.deInit();
  library_.Free();
  ForgetEntryPoints();
}

void AccessLibrary::ForgetEntryPoints() {
  functions_ = {};
}

std::vector<std::unique_ptr<DeviceIdentity>> ParseDiscoveryText(WideString text, AccessLibrary* owner) {
  std::vector<std::unique_ptr<DeviceIdentity>> records;
  DeviceIdentity* current = nullptr;
  WideString line;
  for (int more = text.FirstLine(line); more && !line.IsEmpty(); more = text.NextLine(line)) {
    WideString key;
    if (!line.NextToken(key, u";")) break;
    // What remains of the line after the key's ";" is the value.
    const WideString& value = line;
    if (key == u"device") {
      records.push_back(std::make_unique<DeviceIdentity>(owner));
      current = records.back().get();
      current->address = value;
      continue;
    }
    if (current == nullptr) continue;
    if (key == u"device.product_name") {
      current->product_name = value;
      continue;
    }
    for (const auto& number_key : kNumberKeys) {
      if (key == number_key.key) {
        ReadUnsignedDecimal(value.view(), current->*number_key.field);
        break;
      }
    }
  }
  return records;
}

int AccessLibrary::DiscoverDevices(std::u16string_view broadcast_address, std::int32_t port,
                                   std::uint32_t timeout_seconds) {
  if (functions_.discover == nullptr) return 0;
  std::string buffer(kDiscoveryCapacity, '\0');
  std::uint32_t size = kDiscoveryCapacity;
  const std::string address = EncodeLocaleNarrow(broadcast_address);
  if (!functions_.discover(address.c_str(), port, timeout_seconds, buffer.data(), &size)) return 0;
  devices_.Replace(ParseDiscoveryText(
      DecodeDiscoveryText(std::string_view(buffer.data(), std::min(size, kDiscoveryCapacity))), this));
  return 1;
}

int AccessLibrary::ReadAttribute(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::uint8_t service,
                                 std::uint16_t class_id, std::uint16_t instance, std::uint16_t attribute,
                                 ByteBuffer& response) {
  if (functions_.read == nullptr) return 0;
  response.assign(kResponseCapacity, 0);
  std::uint32_t size = kResponseCapacity;
  const std::string address = Narrow(device.address);
  if (!functions_.read(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds, service,
                       class_id, instance, attribute, response.data(), &size)) {
    return 0;
  }
  response.resize(std::min(size, kResponseCapacity));
  return 1;
}

int AccessLibrary::WriteAttribute(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                                  std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                                  std::uint16_t attribute, std::span<const std::uint8_t> data) {
  if (functions_.write == nullptr) return 0;
  const std::string address = Narrow(device.address);
  return functions_.write(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds, service,
                          class_id, instance, attribute, data.data(),
                          static_cast<std::uint32_t>(data.size())) != 0
             ? 1
             : 0;
}

int AccessLibrary::ReadTag(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::string_view tag_name,
                           std::uint16_t element_count, ByteBuffer& response) {
  if (functions_.readByTag == nullptr) return 0;
  response.assign(kResponseCapacity, 0);
  std::uint32_t size = kResponseCapacity;
  const std::string address = Narrow(device.address);
  const std::string tag(tag_name);
  if (!functions_.readByTag(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds,
                            tag.c_str(), element_count, response.data(), &size)) {
    return 0;
  }
  response.resize(std::min(size, kResponseCapacity));
  return 1;
}

int AccessLibrary::WriteTag(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::string_view tag_name,
                            std::span<const std::uint8_t> data) {
  if (functions_.writeByTag == nullptr) return 0;
  const std::string address = Narrow(device.address);
  const std::string tag(tag_name);
  return functions_.writeByTag(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds,
                               tag.c_str(), data.data(), static_cast<std::uint32_t>(data.size())) != 0
             ? 1
             : 0;
}

int AccessLibrary::BeginBatch(const DeviceIdentity& device) {
  if (!OffersBatches()) return 0;
  const std::string address = Narrow(device.address);
  return functions_.beginBatch(address.c_str(), static_cast<std::int32_t>(device.port)) != 0 ? 1 : 0;
}

int AccessLibrary::EndBatch(const DeviceIdentity& device) {
  if (!OffersBatches()) return 0;
  const std::string address = Narrow(device.address);
  return functions_.endBatch(address.c_str(), static_cast<std::int32_t>(device.port)) != 0 ? 1 : 0;
}

}  // namespace quillmar

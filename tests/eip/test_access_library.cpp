// The access library wrapper against the real libEtherNetIP.so and simulated devices on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "eip/access_library.h"
#include "eip/device_batch.h"
#include "eip/discovery_text_decoding.h"
#include "eip/library/wire/discovery_text.h"
#include "tests/common/loopback_devices.h"
#include "tests/common/temp_folder.h"
#include "tools/simulator/device_simulator.h"

namespace quillmar {
namespace {

using testing::Wide;

using simulator::DeviceSimulator;
using simulator::SimulatorConfig;

constexpr std::u16string_view kLoopbackBroadcast = u"127.255.255.255";

using testing::FreeUdpPort;
using testing::LibraryFolder;

std::unique_ptr<DeviceSimulator> StartDevice(const std::string& address, std::uint16_t udp_port,
                                             const std::string& product_name, std::uint32_t serial) {
  SimulatorConfig config;
  config.identity.vendorId = 1;
  config.identity.deviceType = 12;
  config.identity.productCode = 65535;
  config.identity.revisionMajor = 2;
  config.identity.revisionMinor = 255;
  config.identity.status = 0x0030;
  config.identity.serialNumber = serial;
  config.identity.productName = product_name;
  config.attributes.push_back({100, 1, 3, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, true});
  config.attributes.push_back({100, 1, 4, {0x12, 0x34}, true});
  return testing::StartSimulator(config, address, udp_port);
}

class AccessLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(library_.Load(LibraryFolder()), 1); }
  AccessLibrary library_;
};

TEST_F(AccessLibraryTest, TwoDevicesBecomeTwoRecordsWithAllTenValues) {
  const std::uint16_t port = FreeUdpPort();
  auto first = StartDevice("127.0.0.2", port, "First Adapter", 4000000000u);
  auto second = StartDevice("127.0.0.3", port, "Second;Adapter", 7);
  ASSERT_EQ(library_.DiscoverDevices(kLoopbackBroadcast, port, 1), 1);

  std::lock_guard lock(library_.devices().mutex());
  ASSERT_EQ(library_.devices().Count(), 2u);
  // Arrival order is not fixed between two devices; find each by its address.
  for (std::size_t i = 0; i < 2; ++i) {
    const DeviceIdentity* record = library_.devices().At(i);
    const bool is_first = record->address == u"127.0.0.2";
    const DeviceSimulator& device = is_first ? *first : *second;
    EXPECT_EQ(record->address.str(), Wide(device.address()));
    EXPECT_EQ(record->port, device.tcpPort());
    EXPECT_EQ(record->vendor_id, 1u);
    EXPECT_EQ(record->device_type, 12u);
    EXPECT_EQ(record->product_code, 65535u);
    EXPECT_EQ(record->revision_major, 2u);
    EXPECT_EQ(record->revision_minor, 255u);
    EXPECT_EQ(record->status, 0x30u);
    EXPECT_EQ(record->serial_number, is_first ? 4000000000u : 7u);
    EXPECT_EQ(record->product_name, is_first ? u"First Adapter" : u"Second;Adapter");
    EXPECT_EQ(record->owner(), &library_);
  }
}

TEST_F(AccessLibraryTest, FailedSearchKeepsRecordsAndANewSearchReplacesThem) {
  const std::uint16_t port = FreeUdpPort();
  auto device = StartDevice("127.0.0.4", port, "Only Adapter", 1);
  ASSERT_EQ(library_.DiscoverDevices(kLoopbackBroadcast, port, 1), 1);
  ASSERT_EQ(library_.devices().Count(), 1u);
  const std::uint64_t old_key = library_.devices().At(0)->key();

  EXPECT_EQ(library_.DiscoverDevices(u"not-an-address", port, 1), 0);
  EXPECT_EQ(library_.DiscoverDevices(u"", port, 1), 0);
  ASSERT_EQ(library_.devices().Count(), 1u);
  EXPECT_NE(library_.devices().Find(old_key), nullptr);

  ASSERT_EQ(library_.DiscoverDevices(kLoopbackBroadcast, port, 1), 1);
  ASSERT_EQ(library_.devices().Count(), 1u);
  EXPECT_EQ(library_.devices().Find(old_key), nullptr);  // the same device, but a new record
  EXPECT_NE(library_.devices().Find(library_.devices().At(0)->key()), nullptr);

  device.reset();
  ASSERT_EQ(library_.DiscoverDevices(kLoopbackBroadcast, port, 1), 1);  // no device: success, empty list
  EXPECT_EQ(library_.devices().Count(), 0u);
}

TEST_F(AccessLibraryTest, ReadsAndWritesThroughTheRecord) {
  const std::uint16_t port = FreeUdpPort();
  auto device = StartDevice("127.0.0.5", port, "Rw Adapter", 1);
  ASSERT_EQ(library_.DiscoverDevices(kLoopbackBroadcast, port, 1), 1);
  std::lock_guard lock(library_.devices().mutex());
  DeviceIdentity* record = library_.devices().At(0);
  ASSERT_NE(record, nullptr);

  ByteBuffer response;
  ASSERT_EQ(record->ReadAttribute(10, 0x0E, 100, 1, 3, response), 1);
  EXPECT_EQ(response, (ByteBuffer{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));

  const std::uint8_t data[] = {0x00, 0x10};
  ASSERT_EQ(record->WriteAttribute(10, 0x10, 100, 1, 4, data), 1);
  ASSERT_EQ(record->ReadAttribute(10, 0x0E, 100, 1, 4, response), 1);
  EXPECT_EQ(response, (ByteBuffer{0x00, 0x10}));

  // A failing read leaves 5000 zero bytes.
  EXPECT_EQ(record->ReadAttribute(10, 0x0E, 100, 9, 9, response), 0);
  ASSERT_EQ(response.size(), 5000u);
  EXPECT_EQ(std::count(response.begin(), response.end(), 0), 5000);

  device->stop();
  response = {1, 2, 3};
  EXPECT_EQ(record->ReadTag(1, "Speed", 1, response), 0);
  EXPECT_EQ(response.size(), 5000u);
}

TEST_F(AccessLibraryTest, NamesFromOlderDevicesAndNamesWithLineBreaksKeepOneRecordPerDevice) {
  const std::uint16_t port = FreeUdpPort();
  auto cp1252 = StartDevice("127.0.0.6", port, "Ger\xE4t", 1);
  auto injecting = StartDevice("127.0.0.7", port, "A\ndevice;6.6.6.6", 2);
  auto trailing = StartDevice("127.0.0.8", port, "End\r\n", 3);
  auto utf8 = StartDevice("127.0.0.9", port, "Ger\xC3\xA4t \xE2\x80\x93 Z", 4);
  ASSERT_EQ(library_.DiscoverDevices(kLoopbackBroadcast, port, 1), 1);

  std::lock_guard lock(library_.devices().mutex());
  std::map<std::u16string, std::u16string> names;
  for (std::size_t i = 0; i < library_.devices().Count(); ++i) {
    const DeviceIdentity* record = library_.devices().At(i);
    names[record->address.str()] = record->product_name.str();
  }
  const std::map<std::u16string, std::u16string> expected = {
      {u"127.0.0.6", u"Ger\u00E4t"},
      {u"127.0.0.7", u"A\u240Adevice;6.6.6.6"},
      {u"127.0.0.8", u"End\u240D\u240A"},
      {u"127.0.0.9", u"Ger\u00E4t \u2013 Z"},
  };
  EXPECT_EQ(names, expected);
}

TEST_F(AccessLibraryTest, AThousandDevicesWithLongNamesFitOneSearch) {
  const std::uint16_t port = FreeUdpPort();
  SimulatorConfig config;
  config.identitiesPerSearch = 1000;
  config.identity.vendorId = 65535;
  config.identity.deviceType = 65535;
  config.identity.productCode = 65535;
  config.identity.revisionMajor = 255;
  config.identity.revisionMinor = 255;
  config.identity.status = 65535;
  config.identity.serialNumber = 4294966000u;  // ten digits for every device
  config.identity.productName = std::string(255, 'N');
  auto plant = testing::StartSimulator(config, "127.0.0.10", port);
  ASSERT_EQ(library_.DiscoverDevices(kLoopbackBroadcast, port, 1), 1);

  std::lock_guard lock(library_.devices().mutex());
  ASSERT_EQ(library_.devices().Count(), 1000u);
  std::set<std::uint32_t> serials;
  for (std::size_t i = 0; i < 1000; ++i) {
    const DeviceIdentity* record = library_.devices().At(i);
    serials.insert(record->serial_number);
    EXPECT_EQ(record->product_name.str().size(), 255u);
  }
  EXPECT_EQ(serials.size(), 1000u);
  EXPECT_EQ(*serials.begin(), 4294966000u);
  EXPECT_EQ(*serials.rbegin(), 4294966999u);
}

TEST(AccessLibraryLoading, MissingLibraryOrExportFailsEveryOperationCleanly) {
  testing::TempFolder empty;
  // A library planted in the current folder must not be picked up.
  const auto planted = empty / "libEtherNetIP.so";
  std::filesystem::copy_file(std::string(QUILLMAR_MISSING_EXPORT_FOLDER) + "libEtherNetIP.so", planted);
  testing::TempFolder other;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(empty.path());

  const std::u16string folders[] = {Wide(other.path().string() + "/"), u"",
                                    Wide(QUILLMAR_MISSING_EXPORT_FOLDER)};
  for (const auto& folder : folders) {
    AccessLibrary library;
    EXPECT_EQ(library.Load(folder), 0);
    EXPECT_FALSE(library.IsBound());
    EXPECT_EQ(library.DiscoverDevices(kLoopbackBroadcast, 44818, 1), 0);
    DeviceIdentity record(&library);
    record.address = u"127.0.0.1";
    record.port = 1;
    ByteBuffer response{7, 7};
    EXPECT_EQ(record.ReadAttribute(1, 0x0E, 1, 1, 1, response), 0);
    EXPECT_EQ(response, (ByteBuffer{7, 7}));  // untouched when the function is not bound
    EXPECT_EQ(record.WriteTag(1, "x", {}), 0);
    library.Unload();
  }
  std::filesystem::current_path(previous);
}

void PacketTraceSink(const EtherNetIP_TraceRecord*, void*) {}

TEST(AccessLibraryLoading, ALibraryWithoutBatchesLoadsAndKeepingTheConnectionDoesNothing) {
  AccessLibrary library;
  ASSERT_EQ(library.Load(Wide(QUILLMAR_SEVEN_EXPORTS_FOLDER)), 1);
  EXPECT_TRUE(library.IsBound());
  EXPECT_FALSE(library.OffersBatches());
  DeviceIdentity record(&library);
  record.address = u"127.0.0.1";
  record.port = 44818;
  EXPECT_EQ(library.BeginBatch(record), 0);
  {
    const DeviceBatch batch(record, true);
    EXPECT_FALSE(batch.active());
    ByteBuffer response;
    ASSERT_EQ(record.ReadAttribute(1, 0x0E, 1, 1, 1, response), 1);
    EXPECT_EQ(response, (ByteBuffer{0x2A}));
  }
  EXPECT_EQ(library.EndBatch(record), 0);
  library.Unload();

  // The real library offers them, and a batch is begun only when wanted.
  ASSERT_EQ(library.Load(LibraryFolder()), 1);
  EXPECT_TRUE(library.OffersBatches());
  EXPECT_FALSE(DeviceBatch(record, false).active());
  EXPECT_TRUE(DeviceBatch(record, true).active());
}

// Why an operation failed: the real library says; a library with only the seven cannot, and
// its failures then carry no reason rather than a made-up one.
TEST(AccessLibraryLoading, OutcomesWhereTheLibraryGivesThemAndNoReasonWhereNot) {
  AccessLibrary library;
  ASSERT_EQ(library.Load(Wide(QUILLMAR_SEVEN_EXPORTS_FOLDER)), 1);
  EXPECT_FALSE(library.OffersOutcomes());
  EXPECT_FALSE(library.OffersTrace());
  EXPECT_FALSE(library.SetTraceCallback(&PacketTraceSink, nullptr));
  DeviceIdentity record(&library);
  record.address = u"127.0.0.1";
  record.port = 1;
  ByteBuffer response;
  ASSERT_EQ(record.ReadTag(1, "Tag", 1, response), 0);  // the fake refuses every tag
  EXPECT_EQ(record.LastOutcome().kind, DeviceOutcome::Kind::kNoReason);
  ASSERT_EQ(record.ReadAttribute(1, 0x0E, 1, 1, 1, response), 1);
  EXPECT_EQ(record.LastOutcome().kind, DeviceOutcome::Kind::kSuccess);
  library.Unload();

  ASSERT_EQ(library.Load(LibraryFolder()), 1);
  EXPECT_TRUE(library.OffersOutcomes());
  EXPECT_TRUE(library.OffersTrace());
  auto device = testing::StartSimulator(SimulatorConfig{});
  ASSERT_TRUE(device);
  record.address = WideString(Wide(device->address()));
  record.port = device->tcpPort();
  ASSERT_EQ(record.ReadAttribute(3, 0x0E, 0x99, 1, 1, response), 0);
  const DeviceOutcome outcome = record.LastOutcome();
  EXPECT_EQ(outcome.kind, DeviceOutcome::Kind::kCipStatus);
  EXPECT_EQ(outcome.general_status, 0x05);
  EXPECT_EQ(outcome.timeout_seconds, 3u);
  device->stop();
  ASSERT_EQ(record.ReadAttribute(3, 0x0E, 1, 1, 1, response), 0);
  EXPECT_EQ(record.LastOutcome().kind, DeviceOutcome::Kind::kConnectionRefused);
}

TEST(AccessLibraryLoading, AWorkerReadsWhileTheLibraryIsUnloadedAndLoadedAgain) {
  // The window's thread unloads the library at close while the worker may still be inside a
  // read: a read either runs whole on a loaded library or finds it unbound, never half.
  AccessLibrary library;
  const std::u16string folder = Wide(QUILLMAR_SEVEN_EXPORTS_FOLDER);
  ASSERT_EQ(library.Load(folder), 1);
  DeviceIdentity record(&library);
  record.address = u"127.0.0.1";
  record.port = 44818;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, wrong{0};
  std::thread worker([&] {
    while (!done.load()) {
      ByteBuffer response{7};
      const int result = record.ReadAttribute(1, 0x0E, 1, 1, 1, response);
      const bool whole = result == 1 && response == ByteBuffer{0x2A};
      if (whole) ++reads;
      if (!whole && !(result == 0 && response == ByteBuffer{7})) ++wrong;
      (void)library.OffersBatches();
    }
  });
  for (int i = 0; i < 200; ++i) {
    library.Unload();
    EXPECT_EQ(library.Load(folder), 1);
  }
  // The worker gets a turn on a loaded library whatever the scheduling did so far.
  while (reads.load() == 0) std::this_thread::yield();
  done = true;
  worker.join();
  library.Unload();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(DiscoveryText, ParsingRules) {
  struct Case {
    std::string text;
    std::size_t records;
    std::u16string first_name;
    std::uint32_t first_port;
  } cases[] = {
      {"device;10.0.0.1\ndevice.port;44818\ndevice.product_name;A;B\n", 1, u"A;B", 44818},
      {"device.port;5\ndevice;10.0.0.1\n", 1, u"", 0},                  // before "device": ignored
      {"device;1.2.3.4\ndevice.port;abc\ndevice.Port;7\n", 1, u"", 0},  // letters; keys with case
      {"device;1.2.3.4\ndevice.port;  12x\n", 1, u"", 12},              // blanks, then digits only
      {"device;a\ndevice.product_name;Line\nBreak\ndevice;b\n", 2, u"Line", 0},
      {"device;a\ndevice.product_name;End\n\ndevice;b\n", 1, u"End", 0},  // an empty line ends it
      {"device;a\r\ndevice.port;3\r\n", 1, u"", 3},
      {"", 0, u"", 0},
  };
  for (const auto& c : cases) {
    WideString text;
    text.FromNarrow(c.text);
    const auto records = ParseDiscoveryText(text, nullptr);
    ASSERT_EQ(records.size(), c.records) << c.text;
    if (records.empty()) continue;
    EXPECT_EQ(records[0]->product_name.str(), c.first_name) << c.text;
    EXPECT_EQ(records[0]->port, c.first_port) << c.text;
  }
}

// The line a search adds when more devices answered than the text holds: its count is
// handed out, and it never becomes part of the record before it.
TEST(DiscoveryText, TheLeftOutCountIsReadApartFromTheRecords) {
  struct Case {
    std::string text;
    std::size_t records;
    std::uint32_t left_out;
  } cases[] = {
      {"device;10.0.0.1\ndevice.port;7\ndevices.left_out;1234\n", 1, 1234},
      {"devices.left_out;3\n", 0, 3},  // not even one record fitted
      {"device;10.0.0.1\ndevice.port;7\n", 1, 0},
      {"device;10.0.0.1\ndevices.left_out;x\ndevice.port;7\n", 1, 0},
  };
  for (const auto& c : cases) {
    WideString text;
    text.FromNarrow(c.text);
    std::uint32_t left_out = 99;
    const auto records = ParseDiscoveryText(text, nullptr, &left_out);
    ASSERT_EQ(records.size(), c.records) << c.text;
    EXPECT_EQ(left_out, c.left_out) << c.text;
    if (!records.empty()) {
      EXPECT_EQ(records[0]->port, 7u) << c.text;
    }
  }
}

TEST(DiscoveryText, AsManyRecordsAsItemsWhateverTheNamesHold) {
  const std::string names[] = {"",
                               "A\ndevice;6.6.6.6",
                               "End\n",
                               "\n",
                               "\r\n\r\n",
                               "device;1.2.3.4",
                               "Semi;colon",
                               std::string("Nul\0Byte", 8),
                               "\"Quoted\"",
                               "Ger\xE4t",
                               std::string(255, '\n')};
  std::vector<eip::IdentityItem> items;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    eip::IdentityItem item;
    item.address = 0x0A000001 + static_cast<std::uint32_t>(i);
    item.port = 44818;
    item.serialNumber = static_cast<std::uint32_t>(i);
    item.productName = names[i];
    items.push_back(item);
  }
  const std::string text = eip::formatDiscoveryText(items);
  const auto records = ParseDiscoveryText(DecodeDiscoveryText(text), nullptr);
  ASSERT_EQ(records.size(), items.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]->serial_number, i);
    EXPECT_EQ(records[i]->port, 44818u);
  }
  EXPECT_EQ(records[0]->product_name, u"");
  EXPECT_EQ(records[1]->product_name, u"A\u240Adevice;6.6.6.6");
  EXPECT_EQ(records[4]->product_name, u"\u240D\u240A\u240D\u240A");
  EXPECT_EQ(records[7]->product_name.str(), std::u16string(u"Nul\0Byte", 8));
  EXPECT_EQ(records[9]->product_name, u"Ger\u00E4t");
  EXPECT_EQ(records[10]->product_name.str(), std::u16string(255, u'\u240A'));
}

TEST(DiscoveryText, ValidUtf8IsDecodedAndEveryOtherByteReadAsLatin1) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"Ger\xE4t", u"Ger\u00E4t"},                        // cp1252 / Latin-1
      {"Ger\xC3\xA4t", u"Ger\u00E4t"},                    // UTF-8
      {"\xE4\xE2\x90\x8A", u"\u00E4\u240A"},              // both in one name
      {"\xF0\x9F\x94\xA7", u"\U0001F527"},                // four bytes: a surrogate pair
      {"\xC0\x80", u"\u00C0\u0080"},                      // overlong form
      {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},  // past U+10FFFF
      {"ab\xE2\x90", u"ab\u00E2\u0090"},                  // cut off by the end
      {"\x80\xBF", u"\u0080\u00BF"},                      // stray continuation bytes
      {"\xEF\xBF\xBD", u"\uFFFD"},                        // a real replacement character stays one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeDiscoveryText(c.bytes).str(), c.text) << c.bytes;
  }
}

// Add device's path: a host asked by unicast, then added to the list.
TEST_F(AccessLibraryTest, AHostWhoseUdpIsFilteredIsAddedOverTcpAndRead) {
  const std::uint16_t port = FreeUdpPort();
  SimulatorConfig config;
  config.identity.productName = "Filtered Adapter";
  config.attributes.push_back({100, 1, 4, {0x12, 0x34}, true});
  config.faults.silentOnUdp = true;
  config.tcpPort = port;
  auto device = testing::StartSimulator(config, testing::NextLoopbackAddress(), port);
  std::vector<std::unique_ptr<DeviceIdentity>> found;
  ASSERT_EQ(library_.AskHost(Wide(device->address()), port, 2, found), AccessLibrary::HostAnswer::kAnswered);
  const std::vector<std::uint64_t> keys = library_.AddDevices(std::move(found));
  ASSERT_EQ(keys.size(), 1u);
  std::lock_guard lock(library_.devices().mutex());
  DeviceIdentity* record = library_.devices().Find(keys[0]);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->product_name, u"Filtered Adapter");
  EXPECT_TRUE(record->advertised.IsEmpty());
  ByteBuffer response;
  ASSERT_EQ(record->ReadAttribute(2, 0x0E, 100, 1, 4, response), 1);
  EXPECT_EQ(response, (ByteBuffer{0x12, 0x34}));
}

TEST_F(AccessLibraryTest, TwoHostsAdvertisingOneSocketAddressAreTwoDevicesEachReadWhereAsked) {
  std::vector<std::unique_ptr<DeviceSimulator>> devices;
  std::vector<std::uint64_t> keys;
  for (std::uint8_t i = 0; i < 2; ++i) {
    const std::uint16_t port = FreeUdpPort();
    SimulatorConfig config;
    config.identity.productName = "Behind gateway " + std::to_string(i);
    config.attributes.push_back({100, 1, 4, {0xA0, i}, true});
    config.advertisedAddress = "127.9.9.9";
    config.advertisedPort = 44818;
    config.tcpPort = port;
    devices.push_back(testing::StartSimulator(config, testing::NextLoopbackAddress(), port));
    std::vector<std::unique_ptr<DeviceIdentity>> found;
    ASSERT_EQ(library_.AskHost(Wide(devices.back()->address()), port, 2, found),
              AccessLibrary::HostAnswer::kAnswered);
    const auto added = library_.AddDevices(std::move(found));
    keys.insert(keys.end(), added.begin(), added.end());
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
  std::lock_guard lock(library_.devices().mutex());
  EXPECT_EQ(library_.devices().Count(), 2u);
  for (std::uint8_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    DeviceIdentity* record = library_.devices().Find(keys[i]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->address.str(), Wide(devices[i]->address()));
    EXPECT_EQ(record->port, devices[i]->tcpPort());
    EXPECT_EQ(record->advertised, u"127.9.9.9:44818");
    ByteBuffer response;
    ASSERT_EQ(record->ReadAttribute(2, 0x0E, 100, 1, 4, response), 1);
    EXPECT_EQ(response, (ByteBuffer{0xA0, i}));
  }
}

}  // namespace
}  // namespace quillmar

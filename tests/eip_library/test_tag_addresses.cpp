// Tag addresses and fragmented transfers: wire bytes from CIP, and reads and writes against the simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/api/tag_name_rules.h"
#include "eip/library/wire/tag_fragments.h"
#include "eip/library/wire/tag_path.h"
#include "eip/library/wire/tag_request.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

constexpr std::uint32_t kTimeout = 2;

// Each symbol: 0x91, its length, its bytes, a pad byte after an odd length. Each index: 0x28
// and a byte, 0x29 0x00 and two bytes, or 0x2A 0x00 and four bytes, little-endian.
TEST(TagPath, NamesBecomeSymbolAndElementSegments) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  const std::vector<Case> cases = {
      {"Speed", "91 05 53 70 65 65 64 00"},
      {"Abcdef", "91 06 41 62 63 64 65 66"},
      {"Arr[3]", "91 03 41 72 72 00 28 03"},
      {"Arr[255]", "91 03 41 72 72 00 28 FF"},
      {"Arr[256]", "91 03 41 72 72 00 29 00 00 01"},
      {"Arr[300]", "91 03 41 72 72 00 29 00 2C 01"},
      {"Arr[70000]", "91 03 41 72 72 00 2A 00 70 11 01 00"},
      {"Arr[1,2]", "91 03 41 72 72 00 28 01 28 02"},
      {"Cube[0,300,70000]", "91 04 43 75 62 65 28 00 29 00 2C 01 2A 00 70 11 01 00"},
      {"Motor.Speed", "91 05 4D 6F 74 6F 72 00 91 05 53 70 65 65 64 00"},
      // The program scope and the program's name are one symbol.
      {"Program:Main.Level", "91 0C 50 72 6F 67 72 61 6D 3A 4D 61 69 6E 91 05 4C 65 76 65 6C 00"},
      {"Motors[2].Speed", "91 06 4D 6F 74 6F 72 73 28 02 91 05 53 70 65 65 64 00"},
      {"Program:P1.Line[1].Axis.Pos[4]",
       "91 0A 50 72 6F 67 72 61 6D 3A 50 31 91 04 4C 69 6E 65 28 01 91 04 41 78 69 73 "
       "91 03 50 6F 73 00 28 04"},
      {"_x", "91 02 5F 78"},
  };
  for (const Case& c : cases) {
    const auto path = eip::encodeTagPath(c.name);
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(hexOf(*path), c.bytes) << c.name;
  }
}

TEST(TagPath, TextsThatCannotNameATagAreRefusedWhereTheyGoWrong) {
  struct Case {
    std::string name;
    std::size_t fault;  // byte offset of the first character that cannot be there
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"1abc", 0},
      {"Motor.", 6},
      {"Motor..Speed", 6},
      {"Tag Name", 3},
      {"Arr[", 4},
      {"Arr[]", 4},
      {"Arr[1,", 6},
      {"Arr[x]", 4},
      {"Arr[3]x", 6},
      {"Arr[1,2,3,4]", 9},
      {"Arr[4294967296]", 13},
      {"Prog:Main.X", 4},
      {"Program:", 8},
      {"Program:Main:X", 12},
      {"A.Program:B", 9},
      {"\xC3\x9Cnits", 0},
      {"Arr[3]]", 6},
      {std::string(256, 'x'), 255},
      {"Motor.Speed:2", 11},  // a count is the caller's to take off, not part of the name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cipTagNameFault(c.name.data(), c.name.size()), c.fault) << c.name;
    EXPECT_FALSE(eip::encodeTagPath(c.name)) << c.name;
  }
  EXPECT_EQ(cipTagNameFault("program:main.x", 14), CIP_TAG_NAME_FITS);
  const std::string longest(255, 'x');
  EXPECT_EQ(cipTagNameFault(longest.data(), longest.size()), CIP_TAG_NAME_FITS);
}

TEST(TagPath, RequestsCarryThePathAndTheirFields) {
  // Read Tag: service, path size in words, path, element count.
  EXPECT_EQ(hexOf(*eip::buildReadTagRequest("Arr[3]", 2)), "4C 04 91 03 41 72 72 00 28 03 02 00");
  // Read Tag Fragmented: ... element count, 32-bit byte offset.
  EXPECT_EQ(hexOf(*eip::buildReadTagFragmentedRequest("Big", 200, 480)),
            "52 03 91 03 42 69 67 00 C8 00 E0 01 00 00");
  // Write Tag Fragmented: ... type, element count, byte offset, the piece.
  const std::vector<std::uint8_t> type = {0xC4, 0x00};
  const std::vector<std::uint8_t> piece = {1, 0, 0, 0};
  EXPECT_EQ(hexOf(*eip::buildWriteTagFragmentedRequest("Big", type, 1000, 0x1E0, piece)),
            "53 03 91 03 42 69 67 00 C4 00 E8 03 E0 01 00 00 01 00 00 00");
  const std::vector<std::uint8_t> structure = {0xA0, 0x02, 0xCE, 0x0F};
  EXPECT_EQ(hexOf(*eip::buildWriteTagFragmentedRequest("S", structure, 1, 0, {})),
            "53 02 91 01 53 00 A0 02 CE 0F 01 00 00 00 00 00");
  EXPECT_FALSE(eip::buildReadTagRequest("Arr[", 1));
}

TEST(TagFragments, PiecesOfOneAnswerJoinAndStrangersAreRefused) {
  eip::TagFragmentAssembly assembly(12);
  EXPECT_TRUE(assembly.add(std::vector<std::uint8_t>{0xC4, 0x00, 1, 0, 0, 0}));
  EXPECT_EQ(assembly.nextOffset(), 4u);
  EXPECT_FALSE(assembly.add(std::vector<std::uint8_t>{0xC3, 0x00, 2, 0}));  // another type
  EXPECT_FALSE(assembly.add(std::vector<std::uint8_t>{0xC4, 0x00}));        // adds nothing
  EXPECT_TRUE(assembly.add(std::vector<std::uint8_t>{0xC4, 0x00, 2, 0, 0, 0}));
  EXPECT_FALSE(assembly.add(std::vector<std::uint8_t>{0xC4, 0x00, 3, 0, 0, 0}));  // past 12 bytes
  EXPECT_EQ(hexOf(assembly.whole()), "C4 00 01 00 00 00 02 00 00 00");

  eip::TagFragmentAssembly structure(100);
  EXPECT_FALSE(structure.add(std::vector<std::uint8_t>{0xA0, 0x02, 0xCE}));  // marker without handle
  EXPECT_TRUE(structure.add(std::vector<std::uint8_t>{0xA0, 0x02, 0xCE, 0x0F, 5}));
  EXPECT_FALSE(structure.add(std::vector<std::uint8_t>{0xA0, 0x02, 0xCF, 0x0F, 6}));  // another handle
  EXPECT_TRUE(structure.add(std::vector<std::uint8_t>{0xA0, 0x02, 0xCE, 0x0F, 6}));
  EXPECT_EQ(structure.nextOffset(), 2u);
}

class TagAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator::SimulatorConfig config;
    config.recordedPacketLimit = 1000;
    for (const char* tag :
         {"Arr:DINT[10]=0,1,2,3,4,5,6,7,8,9", "Grid:INT[2,3]=0,1,2,10,11,12", "Motor.Speed:REAL=1.5",
          "Motors[2].Speed:REAL=2.5", "Program:Main.Level:DINT=42", "Big:DINT[1000]", "Wide:LINT[1000]",
          "Text:STRING=Hello", "Blob:STRUCT(1234)[2]=0A0B0C"}) {
      auto definition = simulator::parseTagDescription(tag);
      ASSERT_TRUE(definition) << tag;
      config.tags.push_back(*definition);
    }
    device = testing::StartSimulator(config);
  }

  std::vector<std::uint8_t> readTag(const char* name, std::uint16_t count, std::uint32_t capacity = 20000) {
    std::vector<std::uint8_t> buffer(capacity);
    std::uint32_t size = capacity;
    if (!lib.readByTag(device->address().c_str(), device->tcpPort(), kTimeout, name, count, buffer.data(),
                       &size)) {
      return {};
    }
    buffer.resize(size);
    return buffer;
  }
  int32_t writeTag(const char* name, const std::vector<std::uint8_t>& data) {
    return lib.writeByTag(device->address().c_str(), device->tcpPort(), kTimeout, name, data.data(),
                          static_cast<std::uint32_t>(data.size()));
  }
  // The embedded tag requests' service codes, in order of arrival.
  std::vector<std::uint8_t> tagServices() const {
    std::vector<std::uint8_t> services;
    for (const auto& request : device->receivedMessageRequests()) {
      if (request.size() > 10) services.push_back(request[10]);  // after 52 02 20 06 24 01 and 4 bytes
    }
    return services;
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
};

TEST_F(TagAccess, ElementsMembersAndProgramScopeReachTheirValues) {
  EXPECT_EQ(hexOf(readTag("Arr[3]", 2)), "C4 00 03 00 00 00 04 00 00 00");
  EXPECT_EQ(hexOf(readTag("Grid[1,2]", 1)), "C3 00 0C 00");
  EXPECT_EQ(hexOf(readTag("Motor.Speed", 1)), "CA 00 00 00 C0 3F");
  EXPECT_EQ(hexOf(readTag("Motors[2].Speed", 1)), "CA 00 00 00 20 40");
  EXPECT_EQ(hexOf(readTag("Program:Main.Level", 1)), "C4 00 2A 00 00 00");
  EXPECT_TRUE(readTag("Arr[9]", 2).empty());     // past the end
  EXPECT_TRUE(readTag("Grid[2,0]", 1).empty());  // no such row
  // A STRING answers as a structure: marker, handle 0x0FCE, length, 82 characters, pad.
  const auto text = readTag("Text", 1);
  ASSERT_EQ(text.size(), 4u + 88u);
  EXPECT_EQ(hexOf({text.begin(), text.begin() + 13}), "A0 02 CE 0F 05 00 00 00 48 65 6C 6C 6F");
  EXPECT_EQ(hexOf(readTag("Blob[1]", 1)), "A0 02 34 12 0A 0B 0C");
}

TEST_F(TagAccess, ANameThatCannotBeATagIsRefusedBeforeAnythingIsSent) {
  EXPECT_TRUE(readTag("Motor..Speed", 1).empty());
  EXPECT_EQ(writeTag("Arr[", {0xC4, 0x00, 0x01, 0x00, 1, 0, 0, 0}), 0);
  EXPECT_EQ(device->connectionsAccepted(), 0);
  EtherNetIP_Outcome outcome{};
  ASSERT_EQ(lib.getLastOutcome(&outcome), 1);
  EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeBadArguments);
}

TEST_F(TagAccess, AThousandElementArrayReadsWholeInFragmentsOnOneConnection) {
  std::vector<std::uint8_t> values;
  {
    ByteWriter writer;
    writer.u16le(CIP_TYPE_DINT);
    writer.u16le(1000);
    for (std::uint32_t i = 0; i < 1000; ++i) writer.u32le(i * 7u);
    values = writer.take();
  }
  ASSERT_EQ(writeTag("Big", values), 1);
  const auto written = tagServices();
  // 4004 bytes of data do not fit one 504-byte message: Write Tag Fragmented pieces only.
  ASSERT_GE(written.size(), 9u);
  for (std::uint8_t service : written) EXPECT_EQ(service, 0x53);
  device->clearReceived();

  const auto answer = readTag("Big", 1000);
  ASSERT_EQ(answer.size(), 2u + 4000u);
  ByteReader reader(answer);
  EXPECT_EQ(reader.u16le(), CIP_TYPE_DINT);
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(reader.u32le(), i * 7u) << i;
  const auto services = tagServices();
  ASSERT_GE(services.size(), 9u);
  EXPECT_EQ(services.front(), 0x4C);  // Read Tag first, Read Tag Fragmented after the 0x06
  for (std::size_t i = 1; i < services.size(); ++i) EXPECT_EQ(services[i], 0x52);
  EXPECT_EQ(device->connectionsAccepted(), 2);  // one for the write, one for the read

  // Eight-byte elements come back whole too; a buffer too small for the whole is refused.
  EXPECT_EQ(readTag("Wide", 1000).size(), 2u + 8000u);
  EXPECT_TRUE(readTag("Wide", 1000, 4000).empty());
  EtherNetIP_Outcome outcome{};
  ASSERT_EQ(lib.getLastOutcome(&outcome), 1);
  EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeAnswerTooLong);
}

TEST_F(TagAccess, APartialTransferThatGoesOnPastItsElementsIsNotFollowed) {
  simulator::Faults faults;
  faults.forcedGeneralStatus = 0x06;  // every answer "Partial transfer", the data kept
  device->setFaults(faults);
  EXPECT_TRUE(readTag("Arr", 10).empty());
  EtherNetIP_Outcome outcome{};
  ASSERT_EQ(lib.getLastOutcome(&outcome), 1);
  EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeMalformedAnswer);
}

}  // namespace
}  // namespace quillmar::testing

// A controller's tag list and templates: hand-written wire bytes, and the library's listing against the
// simulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "eip/library/wire/symbol_list.h"
#include "eip/library/wire/template_definition.h"
#include "tests/common/loopback_devices.h"
#include "tests/eip_library/access_library.h"
#include "tools/simulator/device_model.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar::testing {
namespace {

using simulator::SimulatorConfig;

constexpr std::uint32_t kTimeout = 2;

std::vector<std::uint8_t> withText(std::vector<std::uint8_t> bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

TEST(SymbolListWire, RequestsNameTheClassTheStartAndTheFourAttributes) {
  // Service 0x55, path words, class 0x6B, 16-bit instance, four attribute ids 1, 2, 7, 8.
  EXPECT_EQ(hexOf(*eip::encodeSymbolListRequest("", 0)),
            "55 03 20 6B 25 00 00 00 04 00 01 00 02 00 07 00 08 00");
  // A program's list: the symbol "Program:Main" (12 bytes, no pad) before the class.
  EXPECT_EQ(
      hexOf(*eip::encodeSymbolListRequest("Main", 0x10)),
      "55 0A 91 0C 50 72 6F 67 72 61 6D 3A 4D 61 69 6E 20 6B 25 00 10 00 04 00 01 00 02 00 07 00 08 00");
  // An odd-length symbol is padded; an instance past 16 bits takes the 32-bit segment.
  EXPECT_EQ(hexOf(*eip::encodeSymbolListRequest("Mix", 0x12345)),
            "55 0B 91 0B 50 72 6F 67 72 61 6D 3A 4D 69 78 00 20 6B 26 00 45 23 01 00 04 00 01 00 02 00 07 00 "
            "08 00");
  // Names a program cannot have are refused before anything is sent.
  for (const char* bad : {"Bad Name", "Main.Sub", "A[1]", "9Lives"})
    EXPECT_FALSE(eip::encodeSymbolListRequest(bad, 0)) << bad;
  EXPECT_FALSE(eip::encodeSymbolListRequest(std::string(248, 'P'), 0));
}

TEST(SymbolListWire, AnswersDecodeEntryByEntryAndAFaultKeepsTheEntriesBefore) {
  std::vector<std::uint8_t> reply = withText(bytesOf({0x03, 0, 0, 0, 0x05, 0}), "Speed");
  for (int b : {0xC4, 0x00, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
    reply.push_back(static_cast<std::uint8_t>(b));
  reply = withText(withText(reply, ""), "");
  for (int b : {0x09, 0, 0, 0, 0x04, 0}) reply.push_back(static_cast<std::uint8_t>(b));
  reply = withText(reply, "Lvls");
  for (int b : {0xC3, 0x20, 0x02, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
    reply.push_back(static_cast<std::uint8_t>(b));

  const eip::SymbolListPage whole = eip::decodeSymbolListReply(reply, 0);
  ASSERT_EQ(whole.entries.size(), 2u);
  EXPECT_EQ(whole.stopReason, "");
  EXPECT_EQ(whole.entries[0].instanceId, 3u);
  EXPECT_EQ(whole.entries[0].name, "Speed");
  EXPECT_EQ(whole.entries[0].typeWord, 0x00C4);
  EXPECT_EQ(whole.entries[1].name, "Lvls");
  EXPECT_EQ(whole.entries[1].typeWord, 0x20C3);
  EXPECT_EQ(whole.entries[1].elementSize, 2);
  EXPECT_EQ(whole.entries[1].dimensions[0], 10u);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> tail;
    std::uint32_t start;
    const char* reason;
  } cases[] = {
      {"a name longer than the answer", bytesOf({0x0C, 0, 0, 0, 0x20, 0, 'A'}), 0, "cut short"},
      {"an id below the last",
       bytesOf({0x04, 0, 0, 0, 1, 0, 'X', 0xC4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0,
       "does not grow"},
      {"a name with a separator",
       bytesOf({0x0C, 0, 0, 0, 1, 0, ';', 0xC4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0,
       "unprintable"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = reply;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    const eip::SymbolListPage page = eip::decodeSymbolListReply(bytes, c.start);
    EXPECT_EQ(page.entries.size(), 2u) << c.what;
    EXPECT_NE(page.stopReason.find(c.reason), std::string::npos) << c.what << ": " << page.stopReason;
  }
  // The first entry below the asked start is refused too.
  EXPECT_EQ(eip::decodeSymbolListReply(reply, 4).entries.size(), 0u);
}

// "Motor": a hidden SINT holding the BOOLs Running (bit 0) and Fault (bit 3), Speed REAL at 4,
// Inner of template 0x105 at 8, Hist DINT[3] at 20; the name "Motor;n..." and the member names.
std::vector<std::uint8_t> motorDefinition() {
  std::vector<std::uint8_t> bytes = bytesOf({
      0x00, 0x00, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x00,  // ZZZZZZZZZZMotor0: SINT at 0
      0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00, 0x00,  // Running: BOOL bit 0 at 0
      0x03, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00, 0x00,  // Fault: BOOL bit 3 at 0
      0x00, 0x00, 0xCA, 0x00, 0x04, 0x00, 0x00, 0x00,  // Speed: REAL at 4
      0x00, 0x00, 0x05, 0x81, 0x08, 0x00, 0x00, 0x00,  // Inner: structure 0x105 at 8
      0x03, 0x00, 0xC4, 0x20, 0x14, 0x00, 0x00, 0x00,  // Hist: DINT[3] at 20
  });
  for (const char* text : {"Motor;nABCD", "ZZZZZZZZZZMotor0", "Running", "Fault", "Speed", "Inner", "Hist"}) {
    bytes = withText(bytes, text);
    bytes.push_back(0);
  }
  return bytes;
}

TEST(TemplateWire, RequestsCarryThePathOffsetAndCount) {
  EXPECT_EQ(hexOf(eip::encodeTemplateAttributesRequest(0x0105)),
            "03 03 20 6C 25 00 05 01 04 00 01 00 02 00 04 00 05 00");
  EXPECT_EQ(hexOf(eip::encodeReadTemplateRequest(0x0105, 0x01F4, 0x01E0)),
            "4C 03 20 6C 25 00 05 01 F4 01 00 00 E0 01");
}

TEST(TemplateWire, AttributesDecodeAndARefusedOneIsNamed) {
  std::string why;
  const auto attributes = eip::decodeTemplateAttributesReply(
      bytesOf({0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xCE, 0x0F, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x04,
               0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00}),
      &why);
  ASSERT_TRUE(attributes) << why;
  EXPECT_EQ(attributes->handle, 0x0FCE);
  EXPECT_EQ(attributes->memberCount, 2);
  EXPECT_EQ(attributes->definitionWords, 11u);
  EXPECT_EQ(attributes->structureSize, 88u);
  EXPECT_FALSE(eip::decodeTemplateAttributesReply(bytesOf({0x01, 0x00, 0x05, 0x00, 0x14, 0x00}), &why));
  EXPECT_EQ(why, "attribute 5 refused with status 0x14");
  EXPECT_FALSE(eip::decodeTemplateAttributesReply(bytesOf({0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xCE}), &why));
}

TEST(TemplateWire, DefinitionGivesNameMembersBitsAndNestedIds) {
  const eip::TemplateDefinition definition = eip::decodeTemplateDefinition(motorDefinition(), 6);
  EXPECT_EQ(definition.stopReason, "");
  EXPECT_EQ(definition.name, "Motor");
  ASSERT_EQ(definition.members.size(), 6u);
  EXPECT_EQ(definition.members[2].name, "Fault");
  EXPECT_EQ(definition.members[2].typeWord, 0x00C1);
  EXPECT_EQ(definition.members[2].info, 3);
  EXPECT_EQ(definition.members[4].name, "Inner");
  EXPECT_EQ(definition.members[4].typeWord, 0x8105);
  EXPECT_EQ(definition.members[4].offset, 8u);
  EXPECT_EQ(definition.members[5].info, 3);
  EXPECT_EQ(definition.members[5].offset, 20u);

  // Cut inside the fifth name: the four names before it stand.
  std::vector<std::uint8_t> cut = motorDefinition();
  cut.resize(cut.size() - 8);
  const eip::TemplateDefinition broken = eip::decodeTemplateDefinition(cut, 6);
  EXPECT_EQ(broken.members.size(), 4u);
  EXPECT_EQ(broken.stopReason, "member 4 of 6 has no name");
  // Fewer bytes than the member records need.
  EXPECT_EQ(eip::decodeTemplateDefinition(motorDefinition(), 200).stopReason,
            "member records cut short: 200 members need 1600 bytes, the definition has 108");
}

// The library's listing against the simulated controller.
class TagBrowsing : public ::testing::Test {
 protected:
  void start(std::vector<std::string> options) {
    SimulatorConfig config;
    const std::vector<std::string> base = {
        "--tag",         "EngineSpeed:REAL=1.5",
        "--tag",         "TankLevels:INT[3]=1,2,3",
        "--udt",         "Inner=Count:DINT,Ready:BOOL",
        "--udt",         "Pump=Running:BOOL,Fault:BOOL,Speed:REAL,Inner:Inner,Hist:DINT[3],Label:STRING",
        "--tag",         "Pump1:Pump",
        "--tag",         "Pumps:Pump[4]",
        "--program-tag", "Main/Level:DINT=5",
        "--program-tag", "Main/Feed:Pump",
        "--program-tag", "Dosing/Rate:REAL"};
    options.insert(options.begin(), base.begin(), base.end());
    const std::string error = simulator::applyOptions(options, config);
    ASSERT_EQ(error, "");
    device = StartSimulator(config);
    ASSERT_NE(device, nullptr);
  }
  // The listing's text from `start`, or "failed".
  std::string list(const char* program, std::uint32_t start = 0, std::uint32_t flags = 0,
                   std::uint32_t capacity = 65536) {
    std::vector<char> buffer(capacity);
    std::uint32_t size = capacity;
    if (lib.listTags(device->address().c_str(), device->tcpPort(), kTimeout, program, start, flags,
                     buffer.data(), &size) != 1)
      return "failed";
    return std::string(buffer.data(), size);
  }
  std::string readTemplate(std::uint16_t id) {
    std::vector<char> buffer(65536);
    std::uint32_t size = 65536;
    if (lib.readTemplate(device->address().c_str(), device->tcpPort(), kTimeout, id, buffer.data(), &size) !=
        1)
      return "failed";
    return std::string(buffer.data(), size);
  }

  const AccessLibrary& lib = AccessLibrary::get();
  std::unique_ptr<simulator::DeviceSimulator> device;
};

TEST_F(TagBrowsing, ControllerAndProgramListsWithTypesAndDimensions) {
  ASSERT_NE(lib.listTags, nullptr);
  start({});
  // Instance ids come with gaps of 3; the programs are entries of the controller's list (kept
  // although their type word has the system bit); the system entries (a "__" name, the system
  // bit of MainTask) are left out.
  EXPECT_EQ(list(nullptr),
            "tag;6;EngineSpeed;0x00CA;4;0,0,0\n"
            "tag;9;TankLevels;0x20C3;2;3,0,0\n"
            "tag;12;Program:Main;0x1068;0;0,0,0\n"
            "tag;15;Program:Dosing;0x1068;0;0,0,0\n"
            "tag;18;Pump1;0x8101;116;0,0,0\n"
            "tag;21;Pumps;0xA101;116;4,0,0\n"
            "tags.complete\n");
  EXPECT_EQ(list("Main"), "tag;3;Level;0x00C4;4;0,0,0\ntag;6;Feed;0x8101;116;0,0,0\ntags.complete\n");
  EXPECT_EQ(list("Dosing"), "tag;3;Rate;0x00CA;4;0,0,0\ntags.complete\n");
  const std::string all = list(nullptr, 0, ETHERNETIP_TAGS_SYSTEM);
  EXPECT_EQ(all.find("tag;3;__DEFVAL_0001;0x00C4;4;"), 0u) << all;
  EXPECT_NE(all.find(";MainTask;0x1070;"), std::string::npos) << all;
  // A program the controller does not have is refused with its status.
  EXPECT_EQ(list("Nowhere"), "failed");
  EtherNetIP_Outcome outcome{};
  lib.getLastOutcome(&outcome);
  EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeCipStatus);
  EXPECT_EQ(outcome.generalStatus, 0x05);
}

TEST_F(TagBrowsing, StringsGridsAndStructuredTagsOfTheTagTableAreListedAndStructuresRead) {
  start({"--tag", "Name:STRING=hi", "--tag", "Grid:DINT[2,3]", "--tag", "Valve1:Inner=2A000000"});
  const std::string text = list(nullptr);
  // STRING is the template 0x0FF0 with 88-byte elements; two dimensions in bits 13-14.
  EXPECT_NE(text.find(";Name;0x8FF0;88;0,0,0\n"), std::string::npos) << text;
  EXPECT_NE(text.find(";Grid;0x40C4;4;2,3,0\n"), std::string::npos) << text;
  // A tag of a structure reads as its bytes, typed 0xA0 0x02 and the template's handle.
  const std::string pump = readTemplate(0x101);
  const std::string handle = pump.substr(pump.find(";0x") + 3, 4);
  std::vector<std::uint8_t> buffer(512);
  std::uint32_t size = 512;
  ASSERT_EQ(
      lib.readByTag(device->address().c_str(), device->tcpPort(), kTimeout, "Pump1", 1, buffer.data(), &size),
      1);
  ASSERT_EQ(size, 4u + 116u);
  char typed[16];
  std::snprintf(typed, sizeof typed, "A0 02 %02X %02X", buffer[3], buffer[2]);
  EXPECT_EQ(std::string(typed), "A0 02 " + handle.substr(0, 2) + " " + handle.substr(2, 2));
  // A structured tag's given bytes: Count = 42, the rest zeros.
  size = 512;
  ASSERT_EQ(lib.readByTag(device->address().c_str(), device->tcpPort(), kTimeout, "Valve1", 1, buffer.data(),
                          &size),
            1);
  ASSERT_EQ(size, 4u + 8u);
  EXPECT_EQ(hexOf({buffer.begin() + 4, buffer.begin() + 12}), "2A 00 00 00 00 00 00 00");
}

TEST_F(TagBrowsing, SmallPagesAreAskedAgainFromTheLastIdAndAFullBufferSaysWhereToGoOn) {
  start({"--symbols-per-page", "2"});
  const std::string whole = list(nullptr);
  EXPECT_NE(whole.find("tag;21;Pumps;"), std::string::npos) << whole;
  EXPECT_TRUE(whole.ends_with("tags.complete\n"));
  // Pages of two: the third page is asked from the last id of the second + 1.
  std::size_t requests = 0;
  bool askedFrom13 = false;
  const std::string from13 = "25 00 0D 00 04 00 01 00 02 00 07 00 08 00";
  for (const auto& packet : device->receivedPackets()) {
    const std::string hex = hexOf(packet.bytes);
    if (hex.find("55 03 20 6B 25 00") != std::string::npos) ++requests;
    askedFrom13 = askedFrom13 || hex.find(from13) != std::string::npos;
  }
  EXPECT_EQ(requests, 4u);  // eight entries with the two system ones, two per answer, the last 0x00
  EXPECT_TRUE(askedFrom13);

  // 256 bytes are kept for the last line: a buffer of 300 holds one line, then says go on.
  const std::string first = list(nullptr, 0, 0, 300);
  EXPECT_EQ(first, "tag;6;EngineSpeed;0x00CA;4;0,0,0\ntags.more;9\n");
  EXPECT_TRUE(list(nullptr, 9, 0, 300).starts_with("tag;9;TankLevels;"));
  EXPECT_EQ(list(nullptr, 0, 0, 255), "failed");
}

TEST_F(TagBrowsing, AMalformedAnswerEndsTheListWithItsReasonKeepingWhatWasRead) {
  start({"--symbols-per-page", "3", "--broken-symbol-at", "4"});
  EXPECT_EQ(list(nullptr),
            "tag;6;EngineSpeed;0x00CA;4;0,0,0\n"
            "tag;9;TankLevels;0x20C3;2;3,0,0\n"
            "tag;12;Program:Main;0x1068;0;0,0,0\n"
            "tags.stopped;entry at byte 34 cut short (36 bytes left, name length 214)\n");
}

TEST_F(TagBrowsing, TemplatesGiveMembersOffsetsBitsNestedIdsAndString) {
  start({});
  // Inner (0x100): Count DINT at 0, then the hidden SINT at 4 with Ready as its bit 0; 8 bytes.
  const std::string inner = readTemplate(0x100);
  EXPECT_TRUE(inner.starts_with("template;256;Inner;0x")) << inner;
  EXPECT_NE(inner.find(";3;8\nmember;Count;0x00C4;0;0\nmember;ZZZZZZZZZZInner0;0x00C2;4;0\n"
                       "member;Ready;0x00C1;4;0\n"),
            std::string::npos)
      << inner;
  // Pump (0x101): three BOOLs share the hidden SINT at 0; STRING is a nested structure.
  const std::string pump = readTemplate(0x101);
  EXPECT_NE(
      pump.find("\nmember;ZZZZZZZZZZPump0;0x00C2;0;0\nmember;Running;0x00C1;0;0\nmember;Fault;0x00C1;0;1\n"
                "member;Speed;0x00CA;4;0\nmember;Inner;0x8100;8;0\nmember;Hist;0x20C4;16;3\n"
                "member;Label;0x8FF0;28;0\n"),
      std::string::npos)
      << pump;
  const std::string text = readTemplate(0x0FF0);
  EXPECT_EQ(text, "template;4080;STRING;0x0FCE;2;88\nmember;LEN;0x00C4;0;0\nmember;DATA;0x20C2;4;82\n");
  EXPECT_EQ(readTemplate(0x0777), "failed");
}

TEST_F(TagBrowsing, TemplatePagesOfAFewBytesMakeTheSameDefinition) {
  start({"--template-bytes-per-page", "7"});
  EXPECT_EQ(readTemplate(0x0FF0),
            "template;4080;STRING;0x0FCE;2;88\nmember;LEN;0x00C4;0;0\nmember;DATA;0x20C2;4;82\n");
}

TEST_F(TagBrowsing, AControllerThatServesTagsOnConnectionsOnlyIsListedOnOne) {
  start({"--connected-only"});
  EXPECT_TRUE(list("Main").starts_with("tag;3;Level;")) << list("Main");
  EXPECT_EQ(device->openConnections(), 1u);
  EXPECT_TRUE(readTemplate(0x0FF0).starts_with("template;4080;STRING;"));
}

TEST(TagBrowsingAdapter, ADeviceWithoutATagListRefusesTheFirstRequest) {
  const AccessLibrary& lib = AccessLibrary::get();
  auto device = StartSimulator(SimulatorConfig{});
  ASSERT_NE(device, nullptr);
  std::vector<char> buffer(4096);
  std::uint32_t size = 4096;
  EXPECT_EQ(lib.listTags(device->address().c_str(), device->tcpPort(), kTimeout, nullptr, 0, 0, buffer.data(),
                         &size),
            0);
  EXPECT_EQ(size, 4096u);
  EtherNetIP_Outcome outcome{};
  lib.getLastOutcome(&outcome);
  EXPECT_EQ(outcome.kind, EtherNetIP_OutcomeCipStatus);
  EXPECT_EQ(outcome.generalStatus, 0x05);
}

}  // namespace
}  // namespace quillmar::testing

namespace quillmar::testing {
namespace {

// What client libraries ask a controller when they connect, as Unconnected Sends to port 1,
// slot 0: Identity's Get Attributes All, then the controller's name from class 0x64.
TEST(SimulatedController, AnswersIdentityAndItsNameThroughAnUnconnectedSend) {
  SimulatorConfig config;
  ASSERT_EQ(simulator::applyOptions(
                {"--tag", "A:DINT", "--controller-name", "Line3_PLC", "--product-name", "CPU"}, config),
            "");
  simulator::DeviceModel model(config);
  auto routed = [&](std::vector<std::uint8_t> embedded) {
    std::vector<std::uint8_t> data = {0x0A, 0x05, static_cast<std::uint8_t>(embedded.size()), 0x00};
    data.insert(data.end(), embedded.begin(), embedded.end());
    for (const int b : {0x01, 0x00, 0x01, 0x00}) data.push_back(static_cast<std::uint8_t>(b));  // route 1,0
    return model.handle(
        eip::MessageRouterRequest{.service = 0x52, .path = {0x20, 0x06, 0x24, 0x01}, .data = data});
  };
  const auto identity = routed({0x01, 0x02, 0x20, 0x01, 0x24, 0x01});
  ASSERT_EQ(identity.generalStatus, 0);
  EXPECT_EQ(identity.replyService, 0x81);
  // Vendor 1, type 12, product 1, revision 1.1, status 0, serial 1, the name "CPU" as a short string.
  EXPECT_EQ(hexOf(identity.data), "01 00 0C 00 01 00 01 01 00 00 01 00 00 00 03 43 50 55");
  const auto name = routed({0x01, 0x02, 0x20, 0x64, 0x24, 0x01});
  ASSERT_EQ(name.generalStatus, 0);
  EXPECT_EQ(hexOf(name.data), "09 00 4C 69 6E 65 33 5F 50 4C 43");
}

}  // namespace
}  // namespace quillmar::testing

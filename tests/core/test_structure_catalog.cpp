// Structures as the program keeps them: templates read once, members named and typed, bytes split per member.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/structure_catalog.h"
#include "core/tag_list.h"
#include "eip/tag_directory_reader.h"

namespace quillmar {
namespace {

// The library's text of two templates: Valve (a hidden byte with two BOOLs, a REAL) and Pump
// (a BOOL, a REAL, a nested Valve, a DINT[2]); template 9 is refused.
const std::map<std::uint16_t, std::string> kTemplates = {
    {0x100,
     "template;256;Valve;0x1A2B;4;8\n"
     "member;ZZZZZZZZZZValve0;0x00C2;0;0\nmember;Open;0x00C1;0;0\nmember;Closed;0x00C1;0;1\n"
     "member;Position;0x00CA;4;0\n"},
    {0x101,
     "template;257;Pump;0x3C4D;5;24\n"
     "member;ZZZZZZZZZZPump0;0x00C2;0;0\nmember;Running;0x00C1;0;2\nmember;Speed;0x00CA;4;0\n"
     "member;Inlet;0x8100;8;0\nmember;Counts;0x20C4;16;2\n"},
};

class StructureCatalogTest : public ::testing::Test {
 protected:
  StructureCatalog catalog{[this](std::uint16_t id) -> std::optional<TemplateRecord> {
    ++reads[id];
    const auto found = kTemplates.find(id);
    if (found == kTemplates.end()) return std::nullopt;
    return ParseTemplateText(found->second);
  }};
  std::map<std::uint16_t, int> reads;
};

TEST_F(StructureCatalogTest, TemplatesAreReadOnceAndNestedOnesNameTheirMembers) {
  EXPECT_EQ(catalog.GetWithNested(0x101), (std::vector<std::uint16_t>{0x101, 0x100}));
  catalog.GetWithNested(0x101);
  EXPECT_EQ(catalog.Get(9), nullptr);
  EXPECT_EQ(catalog.Get(9), nullptr);
  EXPECT_EQ(reads, (std::map<std::uint16_t, int>{{9, 1}, {0x100, 1}, {0x101, 1}}));
  const StructureDefinition* pump = catalog.Get(0x101);
  ASSERT_NE(pump, nullptr);
  EXPECT_EQ(pump->size, 24u);
  ASSERT_EQ(pump->members.size(), 5u);
  EXPECT_TRUE(pump->members[0].hidden);
  EXPECT_EQ(pump->members[1].bit, 2u);
  EXPECT_EQ(pump->members[3].type, "Valve");
  EXPECT_EQ(pump->members[3].template_id, 0x100);
  EXPECT_EQ(pump->members[4].type, "DINT");
  EXPECT_EQ(pump->members[4].array_size, 2);
}

TEST_F(StructureCatalogTest, AStructuresBytesSplitIntoItsVisibleMembers) {
  catalog.GetWithNested(0x101);
  std::vector<std::uint8_t> bytes(24);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const auto slices = catalog.Split(*catalog.Get(0x101), bytes);
  ASSERT_EQ(slices.size(), 4u);
  const struct {
    const char* name;
    std::size_t offset;
    std::size_t size;
  } expected[] = {{"Running", 0, 1}, {"Speed", 4, 4}, {"Inlet", 8, 8}, {"Counts", 16, 8}};
  for (std::size_t i = 0; i < slices.size(); ++i) {
    EXPECT_EQ(slices[i].member->name, expected[i].name);
    ASSERT_EQ(slices[i].bytes.size(), expected[i].size) << expected[i].name;
    EXPECT_EQ(slices[i].bytes[0], expected[i].offset) << expected[i].name;
  }
  // Bytes that end early leave the members past them empty.
  const auto cut = catalog.Split(*catalog.Get(0x101), std::span(bytes).first(10));
  EXPECT_EQ(cut[1].bytes.size(), 4u);
  EXPECT_TRUE(cut[2].bytes.empty());
}

TEST_F(StructureCatalogTest, ListEntriesTakeTypeNamesDimensionsAndScope) {
  const struct {
    const char* line;
    const char* program;
    const char* name;
    const char* type;
    const char* dims;
    const char* scope;
  } cases[] = {
      {"tag;6;Speed;0x00CA;4;0,0,0", "", "Speed", "REAL", "", "controller"},
      {"tag;9;Grid;0x40C4;4;2,3,0", "", "Grid", "DINT", "2,3", "controller"},
      {"tag;3;Feed;0xA101;24;4,0,0", "Main", "Program:Main.Feed", "Pump", "4", "Main"},
      {"tag;4;Odd;0x8009;4;0,0,0", "", "Odd", "0x8009", "", "controller"},
      {"tag;5;Flag;0x02C1;1;0,0,0", "", "Flag", "BOOL", "", "controller"},
      {"tag;7;Word;0x00D9;4;0,0,0", "", "Word", "0x00D9", "", "controller"},
  };
  for (const auto& c : cases) {
    const auto record = ParseSymbolLine(c.line);
    ASSERT_TRUE(record) << c.line;
    const TagListEntry entry = MakeTagListEntry(*record, c.program, catalog);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.type, c.type) << c.line;
    EXPECT_EQ(entry.dims, c.dims) << c.line;
    EXPECT_EQ(entry.scope, c.scope);
  }
  for (const char* broken :
       {"tag;6;;0x00CA;4;0,0,0", "tag;6;A;00CA;4;0,0,0", "tag;6;A;0x00CA;4;0,0", "tags.more;5"})
    EXPECT_FALSE(ParseSymbolLine(broken)) << broken;
  EXPECT_EQ(ProgramOfEntry(*ParseSymbolLine("tag;12;Program:Main;0x1068;0;0,0,0")), "Main");
  EXPECT_FALSE(ProgramOfEntry(*ParseSymbolLine("tag;12;Program:Main.X;0x00C4;4;0,0,0")));
}

}  // namespace
}  // namespace quillmar

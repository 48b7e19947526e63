// The [Connection Manager] section of EDS files: application types, sizes through [Params] and [Assembly],
// paths.
#include <gtest/gtest.h>

#include "core/eds_connections.h"

namespace quillmar {
namespace {

// Written by hand after the EDS layout: trigger/transport, connection parameters, O->T RPI,
// size, format, T->O RPI, size, format, two configuration parts, name, help, path.
constexpr std::string_view kSheet = R"([File]
        DescText = "Sample I/O block";
[Device]
        VendCode = 1;
        ProdCode = 9;
        ProdName = "Sample I/O block";
[Params]
        Param1 = 0, 0, "", 0x0000, 0xC8, 4, "RPI", "us", "", 2000, 100000, 20000, , , , , , , , , 0;
[Assembly]
        Assem100 = "Inputs", "20 04 24 64 30 03", 8, 0x0000, , ;
        Assem150 = "Outputs", "20 04 24 96 30 03", 4, 0x0000, , ;
[Connection Manager]
        Connection1 =
                0x04010002, 0x44640405,     $ exclusive owner, cyclic, class 1
                Param1, 4, Assem150,
                Param1, , Assem100,
                , , , ,
                "Exclusive Owner", "",
                "20 04 24 97 2C 96 2C 64";
        Connection2 =
                0x02010002, 0x44640305,
                10000, 0, ,
                10000, 8, Assem100,
                , , , ,
                "Input Only", "", "20 04 24 97 2C C6 2C 64";
        Connection3 =
                0x01010002, 0x24240305,     $ listen only: multicast T->O only
                , 0, , , 8, , , , , ,
                "Listen Only", "", "20 04 24 97 2C C7 2C 64";
        Connection4 =
                0x04010002, 0x44640405, , 4, , , 8, , , , , ,
                "By symbol", "", "20 04 24 [Param1] 2C 96";
)";

TEST(EdsConnections, EachEntryGivesTypeSizesRpisAndPoints) {
  std::vector<std::string> problems;
  const auto connections = ReadEdsConnections(kSheet, &problems);
  ASSERT_EQ(connections.size(), 3u);
  const EdsConnection& owner = connections[0];
  EXPECT_EQ(owner.name, "Exclusive Owner");
  EXPECT_EQ(owner.kind, EdsConnectionKind::kExclusiveOwner);
  EXPECT_EQ(owner.o2t_rpi_microseconds, 20000u);  // Param1's default
  EXPECT_EQ(owner.o2t_size, 4u);
  EXPECT_EQ(owner.t2o_size, 8u);  // from Assem100
  EXPECT_EQ(owner.config_instance, 0x97);
  EXPECT_EQ(owner.o2t_instance, 0x96);
  EXPECT_EQ(owner.t2o_instance, 0x64);
  EXPECT_FALSE(owner.t2o_multicast_only);

  EXPECT_EQ(connections[1].kind, EdsConnectionKind::kInputOnly);
  EXPECT_EQ(connections[1].o2t_instance, 0xC6);
  EXPECT_EQ(connections[1].t2o_rpi_microseconds, 10000u);
  EXPECT_EQ(connections[2].kind, EdsConnectionKind::kListenOnly);
  EXPECT_TRUE(connections[2].t2o_multicast_only);
  EXPECT_EQ(FindEdsConnection(connections, "Listen Only"), &connections[2]);
  EXPECT_EQ(FindEdsConnection(connections, "listen only"), nullptr);

  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("Connection4"), std::string::npos);
}

TEST(EdsConnections, TextsWithoutTheSectionOrCutShortGiveNothing) {
  EXPECT_TRUE(ReadEdsConnections("[Device]\nVendCode = 1;\n").empty());
  EXPECT_TRUE(ReadEdsConnections("[Connection Manager]\nConnection1 = 0x04010002, 0x44640405, ").empty());
  EXPECT_TRUE(ReadEdsConnections("[Connection Manager]\nConnection1 = \"unterminated;\n").empty());
}

}  // namespace
}  // namespace quillmar

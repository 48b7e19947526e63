// Texts from devices and files in the command line's tables and CSV: inert for terminals and spreadsheets.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/row_output.h"

namespace quillmar::cli {
namespace {

DeviceRow Device(std::string product_name) {
  DeviceRow device;
  device.address = "127.0.0.1";
  device.port = 44818;
  device.vendor_id = 1;
  device.vendor = "1";
  device.device_type = 12;
  device.product_code = 7;
  device.revision_major = 1;
  device.revision_minor = 2;
  device.serial_number = 0x10;
  device.product_name = std::move(product_name);
  return device;
}

TEST(DeviceOutput, ProductNamesStayOneCsvFieldAndNoFormula) {
  const struct {
    const char* name;
    const char* field;
  } cases[] = {
      {"Quillmar Demo Adapter", "Quillmar Demo Adapter"},
      {"A;B;C", "\"A;B;C\""},
      {"=HYPERLINK(\"http://x\";\"y\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
      {"-2+3", "\"'-2+3\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatDeviceRows({Device(c.name)}, OutputFormat::kCsv),
              std::string("Address;Port;Vendor;Type;Product;Revision;Serial;Status;Name\r\n"
                          "127.0.0.1;44818;1;12;7;1.2;0x00000010;0x0000;") +
                  c.field + "\r\n");
  }
}

TEST(TableOutput, ControlCharactersFromOutsideNeverReachTheTerminal) {
  // ESC sequences (a title change, a colour), BEL, line breaks and the C1 CSI.
  const std::string hostile =
      "A\x1B]0;owned\x07"
      "B\r\nC\x1B[31m\xC2\x9B"
      "D\x7F";
  const std::string shown = "A.]0;owned.B..C.[31m.D.";
  const std::string devices = FormatDeviceRows({Device(hostile)}, OutputFormat::kTable);
  EXPECT_NE(devices.find(shown), std::string::npos) << devices;

  ValueRow row;
  row.name = "Speed";
  row.ok = true;
  row.size = "2";
  row.hex = "0x0001";
  row.meaning = hostile + ": 1";  // an EDS parameter's name
  const std::string values = FormatValueRows({row}, OutputFormat::kTable, {});
  EXPECT_NE(values.find(shown + ": 1"), std::string::npos) << values;
  row.ok = false;
  row.name = "Tank\nLevel";
  const std::string failed = FormatValueRows({row}, OutputFormat::kTable, {});
  EXPECT_NE(failed.find("Tank.Level"), std::string::npos) << failed;
  for (const std::string& table : {devices, values, failed}) {
    EXPECT_EQ(table.find('\x1B'), std::string::npos);
    EXPECT_EQ(table.find('\x07'), std::string::npos);
    EXPECT_EQ(table.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2);  // header and one row
  }
  // Other texts keep their characters, and the columns stay aligned by characters.
  EXPECT_NE(FormatDeviceRows({Device("Größe")}, OutputFormat::kTable).find("Größe"), std::string::npos);
}

}  // namespace
}  // namespace quillmar::cli

// The byte reader and writer: the byte order of every typed field, and reads past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"

namespace quillmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteWriter, SixtyFourBitFieldsAreLeastSignificantByteFirstAndReadBack) {
  ByteWriter writer;
  writer.u64le(0x0102030405060708u);
  writer.u64le(UINT64_MAX);
  EXPECT_EQ(
      (Bytes{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      writer.data());
  ByteReader reader(writer.data());
  EXPECT_EQ(0x0102030405060708u, reader.u64le());
  EXPECT_EQ(UINT64_MAX, reader.u64le());
  EXPECT_TRUE(reader.ok());
  EXPECT_TRUE(reader.atEnd());
}

TEST(ByteReader, ASixtyFourBitReadPastTheEndFailsWithoutMoving) {
  const Bytes seven{1, 2, 3, 4, 5, 6, 7};
  ByteReader reader(seven);
  EXPECT_EQ(0u, reader.u64le());
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(0u, reader.position()) << "half of the field was taken";
}

TEST(ByteWriter, FieldsOfAWidthGivenAtRunTime) {
  struct Case {
    std::uint64_t value;
    std::size_t width;
    Bytes little;
    Bytes big;
  };
  const Case cases[] = {
      {0xAB, 1, {0xAB}, {0xAB}},
      {0x1234, 2, {0x34, 0x12}, {0x12, 0x34}},
      {0xFFFF1234, 2, {0x34, 0x12}, {0x12, 0x34}},  // only the low bytes of the width
      {0x12345678, 4, {0x78, 0x56, 0x34, 0x12}, {0x12, 0x34, 0x56, 0x78}},
      {0x123456, 3, {0x56, 0x34, 0x12}, {0x12, 0x34, 0x56}},
      {0x0102030405060708, 8, {8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x1234, 0, {}, {}},
  };
  for (const Case& c : cases) {
    ByteWriter little;
    little.uintLe(c.value, c.width);
    EXPECT_EQ(c.little, little.data()) << "width " << c.width;
    ByteWriter big;
    big.uintBe(c.value, c.width);
    EXPECT_EQ(c.big, big.data()) << "width " << c.width;
  }
  ByteWriter writer;
  writer.uintLe(0xBEEF, 2);
  writer.uintBe(0xCAFE, 2);
  ByteReader reader(writer.data());
  EXPECT_EQ(0xBEEF, reader.u16le());
  EXPECT_EQ(0xCAFE, reader.u16be());
}

TEST(ByteWriter, ABigEndianPatchFillsOnlyAFieldAlreadyWritten) {
  ByteWriter writer;
  writer.zeros(4);
  writer.patchU16be(1, 0xA1B2);
  writer.patchU16be(3, 0xFFFF);  // would run past the end
  EXPECT_EQ((Bytes{0x00, 0xA1, 0xB2, 0x00}), writer.data());
}

}  // namespace
}  // namespace quillmar

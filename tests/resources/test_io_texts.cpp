// The I/O view's texts: every one in three languages, none of their ids taken by the main table.
#include <gtest/gtest.h>

#include <set>

#include "resources/io_string_table.h"
#include "resources/resource_text_source.h"

namespace quillmar {
namespace {

TEST(IoTexts, ThreeLanguagesAndIdsOfTheirOwn) {
  std::set<unsigned> main;
  for (const StringTableEntry& entry : ProgramStringTable()) main.insert(entry.id);
  std::set<unsigned> seen;
  for (const StringTableEntry& entry : IoStringTable()) {
    SCOPED_TRACE(entry.id);
    EXPECT_FALSE(main.count(entry.id));
    EXPECT_TRUE(seen.insert(entry.id).second);
    EXPECT_FALSE(entry.english.empty());
    EXPECT_FALSE(entry.german.empty());
    EXPECT_FALSE(entry.greek.empty());
  }
}

}  // namespace
}  // namespace quillmar

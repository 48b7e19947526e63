// Tests of the settings store in its three kinds, always on files inside a temporary folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "storage/file_system.h"
#include "storage/settings_store.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::Wide;


// Points the per-user store at a temporary folder for the life of a test.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // Runs before the body of each test, so the variable is in place when a store is opened.
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
  }
  void TearDown() override {
    // Empty stands for "was not set". A variable that was set but empty is removed as well, which
    // the XDG rules treat alike.
    if (saved_.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    }
  }

  testing::TempFolder folder_;
  std::string saved_;
};

TEST_F(SettingsStoreTest, KeyedStoreKeepsTypedValuesPerUser) {
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, u"Software\\Brevanta\\Quillmar"), 1);
  // The leading "Software" is dropped, the middle part becomes a folder and the last part the file
  // name.
  EXPECT_EQ(store.FilePath(), Wide(folder_ / "config" / "Brevanta" / "Quillmar.conf"));
  EXPECT_EQ(store.ReadNumber(u"Refresh", 1000), 1000u);
  WideString text;
  // 0 says that nothing was stored, yet the text is filled with the default, so it can be used
  // without looking at the result.
  EXPECT_EQ(store.ReadString(u"Tag", text, u"default"), 0);
  EXPECT_EQ(text, u"default");

  // The largest 64-bit value, which would not survive a detour through 32 bits or a double.
  EXPECT_EQ(store.WriteNumber(u"Refresh", 18446744073709551615ull), 1);
  EXPECT_EQ(store.WriteNumber(u"Flags", 5, u"Sub\\Deeper"), 1);
  // Comma, semicolon and quotes have a meaning in INI syntax, so this text returns intact only if
  // it is escaped.
  EXPECT_EQ(store.WriteString(u"Tag", u"Speed, \"Temp\"; \u00e4"), 1);
  EXPECT_EQ(store.WriteString(u"Minus", u"-5"), 1);
  EXPECT_EQ(store.WriteString(u"Word", u"abc"), 1);
  // Contains 0 and 255, so the block must be handled as raw bytes and not as text that ends at a
  // NUL.
  const std::array<std::uint8_t, 5> block = {1, 0, 255, 7, 9};
  EXPECT_EQ(store.WriteBinary(u"Main", block.data(), block.size()), 1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "config" / "Brevanta" / "Quillmar.conf"));

  // A second object opens the file while the first is still open, so it can only see what has
  // already been written out.
  SettingsStore again;
  ASSERT_EQ(again.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, u"Software\\Brevanta\\Quillmar"), 1);
  EXPECT_EQ(again.ReadNumber(u"Refresh", 1), 18446744073709551615ull);
  EXPECT_EQ(again.ReadNumber(u"Flags", 1, u"Sub\\Deeper"), 5u);
  // The same name outside its sub key is a different value, so the default comes back.
  EXPECT_EQ(again.ReadNumber(u"Flags", 1), 1u);
  // The negative text lands in an unsigned result; cutting that to 32 signed bits brings -5 back.
  EXPECT_EQ(static_cast<std::int32_t>(again.ReadNumber(u"Minus", 1)), -5);
  EXPECT_EQ(again.ReadNumber(u"Word", 77), 77u);
  EXPECT_EQ(again.ReadString(u"Tag", text, u""), 1);
  EXPECT_EQ(text, u"Speed, \"Temp\"; \u00e4");
  std::array<std::uint8_t, 5> read{};
  EXPECT_EQ(again.ReadBinary(u"Main", read.data(), read.size()), 1);
  EXPECT_EQ(read, block);
  std::array<std::uint8_t, 4> wrong_size{9, 9, 9, 9};
  // The buffer has to match the stored size exactly: 4 bytes for a block of 5 fail instead of
  // receiving a part.
  EXPECT_EQ(again.ReadBinary(u"Main", wrong_size.data(), wrong_size.size()), 0);
  // The size is 5 again, so it is the stored number, not being a binary block, that makes this
  // fail.
  EXPECT_EQ(again.ReadBinary(u"Refresh", read.data(), read.size()), 0);
}

TEST_F(SettingsStoreTest, IniFileSectionsAndDefaults) {
  const auto file = folder_ / "my.ini";
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kIniFile, 0, u"", Wide(file)), 1);
  EXPECT_EQ(store.FilePath(), Wide(file));
  WideString text;
  EXPECT_EQ(store.ReadString(u"Missing", text, u"fallback"), 1);  // the INI kind always reports 1
  EXPECT_EQ(text, u"fallback");
  const std::u16string long_text(1000, u'x');
  EXPECT_EQ(store.WriteString(u"Long", long_text), 1);
  EXPECT_EQ(store.WriteNumber(u"Count", 42, u"Update"), 1);
  EXPECT_EQ(store.ReadString(u"Long", text, u""), 1);
  EXPECT_EQ(text, long_text);
  EXPECT_EQ(store.ReadNumber(u"Count", 0, u"Update"), 42u);
  // Count was stored under Update. Without a section name the look-up goes to Settings, finds
  // nothing and returns the default.
  EXPECT_EQ(store.ReadNumber(u"Count", 3), 3u);
  const std::string written = testing::TempFolder::ReadFile(file);
  EXPECT_NE(written.find("[Settings]"), std::string::npos) << written;
  // Expects the key directly below its section, with no spaces around the equals sign. The store
  // is still open, so the write has to be in the file already.
  EXPECT_NE(written.find("[Update]\nCount=42"), std::string::npos) << written;
}

TEST_F(SettingsStoreTest, DefaultFilesSitBesideTheProgram) {
  // The expected name is derived from the running program, so renaming the test program does not
  // break this.
  std::u16string program(ExecutableName().view());
  CutExtension(program, 3);
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kIniFile, 0, u""), 1);
  EXPECT_EQ(store.FilePath(), ExecutableFolder().str() + program + u".ini");
  store.Close();
  // A bare file name is placed in the folder of the program, not in the current one.
  ASSERT_EQ(store.Open(SettingsStore::kIniFile, 0, u"", u"plain.ini"), 1);
  EXPECT_EQ(store.FilePath(), ExecutableFolder().str() + u"plain.ini");
}

TEST_F(SettingsStoreTest, XmlFileIsWrittenAtClose) {
  const auto file = folder_ / "settings.xml";
  {
    SettingsStore store;
    ASSERT_EQ(store.Open(SettingsStore::kXmlFile, 0, u"Quillmar", Wide(file)), 1);
    EXPECT_EQ(store.WriteNumber(u"Refresh", 250, u"Options"), 1);
    EXPECT_EQ(store.WriteString(u"Name", u"a<b"), 1);
    std::uint8_t byte = 1;
    // The XML kind takes no binary values: the call returns 0, and the file compared below holds
    // no trace of Block.
    EXPECT_EQ(store.WriteBinary(u"Block", &byte, 1), 0);
    // Values stay in memory until the store is closed. The end of this block destroys it, and only
    // then is the file written.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // A value without a section becomes an attribute of the root element; a section becomes a child
  // element with its own attributes.
  EXPECT_EQ(testing::TempFolder::ReadFile(file),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Quillmar Name=\"a&lt;b\"><Options Refresh=\"250\"/></Quillmar>\n");
  SettingsStore store;
  ASSERT_EQ(store.Open(SettingsStore::kXmlFile, 0, u"Quillmar", Wide(file)), 1);
  EXPECT_EQ(store.ReadNumber(u"Refresh", 0, u"Options"), 250u);
  WideString text;
  EXPECT_EQ(store.ReadString(u"Name", text, u""), 1);
  EXPECT_EQ(text, u"a<b");
  EXPECT_EQ(store.ReadString(u"Other", text, u"d"), 0);
  EXPECT_EQ(text, u"d");
  XmlDocument::Node options = store.document().NodeAt(u"Quillmar\\Options");
  // An element can be passed in place of a section name and leads to the same value as the read
  // through Options above.
  EXPECT_EQ(store.ReadNumber(u"Refresh", 0, std::nullopt, options), 250u);
  EXPECT_EQ(store.WriteNumber(u"Extra", 1, std::nullopt, options), 1);
}

TEST_F(SettingsStoreTest, UnreadableXmlFileIsLeftUntouched) {
  // Options is never closed, so the text is not well-formed XML.
  const std::string broken = "<Quillmar><Options Refresh=\"250\"></Quillmar>";
  const auto file = folder_.WriteFile("broken.xml", broken);
  {
    SettingsStore store;
    EXPECT_EQ(store.Open(SettingsStore::kXmlFile, 0, u"Quillmar", Wide(file)), 0);
    // The result does not matter here. Neither this write nor the closing at the end of the block
    // may replace the file, or the user's settings would be lost after a failed read.
    store.WriteNumber(u"Refresh", 1);
  }
  EXPECT_EQ(testing::TempFolder::ReadFile(file), broken);
}

}  // namespace
}  // namespace quillmar

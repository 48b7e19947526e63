// Tests of the alias store and its file: loading, the hand-kept and unreadable cases, saving and tag aliases.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/alias_store.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

class AliasStoreTest : public ::testing::Test {
 protected:
  std::u16string Path() const { return WideString::FromUtf8Text((folder_ / "Quillmar.xml").string()).str(); }
  void WriteAliasFile(const std::string& text) { folder_.WriteFile("Quillmar.xml", text); }
  std::string AliasFile() const { return testing::TempFolder::ReadFile(folder_ / "Quillmar.xml"); }

  testing::TempFolder folder_;
  AliasStore store_;
};

TEST_F(AliasStoreTest, FirstOfDuplicateKeysWins) {
  WriteAliasFile(
      "<Quillmar><AddressAlias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"7\" Min=\"-50\" Max=\"50\" Flags=\"1\">First</Alias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"7\" Min=\"0\" Max=\"9\" Flags=\"0\">Second</Alias>"
      "</AddressAlias><AutoSaved>1</AutoSaved></Quillmar>");
  store_.LoadAliases(Path());
  EXPECT_FALSE(store_.no_save());
  WideString text;
  std::int32_t minimum = 0, maximum = 0;
  std::uint32_t flags = 0;
  ASSERT_EQ(store_.LookupAlias(1, 1, 7, &text, &minimum, &maximum, &flags), 1);
  EXPECT_EQ(text, u"First");
  EXPECT_EQ(minimum, -50);
  EXPECT_EQ(maximum, 50);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(store_.LookupAlias(1, 1, 7, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(store_.LookupAlias(1, 1, 8, &text, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(text, u"First");  // untouched without a record

  store_.SetAliasText(1, 1, 7, u"Renamed");
  ASSERT_EQ(store_.records().size(), 2u);
  EXPECT_EQ(store_.records()[1].data.text, u"Second");
  ASSERT_EQ(store_.SaveAliases(Path()), 1);
  EXPECT_EQ(
      AliasFile(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Quillmar><AddressAlias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"7\" Min=\"-50\" Max=\"50\" Flags=\"1\">Renamed</Alias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"7\" Min=\"0\" Max=\"9\" Flags=\"0\">Second</Alias>"
      "</AddressAlias><AutoSaved>1</AutoSaved></Quillmar>\n");
  EXPECT_TRUE(store_.records().empty());
}

TEST_F(AliasStoreTest, HandKeptAndUnreadableFilesAreNeverWritten) {
  const std::string cases[] = {
      "<Quillmar><AddressAlias><Alias Class=\"1\" Object=\"2\" "
      "Attribute=\"3\">Pump</Alias></AddressAlias></Quillmar>",
      "<Quillmar><AddressAlias><Alias Class=\"1\" Object=\"2\" Attribute=\"3\">Pump</Alias></AddressAlias>"
      "<AutoSaved>0</AutoSaved></Quillmar>",
      "<Quillmar><AddressAlias><Alias Class=\"1\" Object=\"2\" Attribute=\"3\">Pump</Alias></AddressAlias>",
      "<Quillmar><AutoSaved>1</AutoSaved></Quillmar><!-- hand notes & more",
  };
  for (const auto& text : cases) {
    AliasStore store;
    WriteAliasFile(text);
    store.LoadAliases(Path());
    EXPECT_TRUE(store.no_save()) << text;
    store.SetAliasText(1, 2, 3, u"Edited");
    EXPECT_EQ(store.SaveAliases(Path()), 0);
    EXPECT_EQ(AliasFile(), text);
    EXPECT_TRUE(store.records().empty());
  }
  // Well-formed but hand-kept: the aliases are shown all the same.
  WriteAliasFile(cases[0]);
  store_.LoadAliases(Path());
  WideString text;
  EXPECT_EQ(store_.LookupAlias(1, 2, 3, &text, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(text, u"Pump");
}

TEST_F(AliasStoreTest, AFolderInPlaceOfTheFileIsLeftAlone) {
  std::filesystem::create_directory(folder_ / "Quillmar.xml");
  store_.LoadAliases(Path());
  EXPECT_TRUE(store_.no_save());
  EXPECT_EQ(store_.SaveAliases(Path()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "Quillmar.xml"));
}

TEST_F(AliasStoreTest, NoFileAtStartWritesTheMinimalFile) {
  store_.LoadAliases(Path());
  EXPECT_FALSE(store_.no_save());
  EXPECT_TRUE(store_.records().empty());
  ASSERT_EQ(store_.SaveAliases(Path()), 1);
  EXPECT_EQ(AliasFile(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Quillmar><AddressAlias/><AutoSaved>1</AutoSaved></Quillmar>\n");
}

TEST_F(AliasStoreTest, ValuesAndEmptyTextsSurviveARoundTrip) {
  WriteAliasFile(
      "<quillmar>\n  <addressalias Extra=\"ignored\">\n"
      "    <Alias Class=\"4\" Object=\"100\" Attribute=\"3\" Min=\"-50\" Max=\"50\">Level &amp; "
      "\xC3\xA4</Alias>\n"
      "    <!-- a note -->\n"
      "    <Other Class=\"65537\" Flags=\"4294967295\"/>\n"
      "  </addressalias>\n  <AutoSaved>1</AutoSaved>\n</quillmar>\n");
  store_.LoadAliases(Path());
  ASSERT_EQ(store_.records().size(), 2u);  // the comment is no record; the element name is not looked at
  store_.SetAliasText(1, 1, 1, u"");
  ASSERT_EQ(store_.SaveAliases(Path()), 1);

  AliasStore reloaded;
  reloaded.LoadAliases(Path());
  EXPECT_FALSE(reloaded.no_save());
  ASSERT_EQ(reloaded.records().size(), 3u);
  AliasData data;
  ASSERT_EQ(reloaded.LookupAlias(AliasKey::ForAddress(4, 100, 3), data), 1);
  EXPECT_EQ(data.text, u"Level & \u00e4");
  EXPECT_EQ(data.minimum, -50);
  EXPECT_EQ(data.maximum, 50);
  ASSERT_EQ(reloaded.LookupAlias(AliasKey::ForAddress(65537, 0, 0), data), 1);
  EXPECT_EQ(data.flags, 4294967295u);
  ASSERT_EQ(reloaded.LookupAlias(AliasKey::ForAddress(1, 1, 1), data), 1);
  EXPECT_TRUE(data.text.IsEmpty());
  const std::string file = AliasFile();
  EXPECT_NE(file.find("Min=\"-50\" Max=\"50\""), std::string::npos) << file;
  EXPECT_NE(file.find("<Alias Class=\"1\" Object=\"1\" Attribute=\"1\" Min=\"0\" Max=\"0\" Flags=\"0\"/>"),
            std::string::npos)
      << file;
}

TEST_F(AliasStoreTest, TagRowsAreKeyedByTagName) {
  store_.LoadAliases(Path());
  store_.SetAliasText(AliasKey::ForTag(u"Line.Speed"), u"Belt speed");
  store_.SetAliasText(0, 0, 0, u"Address zero");
  ASSERT_EQ(store_.SaveAliases(Path()), 1);
  const std::string file = AliasFile();
  EXPECT_NE(file.find("<Alias Class=\"0\" Object=\"0\" Attribute=\"0\" Min=\"0\" Max=\"0\" Flags=\"0\" "
                      "Tag=\"Line.Speed\">Belt speed</Alias>"),
            std::string::npos)
      << file;

  store_.LoadAliases(Path());
  AliasData data;
  ASSERT_EQ(store_.LookupAlias(AliasKey::ForTag(u"line.speed"), data), 1);
  EXPECT_EQ(data.text, u"Belt speed");
  ASSERT_EQ(store_.LookupAlias(AliasKey::ForAddress(0, 0, 0), data), 1);
  EXPECT_EQ(data.text, u"Address zero");
  EXPECT_EQ(store_.LookupAlias(AliasKey::ForTag(u""), data), 0);

  AddressEntry entry;
  entry.tag_name = u"Line.Speed";
  entry.class_id = 5;
  EXPECT_TRUE(AliasStore::KeyOf(entry, false).Matches(AliasKey::ForTag(u"LINE.SPEED")));
  EXPECT_TRUE(AliasStore::KeyOf(entry, true).Matches(AliasKey::ForAddress(5, 0, 0)));
}

// Two program windows: each loads at start and saves at close, in turn.
TEST_F(AliasStoreTest, StoresSavingInTurnKeepEachOthersChanges) {
  WriteAliasFile(
      "<Quillmar><AddressAlias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"1\">Kept</Alias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"2\">Renamed by the first</Alias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"3\">Removed by the second</Alias>"
      "<Alias Class=\"1\" Object=\"1\" Attribute=\"4\">Renamed by both</Alias>"
      "</AddressAlias><AutoSaved>1</AutoSaved></Quillmar>");
  AliasStore first, second;
  first.LoadAliases(Path());
  second.LoadAliases(Path());
  first.SetAliasText(1, 1, 2, u"Two");
  first.SetAliasText(AliasKey::ForTag(u"Line.Speed"), u"From the first");
  first.SetAliasText(1, 1, 4, u"First's four");
  second.SetAliasText(AliasKey::ForTag(u"Tank.Level"), u"From the second");
  second.RemoveAlias(AliasKey::ForAddress(1, 1, 3));
  second.SetAliasText(1, 1, 4, u"Second's four");
  ASSERT_EQ(first.SaveAliases(Path()), 1);
  ASSERT_EQ(second.SaveAliases(Path()), 1);

  AliasStore reloaded;
  reloaded.LoadAliases(Path());
  const auto text_of = [&](const AliasKey& key) {
    AliasData data;
    return reloaded.LookupAlias(key, data) ? data.text.str() : std::u16string(u"(none)");
  };
  EXPECT_EQ(text_of(AliasKey::ForAddress(1, 1, 1)), u"Kept");
  EXPECT_EQ(text_of(AliasKey::ForAddress(1, 1, 2)), u"Two");
  EXPECT_EQ(text_of(AliasKey::ForAddress(1, 1, 3)), u"(none)");
  EXPECT_EQ(text_of(AliasKey::ForAddress(1, 1, 4)), u"Second's four");  // the later save wins
  EXPECT_EQ(text_of(AliasKey::ForTag(u"line.speed")), u"From the first");
  EXPECT_EQ(text_of(AliasKey::ForTag(u"Tank.Level")), u"From the second");
  EXPECT_EQ(reloaded.records().size(), 5u);
  // The lock is let go, and leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Quillmar.xml.lock"));
}

TEST_F(AliasStoreTest, AFileThatBecameHandKeptMeanwhileIsNotWritten) {
  store_.LoadAliases(Path());  // no file yet
  store_.SetAliasText(1, 2, 3, u"Mine");
  const std::string hand_kept =
      "<Quillmar><AddressAlias><Alias Class=\"9\" Object=\"9\" Attribute=\"9\">Theirs</Alias>"
      "</AddressAlias></Quillmar>";
  WriteAliasFile(hand_kept);
  EXPECT_EQ(store_.SaveAliases(Path()), 0);
  EXPECT_EQ(AliasFile(), hand_kept);
}

// A save waits for the lock however long another instance holds it within the wait, and one that
// cannot get it writes nothing and keeps its change for a later save.
TEST_F(AliasStoreTest, SaveNeverGoesAheadWithoutTheLockNorDropsItsChange) {
  store_.LoadAliases(Path());
  store_.SetAliasText(1, 1, 1, u"Mine");
  const QString lock_path = QString::fromStdString((folder_ / "Quillmar.xml.lock").string());
  int to_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Another instance that holds the lock until told to let go.
    QLockFile lock(lock_path);
    if (!lock.tryLock(0)) ::_exit(1);
    ::close(to_child[1]);
    char go = 0;
    while (::read(to_child[0], &go, 1) == 0) {
    }
    lock.unlock();
    ::_exit(0);
  }
  ::close(to_child[0]);
  while (!std::filesystem::exists(folder_ / "Quillmar.xml.lock")) ::usleep(1000);

  EXPECT_EQ(store_.SaveAliases(Path(), 300), AliasStore::kSaveLocked);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Quillmar.xml"));
  ASSERT_EQ(store_.records().size(), 1u);  // kept for the next save

  // Let go after a while: the waiting save then goes ahead.
  std::thread release([&] {
    ::usleep(500000);
    ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  });
  EXPECT_EQ(store_.SaveAliases(Path(), 10000), 1);
  release.join();
  ::close(to_child[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  AliasStore reloaded;
  reloaded.LoadAliases(Path());
  AliasData data;
  ASSERT_EQ(reloaded.LookupAlias(AliasKey::ForAddress(1, 1, 1), data), 1);
  EXPECT_EQ(data.text, u"Mine");
}

// Writers in processes of their own saving at once onto one file: no alias is lost.
TEST_F(AliasStoreTest, ConcurrentWritersKeepEveryAlias) {
  constexpr int kWriters = 8;
  std::vector<pid_t> writers;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      AliasStore store;
      store.LoadAliases(Path());
      store.SetAliasText(7, 1, static_cast<std::uint32_t>(i), u"Writer");
      ::_exit(store.SaveAliases(Path()) == 1 ? 0 : 1);
    }
    writers.push_back(writer);
  }
  for (const pid_t writer : writers) {
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  AliasStore reloaded;
  reloaded.LoadAliases(Path());
  EXPECT_EQ(reloaded.records().size(), static_cast<std::size_t>(kWriters));
}

TEST_F(AliasStoreTest, AFileAboveTheSizeLimitIsNeitherReadNorWritten) {
  std::string text = "<Quillmar><AddressAlias>";
  while (text.size() <= AliasStore::kMaxFileBytes)
    text += "<Alias Class=\"1\" Object=\"1\" Attribute=\"3\">A</Alias>";
  text += "</AddressAlias><AutoSaved>1</AutoSaved></Quillmar>";
  WriteAliasFile(text);
  store_.LoadAliases(Path());
  EXPECT_TRUE(store_.records().empty());
  EXPECT_TRUE(store_.no_save());
  store_.SetAliasText(1, 1, 1, u"Lost, and the file kept");
  EXPECT_EQ(store_.SaveAliases(Path()), 0);
  EXPECT_EQ(AliasFile(), text);
}

TEST_F(AliasStoreTest, HugeFileLoads) {
  std::string text = "<Quillmar><AddressAlias>";
  constexpr int kCount = 50000;
  for (int i = 0; i < kCount; ++i) {
    text += "<Alias Class=\"1\" Object=\"" + std::to_string(i) + "\" Attribute=\"3\">A" + std::to_string(i) +
            "</Alias>";
  }
  text += "</AddressAlias><AutoSaved>1</AutoSaved></Quillmar>";
  WriteAliasFile(text);
  store_.LoadAliases(Path());
  ASSERT_EQ(store_.records().size(), static_cast<std::size_t>(kCount));
  AliasData data;
  ASSERT_EQ(store_.LookupAlias(AliasKey::ForAddress(1, kCount - 1, 3), data), 1);
  EXPECT_EQ(data.text, WideString::FromUtf8Text("A" + std::to_string(kCount - 1)));
}

}  // namespace
}  // namespace quillmar

// String table look-ups: language fallbacks, the language choice, the cut, placeholders, version text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "resources/language_ids.h"
#include "resources/message_format.h"
#include "resources/resource_text_source.h"
#include "resources/string_table.h"
#include "resources/version_title.h"

namespace quillmar {
namespace {

// Sets the locale variables for one test and restores them afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* lc_all, const char* lc_messages, const char* lang) {
    Save();
    Set("LC_ALL", lc_all);
    Set("LC_MESSAGES", lc_messages);
    Set("LANG", lang);
  }
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) Set(kNames[i], saved_set_[i] ? saved_[i].c_str() : nullptr);
  }

 private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  void Save() {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_set_[i] = value != nullptr;
      saved_[i] = value ? value : "";
    }
  }
  static void Set(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  std::string saved_[3];
  bool saved_set_[3] = {};
};

// Texts are added by several hands at once; two texts under one id would show one in place of
// the other without a word.
TEST(StringTable, EveryIdHoldsOneText) {
  std::set<unsigned> seen;
  for (const StringTableEntry& entry : ProgramStringTable())
    EXPECT_TRUE(seen.insert(entry.id).second) << "text id " << entry.id << " is given twice";
}

TEST(StringTable, LanguageFallbackChain) {
  struct Case {
    unsigned language;
    unsigned id;
    std::u16string expected;
  } cases[] = {
      {1033, kTextStatistics, u"Reads: %1!u! / %2!u! - Writes: %3!u! / %4!u! %5"},  // via 2057
      {1031, kTextDevice, u"Gerät"},
      {3079, kTextDevice, u"Gerät"},  // Austrian German through the primary language's default
      {1032, kTextNoDevice, u"Δεν βρέθηκαν συσκευές..."},
      {8, kTextDevice, u"Συσκευή"},
      {1036, kTextCancel, u"Cancel"},  // French: no such table, English
      {2057, kTextSaveFilter, u"CSV Format|*.csv|XML Format|*.xml||"},
      {1032, kTextLogFilter, u"Μορφή CSV|*.csv||"},
      {1031, 9999, u"?"},  // no such block
      {1031, 1, u"?"},     // an empty entry of an existing block
  };
  ResourceTextSource source;
  for (const auto& c : cases) {
    source.SetLanguage(c.language);
    EXPECT_EQ(std::u16string(source.LoadResourceText(c.id)), c.expected) << c.language << "/" << c.id;
  }
}

TEST(StringTable, TextOnlyInEnglishAndTheCutAt599) {
  const std::u16string long_text(700, u'x');
  const std::vector<StringTableEntry> entries = {{100, u"Only English", u"", u""}, {101, long_text, u"", u""}};
  const ResourceTable table = ResourceTable::FromStringTable(entries);
  ResourceTextSource source(table, kLanguageGerman);
  EXPECT_EQ(std::u16string(source.LoadResourceText(100)), u"Only English");
  WideString own;
  source.LoadResourceText(101, &own);
  EXPECT_EQ(own.TextLength(), 599u);
}

TEST(StringTable, LanguageChoiceFollowsTheLocale) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    unsigned setting;
    std::u16string expected;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", 1024, u"Gerät"},
      {nullptr, "el_GR.UTF-8", "en_US.UTF-8", 1024, u"Συσκευή"},
      {"de_AT.UTF-8", "el_GR.UTF-8", "en_US.UTF-8", 1024, u"Gerät"},
      {nullptr, nullptr, "fr_FR.UTF-8", 1024, u"Device"},
      {nullptr, nullptr, nullptr, 1024, u"Device"},
      {nullptr, nullptr, "C", 0, u"Device"},
      {nullptr, "el_GR.UTF-8", "de_DE.UTF-8", 2048, u"Gerät"},  // the system's language: LANG
      {nullptr, nullptr, "de_DE.UTF-8", 1032, u"Συσκευή"},       // an explicit language wins
  };
  for (const auto& c : cases) {
    LocaleEnvironment environment(c.lc_all, c.lc_messages, c.lang);
    ResourceTextSource source(ResourceTable::Program(), c.setting);
    EXPECT_EQ(std::u16string(source.LoadResourceText(kTextDevice)), c.expected)
        << (c.lang ? c.lang : "-") << " setting " << c.setting;
  }
}

TEST(StringTable, CommandLineLanguageNames) {
  EXPECT_EQ(LanguageFromName(u"de"), 7u);
  EXPECT_EQ(LanguageFromName(u"EL"), 8u);
  EXPECT_EQ(LanguageFromName(u"en"), 9u);
  EXPECT_EQ(LanguageFromName(u"haw"), 117u);
  EXPECT_EQ(LanguageFromName(u"xx"), 1024u);
  EXPECT_EQ(LanguageFromName(u""), 1024u);
  EXPECT_EQ(Iso639Name(127), u"");
  EXPECT_EQ(LanguageIdFromLocale("de_AT.UTF-8@euro"), 3079u);
  EXPECT_EQ(LanguageIdFromLocale("el"), 1032u);
  EXPECT_EQ(LanguageIdFromLocale("POSIX"), 0u);
}

TEST(StringTable, StatisticsLineAndPlaceholders) {
  ResourceTextSource source(ResourceTable::Program(), kLanguageEnglishUk);
  EXPECT_EQ(
      std::u16string(source.FormatText(kTextStatistics, 2u, 1u, 0u, 0u, u" - Can't read register values...")),
      u"Reads: 2 / 1 - Writes: 0 / 0  - Can't read register values...");
  source.SetLanguage(kLanguageGerman);
  EXPECT_EQ(std::u16string(source.FormatText(kTextStatistics, 5u, 0u, 1u, 0u, u"")),
            u"Gelesen: 5 / 0 - Geschrieben: 1 / 0 ");
  // Every language keeps the space before the message text.
  source.SetLanguage(kLanguageGreek);
  EXPECT_EQ(std::u16string(source.FormatText(kTextStatistics, 1u, 0u, 0u, 0u, u" - x")),
            u"Αναγνώσεις: 1 / 0 - Εγγραφές: 0 / 0  - x");

  const FormatArg args[] = {FormatArg(42), FormatArg(u"x")};
  EXPECT_EQ(FormatMessageText(u"%2-%1!04X!%%%n%3.%0rest", args, 2), u"x-002A%\r\n.");
}

TEST(VersionText, CaptionAndModuleFolder) {
  WideString caption;
  VersionTitle(u"Quillmar - EtherNet/IP Viewer", caption);
  EXPECT_EQ(caption, u"Quillmar - EtherNet/IP Viewer [1.01]");
  VersionTitle(u"T", caption, ProgramVersion{2, 5});
  EXPECT_EQ(caption, u"T [2.05]");
  WideString folder;
  ASSERT_EQ(ModuleFolder(folder), 1);
  EXPECT_EQ(folder[folder.TextLength() - 1], u'/');
}

}  // namespace
}  // namespace quillmar

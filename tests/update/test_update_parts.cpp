// The update checker's pieces: versions, query, machine identifier, file names, answers, signatures, ZIP
// archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "http/machine_identifier.h"
#include "update/update_answer.h"
#include "update/update_checker.h"
#include "update/update_installer.h"
#include "update/update_signature.h"
#include "update/update_version.h"
#include "update/zip_extractor.h"
#include "tests/common/temp_folder.h"
#include "tests/common/update_server_files.h"

namespace quillmar {
namespace {

using testing::TempFolder;
using testing::Wide;

TEST(UpdateVersionTest, ServerVersionIsNewerOnlyByNumbers) {
  const UpdateVersion own{1, 2};
  const struct {
    const char16_t* server;
    bool newer;
  } cases[] = {{u"1.10", true}, {u"1.2", false}, {u"0.9", false}, {u"2.0", true}, {u"1.3", true}};
  for (const auto& c : cases) {
    const std::optional<UpdateVersion> version = UpdateVersion::Parse(c.server);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->IsNewerThan(own), c.newer) << std::u16string_view(c.server).size();
  }
  EXPECT_FALSE(UpdateVersion::Parse(u"1").has_value());
  EXPECT_FALSE(UpdateVersion::Parse(u"a.b").has_value());
  EXPECT_EQ(UpdateVersion::Own(0x101, 0x102).Text(), u"1.2");
}

TEST(UpdateQueryTest, SeparatorFollowsTheQueryUrl) {
  UpdateCheckSettings settings;
  settings.own_version = {1, 2};
  settings.query_url = u"https://updates.example/common/update.php?p=Quillmar";
  EXPECT_EQ(UpdateChecker::QueryText(settings, u"1234-5678-9ABC-DE04", u"en"),
            u"https://updates.example/common/update.php?p=Quillmar&v=1.2&id=1234-5678-9ABC-DE04");
  settings.query_url = u"https://updates.example/common/update.php";
  EXPECT_EQ(UpdateChecker::QueryText(settings, u"1234-5678-9ABC-DE04", u"en"),
            u"https://updates.example/common/update.php?v=1.2&id=1234-5678-9ABC-DE04");
  settings.options = UpdateCheckSettings::kInventoryQuery;
  settings.item_type = u"1";
  settings.item_name = u"Viewer";
  EXPECT_EQ(UpdateChecker::QueryText(settings, u"ID", u"de"),
            u"https://updates.example/common/update.php?a=updates&d=0&f=16&l=de&g=ID&i=<Tarvolk><Inventory>"
            u"<Item Type=\"1\" Name=\"Viewer\" Version=\"1.2\" /></Inventory></Tarvolk>");
}

TEST(MachineIdentifierTest, GroupsShowFormatPurposeAndCheckByte) {
  // Bytes 10 11 22 33 44 55 04 and the check byte: XOR of their complements.
  std::uint8_t check = 0;
  for (std::uint8_t b : {0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x04}) check ^= static_cast<std::uint8_t>(~b);
  WideString expected;
  expected.Format(u"1110-3322-5544-%02X04", check);
  EXPECT_EQ(MachineIdentifier::FromDigests({0x11, 0x22, 0x33, 0x44, 0x55}, 4), expected);

  const WideString first = MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeUpdateQuery);
  EXPECT_EQ(first, MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeUpdateQuery));
  ASSERT_EQ(first.TextLength(), 19u);
  EXPECT_EQ(first.view().substr(2, 2), u"10");
  EXPECT_EQ(first.view().substr(17, 2), u"04");
  EXPECT_EQ(MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeProblemReport).view().substr(17, 2),
            u"02");
}

TEST(UpdateFileNamesTest, SuffixGoesBeforeTheExtension) {
  const struct {
    const char16_t* name;
    const char16_t* with_suffix;
  } cases[] = {
      {u"Quillmar.exe", u"Quillmar_new.exe"}, {u"Quillmar", u"Quillmar_new"},
      {u"Quillmar.zip", u"Quillmar_new.zip"}, {u"lib.so.1", u"lib.so_new.1"},
      {u"setup.deb?x=1", u"setup_new.deb"},   {u"dir.d/file", u"dir.d/file_new"},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateInstaller::NameWithSuffix(c.name, u"_new"), c.with_suffix);

  for (const char16_t* good : {u"Quillmar", u"libEtherNetIP.so", u"a.b"}) {
    EXPECT_TRUE(UpdateInstaller::IsPlainFileName(good));
  }
  for (const char16_t* bad : {u"", u".", u"..", u"../Quillmar", u"sub/Quillmar", u"sub\\Quillmar", u"a..b"}) {
    EXPECT_FALSE(UpdateInstaller::IsPlainFileName(bad)) << WideString(bad).ToUtf8Bytes();
  }
  EXPECT_TRUE(UpdateInstaller::IsSecureUrl(u"HTTPS://host/file"));
  EXPECT_FALSE(UpdateInstaller::IsSecureUrl(u"http://host/file"));
  EXPECT_FALSE(UpdateInstaller::IsSecureUrl(u"file:///etc/passwd"));
}

TEST(UpdateAnswerTest, TextsFollowTheUserLanguageWithEnglishFallback) {
  testing::AnswerText text;
  text.info_de = "Eine neue Version ist da. Möchten Sie aktualisieren?";
  text.help = "https://help.example/update";
  text.files = {{.name = "Quillmar", .url = "https://h/q", .signature = "c2ln"},
                {.zip = "x.zip", .url = "https://h/x"}};
  text.execute = "bin/start";
  std::u16string bytes;
  for (unsigned char c : text.Xml()) bytes.push_back(c);  // as the client hands the answer over

  UpdateAnswer german;
  ASSERT_EQ(german.Load(bytes, false, u"de"), 1);
  EXPECT_EQ(german.information, u"Eine neue Version ist da. Möchten Sie aktualisieren?");
  EXPECT_EQ(german.title, u"Quillmar");
  EXPECT_EQ(german.help_url, u"https://help.example/update");
  EXPECT_EQ(german.version_text, u"1.3");
  ASSERT_TRUE(german.restart.has_value());
  EXPECT_EQ(*german.restart, u"Restart now?");  // no German restart text: English
  EXPECT_EQ(german.execute.value_or(WideString()), u"bin/start");
  ASSERT_EQ(german.files.size(), 2u);
  EXPECT_EQ(german.files[0].name.value_or(WideString()), u"Quillmar");
  EXPECT_EQ(german.files[0].signature, u"c2ln");
  EXPECT_FALSE(german.files[1].name.has_value());
  EXPECT_EQ(german.files[1].zip.value_or(WideString()), u"x.zip");
  EXPECT_EQ(german.files[1].url, u"https://h/x");

  UpdateAnswer french;
  ASSERT_EQ(french.Load(bytes, false, u"fr"), 1);
  EXPECT_EQ(french.information, u"A new version is ready.");

  text.restart = false;
  text.version = "next";
  bytes.clear();
  for (unsigned char c : text.Xml()) bytes.push_back(c);
  EXPECT_EQ(french.Load(bytes, false, u"fr"), 0);  // a version that is not two numbers ends the check
  EXPECT_EQ(french.Load(u"<html>busy</html", false, u"en"), 0);
}

TEST(UpdateAnswerTest, InventoryAnswerSitsBelowItsNode) {
  const std::u16string text =
      u"<Tarvolk><Updates><xml><update><info><en>New</en></info><version>2.0</version></update></xml></"
      u"Updates>"
      u"</Tarvolk>";
  UpdateAnswer answer;
  ASSERT_EQ(answer.Load(text, true, u"en"), 1);
  EXPECT_EQ(answer.version_text, u"2.0");
  EXPECT_FALSE(answer.restart.has_value());
}

TEST(UpdateAnswerTest, TextsLeftAsUtf8BytesAreDecodedOnlyWhenTheyAreValidUtf8) {
  const struct {
    std::u16string given;
    std::u16string expected;
  } cases[] = {
      {u"Neue Version", u"Neue Version"},                    // nothing to decode
      {u"Neue \u00C3\u00A4nderung", u"Neue \u00E4nderung"},  // UTF-8 bytes left undecoded
      {u"\u00F0\u009F\u0094\u00A7", u"\U0001F527"},          // four bytes: a surrogate pair
      {u"\u00E4nderung", u"\u00E4nderung"},                  // already decoded
      {u"\u00C3\u00A4 \u0394", u"\u00C3\u00A4 \u0394"},      // a unit above a byte: left alone
      {u"\u00E0\u0080\u0080", u"\u00E0\u0080\u0080"},        // overlong form: not UTF-8
      {u"ab\u00E2\u0090", u"ab\u00E2\u0090"},                // cut off by the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAnswerText(WideString(c.given)).str(), c.expected);
  }
}

TEST(UpdateSignatureTest, OnlyTheSignedBytesVerify) {
  TempFolder folder;
  testing::UpdateSigningKey key;
  const auto file = folder.WriteFile("Quillmar_new", "new program");
  const std::string signature = key.Sign("new program");
  EXPECT_EQ(UpdateSignature::VerifyFile(key.public_key(), Wide(file), Wide(signature)), 1);
  EXPECT_EQ(UpdateSignature::VerifyFile(key.public_key(), Wide(file), Wide(key.Sign("other bytes"))), 0);
  EXPECT_EQ(
      UpdateSignature::VerifyFile(testing::UpdateSigningKey().public_key(), Wide(file), Wide(signature)), 0);
  EXPECT_EQ(UpdateSignature::VerifyFile(key.public_key(), Wide(file), u"not base64!"), 0);
  EXPECT_EQ(UpdateSignature::VerifyFile(key.public_key(), Wide(folder / "missing"), Wide(signature)), 0);
  EXPECT_FALSE(UpdateSignature::KeyFromBase64("").has_value());
  EXPECT_FALSE(UpdateSignature::KeyFromBase64("c2hvcnQ=").has_value());
}

TEST(ZipExtractorTest, ExtractsFilesWithTheirFoldersAndOverwrites) {
  TempFolder folder;
  folder.WriteFile("program/Quillmar", "old");
  const auto archive = folder.WriteFile(
      "update.zip", testing::ZipArchiveBytes({{.path = "Quillmar", .content = "new", .mode = 0755},
                                              {.path = "share/help.txt", .content = "help"},
                                              {.path = "share/link", .link_target = "help.txt"}}));
  ASSERT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/")), 1);
  EXPECT_EQ(TempFolder::ReadFile(folder / "program/Quillmar"), "new");
  EXPECT_EQ(TempFolder::ReadFile(folder / "program/share/help.txt"), "help");
  EXPECT_EQ(TempFolder::ReadFile(folder / "program/share/link"), "help");
  EXPECT_NE(
      std::filesystem::status(folder / "program/Quillmar").permissions() & std::filesystem::perms::owner_exec,
      std::filesystem::perms::none);
}

TEST(ZipExtractorTest, AnEscapingEntryLeavesTheFolderUntouched) {
  const std::vector<testing::ZipEntry> bad_entries[] = {
      {{.path = "../outside", .content = "x"}},
      {{.path = "/tmp/absolute", .content = "x"}},
      {{.path = "sub/../../outside", .content = "x"}},
      {{.path = "link", .link_target = "/etc"}},
      {{.path = "sub/link", .link_target = "../../outside"}},
  };
  for (const auto& entries : bad_entries) {
    TempFolder folder;
    folder.WriteFile("program/Quillmar", "old");
    std::vector<testing::ZipEntry> with_good = {{.path = "Quillmar", .content = "new"}};
    with_good.insert(with_good.end(), entries.begin(), entries.end());
    const auto archive = folder.WriteFile("update.zip", testing::ZipArchiveBytes(with_good));
    const auto before = testing::FolderContents(folder.path());
    EXPECT_EQ(ZipExtractor::Check(Wide(archive)), 0) << entries[0].path;
    EXPECT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/")), 0) << entries[0].path;
    EXPECT_EQ(testing::FolderContents(folder.path()), before) << entries[0].path;
  }
}

TEST(ZipExtractorTest, NeverWritesThroughALinkOnDisk) {
  TempFolder folder;
  TempFolder elsewhere;
  std::filesystem::create_directories(folder / "program");
  std::filesystem::create_directory_symlink(elsewhere.path(), folder / "program/share");
  const auto archive =
      folder.WriteFile("update.zip", testing::ZipArchiveBytes({{.path = "share/planted", .content = "x"}}));
  EXPECT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/")), 0);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted"));
}

}  // namespace
}  // namespace quillmar

// The update checker's pieces: versions, query, machine identifier, file names, answers, signatures, ZIP
// archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "http/machine_identifier.h"
#include "tests/common/temp_folder.h"
#include "tests/common/update_server_files.h"
#include "update/update_answer.h"
#include "update/update_checker.h"
#include "update/update_installer.h"
#include "update/update_signature.h"
#include "update/update_version.h"
#include "update/zip_extractor.h"

namespace quillmar {
namespace {

using testing::TempFolder;
using testing::Wide;

TEST(UpdateVersionTest, ServerVersionIsNewerOnlyByNumbers) {
  // The numbers are compared one by one, not as text: 1.10 is newer than 1.2 because 10 is greater
  // than 2, although as text "1.10" sorts before "1.2".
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
  // One number alone is no version, and neither are letters; Parse reports both through an empty
  // optional, so callers have to test it before comparing.
  EXPECT_FALSE(UpdateVersion::Parse(u"1").has_value());
  EXPECT_FALSE(UpdateVersion::Parse(u"a.b").has_value());
  // 0x101 and 0x102 come out as 1 and 2, the values of their low bytes.
  EXPECT_EQ(UpdateVersion::Own(0x101, 0x102).Text(), u"1.2");
}

TEST(UpdateQueryTest, SeparatorFollowsTheQueryUrl) {
  UpdateCheckSettings settings;
  settings.own_version = {1, 2};
  settings.query_url = u"https://updates.example/common/update.php?p=Quillmar";
  EXPECT_EQ(UpdateChecker::QueryText(settings, u"1234-5678-9ABC-DE04", u"en"),
            u"https://updates.example/common/update.php?p=Quillmar&v=1.2&id=1234-5678-9ABC-DE04");
  // Without a "?" in the configured URL the first parameter has to bring it, so "v" now follows
  // "?" where it followed "&" before.
  settings.query_url = u"https://updates.example/common/update.php";
  EXPECT_EQ(UpdateChecker::QueryText(settings, u"1234-5678-9ABC-DE04", u"en"),
            u"https://updates.example/common/update.php?v=1.2&id=1234-5678-9ABC-DE04");
  // The option switches to another set of parameters: the language goes into "l", the identifier
  // into "g", and "i" holds a small XML text with type, name and version. Unencoded, the "&" in
  // the item's name would end that parameter early; as %26 it stays part of it.
  settings.options = UpdateCheckSettings::kInventoryQuery;
  settings.item_type = u"1";
  settings.item_name = u"Viewer & Co";
  // The inventory text is percent-encoded, so that the URL is one libcurl takes.
  EXPECT_EQ(
      UpdateChecker::QueryText(settings, u"ID", u"de"),
      u"https://updates.example/common/update.php?a=updates&d=0&f=16&l=de&g=ID&i=%3CTarvolk%3E%3CInventory%3E"
      u"%3CItem%20Type%3D%221%22%20Name%3D%22Viewer%20%26%20Co%22%20Version%3D%221.2%22%20%2F%3E%3C%"
      u"2FInventory%3E"
      u"%3C%2FTarvolk%3E");
}

TEST(MachineIdentifierTest, GroupsShowFormatPurposeAndCheckByte) {
  // Bytes 10 11 22 33 44 55 04 and the check byte: XOR of their complements.
  std::uint8_t check = 0;
  // The XOR of the seven bytes is 0x05. As their number is odd, the XOR of the complements is the
  // complement of that, 0xFA, so the expected text ends in "FA04". Each group shows two bytes with
  // the later one first: 0x10 and 0x11 become "1110".
  for (std::uint8_t b : {0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x04}) check ^= static_cast<std::uint8_t>(~b);
  WideString expected;
  expected.Format(u"1110-3322-5544-%02X04", check);
  EXPECT_EQ(MachineIdentifier::FromDigests({0x11, 0x22, 0x33, 0x44, 0x55}, 4), expected);

  const WideString first = MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeUpdateQuery);
  EXPECT_EQ(first, MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeUpdateQuery));
  // Four groups of four digits and three hyphens make 19. The positions below depend on this,
  // hence the fatal assertion.
  ASSERT_EQ(first.TextLength(), 19u);
  EXPECT_EQ(first.view().substr(2, 2), u"10");
  // The last two digits are the purpose, and the two before them the check byte. The same machine
  // therefore gives different identifiers for an update query and for a problem report.
  EXPECT_EQ(first.view().substr(17, 2), u"04");
  EXPECT_EQ(MachineIdentifier::ForThisMachine(MachineIdentifier::kPurposeProblemReport).view().substr(17, 2),
            u"02");
}

TEST(UpdateFileNamesTest, SuffixGoesBeforeTheExtension) {
  // The last dot of the file name decides, so "lib.so.1" becomes "lib.so_new.1". A dot in a folder
  // name does not count, and a query behind the name is cut off before the suffix is placed.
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
  // Both kinds of slash are refused whatever the platform, and so is ".." inside a name: "a..b"
  // would be a valid file name, but the rule is kept simple and strict.
  for (const char16_t* bad : {u"", u".", u"..", u"../Quillmar", u"sub/Quillmar", u"sub\\Quillmar", u"a..b"}) {
    EXPECT_FALSE(UpdateInstaller::IsPlainFileName(bad)) << WideString(bad).ToUtf8Bytes();
  }
  // The scheme is compared without regard to case, as URLs allow; everything other than https is
  // refused, local files included.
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
  // The loop variable must be unsigned. The "ö" in the German text is the bytes C3 B6; taken as
  // signed chars they would widen to FFC3 and FFB6, which no decoder could turn back into a
  // letter.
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
  // The second file has only an archive name. A missing name must stay distinct from one that is
  // given, because it decides where the file goes: the checker puts a file with neither name nor
  // archive on the desktop.
  EXPECT_FALSE(german.files[1].name.has_value());
  EXPECT_EQ(german.files[1].zip.value_or(WideString()), u"x.zip");
  EXPECT_EQ(german.files[1].url, u"https://h/x");

  UpdateAnswer french;
  ASSERT_EQ(french.Load(bytes, false, u"fr"), 1);
  // There is no French text in the answer, so the English one is used, just as for the German
  // restart text above.
  EXPECT_EQ(french.information, u"A new version is ready.");

  text.restart = false;
  text.version = "next";
  // The loop below appends, so the first answer has to go; otherwise two documents would stand one
  // after the other.
  bytes.clear();
  for (unsigned char c : text.Xml()) bytes.push_back(c);
  EXPECT_EQ(french.Load(bytes, false, u"fr"), 0);  // a version that is not two numbers ends the check
  // Text that is not well-formed, such as an error page cut short, ends in 0 like any other
  // unusable answer.
  EXPECT_EQ(french.Load(u"<html>busy</html", false, u"en"), 0);
}

TEST(UpdateAnswerTest, InventoryAnswerSitsBelowItsNode) {
  const std::u16string text =
      u"<Tarvolk><Updates><xml><update><info><en>New</en></info><version>2.0</version></update></xml></"
      u"Updates>"
      u"</Tarvolk>";
  UpdateAnswer answer;
  // The flag tells Load to look for the update below the inventory's own nodes instead of at the
  // top. The fields inside are the same in both forms.
  ASSERT_EQ(answer.Load(text, true, u"en"), 1);
  EXPECT_EQ(answer.version_text, u"2.0");
  EXPECT_FALSE(answer.restart.has_value());
}

TEST(UpdateAnswerTest, TextsLeftAsUtf8BytesAreDecodedOnlyWhenTheyAreValidUtf8) {
  // Each unit stands for one byte as long as none is above 0xFF. C3 A4 gives (3 << 6) + 0x24 =
  // 0xE4, the "ä". The decision is made for the whole text: one larger unit or one invalid
  // sequence leaves everything as it was, so text that is already decoded is not damaged.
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

// The signature covers the name, the version and the bytes: any one changed fails.
TEST(UpdateSignatureTest, OnlyTheSignedNameVersionAndBytesVerify) {
  TempFolder folder;
  testing::UpdateSigningKey key;
  // The file on disk has its download name, but the signature is made for "Quillmar". The name to
  // be checked is the argument, not the one in the path.
  const auto file = folder.WriteFile("Quillmar_new", "new program");
  const std::string signature = key.SignUpdate("Quillmar", "1.3", "new program");
  EXPECT_EQ(UpdateSignature::VerifyFile(key.public_key(), Wide(file), u"Quillmar", u"1.3", Wide(signature)),
            1);
  // Each row departs from the valid call in one point. The name with a line end is refused even
  // though the signature was made for exactly that name, so a fitting signature alone is not
  // enough.
  const struct {
    const char* what;
    const char16_t* name;
    const char16_t* version;
    std::string signature;
  } refused[] = {
      {"other bytes", u"Quillmar", u"1.3", key.SignUpdate("Quillmar", "1.3", "other bytes")},
      {"other name", u"libEtherNetIP.so", u"1.3", signature},
      {"older version", u"Quillmar", u"1.2", signature},
      {"the bytes alone", u"Quillmar", u"1.3", key.Sign("new program")},
      {"a line end in the name", u"Quillmar\n1.3", u"1.3",
       key.SignUpdate("Quillmar\n1.3", "1.3", "new program")},
      {"not base64", u"Quillmar", u"1.3", "not base64!"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(UpdateSignature::VerifyFile(key.public_key(), Wide(file), c.name, c.version, Wide(c.signature)),
              0)
        << c.what;
  }
  // A freshly made key pair: the signature is right in itself, but not for this public key.
  EXPECT_EQ(UpdateSignature::VerifyFile(testing::UpdateSigningKey().public_key(), Wide(file), u"Quillmar",
                                        u"1.3", Wide(signature)),
            0);
  // A file that cannot be read gives the same 0 as a wrong signature, so callers need only one
  // test.
  EXPECT_EQ(UpdateSignature::VerifyFile(key.public_key(), Wide(folder / "missing"), u"Quillmar", u"1.3",
                                        Wide(signature)),
            0);
  EXPECT_FALSE(UpdateSignature::KeyFromBase64("").has_value());
  EXPECT_FALSE(UpdateSignature::KeyFromBase64("c2hvcnQ=").has_value());
}

// The release script signs exactly the message the program checks, with openssl's keys.
TEST(UpdateSignatureTest, TheReleaseScriptSignsWhatTheProgramChecks) {
  TempFolder folder;
  const auto file = folder.WriteFile("Quillmar.zip", std::string(100000, 'z') + "end");
  const std::string script = std::string(QUILLMAR_SOURCE_DIR) + "/scripts/sign-update.sh";
  // Runs the script through the shell and returns what it prints, without the trailing line ends,
  // which are not part of the key or signature. The exit code is checked with EXPECT because the
  // fatal ASSERT macros need a function that returns nothing.
  const auto run = [&](const std::string& arguments) {
    const std::string output = (folder / "output.txt").string();
    const std::string command = "sh " + script + " " + arguments + " > " + output + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string text = TempFolder::ReadFile(output);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  };
  const std::string key_file = (folder / "release-key.pem").string();
  ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + key_file + " 2>/dev/null").c_str()), 0);
  const std::optional<UpdateSignature::PublicKey> key =
      UpdateSignature::KeyFromBase64(run("--public-key " + key_file));
  ASSERT_TRUE(key.has_value());
  const std::string signature = run(key_file + " Quillmar.zip 1.3 " + file.string());
  EXPECT_EQ(UpdateSignature::VerifyFile(*key, Wide(file), u"Quillmar.zip", u"1.3", Wide(signature)), 1);
  // The same signature with another version must fail; this shows that the script puts its version
  // argument into the message and not only the file's bytes.
  EXPECT_EQ(UpdateSignature::VerifyFile(*key, Wide(file), u"Quillmar.zip", u"1.4", Wide(signature)), 0);
}

TEST(ZipExtractorTest, ExtractsFilesWithTheirFoldersAndOverwrites) {
  TempFolder folder;
  folder.WriteFile("program/Quillmar", "old");
  const auto archive = folder.WriteFile(
      "update.zip", testing::ZipArchiveBytes({{.path = "Quillmar", .content = "new", .mode = 0755},
                                              {.path = "share/help.txt", .content = "help"},
                                              {.path = "zeros.bin", .content = std::string(1 << 20, '\0')}}));
  ASSERT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/")), 1);
  EXPECT_EQ(TempFolder::ReadFile(folder / "program/Quillmar"), "new");
  EXPECT_EQ(TempFolder::ReadFile(folder / "program/share/help.txt"), "help");
  // Up to 1 MiB an entry may pack as small as it likes.
  EXPECT_EQ(TempFolder::ReadFile(folder / "program/zeros.bin"), std::string(1 << 20, '\0'));
  // Nothing else is left beside them: Quillmar, share, share/help.txt and zeros.bin.
  EXPECT_EQ(testing::FolderContents(folder / "program").size(), 4u);
  // The mode 0755 stored in the archive has to reach the disk, or the new program could not be
  // started.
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
      // No link at all, not even one that looks contained: chained, they point anywhere.
      {{.path = "share/link", .link_target = "help.txt"}},
      {{.path = "a/up", .link_target = ".."}, {.path = "b", .link_target = "a/up/.."}},
      // A bomb: 64 MiB of zeros pack into some 64 KiB.
      {{.path = "zeros.bin", .content = std::string(64 << 20, '\0')}},
  };
  for (const auto& entries : bad_entries) {
    TempFolder folder;
    folder.WriteFile("program/Quillmar", "old");
    // The good entry goes first. An extractor that writes while it reads would have replaced
    // "Quillmar" before it meets the bad entry, so an unchanged folder proves that the whole
    // archive is judged beforehand.
    std::vector<testing::ZipEntry> with_good = {{.path = "Quillmar", .content = "new"}};
    with_good.insert(with_good.end(), entries.begin(), entries.end());
    const auto archive = folder.WriteFile("update.zip", testing::ZipArchiveBytes(with_good));
    // Taken after the archive is written, since that lies in the same folder. The comparison
    // covers the level above "program" too, where "../outside" would appear.
    const auto before = testing::FolderContents(folder.path());
    // Check refuses the archive without a target folder. Extract is called without relying on that
    // result and has to refuse it by itself.
    EXPECT_EQ(ZipExtractor::Check(Wide(archive)), 0) << entries[0].path;
    EXPECT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/")), 0) << entries[0].path;
    EXPECT_EQ(testing::FolderContents(folder.path()), before) << entries[0].path;
  }
}

TEST(ZipExtractorTest, UnpackedSizeIsCappedInAll) {
  TempFolder folder;
  folder.WriteFile("program/Quillmar", "old");
  const auto archive = folder.WriteFile(
      "update.zip", testing::ZipArchiveBytes({{.path = "a.bin", .content = std::string(600, 'a')},
                                              {.path = "b.bin", .content = std::string(600, 'b')}}));
  const auto before = testing::FolderContents(folder.path());
  // Each entry of 600 bytes fits into 1000, but both together need 1200. The limit counts the sum,
  // and "a.bin" may not be left behind as the part that still fitted.
  EXPECT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/"), {.total_bytes = 1000}), 0);
  EXPECT_EQ(testing::FolderContents(folder.path()), before);
  // Exactly 1200 bytes pass, so the limit is the largest size allowed and not the first one
  // refused.
  EXPECT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/"), {.total_bytes = 1200}), 1);
}

TEST(ZipExtractorTest, NeverWritesThroughALinkOnDisk) {
  TempFolder folder;
  TempFolder elsewhere;
  std::filesystem::create_directories(folder / "program");
  // The archive itself contains no link; the link is already on disk, where "share" leads out of
  // the program folder. The entry's path looks harmless, so the extractor has to examine the
  // folders it finds while writing.
  std::filesystem::create_directory_symlink(elsewhere.path(), folder / "program/share");
  const auto archive =
      folder.WriteFile("update.zip", testing::ZipArchiveBytes({{.path = "share/planted", .content = "x"}}));
  EXPECT_EQ(ZipExtractor::Extract(Wide(archive), Wide(folder / "program/")), 0);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted"));
}

}  // namespace
}  // namespace quillmar

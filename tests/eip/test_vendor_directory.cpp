// Vendor list file: names with ";", numbers without names, raw bytes, skipped lines; its weekly download.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "eip/vendor_directory.h"
#include "tests/common/temp_folder.h"
#include "tests/servers/http_test_server.h"

namespace quillmar {
namespace {

using testing::Wide;

// Checks how a VendorDirectory reads its list file, when it renews that file over HTTPS and which
// folder the file belongs in. Most tests work in a temporary folder, let Load or Refresh take in a
// list and compare the text that VendorText gives for a number. The refresh tests share a fixture
// with a local server, so a download shows both in the requests received and in the changed name.
TEST(VendorDirectoryTest, ListFileCases) {
  testing::TempFolder folder;
  // The 9 ends in a bare carriage return, yet 9 and 12 must come out as two entries. The literal
  // is broken before the e of entry 30 because a hex escape takes in the hex digits that follow,
  // so the e would become part of the escape for 9F.
  folder.WriteFile("VendorNames.csv",
                   "1;Acme Controls\r\n"
                   "7;A;B\n"
                   "9\r"
                   "12;\"Quoted\";rest\n"
                   "\n"
                   "name;no number\n"
                   "  20;Indented\n"
                   "30;Gr\xC3\xBC\xC3\x9F"
                   "e\n"
                   "1;Second entry for 1\n");
  VendorDirectory directory;
  ASSERT_EQ(directory.Load(VendorDirectory::ListFilePath(Wide(folder.path().string() + "/")).view()), 1);
  struct Case {
    std::uint32_t number;
    int result;
    std::u16string text;
  } cases[] = {
      {1, 1, u"1 [Acme Controls]"},
      {7, 1, u"7 [A;B]"},
      {9, 1, u"9 []"},
      {12, 1, u"12 [\"Quoted\";rest]"},
      {20, 1, u"20 [Indented]"},
      {30, 1, u"30 [Gr\u00C3\u00BC\u00C3\u009Fe]"},  // bytes above 0x7F shown one per character
      {65000, 0, u"65000"},
  };
  for (const auto& c : cases) {
    WideString text;
    EXPECT_EQ(directory.VendorText(c.number, text), c.result) << c.number;
    EXPECT_EQ(text.str(), c.text) << c.number;
  }
  // Nine lines less the empty one and the one without a number make 7. The second entry for 1 is
  // counted too, though the look-up above gives the first.
  EXPECT_EQ(directory.Count(), 7u);
}

// With no host in the source Refresh has nowhere to download from, so both calls find no list and
// a look-up falls back to the bare number.
TEST(VendorDirectoryTest, MissingFileLeavesTheDirectoryAsItWas) {
  testing::TempFolder folder;
  VendorDirectory directory;
  EXPECT_EQ(directory.Load(Wide((folder / "absent.csv").string())), 0);
  directory.Refresh(Wide(folder.path().string() + "/"), {});
  WideString text;
  EXPECT_EQ(directory.VendorText(1, text), 0);
  EXPECT_EQ(text, u"1");
}

constexpr const char* kListTarget = "/services/network_info/get.php?t=ethernetip";

// A list file whose last write lies `days` in the past.
void Age(const std::filesystem::path& file, int days) {
  std::filesystem::last_write_time(
      file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * days));
}

std::u16string Name(const VendorDirectory& directory, std::uint32_t number) {
  WideString text;
  directory.VendorText(number, text);
  return text.str();
}

class VendorListRefresh : public ::testing::Test {
 protected:
  testing::HttpTestServer server_{testing::HttpTestServer::Scheme::kHttps};
  testing::TempFolder folder_;

  VendorListSource Source() const {
    VendorListSource source;
    source.host = Wide("127.0.0.1:" + std::to_string(server_.port()));
    source.ca_file = Wide(server_.CertificateFile());
    // Half the delay of the late answer in the failure test; raised beyond 4000 it would let that
    // answer through.
    source.timeout_ms = 2000;
    return source;
  }
  std::u16string Folder() const { return Wide(folder_.path().string() + "/"); }
};

TEST_F(VendorListRefresh, DownloadsOnlyAMissingOrWeekOldList) {
  server_.Route(kListTarget, {.body = "1;Fresh Controls\r\n"});
  struct Case {
    const char* name;
    int age_days;  // -1: no list file
    bool with_host;
    bool downloads;
    std::u16string vendor_1;
  } cases[] = {
      {"6 days old", 6, true, false, u"1 [Old Controls]"},
      {"8 days old", 8, true, true, u"1 [Fresh Controls]"},
      {"missing", -1, true, true, u"1 [Fresh Controls]"},
      {"8 days old, no host", 8, false, false, u"1 [Old Controls]"},
      {"missing, no host", -1, false, false, u"1"},
  };
  std::vector<testing::HttpTestServer::Request> downloads;
  for (const auto& c : cases) {
    const auto list = folder_ / "VendorNames.csv";
    // The row before may have left a list behind, and the rows for a missing file need none.
    // Removing an absent file is no error.
    std::filesystem::remove(list);
    if (c.age_days >= 0) {
      folder_.WriteFile("VendorNames.csv", "1;Old Controls\n");
      Age(list, c.age_days);
    }
    server_.ForgetRequests();
    VendorDirectory directory;
    directory.Refresh(Folder(), c.with_host ? Source() : VendorListSource{});
    const auto requests = server_.Requests();
    EXPECT_EQ(requests.size(), c.downloads ? 1u : 0u) << c.name;
    EXPECT_EQ(Name(directory, 1), c.vendor_1) << c.name;
    downloads.insert(downloads.end(), requests.begin(), requests.end());
  }
  ASSERT_FALSE(downloads.empty());
  const auto& request = downloads.front();
  EXPECT_EQ(request.target, kListTarget);
  EXPECT_EQ(request.Header("User-Agent"), "EthernetIP");
  EXPECT_EQ(request.Header("Accept"), "*/*");
}

TEST_F(VendorListRefresh, AFailedDownloadKeepsTheOldList) {
  const testing::HttpTestServer::Answer failures[] = {
      {.status = 404, .body = "gone"},
      {.body = "1;Cut Controls\n2;more", .drop_after = 8},
      {.body = "1;Late Controls\n", .delay_ms = 4000},  // beyond the time-out of 2 s
  };
  for (const auto& failure : failures) {
    server_.Route(kListTarget, failure);
    // Written and aged anew on each pass: a list younger than a week would not be downloaded, and
    // the test would pass without meeting the failure.
    folder_.WriteFile("VendorNames.csv", "1;Old Controls\n");
    Age(folder_ / "VendorNames.csv", 8);
    VendorDirectory directory;
    directory.Refresh(Folder(), Source());
    EXPECT_EQ(Name(directory, 1), u"1 [Old Controls]");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "VendorNames.csv.download"));
  }
}

TEST(VendorListFolder, AnInstalledProgramKeepsItsListInTheUserCache) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  // A copy, because setenv may overwrite the memory getenv pointed to.
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_CACHE_HOME", "/home/user/.cache-elsewhere", 1);
  EXPECT_EQ(VendorDirectory::ListFolder(u"/opt/quillmar/", false),
            u"/home/user/.cache-elsewhere/Brevanta/Quillmar/");
  EXPECT_EQ(VendorDirectory::ListFolder(u"/opt/quillmar/", true), u"/opt/quillmar/");
  // An unset variable is not the same as an empty one, so it is removed again rather than set to
  // an empty text.
  if (saved) {
    setenv("XDG_CACHE_HOME", saved_value.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace quillmar

// Tests of reading EDS files (a sample of our own and a table of tricky entries), matching
// them to devices by identity, and the meanings they give to answers and assemblies.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "core/eds_library.h"
#include "core/eds_library_loader.h"
#include "core/eds_meanings.h"
#include "tests/common/temp_folder.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(QUILLMAR_SOURCE_DIR) / "tests/core/eds";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::u16string Wide(const std::filesystem::path& path) {
  return DecodeUtf8(path.string());
}

const char kHeader[] = "[Device]\nVendCode = 5;\nProdCode = 6;\nMajRev = 1;\n";

TEST(EdsReading, TheSampleDriveReadsCompletely) {
  std::vector<std::string> problems;
  const auto file = ReadEdsText(ReadText(kSamples / "sample_drive.eds"), &problems);
  ASSERT_TRUE(file);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(file->vendor_code, 0x123u);
  EXPECT_EQ(file->product_code, 77u);
  EXPECT_EQ(file->major_revision, 3u);
  EXPECT_EQ(file->minor_revision, 14u);
  EXPECT_EQ(file->product_name, "Sample Drive");
  EXPECT_EQ(file->description, "Sample drive for the tests");
  ASSERT_EQ(file->parameters.size(), 5u);
  const EdsParameter& accel = file->parameters[0];
  EXPECT_EQ(accel.name, "Accel Time 1");
  EXPECT_EQ(accel.link_path, (std::vector<std::uint8_t>{0x20, 0x93, 0x24, 0x01, 0x30, 0x09}));
  EXPECT_EQ(accel.data_type, 0xC7u);
  EXPECT_EQ(accel.units, "s");
  EXPECT_EQ(accel.decimals, 2);
  EXPECT_EQ(accel.maximum, 3600.0);
  ASSERT_EQ(file->Parameter(2)->enum_texts.size(), 3u);
  EXPECT_EQ(file->Parameter(2)->enum_texts[2].second, "DC Brake");
  EXPECT_TRUE(file->Parameter(4)->link_path.empty());
  ASSERT_EQ(file->assemblies.size(), 2u);
  const EdsAssembly& status = file->assemblies[0];
  EXPECT_EQ(status.name, "Drive Status");
  EXPECT_EQ(status.size, 5u);
  ASSERT_EQ(status.members.size(), 4u);
  EXPECT_EQ(status.members[0].size_bits, 1u);
  EXPECT_EQ(status.members[0].parameter, 4u);
  EXPECT_FALSE(status.members[1].parameter);
  EXPECT_EQ(status.members[3].parameter, 1u);
}

struct TrickyCase {
  const char* label;
  std::string text;
  // What is checked: the name of Param1 (empty: no Param1 read), and whether a problem is
  // reported.
  std::string param1_name;
  bool problem;
};

TEST(EdsReading, TrickyEntries) {
  const std::string h = kHeader;
  const auto param = [](const std::string& name_field) {
    return "Param1 = 0, 6, \"20 64 24 01 30 01\", 0, 0xC7, 2, " + name_field + ";\n";
  };
  const std::vector<TrickyCase> cases = {
      {"plain", h + "[Params]\n" + param("\"Speed\""), "Speed", false},
      {"';' and ',' inside a string", h + "[Params]\n" + param("\"a;b,c\""), "a;b,c", false},
      {"escapes", h + "[Params]\n" + param(R"("q\"\\\x41\101\tz")"), "q\"\\AA\tz", false},
      {"strings joined", h + "[Params]\n" + param("\"Line \" \"Voltage\""), "Line Voltage", false},
      {"entry across lines with comments",
       h + "[Params]\nParam1 = 0, 6, $ size\n \"20 64 24 01 30 01\", $ path\n 0, 0xC7, 2,\n \"Split\";\n",
       "Split", false},
      {"Windows line ends", "[Device]\r\nVendCode = 5;\r\nProdCode = 6;\r\n[Params]\r\n" + param("\"CRLF\""),
       "CRLF", false},
      {"byte-order mark", "\xEF\xBB\xBF" + h + "[Params]\n" + param("\"BOM\""), "BOM", false},
      {"keywords in any case",
       "[DEVICE]\nvendcode = 5;\nPRODCODE = 6;\n[params]\nPARAM1 = 0, 6, \"\", 0, 0xC7, 2, \"Up\";", "Up",
       false},
      {"Latin-1 text",
       h + "[Params]\n" +
           param("\"\xB0"
                 "C\""),
       "\xC2\xB0"
       "C",
       false},
      {"too few fields", h + "[Params]\nParam1 = 0, 6, \"20 64\";\n", "", true},
      {"no ';' before the next section",
       h + "[Params]\nParam1 = 0, 6, \"\", 0, 0xC7, 2, \"Lost\"\n[Assembly]\n", "", true},
      {"unterminated string", h + "[Params]\n" + param("\"Open"), "", true},
      {"entry without '='", h + "[Params]\nnonsense here;\n" + param("\"After\""), "After", true},
      {"section without ']'", h + "[Params\n[Params]\n" + param("\"Next\""), "Next", true},
      {"link path not hex: the name still counts",
       h + "[Params]\nParam1 = 0, 6, \"[Param5]\", 0, 0xC7, 2, \"Ref\";\n", "Ref", true},
      {"the first of two counts", h + "[Params]\n" + param("\"One\"") + param("\"Two\""), "One", true},
  };
  for (const TrickyCase& c : cases) {
    std::vector<std::string> problems;
    const auto file = ReadEdsText(c.text, &problems);
    ASSERT_TRUE(file) << c.label;
    const EdsParameter* first = file->Parameter(1);
    if (c.param1_name.empty()) {
      EXPECT_EQ(first, nullptr) << c.label;
    } else {
      ASSERT_NE(first, nullptr) << c.label;
      EXPECT_EQ(first->name, c.param1_name) << c.label;
    }
    EXPECT_EQ(!problems.empty(), c.problem) << c.label;
  }
}

TEST(EdsReading, FilesThatAreNoEdsFileAreRefused) {
  std::vector<std::string> problems;
  EXPECT_FALSE(ReadEdsText("[Params]\nParam1 = 0;\n", &problems));  // no device section
  EXPECT_FALSE(ReadEdsText("[Device]\nVendCode = 1;\n"));           // no product code
  EXPECT_FALSE(ReadEdsText(std::string(kMaxEdsFileBytes + 1, ' ')));
  EXPECT_FALSE(ReadEdsText(std::string("\0\0\0", 3)));
  // A divisor of 0 is taken as 1 rather than dividing by it.
  const auto file =
      ReadEdsText(std::string(kHeader) +
                  "[Params]\nParam1 = 0, 6, \"\", 0x4, 0xC7, 2, \"D\", \"\", \"\", 0, 1, 0, 1, 0;");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Parameter(1)->divisor, 1.0);
}

TEST(EdsReading, ManyFieldsAndEntriesStayBounded) {
  std::string text = kHeader;
  text += "[Params]\nParam1 = ";
  for (int i = 0; i < 10000; ++i) text += "1,";
  text += "1;\n";
  std::vector<std::string> problems;
  const auto file = ReadEdsText(text, &problems);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Parameter(1), nullptr);
  EXPECT_FALSE(problems.empty());
}

// A large real-shaped file reads whole (and in linear time: the bench measures it); a file of
// the smallest entries that are kept stops at the bound on what it may keep.
TEST(EdsReading, LargeFilesReadWholeAndKeptDataStaysWithinItsBound) {
  std::string many = std::string(kHeader) + "[Params]\n";
  for (int i = 1; i <= 90000; ++i)
    many += "Param" + std::to_string(i) + "=0,6,\"20 64 24 01 30 01\",0,0xC7,2,\"P\";\n";
  many += "Param5=0,6,\"\",0,0xC7,2,\"Again\";\n";
  std::vector<std::string> problems;
  auto file = ReadEdsText(many, &problems);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parameters.size(), 90000u);
  ASSERT_NE(file->Parameter(90000), nullptr);
  EXPECT_EQ(file->Parameter(5)->name, "P");  // the first of the two counts
  EXPECT_EQ(problems.size(), 1u);

  std::string dense = std::string(kHeader) + "[Params]\n";
  for (int i = 1; i <= 2000; ++i) dense += "Param" + std::to_string(i) + "=,,,,,,;\n";
  dense += "[EnumPar]\n";
  for (int entry = 1; dense.size() + 9000 < kMaxEdsFileBytes; ++entry) {
    dense += "Enum" + std::to_string(entry) + "=";
    for (int k = 0; k < 2040; ++k) dense += "1,,";
    dense += ";\n";
  }
  problems.clear();
  file = ReadEdsText(dense, &problems);
  ASSERT_TRUE(file);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems.back().find("outgrows its bound"), std::string::npos) << problems.back();
  // Each kept value costs its number and a string at least; without the bound this file keeps
  // about three million of them.
  const std::size_t most =
      kMaxEdsKeptBytesPerByte * dense.size() / (sizeof(std::int64_t) + sizeof(std::string));
  std::size_t values = 0;
  for (const EdsParameter& parameter : file->parameters) values += parameter.enum_texts.size();
  EXPECT_LE(values, most);
}

class EdsLibraryTest : public ::testing::Test {
 protected:
  // A copy of the sample with another major revision and product name.
  void WriteVariant(const std::filesystem::path& path, const std::string& major, const std::string& name) {
    std::string text = ReadText(kSamples / "sample_drive.eds");
    text.replace(text.find("MajRev = 3;"), 11, "MajRev = " + major + ";");
    text.replace(text.find("\"Sample \" \"Drive\""), 17, "\"" + name + "\"");
    std::ofstream(path, std::ios::binary) << text;
  }
  testing::TempFolder folder_;
};

TEST_F(EdsLibraryTest, MatchesVendorProductAndMajorRevisionImportedBeforeBuiltIn) {
  const std::filesystem::path eds = folder_.path() / "eds";
  std::filesystem::create_directories(eds);
  std::filesystem::copy_file(kSamples / "sample_drive.eds", eds / "drive_v3.eds");
  WriteVariant(eds / "drive_v4.EDS", "4", "Drive Four");
  std::ofstream(eds / "broken.eds") << "not an eds file";
  std::ofstream(eds / "notes.txt") << "[Device]\nVendCode = 0x123;\nProdCode = 77;\nMajRev = 5;\n";
  EdsLibrary library;
  library.Load(Wide(eds));
  EXPECT_EQ(library.size(), 3u);  // two files and the built-in one
  ASSERT_TRUE(library.Find(0x123, 77, 3));
  EXPECT_EQ(library.Find(0x123, 77, 3)->file().product_name, "Sample Drive");
  ASSERT_TRUE(library.Find(0x123, 77, 4));
  EXPECT_EQ(library.Find(0x123, 77, 4)->file().product_name, "Drive Four");
  EXPECT_FALSE(library.Find(0x123, 77, 5));  // only *.eds files count
  EXPECT_FALSE(library.Find(0x123, 78, 3));
  EXPECT_FALSE(library.Find(0x124, 77, 3));
  // The demo device's own file is built in.
  ASSERT_TRUE(library.Find(1, 4711, 1));
  EXPECT_EQ(library.Find(1, 4711, 1)->file().product_name, "Quillmar Demo Adapter");
  // An imported file of the same identity comes first.
  std::string demo(EdsLibrary::BuiltInDemoText());
  demo.replace(demo.find("\"Line Voltage\""), 14, "\"Mains\"");
  std::ofstream(eds / "my_demo.eds", std::ios::binary) << demo;
  library.Load(Wide(eds));
  const auto meaning = library.Find(1, 4711, 1)->Describe(0x64, 1, 1, std::vector<std::uint8_t>{0xE8, 0x03});
  ASSERT_TRUE(meaning);
  EXPECT_EQ(meaning->text, "Mains: 100.0 V");
}

// The folder is read once however many ask at once (the command line's devices), and in the
// background when asked to (the window), with the library published before `ready` runs.
TEST_F(EdsLibraryTest, TheFolderIsReadOnceAndShared) {
  const std::filesystem::path eds = folder_.path() / "eds";
  std::filesystem::create_directories(eds);
  std::filesystem::copy_file(kSamples / "sample_drive.eds", eds / "drive_v3.eds");
  EdsLibraryLoader shared(WideString(Wide(eds)), false);
  EXPECT_EQ(shared.Current(), nullptr);
  std::vector<std::future<std::shared_ptr<const EdsLibrary>>> askers;
  for (int i = 0; i < 8; ++i) askers.push_back(std::async(std::launch::async, [&] { return shared.Wait(); }));
  const std::shared_ptr<const EdsLibrary> first = askers[0].get();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Find(0x123, 77, 3));
  for (std::size_t i = 1; i < askers.size(); ++i) EXPECT_EQ(askers[i].get(), first);
  EXPECT_EQ(shared.Current(), first);

  EdsLibraryLoader background{WideString(Wide(eds))};
  std::promise<std::shared_ptr<const EdsLibrary>> ready;
  background.LoadInBackground([&] { ready.set_value(background.Current()); });
  const std::shared_ptr<const EdsLibrary> read = ready.get_future().get();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 2u);  // the file and the built-in one

  // An import publishes a new library; the one handed out before stays as it was.
  WriteVariant(folder_.path() / "drive_v4.eds", "4", "Drive Four");
  ASSERT_TRUE(background.Import(Wide(folder_.path() / "drive_v4.eds")));
  EXPECT_TRUE(background.Current()->Find(0x123, 77, 4));
  EXPECT_FALSE(read->Find(0x123, 77, 4));
}

TEST_F(EdsLibraryTest, ImportCopiesReadableFilesOnly) {
  const std::filesystem::path target = folder_.path() / "data" / "EDS";
  EdsLibrary library;
  library.Load(Wide(target));
  EXPECT_FALSE(library.Find(0x123, 77, 3));
  const std::filesystem::path junk = folder_.path() / "junk.eds";
  std::ofstream(junk) << "[Device]\nno numbers here;\n";
  EXPECT_FALSE(library.Import(Wide(junk), Wide(target)));
  EXPECT_FALSE(std::filesystem::exists(target / "junk.eds"));
  EXPECT_FALSE(library.Import(Wide(folder_.path() / "missing.eds"), Wide(target)));
  ASSERT_TRUE(library.Import(Wide(kSamples / "sample_drive.eds"), Wide(target)));
  EXPECT_TRUE(std::filesystem::exists(target / "sample_drive.eds"));
  EXPECT_TRUE(library.Find(0x123, 77, 3));
  // A second program start finds it in the folder.
  EdsLibrary again;
  again.Load(Wide(target));
  EXPECT_TRUE(again.Find(0x123, 77, 3));
}

TEST(EdsMeaningsTest, ParametersAreNamedScaledAndEnumerated) {
  const auto file = ReadEdsText(ReadText(kSamples / "sample_drive.eds"));
  ASSERT_TRUE(file);
  const EdsMeanings meanings(*file);
  struct Case {
    std::uint32_t attribute;
    std::vector<std::uint8_t> bytes;
    std::string text;
    std::optional<double> number;
  };
  const std::vector<Case> cases = {
      {9, {0xFA, 0x00}, "Accel Time 1: 2.50 s", 2.5},
      {10, {0x01}, "Stop Mode: Coast", 1.0},
      {10, {0x07}, "Stop Mode: 7", 7.0},  // a value without a text
      {11, {0x85, 0xFF}, "Output Current: -12.3 A", -12.3},
      {12, {0x05, 'D', 'r', 'i', 'v', 'e'}, "Drive Name: Drive", std::nullopt},
      {9, {0xFA}, "Accel Time 1: FA…", std::nullopt},  // cut short
      {9, {}, "Accel Time 1", std::nullopt},           // no answer: the name alone
  };
  for (const Case& c : cases) {
    const auto meaning = meanings.Describe(0x93, 1, c.attribute, c.bytes);
    ASSERT_TRUE(meaning) << c.text;
    EXPECT_EQ(meaning->text, c.text);
    if (c.number) {
      ASSERT_TRUE(meaning->number) << c.text;
      EXPECT_NEAR(*meaning->number, *c.number, 1e-9) << c.text;
    } else {
      EXPECT_FALSE(meaning->number) << c.text;
    }
  }
  EXPECT_FALSE(meanings.Describe(0x93, 1, 13, std::vector<std::uint8_t>{1}));
  EXPECT_FALSE(meanings.Describe(0x93, 2, 9, std::vector<std::uint8_t>{1, 0}));
}

TEST(EdsMeaningsTest, AssembliesSplitIntoTheirMembers) {
  const auto file = ReadEdsText(ReadText(kSamples / "sample_drive.eds"));
  ASSERT_TRUE(file);
  const EdsMeanings meanings(*file);
  const std::vector<std::uint8_t> data = {0x01, 0x85, 0xFF, 0xFA, 0x00};
  const auto meaning = meanings.Describe(0x04, 100, 3, data);
  ASSERT_TRUE(meaning);
  EXPECT_EQ(meaning->text, "Drive Status: Running: 1, 0, Output Current: -12.3 A, Accel Time 1: 2.50 s");
  EXPECT_EQ(meaning->detail, "Running: 1\n0\nOutput Current: -12.3 A\nAccel Time 1: 2.50 s");
  // An answer cut short ends the members where it ends.
  const std::vector<std::uint8_t> short_data = {0x01, 0x85};
  const auto cut = meanings.Describe(0x04, 100, 3, short_data);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->text, "Drive Status: Running: 1, 0, Output Current: …");
  const auto command = meanings.Describe(0x04, 150, 3, std::vector<std::uint8_t>{0x02, 0xAA});
  ASSERT_TRUE(command);
  EXPECT_EQ(command->text, "Drive Command: Stop Mode: DC Brake, AA");
  // Other attributes of an assembly are the standard table's.
  EXPECT_FALSE(meanings.Describe(0x04, 100, 4, std::vector<std::uint8_t>{5, 0}));
}

// An entry without a path is the assembly instance of its own number; a path, where given, decides.
TEST(EdsMeaningsTest, AnAssemblyWithoutAPathIsTheInstanceOfItsNumber) {
  const std::string text = std::string(kHeader) +
                           "[Assembly]\n"
                           "Assem100 = \"Inputs\", \"\", 2,,,, 16,;\n"
                           "Assem101 = \"Outputs\",, 1,,,, 8,;\n"
                           "Assem5 = \"Moved\", \"20 04 24 07 30 03\", 1,,,, 8,;\n";
  const auto file = ReadEdsText(text);
  ASSERT_TRUE(file);
  const EdsMeanings meanings(*file);
  const struct {
    std::uint32_t instance;
    std::optional<std::string> name;
  } cases[] = {{100, "Inputs"}, {101, "Outputs"}, {7, "Moved"}, {5, std::nullopt}};
  for (const auto& c : cases) {
    const auto meaning = meanings.Describe(0x04, c.instance, 3, std::vector<std::uint8_t>{0x12, 0x34});
    EXPECT_EQ(meaning ? std::optional<std::string>(meaning->name) : std::nullopt, c.name) << c.instance;
  }
}

}  // namespace
}  // namespace quillmar

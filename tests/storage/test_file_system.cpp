// Folder helpers, deletion without write permission, known folders, dialog filters, library loader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ui/dialog_filter.h"
#include "storage/file.h"
#include "storage/file_system.h"
#include "storage/library_loader.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::Wide;


// Checks folder creation, file information and deletion, known folders, dialog filters and library
// loading, mostly against real entries in a temporary folder. The file and folder helpers report 1
// or 0, so the tests follow a call with a look at the disk to see what it really did. Failures are
// provoked by a plain file standing where a folder is needed or by taking away permissions. The
// test that redirects the data folder through the environment puts the variable back at its end.
TEST(FolderHelpers, CreateFoldersParentsOnlyAndWhole) {
  testing::TempFolder folder;
  // With true the last part is taken as a file name and left out: x/y/z.txt creates x and x/y.
  ASSERT_EQ(CreateFolders(Wide(folder / "x/y/z.txt"), true), 1);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y"));
  EXPECT_FALSE(std::filesystem::exists(folder / "x/y/z.txt"));
  ASSERT_EQ(CreateFolders(Wide(folder / "x\\y\\w"), false), 1);  // backslashes separate as well
  EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y/w"));
  EXPECT_EQ(CreateFolders(Wide(folder / "x/y"), false), 1);  // existing counts as created
  EXPECT_EQ(IsFolder(Wide(folder / "x")), 1);
  EXPECT_EQ(IsFile(Wide(folder / "x")), 0);

  folder.WriteFile("blocker", "file in the way");
  // A plain file inside the path cannot become a folder, so the call has to fail.
  EXPECT_EQ(CreateFolders(Wide(folder / "blocker/sub"), false), 0);
}

TEST(FolderHelpers, FileInfoAndDeleteWithoutWritePermission) {
  testing::TempFolder folder;
  const auto path = folder.WriteFile("locked.txt", "12345");
  ::chmod(path.c_str(), S_IRUSR);
  FileInformation info;
  ASSERT_EQ(FileInfo(Wide(path), info), 1);
  EXPECT_EQ(info.size, 5);
  EXPECT_TRUE(info.read_only);
  EXPECT_FALSE(info.is_folder);
  EXPECT_EQ(IsFile(Wide(path)), 1);
  // On Linux, removing a file needs write permission on its folder, not on the file itself. The
  // second call returns 0 because nothing is left to delete.
  EXPECT_EQ(DeleteFile(Wide(path)), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(DeleteFile(Wide(path)), 0);
  EXPECT_EQ(FileInfo(Wide(path), info), 0);
  EXPECT_EQ(DeleteFile(Wide(folder.path())), 0);  // folders are not deleted here
}

TEST(FolderHelpers, UnreachablePathsFailWithoutCreatingAnything) {
  testing::TempFolder folder;
  const auto blocker = folder.WriteFile("blocker", "a file, not a folder");
  File file;
  // A file used as a parent folder fails for root as well, so this check needs no test of the
  // user.
  EXPECT_EQ(file.Open(Wide(blocker / "new.txt"), File::kWriteTruncate), 0);
  EXPECT_FALSE(file.IsOpen());
  if (::geteuid() != 0) {  // root ignores folder permissions
    // The owner may read and enter this folder but not write to it, so creating the file is the
    // step that fails.
    std::filesystem::create_directory(folder / "ro");
    ::chmod((folder / "ro").c_str(), S_IRUSR | S_IXUSR);
    EXPECT_EQ(file.Open(Wide(folder / "ro/new.txt"), File::kWriteTruncate), 0);
  }
}

TEST(FolderHelpers, KnownFoldersFollowXdg) {
  testing::TempFolder folder;
  const char* previous = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer. Afterwards the pointer only tells
  // whether the variable was set.
  const std::string saved = previous ? previous : "";
  ::setenv("XDG_DATA_HOME", (folder.path().string() + "/").c_str(), 1);
  WideString path;
  ASSERT_EQ(KnownFolder(kLocalAppDataFolder, path), 1);
  EXPECT_EQ(path.str(), Wide(folder.path()));  // no trailing separator
  // Only success is checked, since the place depends on the machine.
  EXPECT_EQ(KnownFolder(kDesktopFolder, path), 1);
  EXPECT_EQ(KnownFolder(99, path), 0);
  if (previous) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");

  const WideString exe_folder = ExecutableFolder();
  // Unlike the known folders, this path ends in a separator, so a file name can be appended
  // directly.
  EXPECT_EQ(exe_folder[exe_folder.TextLength() - 1], u'/');
  // Tied to the file name of the test program: renaming the build target means changing this too.
  EXPECT_EQ(ExecutableName(), u"tests_storage");
}

TEST(DialogFilters, PairsAndQtNames) {
  // Bars separate description and pattern in turn, and a double bar ends the list. A semicolon
  // stays inside one pattern, so this gives two pairs.
  const auto pairs = ParseDialogFilter(u"CSV Files [*.csv]|*.csv|XML Files [*.xml]|*.xml;*.XML||");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].description, u"XML Files [*.xml]");
  EXPECT_EQ(pairs[1].pattern, u"*.xml;*.XML");
  const QStringList names = ToQtNameFilters(pairs);
  ASSERT_EQ(names.size(), 2);
  // Qt expects the patterns in round brackets, separated by spaces, so the semicolon becomes a
  // space. The square brackets belong to the description and stay.
  EXPECT_EQ(names[1], QStringLiteral("XML Files [*.xml] (*.xml *.XML)"));
  const auto fallback = ParseDialogFilter(u"");
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].pattern, u"*.*");
}

TEST(LibraryLoading, AbsolutePathsOnly) {
  LibraryLoader loader;
  EXPECT_EQ(loader.Resolve("dlopen"), nullptr);  // nothing loaded
  EXPECT_EQ(loader.Load(u"libc.so.6"), 0);          // never a search-path or current-folder load
  EXPECT_EQ(loader.Load(u"/nonexistent/libnothing.so"), 0);
  // The place of libm differs between distributions and processors. The first path that exists is
  // tested and ends the test, so the skip is reached only when none does.
  const char* candidates[] = {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6",
                              "/lib64/libm.so.6", "/lib/aarch64-linux-gnu/libm.so.6"};
  for (const char* candidate : candidates) {
    if (!std::filesystem::exists(candidate)) continue;
    ASSERT_EQ(loader.Load(Wide(candidate)), 1);
    EXPECT_NE(loader.Resolve("cos"), nullptr);
    EXPECT_EQ(loader.Resolve("no_such_function_here"), nullptr);
    loader.Free();
    // After Free the loader answers as it did before loading.
    EXPECT_EQ(loader.Resolve("cos"), nullptr);
    return;
  }
  GTEST_SKIP() << "no libm found at a known path";
}

}  // namespace
}  // namespace quillmar

// Renames, new folders and new files of an update, undone in reverse order on failure.
#include "update/folder_journal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace quillmar {

// Commit and Rollback both empty the list, so after either of them this does nothing.
FolderJournal::~FolderJournal() {
  // Neither committed nor rolled back: the folder is put back as it was.
  Rollback();
}

bool FolderJournal::Move(int folder, const std::string& from, const std::string& to, bool drop_at_commit) {
  struct stat information {};
  // A rename would silently replace an existing target. Links are not followed, so even a dangling
  // link counts as existing.
  if (::fstatat(folder, to.c_str(), &information, AT_SYMLINK_NOFOLLOW) == 0) return false;
  // The step needs a handle that stays open after the caller closes its own. Taking it before the
  // rename means that a failure here leaves the folder unchanged.
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return false;
  if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0) {
    ::close(own);
    return false;
  }
  steps_.push_back({Step::kMoved, own, from, to, drop_at_commit});
  return true;
}

bool FolderJournal::MakeFolder(int folder, const std::string& name) {
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return false;
  // This fails when the name already exists, so the journal lists only folders made here and
  // Rollback never removes an older one.
  if (::mkdirat(folder, name.c_str(), 0755) != 0) {
    ::close(own);
    return false;
  }
  steps_.push_back({Step::kMadeFolder, own, name, {}});
  return true;
}

void FolderJournal::Created(int folder, const std::string& name) {
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    ::unlinkat(folder, name.c_str(), 0);  // cannot be undone later, so not kept now
    return;
  }
  steps_.push_back({Step::kCreated, own, name, {}});
}

void FolderJournal::Rollback() {
  // The order matters: a folder can be removed only once the files created in it are gone. If "a"
  // was moved to "b" and "c" then to "a", "a" must go back to "c" before "b" can become "a" again.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    switch (step->kind) {
      case Step::kMoved:
        ::renameat(step->folder, step->to.c_str(), step->folder, step->from.c_str());
        break;
      case Step::kMadeFolder:
        ::unlinkat(step->folder, step->from.c_str(), AT_REMOVEDIR);
        break;
      case Step::kCreated:
        ::unlinkat(step->folder, step->from.c_str(), 0);
        break;
    }
  }
  Forget();
}

void FolderJournal::Commit() {
  for (const Step& step : steps_) {
    if (step.kind == Step::kMoved && step.drop_at_commit) ::unlinkat(step.folder, step.to.c_str(), 0);
  }
  Forget();
}

void FolderJournal::Forget() {
  // Clearing the list along with closing the handles keeps a later call from closing the same
  // numbers twice.
  for (const Step& step : steps_) ::close(step.folder);
  steps_.clear();
}

std::string FolderJournal::UnusedName(int folder, const std::string& name, const std::string& tag) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned int random = 0;
    // Should the random source fail, the attempt number still makes each candidate differ.
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) random += attempt;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", random);
    // With the name "a.so", the tag ".old" and the random value 42 this gives ".a.so.old0000002a".
    std::string candidate = "." + name + tag + digits;
    struct stat information {};
    if (::fstatat(folder, candidate.c_str(), &information, AT_SYMLINK_NOFOLLOW) != 0) return candidate;
  }
  // An empty name tells the caller that all hundred candidates were taken.
  return {};
}

}  // namespace quillmar

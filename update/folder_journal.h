// The changes an update makes in the program folder, kept so that they can all be undone.
#pragma once

#include <string>
#include <vector>

namespace quillmar {

// Every change goes through this journal, relative to open folder handles (so that a
// program folder reached through a link works, and no path is looked up again by name).
// `Rollback` undoes the changes in reverse order and leaves the folders as they were;
// `Commit` keeps them and deletes what was only kept for the way back.
class FolderJournal {
 public:
  FolderJournal() = default;
  ~FolderJournal();
  FolderJournal(const FolderJournal&) = delete;
  FolderJournal& operator=(const FolderJournal&) = delete;

  // Renames `from` to `to` inside the folder. `to` must not exist. With `drop_at_commit`
  // the file under `to` is deleted at the commit (a file only moved aside).
  bool Move(int folder, const std::string& from, const std::string& to, bool drop_at_commit = false);
  // Makes a folder that did not exist; the way back removes it again.
  bool MakeFolder(int folder, const std::string& name);
  // Notes a file this update created; the way back deletes it.
  void Created(int folder, const std::string& name);

  void Rollback();
  void Commit();
  bool IsEmpty() const { return steps_.empty(); }

  // A name beside `name` that nothing in the folder has yet: "." + name + tag + random digits.
  static std::string UnusedName(int folder, const std::string& name, const std::string& tag);

 private:
  struct Step {
    enum Kind { kMoved, kMadeFolder, kCreated } kind;
    int folder;  // a handle of its own
    std::string from;
    std::string to;
    bool drop_at_commit = false;
  };
  void Forget();

  std::vector<Step> steps_;
};

}  // namespace quillmar

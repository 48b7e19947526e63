// The user's aliases of addresses, loaded from and saved to the alias file beside the program.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/address_entry.h"
#include "core/alias_store_record.h"
#include "text/wide_string.h"

namespace quillmar {

// Records in insertion order (file order, then those added while the program runs);
// duplicates are allowed and the first record with a matching key wins. Used on the
// user-interface thread only.
//
// The file: root "Quillmar", "AddressAlias" with one "Alias" element per record (text: the
// alias; attributes Class, Object, Attribute, Min, Max, Flags) and "AutoSaved" 1 when the
// program wrote it. A tag row's record carries its tag name in one more attribute, "Tag",
// after the others and with the numbers 0, so that readers which ignore the attribute still
// read a well-formed record. A file without AutoSaved 1 is kept by hand, and a file that
// exists but does not load is kept as it is: neither is ever written (the no-save flag).
//
// Several program windows may share the file. Saving therefore takes a lock beside it
// ("<file>.lock"), reads the file again, applies only what changed here since it was loaded
// (records added, changed or removed, each by its key) and replaces the file whole, so that
// the aliases another window saved meanwhile are kept and a reader never sees half a file.
class AliasStore {
 public:
  static constexpr std::u16string_view kFileName = u"Quillmar.xml";
  // The alias file in the program's data folder: beside the executable, or the user's own folder
  // for the program when the executable's folder is not the user's to write (an installed program).
  static WideString DefaultFilePath();
  // The key of an entry's row: class, instance and attribute, or the tag name in tag form.
  static AliasKey KeyOf(const AddressEntry& entry, bool epath_form);

  // A larger alias file is not read (and, like an unreadable one, never written): about
  // 40 000 aliases, and what libxml2 makes of it stays some ten times that in memory.
  static constexpr std::size_t kMaxFileBytes = 4u << 20;
  // How long a save waits for another instance's save by default.
  static constexpr int kLockWaitMilliseconds = 60000;
  enum SaveFailure : int {
    kSaveLocked = -1,  // another instance held the file's lock for the whole wait
    kSaveFailed = -2,  // the file could not be written
  };

  void LoadAliases(std::u16string_view file_path);
  // Writes the file, merged as above, holding its lock. 1 when written, with the store left
  // empty; 0 when it is not to be written (the no-save flag, or the file has become hand-kept
  // or unreadable since), also left empty. A save that cannot take the lock within the wait or
  // cannot write never drops the changes: it returns a SaveFailure, logs a warning and keeps
  // the store as it is, so that a later save can try again.
  int SaveAliases(std::u16string_view file_path, int lock_wait_ms = kLockWaitMilliseconds);
  // Removes every record with the key.
  void RemoveAlias(const AliasKey& key);

  // 1 and the record's data for the first record with the key; 0 and `data` untouched otherwise.
  int LookupAlias(const AliasKey& key, AliasData& data) const;
  int LookupAlias(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute, WideString* text,
                  std::int32_t* minimum, std::int32_t* maximum, std::uint32_t* flags) const;
  // Names the first record with the key, or appends a record with range and flags 0.
  void SetAliasText(const AliasKey& key, std::u16string_view text);
  void SetAliasText(std::uint32_t class_id, std::uint32_t instance, std::uint32_t attribute,
                    std::u16string_view text);

  bool no_save() const { return no_save_; }
  void set_no_save(bool no_save) { no_save_ = no_save; }
  const std::vector<AliasRecord>& records() const { return records_; }

 private:
  // Reads the file's records into `records`; false when it exists but is hand-kept or does
  // not load. `exists` tells whether there was a file.
  static bool ReadFile(std::u16string_view file_path, std::vector<AliasRecord>& records, bool& exists);

  std::vector<AliasRecord> records_;
  // The records as loaded, to tell this store's own changes from what others saved.
  std::vector<AliasRecord> loaded_;
  bool no_save_ = false;
};

}  // namespace quillmar

// The EDS files the program knows: the user's folder of imported files and the demo
// device's own, matched to a device by vendor code, product code and major revision.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eds_meanings.h"
#include "text/wide_string.h"

namespace quillmar {

class EdsLibrary {
 public:
  // "$XDG_DATA_HOME/Brevanta/Quillmar/EDS/" (~/.local/share/... when the variable is not
  // set), with a trailing separator; not created here.
  static WideString DefaultFolder();

  // The EDS file that describes the demo device, built into the program.
  static std::string_view BuiltInDemoText();

  // Reads one file (at most kMaxEdsFileBytes); nothing when it cannot be read or is no EDS
  // file. Entries it skips are written to the debug log ("quillmar.eds").
  static std::shared_ptr<const EdsMeanings> ReadFile(std::u16string_view path);

  // Forgets what it knew and reads every "*.eds" file of the folder (at most 1000), then the
  // built-in one when asked for; a file that cannot be read is skipped with a debug log line.
  void Load(std::u16string_view folder, bool with_built_in = true);

  // Copies the file into the folder (created when missing) under its own name and reads it
  // in; false, and nothing copied, when the file is no EDS file it can read.
  bool Import(std::u16string_view source, std::u16string_view folder);

  // The file for a device: an imported one before the built-in one; nullptr when none fits.
  std::shared_ptr<const EdsMeanings> Find(std::uint32_t vendor_code, std::uint32_t product_code,
                                          std::uint32_t major_revision) const;

  std::size_t size() const { return files_.size(); }

 private:
  std::vector<std::shared_ptr<const EdsMeanings>> files_;  // the imported ones first
  bool with_built_in_ = true;
};

}  // namespace quillmar

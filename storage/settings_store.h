// Named settings (64-bit numbers, texts, binary blocks) in a per-user keyed store, an INI file or an XML file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/wide_string.h"
#include "storage/xml_document.h"

namespace quillmar {

// The keyed store stands where the registry is on the desktop the program comes from: a
// base path such as "Software\Brevanta\Quillmar" becomes the file
// $XDG_CONFIG_HOME/Brevanta/Quillmar.conf (~/.config when the variable is unset), and sub
// paths become groups inside it. Numbers are kept as decimal text in the keyed and INI
// kinds and read back as unsigned 64-bit numbers (a minus sign gives the two's complement);
// a value that does not read as a number yields the caller's default.
class SettingsStore {
 public:
  enum Kind : std::uint32_t {
    // The keyed store: the per-user file $XDG_CONFIG_HOME/<maker>/<program>.conf described
    // above. Name and value are those of the settings interface the program keeps, where
    // this kind was the registry.
    kRegistry = 1,
    kIniFile = 2,
    kXmlFile = 4,
  };
  // The settings of the user who runs the program: here the user's own configuration
  // folder ($XDG_CONFIG_HOME). The value is the interface's current-user root, which the
  // store only keeps; every root reads the same per-user file.
  static constexpr std::uintptr_t kCurrentUser = 0x80000001u;
  using SubPath = std::optional<std::u16string_view>;

  SettingsStore() = default;
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // 1 on success. The XML kind fails only when its file exists and does not load; it then
  // leaves that file alone at Close.
  int Open(std::uint32_t kind, std::uintptr_t root_key, std::u16string_view base_path,
           std::optional<std::u16string_view> file_path = std::nullopt);
  // The XML kind writes its file here.
  void Close();

  std::uint64_t ReadNumber(std::u16string_view name, std::uint64_t default_value, SubPath sub_path = std::nullopt,
                           XmlDocument::Node node = nullptr);
  int WriteNumber(std::u16string_view name, std::uint64_t value, SubPath sub_path = std::nullopt,
                  XmlDocument::Node node = nullptr);
  // 1 when the value was found (the INI kind always reports 1); the output holds the value
  // or the default.
  int ReadString(std::u16string_view name, WideString& text, std::u16string_view default_text,
                 SubPath sub_path = std::nullopt, XmlDocument::Node node = nullptr);
  int WriteString(std::u16string_view name, std::u16string_view text, SubPath sub_path = std::nullopt,
                  XmlDocument::Node node = nullptr);
  // 1 only when exactly `size` bytes were stored; the buffer is zeroed first. The XML kind keeps no blocks.
  int ReadBinary(std::u16string_view name, void* buffer, std::size_t size, SubPath sub_path = std::nullopt);
  int WriteBinary(std::u16string_view name, const void* data, std::size_t size, SubPath sub_path = std::nullopt);

  std::uint32_t kind() const { return kind_; }
  // The file behind the store (the keyed store's file for the registry kind).
  WideString FilePath() const;
  XmlDocument& document() { return document_; }

 private:
  // The file and group of a keyed or INI value.
  bool Locate(SubPath sub_path, WideString& file, WideString& group) const;
  WideString XmlPath(SubPath sub_path, std::optional<std::u16string_view> name) const;

  std::uint32_t kind_ = 0;
  std::uintptr_t root_key_ = 0;
  WideString base_path_;
  WideString file_path_;
  XmlDocument document_;
  bool save_at_close_ = false;
};

}  // namespace quillmar

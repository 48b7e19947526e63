// Loads string-table texts in the chosen user-interface language and fills their placeholders.
#pragma once

#include "resources/resource_table.h"
#include "text/wide_string.h"

namespace quillmar {

class ResourceTextSource {
 public:
  static constexpr unsigned kUserDefault = 1024;
  static constexpr unsigned kSystemDefault = 2048;
  static constexpr unsigned kSystemUiDefault = 0;
  static constexpr std::size_t kBufferLength = 600;

  explicit ResourceTextSource(const ResourceTable& table = ResourceTable::Program(),
                              unsigned language = kUserDefault)
      : table_(table), language_(language) {}

  void SetLanguage(unsigned language) { language_ = language; }
  unsigned Language() const { return language_; }
  // The language id that look-ups use for the current setting.
  unsigned ChosenLanguage() const;

  // The text in the chosen language (at most 599 characters), or "?". Without a buffer
  // of the caller's the source's own buffer is returned, overwritten by the next call.
  const char16_t* LoadResourceText(unsigned id, WideString* buffer = nullptr);
  // The text in the user's own language, or "?".
  const char16_t* LoadResourceTextPlain(unsigned id, WideString* buffer = nullptr);

  template <typename... Args>
  const char16_t* FormatText(unsigned id, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
      return FormatTextWith(id, nullptr, 0);
    } else {
      const FormatArg list[] = {FormatArg(args)...};
      return FormatTextWith(id, list, sizeof...(Args));
    }
  }
  const char16_t* FormatTextWith(unsigned id, const FormatArg* args, std::size_t count);

 private:
  const char16_t* LoadInLanguage(unsigned id, unsigned language, WideString* buffer);

  const ResourceTable& table_;
  unsigned language_;
  WideString buffer_;
};

// The text of entry `id` in a string-table block, or empty when the block has none.
std::u16string StringFromBlock(const std::uint8_t* block, std::size_t size, unsigned id);

}  // namespace quillmar

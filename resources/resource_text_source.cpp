// String-table look-ups with the language choice and the 599-character cut.
#include "resources/resource_text_source.h"

#include "resources/language_ids.h"
#include "resources/message_format.h"

namespace quillmar {

namespace {
constexpr unsigned kEnglishNeutral = 9;

unsigned OrEnglish(unsigned language) { return language != 0 ? language : kEnglishNeutral; }
}  // namespace

unsigned ResourceTextSource::ChosenLanguage() const {
  switch (language_) {
    case kUserDefault: {
      const unsigned user = UserLocaleLanguageId();
      // A custom locale without a primary language falls back to the interface language.
      if ((user & 0x3FF) == 0 && user >= 0x0C00) return OrEnglish(SystemLocaleLanguageId());
      return OrEnglish(user);
    }
    case kSystemDefault:
      return OrEnglish(SystemLocaleLanguageId());
    case kSystemUiDefault:
      return OrEnglish(UserLocaleLanguageId());
    default:
      return language_;
  }
}

std::u16string StringFromBlock(const std::uint8_t* block, std::size_t size, unsigned id) {
  std::size_t offset = 0;
  const auto read_unit = [&](char16_t& unit) {
    if (offset + 2 > size) return false;
    unit = static_cast<char16_t>(block[offset] | (block[offset + 1] << 8));
    offset += 2;
    return true;
  };
  for (unsigned entry = 0; entry < 16; ++entry) {
    char16_t count = 0;
    if (!read_unit(count)) return {};
    if (entry == id % 16) {
      std::u16string text;
      char16_t unit = 0;
      for (unsigned k = 0; k < count && read_unit(unit); ++k) text.push_back(unit);
      return text;
    }
    offset += static_cast<std::size_t>(count) * 2;
  }
  return {};
}

const char16_t* ResourceTextSource::LoadInLanguage(unsigned id, unsigned language, WideString* buffer) {
  WideString& target = buffer != nullptr ? *buffer : buffer_;
  std::size_t size = 0;
  const std::uint8_t* block = FindLocalizedResource(table_, kResourceTypeString, id / 16 + 1, language, &size);
  std::u16string text = block != nullptr ? StringFromBlock(block, size, id) : std::u16string();
  if (text.empty()) {
    target.Assign(u"?");
  } else {
    target.Format(u"%.*s", static_cast<int>(kBufferLength - 1), text);
  }
  return target.c_str();
}

const char16_t* ResourceTextSource::LoadResourceText(unsigned id, WideString* buffer) {
  return LoadInLanguage(id, ChosenLanguage(), buffer);
}

const char16_t* ResourceTextSource::LoadResourceTextPlain(unsigned id, WideString* buffer) {
  return LoadInLanguage(id, OrEnglish(UserLocaleLanguageId()), buffer);
}

const char16_t* ResourceTextSource::FormatTextWith(unsigned id, const FormatArg* args, std::size_t count) {
  WideString pattern;
  LoadResourceText(id, &pattern);
  std::u16string text = FormatMessageText(pattern.view(), args, count);
  if (text.size() > kBufferLength - 1) text.resize(kBufferLength - 1);
  buffer_.Assign(text);
  return buffer_.c_str();
}

}  // namespace quillmar

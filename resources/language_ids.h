// Language ids of the string table and their mapping to ISO 639 names and Linux locales.
#pragma once

#include <string_view>

namespace quillmar {

// The ISO 639 name of a primary language id (1 to 126), or empty when it has none.
std::u16string_view Iso639Name(unsigned primary_language);
// The first primary language id from 1 to 126 whose ISO 639 name equals `name`
// (without regard to case), or 1024 (the user's default) when none does.
unsigned LanguageFromName(std::u16string_view name);
// The language id of a locale name such as "de_AT.UTF-8"; 0 when it names no known language.
unsigned LanguageIdFromLocale(std::string_view locale);
// The user's language from LC_ALL, LC_MESSAGES and LANG, in that order; 0 when none is set.
unsigned UserLocaleLanguageId();
// The system's language from LANG alone; 0 when it is not set.
unsigned SystemLocaleLanguageId();

}  // namespace quillmar

// ISO 639 names of the primary language ids and the locale-to-language mapping.
#include "resources/language_ids.h"

#include <array>
#include <cstdlib>
#include <string>

#include "text/wide_string.h"

namespace quillmar {

namespace {

// Index = primary language id; empty where the id names no language.
constexpr std::array<std::u16string_view, 127> kIso639Names = {
    u"",    u"ar",  u"bg",  u"ca",  u"zh",  u"cs",  u"da",  u"de",  u"el",  u"en",  u"es",  u"fi",
    u"fr",  u"he",  u"hu",  u"is",  u"it",  u"ja",  u"ko",  u"nl",  u"nb",  u"pl",  u"pt",  u"rm",
    u"ro",  u"ru",  u"hr",  u"sk",  u"sq",  u"sv",  u"th",  u"tr",  u"ur",  u"id",  u"uk",  u"be",
    u"sl",  u"et",  u"lv",  u"lt",  u"tg",  u"fa",  u"vi",  u"hy",  u"az",  u"eu",  u"hsb", u"mk",
    u"st",  u"ts",  u"tn",  u"ve",  u"xh",  u"zu",  u"af",  u"ka",  u"fo",  u"hi",  u"mt",  u"se",
    u"ga",  u"yi",  u"ms",  u"kk",  u"ky",  u"sw",  u"tk",  u"uz",  u"tt",  u"bn",  u"pa",  u"gu",
    u"or",  u"ta",  u"te",  u"kn",  u"ml",  u"as",  u"mr",  u"sa",  u"mn",  u"bo",  u"cy",  u"km",
    u"lo",  u"my",  u"gl",  u"kok", u"mni", u"sd",  u"syr", u"si",  u"chr", u"iu",  u"am",  u"tzm",
    u"ks",  u"ne",  u"fy",  u"ps",  u"fil", u"dv",  u"bin", u"ff",  u"ha",  u"ibb", u"yo",  u"quz",
    u"nso", u"ba",  u"lb",  u"kl",  u"ig",  u"kr",  u"om",  u"ti",  u"gn",  u"haw", u"la",  u"so",
    u"ii",  u"pap", u"arn", u"",    u"moh", u"",    u"br",
};

// Regions whose language id differs from the primary language's default sublanguage.
struct RegionalId {
  std::string_view locale;
  unsigned id;
};
constexpr RegionalId kRegionalIds[] = {
    {"en_GB", 2057}, {"en_US", 1033}, {"en_AU", 3081}, {"en_CA", 4105}, {"de_AT", 3079},
    {"de_CH", 2055}, {"de_LU", 4103}, {"de_LI", 5127}, {"fr_BE", 2060}, {"fr_CH", 4108},
    {"fr_CA", 3084}, {"nl_BE", 2067}, {"it_CH", 2064}, {"pt_PT", 2070}, {"es_MX", 2058},
};

unsigned FromEnvironment(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    return LanguageIdFromLocale(value);
  }
  return 0;
}

}  // namespace

std::u16string_view Iso639Name(unsigned primary_language) {
  return primary_language < kIso639Names.size() ? kIso639Names[primary_language] : std::u16string_view();
}

unsigned LanguageFromName(std::u16string_view name) {
  if (name.empty()) return 1024;
  for (unsigned id = 1; id <= 126; ++id) {
    if (!kIso639Names[id].empty() && EqualsNoCase(kIso639Names[id], name)) return id;
  }
  return 1024;
}

unsigned LanguageIdFromLocale(std::string_view locale) {
  // "de_AT.UTF-8@euro" -> "de_AT"
  const std::size_t cut = locale.find_first_of(".@");
  const std::string_view name = locale.substr(0, cut);
  for (const auto& regional : kRegionalIds) {
    if (regional.locale == name) return regional.id;
  }
  const std::string_view language = name.substr(0, name.find('_'));
  if (language.empty() || language == "C" || language == "POSIX") return 0;
  const std::u16string wide(language.begin(), language.end());
  const unsigned primary = LanguageFromName(wide);
  if (primary == 1024) return 0;
  return primary | 0x400;  // the default sublanguage
}

unsigned UserLocaleLanguageId() { return FromEnvironment({"LC_ALL", "LC_MESSAGES", "LANG"}); }

unsigned SystemLocaleLanguageId() { return FromEnvironment({"LANG"}); }

}  // namespace quillmar

// Reading the update server's XML answer.
#include "update/update_answer.h"

#include <string>

#include "text/text_encoding.h"

namespace quillmar {

namespace {

bool IsUrlElement(std::u16string_view name) {
  if (name.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, as 'U' (0x55) into 'u'
    // (0x75), so "URL" and "Url" match too.
    if ((name[i] | 0x20) != u"url"[i]) return false;
  }
  return true;
}

std::optional<WideString> ReadOptional(const XmlDocument& document, std::u16string_view path,
                                       XmlDocument::Node start) {
  WideString text;
  // A failed read stays distinct from an empty text. For the restart question the update checker
  // relies on this: absent means no restart, empty means restarting without asking.
  if (!document.ReadValue(path, text, start)) return std::nullopt;
  return text;
}

// Valid UTF-8 with at least one sequence of several bytes, every unit a byte.
bool LooksLikeUndecodedUtf8(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const char16_t unit : text) {
    // A unit above 0xFF cannot be a single received byte, so the text has been decoded already.
    if (unit > 0xFF) return false;
    bytes.push_back(static_cast<char>(unit));
  }
  bool multi_byte = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Sequence sequence = Utf8SequenceAt(bytes, at);
    // An already decoded "é" is the lone unit 0xE9, which is no valid sequence, so it is left
    // alone; undecoded it is 0xC3 0xA9, one sequence of two.
    if (sequence.length == 0) return false;
    multi_byte = multi_byte || sequence.length > 1;
    at += sequence.length;
  }
  // Pure ASCII reports false, since decoding would not change it.
  return multi_byte;
}

}  // namespace

WideString DecodeAnswerText(const WideString& text) {
  if (!LooksLikeUndecodedUtf8(text.view())) return text;
  WideString decoded;
  text.FromUtf8(decoded);
  return decoded;
}

std::optional<WideString> UpdateAnswer::ReadLocalised(const XmlDocument& document, std::u16string_view path,
                                                      std::u16string_view language,
                                                      XmlDocument::Node start) const {
  // For the path "update\info" and the language "de" this tries "update\info\de", then
  // "update\info\en". The first text found wins, even an empty one.
  for (std::u16string_view code : {language, std::u16string_view(u"en")}) {
    if (code.empty()) continue;
    WideString full(path);
    full.AppendChar(u'\\');
    full.Append(code);
    if (std::optional<WideString> text = ReadOptional(document, full.view(), start))
      return DecodeAnswerText(*text);
  }
  return std::nullopt;
}

// Members are filled while reading, so after a result of 0 some may already hold values from the
// failed answer; use them only after a 1.
int UpdateAnswer::Load(std::u16string_view text, bool inventory, std::u16string_view language) {
  XmlDocument document;
  if (!document.Create(XmlDocument::kNoValidation | XmlDocument::kNoExternals) || !document.LoadText(text)) {
    return 0;
  }
  XmlDocument::Node start = nullptr;
  if (inventory) {
    start = document.NodeAt(u"Tarvolk\\Updates\\xml");
    if (start == nullptr) return 0;
  }
  // A missing title, help address or signature becomes an empty text and does not fail the load,
  // unlike the information text and the version.
  title = DecodeAnswerText(ReadOptional(document, u"update\\application", start).value_or(WideString()));
  std::optional<WideString> info = ReadLocalised(document, u"update\\info", language, start);
  if (!info) return 0;
  information = *info;
  help_url = ReadOptional(document, u"update\\help", start).value_or(WideString());
  // The text is kept beside the parsed version because the update checker stores and compares it
  // to remember a declined update.
  version_text = ReadOptional(document, u"update\\version", start).value_or(WideString());
  const std::optional<UpdateVersion> parsed = UpdateVersion::Parse(version_text.view());
  if (!parsed) return 0;
  version = *parsed;
  restart = ReadLocalised(document, u"update\\restart", language, start);
  execute = ReadOptional(document, u"update\\files\\execute", start);

  // Emptied first, so loading again does not add to the earlier list.
  files.clear();
  document.Enumerate(
      u"update\\files",
      [&](int kind, XmlDocument::Node node, std::u16string_view name, std::u16string_view value) {
        // Other children of the same element, such as the execute entry read above, are passed
        // over.
        if (kind != XmlDocument::kChildNode || !IsUrlElement(name)) return 0;
        UpdateFile file;
        // These three are looked up from the url element itself, so each file gets its own values.
        file.name = ReadOptional(document, u"name", node);
        file.zip = ReadOptional(document, u"zip", node);
        file.signature = ReadOptional(document, u"signature", node).value_or(WideString());
        file.url = WideString(value);
        file.url.TrimStart();
        file.url.TrimEnd();
        files.push_back(std::move(file));
        return 0;
      },
      start);
  return 1;
}

}  // namespace quillmar

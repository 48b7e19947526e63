// What the update server answered: texts, the newest version and the files to fetch.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "update/update_version.h"
#include "text/wide_string.h"
#include "storage/xml_document.h"

namespace quillmar {

// One url element of the answer's file list.
struct UpdateFile {
  // The file's name in the program folder; absent: the file goes to the desktop and is
  // started in place of the program.
  std::optional<WideString> name;
  // A ZIP archive fetched in place of the file and unpacked into the program folder.
  std::optional<WideString> zip;
  WideString url;
  // Standard base64 of the Ed25519 signature of the downloaded bytes (empty when missing).
  WideString signature;
};

class UpdateAnswer {
 public:
  // Reads the answer text (one character per received byte). `inventory`: the answer of
  // the inventory query form, whose elements sit below Tarvolk\Updates\xml. `language`:
  // the two-letter code whose texts are preferred over the English ones. 0 when the text
  // is no XML, the information text is missing or the version is not two numbers.
  int Load(std::u16string_view text, bool inventory, std::u16string_view language);

  WideString title;
  WideString information;
  WideString help_url;
  WideString version_text;
  UpdateVersion version;
  // The restart question; absent: the new files take effect at the next start.
  std::optional<WideString> restart;
  // A program in the program folder to start after the update instead of this one.
  std::optional<WideString> execute;
  std::vector<UpdateFile> files;

 private:
  // The path followed by the language's code, else by "en"; decoded from UTF-8.
  std::optional<WideString> ReadLocalised(const XmlDocument& document, std::u16string_view path,
                                          std::u16string_view language, XmlDocument::Node start) const;
};

// Texts of the answer are UTF-8 inside the XML; when the parser has left them as one
// character per byte they are decoded here, and texts it already decoded stay as they are.
WideString DecodeAnswerText(const WideString& text);

}  // namespace quillmar

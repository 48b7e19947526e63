// Fuzz target: the update server's answer, from XML text to the update record. The first byte
// picks the answer's form (plain or inventory) and the preferred language; the rest is the
// answer as received, one character per byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/fuzz_scratch.h"
#include "update/update_answer.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool inventory = (data[0] & 1) != 0;
  const std::u16string_view language = (data[0] & 2) != 0 ? u"de" : u"en";
  const std::u16string text =
      fuzz::Widen(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  UpdateAnswer answer;
  if (answer.Load(text, inventory, language) == 0) return 0;
  // A loaded answer always has its information text and a version of two numbers.
  if (answer.version_text.view().empty()) std::abort();
  for (const UpdateFile& file : answer.files) {
    // What the installer does next with each file entry: its name and URL are decoded as texts.
    DecodeAnswerText(file.url);
    if (file.name) DecodeAnswerText(*file.name);
    if (file.zip) DecodeAnswerText(*file.zip);
  }
  if (answer.restart) DecodeAnswerText(*answer.restart);
  return 0;
}

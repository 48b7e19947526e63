// Fuzz target: the settings file as the program reads it at start. First byte even: the rest is
// an XML settings file; odd: an INI settings file. The values the main window asks for are
// read, then one text is written and must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "storage/settings_store.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool xml = (data[0] & 1) == 0;
  // A new name for every input: the INI reader keeps files it has read in a cache that only
  // notices a change of time or size.
  static unsigned long counter = 0;
  const std::string name = "settings" + std::to_string(++counter) + (xml ? ".xml" : ".ini");
  const std::filesystem::path file = fuzz::Scratch().Write(name, data + 1, size - 1);
  {
    SettingsStore store;
    if (store.Open(xml ? SettingsStore::kXmlFile : SettingsStore::kIniFile, SettingsStore::kCurrentUser,
                   u"Software\\Brevanta\\Quillmar", file.u16string())) {
      store.ReadNumber(u"Flags", 0);
      store.ReadNumber(u"Refresh", 1000, u"Request");
      WideString text;
      store.ReadString(u"Class", text, u"0x01", u"Request");
      store.ReadString(u"BroadcastAddress", text, u"255.255.255.255");
      std::uint8_t block[40];
      store.ReadBinary(u"DataView", block, sizeof block);
      const std::u16string written = u"Engine speed <&> \"1\"";
      if (store.WriteString(u"Tag", written, u"Request")) {
        WideString read_back;
        if (store.ReadString(u"Tag", read_back, u"", u"Request") && read_back.view() != written) std::abort();
      }
    }
  }
  std::error_code error;
  std::filesystem::remove(file, error);
  return 0;
}

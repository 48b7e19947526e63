// The device operations that read a controller's tag directory: its lists scope by scope and its templates.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

class AccessLibrary;
class DeviceIdentity;

// One entry of a tag list as the controller gave it.
struct SymbolRecord {
  std::uint32_t instance = 0;
  std::string name;
  std::uint16_t type_word = 0;
  std::uint16_t element_size = 0;
  std::array<std::uint32_t, 3> dimensions{};
};

struct TemplateMemberRecord {
  std::string name;
  std::uint16_t type_word = 0;
  std::uint32_t offset = 0;
  std::uint16_t info = 0;  // array size, or a BOOL's bit
};

struct TemplateRecord {
  std::uint16_t id = 0;
  std::string name;
  std::uint16_t handle = 0;
  std::uint16_t member_count = 0;
  std::uint32_t structure_size = 0;
  std::vector<TemplateMemberRecord> members;
  std::string stop_reason;  // the definition broke off here; the members before it stand
};

// How a scope's listing ended.
struct ListingEnd {
  enum class Kind { kComplete, kStopped, kFailed, kNotOffered, kTooMany };
  Kind kind = Kind::kComplete;
  std::string reason;  // kStopped: the device's or the decoder's reason
  std::size_t entries = 0;
};

// "tag;INSTANCE;NAME;TYPE;SIZE;D1,D2,D3"; nullopt for any other line.
std::optional<SymbolRecord> ParseSymbolLine(std::string_view line);
// The text of EtherNetIP_ReadTemplate; nullopt when its first line is not a template line.
std::optional<TemplateRecord> ParseTemplateText(std::string_view text);

class TagDirectoryReader {
 public:
  // The most entries one scope is walked to: memory and time stay bounded by it whatever a
  // controller answers (a list of 100 000 tags is a tenth of it).
  static constexpr std::size_t kMaxEntriesPerScope = 1'000'000;

  TagDirectoryReader(AccessLibrary& library, const DeviceIdentity& device, std::uint32_t timeout_seconds)
      : library_(library), device_(device), timeout_seconds_(timeout_seconds) {}

  // Walks the scope's list (empty program: the controller's) call by call, each entry to
  // `visit`, which may stop the walk by returning false (the end is then kComplete).
  ListingEnd ListScope(std::string_view program, bool include_system,
                       const std::function<bool(const SymbolRecord&)>& visit);
  // One template; nullopt when the device refused or the call failed (reason in LastOutcome).
  std::optional<TemplateRecord> ReadTemplate(std::uint16_t template_id);

 private:
  AccessLibrary& library_;
  const DeviceIdentity& device_;
  std::uint32_t timeout_seconds_;
};

}  // namespace quillmar

// quillmar-cli tags: walks the controller's scopes, names the types from its templates and prints as it goes.
#include "cli/tags_command.h"

#include <charconv>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <ostream>
#include <set>

#include "cli/cli_arguments.h"
#include "cli/cli_runner.h"
#include "cli/commissioning/command_words.h"
#include "cli/row_output.h"
#include "core/outcome_text.h"
#include "core/structure_catalog.h"
#include "core/tag_list.h"
#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "eip/tag_directory_reader.h"
#include "resources/resource_table.h"
#include "resources/resource_text_source.h"
#include "text/text_encoding.h"

namespace quillmar::cli {
namespace {

constexpr std::uint32_t kDefaultTimeout = 5;
// Programs one listing walks at most (each is a scope of its own).
constexpr std::size_t kMaxPrograms = 10000;

enum class Format { kTable, kJson, kJsonl };

struct TagsRequest {
  HostRequest target;
  std::string program;
  bool all_programs = false;
  bool include_system = false;
  bool types = false;
  Format format = Format::kTable;
  std::uint32_t timeout = kDefaultTimeout;
  std::optional<std::string> route;
  MessagingChoice messaging = MessagingChoice::kAutomatic;
  bool messaging_given = false;
};

std::string UsageLine() {
  return "usage: quillmar-cli tags HOST[:PORT] [--program NAME | --all-programs] [--system] [--types]\n"
         "       [--route PATH | --slot N] [--messaging auto|connected|unconnected]\n"
         "       [--format table|json|jsonl] [--timeout S]\n";
}

std::optional<unsigned> Number(const std::string& text, unsigned maximum) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum)
    return std::nullopt;
  return value;
}

// Empty, or the usage error.
std::string ReadRequest(const std::vector<std::string>& words, TagsRequest& request) {
  const CommandWords read = ReadCommandWords(words, {"all-programs", "system", "types", "help"},
                                             {"program", "route", "slot", "messaging", "format", "timeout"});
  if (!read.error.empty()) return read.error;
  if (read.positional.size() != 1) return "the command takes one HOST[:PORT]";
  if (std::string error = ParseTarget(read.positional[0], request.target); !error.empty()) return error;
  request.all_programs = read.has("all-programs");
  request.include_system = read.has("system");
  request.types = read.has("types");
  if (const auto program = read.value("program")) {
    if (request.all_programs) return "--program and --all-programs exclude each other";
    if (program->empty() || program->find_first_of(";\n") != std::string::npos)
      return "--program takes a program's name, not '" + *program + "'";
    request.program = *program;
  }
  if (const auto format = read.value("format")) {
    if (*format == "table")
      request.format = Format::kTable;
    else if (*format == "json")
      request.format = Format::kJson;
    else if (*format == "jsonl")
      request.format = Format::kJsonl;
    else
      return "--format takes table, json or jsonl, not '" + *format + "'";
  }
  if (const auto text = read.value("timeout")) {
    const auto seconds = Number(*text, 3600);
    if (!seconds || *seconds == 0) return "--timeout takes seconds from 1 to 3600, not '" + *text + "'";
    request.timeout = *seconds;
  }
  if (read.has("route") && read.has("slot")) return "--route and --slot exclude each other";
  if (const auto route = read.value("route")) request.route = *route;
  if (const auto slot = read.value("slot")) {
    const auto number = Number(*slot, 255);
    if (!number) return "--slot takes a slot from 0 to 255, not '" + *slot + "'";
    request.route = "1," + std::to_string(*number);
  }
  if (const auto messaging = read.value("messaging")) {
    request.messaging_given = true;
    if (*messaging == "auto")
      request.messaging = MessagingChoice::kAutomatic;
    else if (*messaging == "connected")
      request.messaging = MessagingChoice::kConnected;
    else if (*messaging == "unconnected")
      request.messaging = MessagingChoice::kUnconnected;
    else
      return "--messaging takes auto, connected or unconnected, not '" + *messaging + "'";
  }
  return {};
}

// Writes entries as they come: a table with fixed columns, a JSON array, or JSON lines.
class EntryPrinter {
 public:
  EntryPrinter(std::ostream& out, Format format) : out_(out), format_(format) {}

  // `structures`: the rows are structures, whose table has no column heading.
  void Begin(bool structures) {
    if (format_ == Format::kTable && !structures) {
      out_ << std::left << std::setw(40) << "Name" << ' ' << std::setw(24) << "Type" << ' ' << std::setw(12)
           << "Dims" << ' ' << "Scope" << '\n';
    } else if (format_ == Format::kJson) {
      out_ << "[";
    }
  }
  void Tag(const TagListEntry& entry) {
    if (format_ == Format::kTable) {
      out_ << std::left << std::setw(40) << entry.name << ' ' << std::setw(24) << entry.type << ' '
           << std::setw(12) << entry.dims << ' ' << entry.scope << '\n';
      return;
    }
    Object("{\"name\": " + JsonString(entry.name) + ", \"type\": " + JsonString(entry.type) +
           ", \"dims\": " + DimsJson(entry.dims) + ", \"scope\": " + JsonString(entry.scope) + "}");
  }
  void Structure(const StructureDefinition& definition) {
    if (format_ == Format::kTable) {
      out_ << definition.name << " (template " << definition.template_id << ", " << definition.size
           << " bytes" << (definition.is_string ? ", STRING" : "") << ")\n";
      for (const StructureMember& member : definition.members) {
        if (member.hidden) continue;
        out_ << "  " << std::left << std::setw(38) << member.name << ' ' << std::setw(24) << member.type
             << ' ' << "offset " << member.offset;
        if (member.array_size != 0) out_ << " [" << member.array_size << "]";
        if (member.bit) out_ << " bit " << *member.bit;
        out_ << '\n';
      }
      return;
    }
    std::string members;
    for (const StructureMember& member : definition.members) {
      if (member.hidden) continue;
      if (!members.empty()) members += ", ";
      members += "{\"name\": " + JsonString(member.name) + ", \"type\": " + JsonString(member.type) +
                 ", \"offset\": " + std::to_string(member.offset);
      if (member.array_size != 0) members += ", \"dims\": [" + std::to_string(member.array_size) + "]";
      if (member.bit) members += ", \"bit\": " + std::to_string(*member.bit);
      members += "}";
    }
    Object("{\"structure\": " + JsonString(definition.name) + ", \"template\": " +
           std::to_string(definition.template_id) + ", \"size\": " + std::to_string(definition.size) +
           ", \"string\": " + (definition.is_string ? "true" : "false") + ", \"members\": [" + members +
           "]}");
  }
  void End() {
    if (format_ == Format::kJson) out_ << (first_ ? "]\n" : "\n]\n");
  }

 private:
  static std::string DimsJson(const std::string& dims) { return "[" + dims + "]"; }
  void Object(const std::string& object) {
    if (format_ == Format::kJson) {
      out_ << (first_ ? "\n  " : ",\n  ") << object;
    } else {
      out_ << object << '\n';
    }
    first_ = false;
  }

  std::ostream& out_;
  Format format_;
  bool first_ = true;
};

std::string EndText(const ListingEnd& end, const std::string& scope) {
  switch (end.kind) {
    case ListingEnd::Kind::kStopped:
      return "the tag list of " + scope + " stopped: " + end.reason;
    case ListingEnd::Kind::kTooMany:
      return "the tag list of " + scope + " holds more than " +
             std::to_string(TagDirectoryReader::kMaxEntriesPerScope) + " entries; the rest is left out";
    default:
      return {};
  }
}

}  // namespace

bool IsTagsCommand(const std::string& word) {
  return word == "tags";
}

std::string TagsOverview() {
  return "Controllers:\n"
         "  quillmar-cli tags HOST [--program NAME | --all-programs] [--types] [--format table|json|jsonl]\n";
}

int RunTagsCommand(const std::vector<std::string>& words, std::u16string_view library_folder,
                   std::ostream& out, std::ostream& err) {
  for (const std::string& word : words) {
    if (word == "--help") {
      out << UsageLine();
      return kExitSuccess;
    }
  }
  TagsRequest request;
  if (std::string error = ReadRequest(words, request); !error.empty()) {
    err << "quillmar-cli: " << error << "\n" << UsageLine();
    return kExitUsage;
  }
  AccessLibrary library;
  if (!library.Load(library_folder)) {
    err << "quillmar-cli: the access library could not be loaded\n";
    return kExitDeviceFailure;
  }
  if (!library.OffersTagLists()) {
    err << "quillmar-cli: the access library offers no tag lists\n";
    return kExitUsage;
  }
  DeviceIdentity device(&library);
  device.address = WideString(DecodeUtf8(request.target.host));
  device.port = request.target.port;
  const std::string label = request.target.Label();
  if (request.route || request.messaging_given) {
    if (!library.OffersRoutes() ||
        !library.SetDeviceReach(device, request.route.value_or(""), request.messaging)) {
      err << "quillmar-cli: " << label << ": the access library refused the route '"
          << request.route.value_or("") << "'\n";
      return kExitUsage;
    }
  }
  TagDirectoryReader reader(library, device, request.timeout);
  StructureCatalog catalog([&reader](std::uint16_t id) { return reader.ReadTemplate(id); });
  ResourceTextSource texts{ResourceTable::Program(), kLanguageEnglishUk};
  EntryPrinter printer(out, request.format);
  std::vector<std::string> programs;
  std::set<std::uint16_t> used_templates;  // at most 4096 ids, however many tags use them
  int status = kExitSuccess;
  printer.Begin(request.types);

  auto walk = [&](const std::string& program) {
    const ListingEnd end = reader.ListScope(program, request.include_system, [&](const SymbolRecord& record) {
      if (program.empty()) {
        if (auto name = ProgramOfEntry(record)) {
          if (programs.size() < kMaxPrograms) programs.push_back(*name);
          return true;  // a scope, not a tag
        }
      }
      const TagListEntry entry = MakeTagListEntry(record, program, catalog);
      if (request.types) {
        if (entry.template_id) used_templates.insert(*entry.template_id);
      } else {
        printer.Tag(entry);
      }
      return true;
    });
    const std::string scope = program.empty() ? "the controller" : "program " + program;
    if (end.kind == ListingEnd::Kind::kFailed) {
      err << "quillmar-cli: " << label << ": " << scope
          << " gave no tag list: " << EncodeUtf8(OutcomeText(AccessLibrary::LastOutcome(), texts).view())
          << "\n";
      return false;
    }
    if (const std::string text = EndText(end, scope); !text.empty()) {
      err << "quillmar-cli: " << label << ": " << text << "\n";
      status = kExitDeviceFailure;
    }
    return true;
  };

  if (!walk(request.program)) {
    printer.End();
    library.Unload();
    return kExitDeviceFailure;
  }
  if (request.all_programs) {
    for (const std::string& program : programs) {
      if (!walk(program)) status = kExitDeviceFailure;
    }
  }
  if (request.types) {
    std::vector<std::uint16_t> printed;
    for (const std::uint16_t id : used_templates) {
      for (const std::uint16_t nested : catalog.GetWithNested(id)) {
        if (std::find(printed.begin(), printed.end(), nested) != printed.end()) continue;
        printed.push_back(nested);
        if (const StructureDefinition* definition = catalog.Get(nested)) {
          printer.Structure(*definition);
          if (!definition->stop_reason.empty()) {
            err << "quillmar-cli: " << label << ": template " << nested
                << " broke off: " << definition->stop_reason << "\n";
            status = kExitDeviceFailure;
          }
        } else {
          err << "quillmar-cli: " << label << ": template " << nested
              << " could not be read: " << EncodeUtf8(OutcomeText(AccessLibrary::LastOutcome(), texts).view())
              << "\n";
          status = kExitDeviceFailure;
        }
      }
    }
  }
  printer.End();
  library.Unload();
  return status;
}

}  // namespace quillmar::cli

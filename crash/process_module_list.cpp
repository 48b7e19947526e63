// The objects loaded into this process, read from /proc/self/maps inside a fatal-signal handler.
#include "crash/process_module_list.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillmar {
namespace {

// Parses a hexadecimal field and moves past it.
std::uint64_t ParseHex(const char*& at, const char* end) {
  std::uint64_t value = 0;
  while (at < end) {
    const char c = *at;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    ++at;
  }
  return value;
}

void SkipField(const char*& at, const char* end) {
  while (at < end && *at != ' ') ++at;
  while (at < end && *at == ' ') ++at;
}

}  // namespace

int ProcessModuleList::Collect(std::uint64_t stack_pointer) {
  count_ = 0;
  stack_pointer_ = stack_pointer;
  stack_low_ = stack_high_ = main_stack_low_ = main_stack_high_ = above_low_ = above_high_ = 0;
  int fd;
  do {
    fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;

  // One line at a time from a small window; a line longer than the window is cut.
  char buffer[4096];
  std::size_t filled = 0;
  bool at_end = false;
  while (!at_end || filled > 0) {
    if (!at_end && filled < sizeof(buffer)) {
      const ssize_t got = ::read(fd, buffer + filled, sizeof(buffer) - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0)
        at_end = true;
      else
        filled += static_cast<std::size_t>(got);
    }
    char* newline = static_cast<char*>(std::memchr(buffer, '\n', filled));
    std::size_t line_size = newline ? static_cast<std::size_t>(newline - buffer) : filled;
    if (!newline && !at_end && filled < sizeof(buffer)) continue;  // read more of this line

    const char* at = buffer;
    const char* end = buffer + line_size;
    const std::uint64_t start = ParseHex(at, end);
    if (at < end && *at == '-') ++at;
    const std::uint64_t stop = ParseHex(at, end);
    while (at < end && *at == ' ') ++at;
    const bool readable = at < end && *at == 'r';
    SkipField(at, end);  // permissions
    const std::uint64_t offset = ParseHex(at, end);
    while (at < end && *at == ' ') ++at;
    SkipField(at, end);  // device
    SkipField(at, end);  // inode
    const char* path = at;
    const std::size_t path_size = static_cast<std::size_t>(end - at);
    if (stack_pointer_ >= start && stack_pointer_ < stop && readable) {
      stack_low_ = start;
      stack_high_ = stop;
    }
    if (start > stack_pointer_ && (above_low_ == 0 || start < above_low_) && readable) {
      above_low_ = start;
      above_high_ = stop;
    }
    if (path_size == 7 && std::memcmp(path, "[stack]", 7) == 0) {
      main_stack_low_ = start;
      main_stack_high_ = stop;
    }
    if (path_size > 0 && path[0] == '/') AddMapping(start, stop, offset, readable, path, path_size);

    const std::size_t consumed = newline ? line_size + 1 : filled;
    std::memmove(buffer, buffer + consumed, filled - consumed);
    filled -= consumed;
  }
  ::close(fd);
  // Beyond the guard gap the kernel keeps below a stack, the mapping above is something else.
  constexpr std::uint64_t kGuardGap = 1024 * 1024;
  if (stack_low_ == 0) {
    if (above_low_ != 0 && above_low_ - stack_pointer_ <= kGuardGap) {
      stack_low_ = above_low_;
      stack_high_ = above_high_;
    }
  }
  // Data files mapped by the program (fonts, the locale archive) are not loaded objects.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (!ReadElfHeaders(modules_[i])) continue;
    if (kept != i) modules_[kept] = modules_[i];
    ++kept;
  }
  count_ = kept;
  return 1;
}

void ProcessModuleList::AddMapping(std::uint64_t start, std::uint64_t end, std::uint64_t offset,
                                   bool readable, const char* path, std::size_t path_size) {
  if (path_size >= kPathCapacity) path_size = kPathCapacity - 1;
  for (std::size_t i = 0; i < count_; ++i) {
    Module& module = modules_[i];
    if (std::strlen(module.path) == path_size && std::memcmp(module.path, path, path_size) == 0) {
      if (start < module.base) module.base = start;
      if (end > module.end) module.end = end;
      return;
    }
  }
  // Only a mapping of the file's start holds the ELF header; other files mapped in pieces
  // (data files, fonts) still appear, with what the map says.
  if (count_ == kCapacity) return;
  Module& module = modules_[count_++];
  module.base = start;
  module.end = end;
  module.load_bias = start;
  module.first_mapping_end = (offset == 0 && readable) ? end : 0;
  module.build_id_size = 0;
  std::memcpy(module.path, path, path_size);
  module.path[path_size] = '\0';
}

bool ProcessModuleList::ReadElfHeaders(Module& module) const {
  if (module.first_mapping_end < module.base + sizeof(Elf64_Ehdr)) return false;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(module.base);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  const std::uint64_t headers_end =
      module.base + header->e_phoff + static_cast<std::uint64_t>(header->e_phnum) * sizeof(Elf64_Phdr);
  if (header->e_phentsize != sizeof(Elf64_Phdr) || headers_end > module.first_mapping_end) return true;
  const auto* program_headers = reinterpret_cast<const Elf64_Phdr*>(module.base + header->e_phoff);

  // The bias moves the file's own addresses to where they were loaded: 0 for a fixed-address
  // executable, the mapping's start for position-independent objects.
  std::uint64_t first_load = ~std::uint64_t{0};
  for (int i = 0; i < header->e_phnum; ++i) {
    if (program_headers[i].p_type == PT_LOAD && program_headers[i].p_vaddr < first_load) {
      first_load = program_headers[i].p_vaddr & ~std::uint64_t{0xFFF};
    }
  }
  if (first_load == ~std::uint64_t{0}) return true;
  module.load_bias = module.base - first_load;

  for (int i = 0; i < header->e_phnum; ++i) {
    const Elf64_Phdr& note_header = program_headers[i];
    if (note_header.p_type != PT_NOTE) continue;
    std::uint64_t at = module.load_bias + note_header.p_vaddr;
    const std::uint64_t end = at + note_header.p_memsz;
    if (at < module.base || end > module.first_mapping_end) continue;
    while (at + sizeof(Elf64_Nhdr) <= end) {
      const auto* note = reinterpret_cast<const Elf64_Nhdr*>(at);
      const std::uint64_t name_at = at + sizeof(Elf64_Nhdr);
      const std::uint64_t desc_at = name_at + ((note->n_namesz + 3u) & ~3u);
      const std::uint64_t next = desc_at + ((note->n_descsz + 3u) & ~3u);
      if (next > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
          std::memcmp(reinterpret_cast<const void*>(name_at), "GNU", 4) == 0 &&
          note->n_descsz <= sizeof(module.build_id)) {
        std::memcpy(module.build_id, reinterpret_cast<const void*>(desc_at), note->n_descsz);
        module.build_id_size = note->n_descsz;
        return true;
      }
      at = next;
    }
  }
  return true;
}

const ProcessModuleList::Module* ProcessModuleList::Find(std::uint64_t address) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (address >= modules_[i].base && address < modules_[i].end) return &modules_[i];
  }
  return nullptr;
}

}  // namespace quillmar

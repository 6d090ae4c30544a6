// The program's globals are found in this executable's own symbol table:
// every data object whose mangled name lies in namespace program, its
// anonymous namespaces and its functions' static locals, and the C library's
// data the PC keeps for it, so a global added to the program later needs no
// edit here. The program holds no heap memory, so its globals are plain
// bytes.
#include "support/program_globals.h"

#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

namespace support {
namespace {

// Under ASan a global's symbol also covers the redzone after it, so the bytes
// are copied by hand, past the sanitizer's checks.
__attribute__((no_sanitize("address"))) void copy_bytes(unsigned char* to,
                                                        const unsigned char* from,
                                                        std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
}

struct Saved {
  void* address;
  std::vector<unsigned char> bytes;
};

// Namespace program, its functions' static locals and their guards; and the
// C library's data the PC keeps for the program (pc::c_library_data).
bool in_program_namespace(std::string_view name) {
  for (std::string_view prefix :
       {"_ZN7program", "_ZZN7program", "_ZGVZN7program", "_ZN2pc14c_library_data"}) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::uintptr_t load_bias() {
  std::uintptr_t bias = 0;
  // The first object reported is the executable itself.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &bias);
  return bias;
}

std::vector<Saved> find_globals() {
  // In one read: a sanitized test binary with its debug information runs to
  // a hundred megabytes, which a character at a time takes seconds to read.
  std::ifstream file("/proc/self/exe", std::ios::binary | std::ios::ate);
  std::vector<char> image(file ? static_cast<std::size_t>(file.tellg()) : 0);
  file.seekg(0);
  if (!file.read(image.data(), static_cast<std::streamsize>(image.size())) ||
      image.size() < sizeof(Elf64_Ehdr)) {
    std::fprintf(stderr, "program_globals: cannot read /proc/self/exe\n");
    std::abort();
  }
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  const char* section_names = image.data() + sections[header->e_shstrndx].sh_offset;
  const std::uintptr_t bias = load_bias();
  std::vector<Saved> saved;
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_SYMTAB) continue;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    const char* names = image.data() + sections[sections[i].sh_link].sh_offset;
    const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (std::size_t s = 0; s < count; ++s) {
      const Elf64_Sym& symbol = symbols[s];
      if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_size == 0 ||
          symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= header->e_shnum) {
        continue;
      }
      // Writable data only: constants cannot change, and those with
      // relocations (.data.rel.ro) are made read-only once relocated.
      const Elf64_Shdr& home = sections[symbol.st_shndx];
      const std::string_view section = section_names + home.sh_name;
      if (!(home.sh_flags & SHF_WRITE) || section.substr(0, 12) == ".data.rel.ro") continue;
      if (!in_program_namespace(names + symbol.st_name)) continue;
      void* address = reinterpret_cast<void*>(bias + symbol.st_value);
      Saved global{address, std::vector<unsigned char>(symbol.st_size)};
      copy_bytes(global.bytes.data(), static_cast<const unsigned char*>(address), symbol.st_size);
      saved.push_back(std::move(global));
    }
  }
  if (saved.empty()) {
    std::fprintf(stderr, "program_globals: no globals found (stripped binary?)\n");
    std::abort();
  }
  return saved;
}

}  // namespace

void restore_program_globals() {
  static const std::vector<Saved> saved = find_globals();
  for (const Saved& global : saved) {
    copy_bytes(static_cast<unsigned char*>(global.address), global.bytes.data(),
               global.bytes.size());
  }
}

}  // namespace support

// The checks of moduleFileProblem: the kind of file by its name, then the
// ELF file header, the program header table and every segment it lists
// against the file's size, all read with plain reads, never mapped.
#include "system/module_file.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "system/file_system.hpp"
#include "system/program_module.hpp"

#if defined(__ELF__)
#include <elf.h>
#include <link.h>
#endif

namespace quorvane {
namespace {

#if defined(__ELF__)

using FileHeader = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// More program headers than any linker writes: a larger count is damage.
constexpr std::uint16_t kMostProgramHeaders = 256;

std::string bytesText(std::uint64_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// `offset` + `count` * `size`, or nullopt when it does not fit 64 bits.
std::optional<std::uint64_t> endOf(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  if (size != 0 && count > (UINT64_MAX - offset) / size) return std::nullopt;
  return offset + count * size;
}

std::string classText(unsigned char elfClass) {
  return elfClass == ELFCLASS32 ? "32-bit" : elfClass == ELFCLASS64 ? "64-bit" : "unknown-class";
}

std::string orderText(unsigned char order) {
  return order == ELFDATA2LSB ? "little-endian" : order == ELFDATA2MSB ? "big-endian" : "unknown-byte-order";
}

// The identity bytes and the fields that say what the file is for.
std::string headerProblem(const FileHeader& header, const ElfTarget& target) {
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "it is not a library (it has no ELF header)";
  if (header.e_ident[EI_CLASS] != target.elfClass) {
    return "it is a " + classText(header.e_ident[EI_CLASS]) + " library; this program is " + classText(target.elfClass);
  }
  if (header.e_ident[EI_DATA] != target.byteOrder) {
    return "it is a " + orderText(header.e_ident[EI_DATA]) + " library; this program is " + orderText(target.byteOrder);
  }
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
    return "its ELF header is damaged (version " + std::to_string(header.e_ident[EI_VERSION]) + ")";
  }
  if (header.e_type != ET_DYN) return "it is not a shared library (ELF type " + std::to_string(header.e_type) + ")";
  if (target.machine != 0 && header.e_machine != target.machine) {
    return "it is a library for another machine (ELF machine " + std::to_string(header.e_machine) +
           "; this program's is " + std::to_string(target.machine) + ")";
  }
  if (header.e_ehsize != sizeof(FileHeader) || header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
      header.e_phnum > kMostProgramHeaders || (header.e_shnum != 0 && header.e_shentsize != sizeof(ElfW(Shdr)))) {
    return "its ELF header is damaged (its header tables have impossible sizes)";
  }
  return {};
}

std::string elfProblem(const FileHandle& file, std::uint64_t size, const ElfTarget& target) {
  FileHeader header{};
  std::size_t got = 0;
  if (size < sizeof header) return "it holds " + bytesText(size) + ", too few for a library";
  if (const int error = readAt(file, 0, reinterpret_cast<char*>(&header), sizeof header, got); error != 0) {
    return "cannot read it: " + errorText(error);
  }
  if (got != sizeof header) return "it holds " + bytesText(got) + ", too few for a library";
  if (std::string problem = headerProblem(header, target); !problem.empty()) return problem;

  // The furthest byte the headers say the file holds: the loader maps up to
  // there, and touching a page past the end of the file is SIGBUS.
  const std::optional<std::uint64_t> programTable = endOf(header.e_phoff, header.e_phnum, sizeof(ProgramHeader));
  const std::optional<std::uint64_t> sectionTable = endOf(header.e_shoff, header.e_shnum, sizeof(ElfW(Shdr)));
  if (!programTable || !sectionTable) return "its ELF header is damaged (a table lies beyond any file)";
  std::uint64_t described = std::max({std::uint64_t{sizeof header}, *programTable, *sectionTable});
  const auto cutShort = [&] {
    return "it is cut short: it holds " + std::to_string(size) + " bytes of the " + std::to_string(described) +
           " its headers describe";
  };
  if (*programTable > size) return cutShort();
  std::vector<ProgramHeader> segments(header.e_phnum);
  const std::size_t tableBytes = segments.size() * sizeof(ProgramHeader);
  if (const int error = readAt(file, header.e_phoff, reinterpret_cast<char*>(segments.data()), tableBytes, got);
      error != 0 || got != tableBytes) {
    return "cannot read its program headers" + (error != 0 ? ": " + errorText(error) : std::string());
  }
  bool loads = false;
  bool dynamic = false;
  for (const ProgramHeader& segment : segments) {
    loads = loads || segment.p_type == PT_LOAD;
    dynamic = dynamic || segment.p_type == PT_DYNAMIC;
    const std::optional<std::uint64_t> end = endOf(segment.p_offset, 1, segment.p_filesz);
    if (!end) return "its program headers are damaged (a segment lies beyond any file)";
    described = std::max(described, *end);
  }
  if (described > size) return cutShort();
  if (!loads || !dynamic) return "it is not a shared library (it has nothing for the loader to link)";
  return {};
}

#endif

}  // namespace

ElfTarget thisProgramsElfTarget() {
  ElfTarget target;
#if defined(__ELF__)
  target.elfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  target.byteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  // The machine is the one field no compiler macro names for every system:
  // the running executable's own header says it.
  const std::optional<std::filesystem::path> executable = executablePath();
  FileHandle file;
  FileHeader header{};
  std::size_t got = 0;
  if (executable && openRegularForReading(executable->string(), file) == 0 &&
      readAt(file, 0, reinterpret_cast<char*>(&header), sizeof header, got) == 0 && got == sizeof header &&
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0) {
    target.machine = header.e_machine;
  }
#endif
  return target;
}

std::string moduleFileProblem(const std::string& path, const ElfTarget& target) {
  // Looked up first: opening a device may do something, and opening a FIFO waits.
  const FileEntry entry = lookUpFile(path, true);
  if (entry.kind != FileEntry::Kind::kRegular) return std::string("it is ") + kindName(entry.kind) + ", not a library";
  FileHandle file;
  if (const int error = openRegularForReading(path, file); error != 0) return "cannot open it: " + errorText(error);
#if defined(__ELF__)
  std::uint64_t size = 0;
  if (const int error = fileSize(file, size); error != 0) return "cannot look at it: " + errorText(error);
  return elfProblem(file, size, target);
#else
  static_cast<void>(target);
  return {};
#endif
}

}  // namespace quorvane

// Looking at a module's file before the loader maps it. The loader trusts a
// library's headers: a FIFO in its place blocks it for ever, and a file cut
// short is mapped past its end and kills the process with SIGBUS at the
// first touch. So the file must be a regular file whose ELF headers are for
// this machine and whose every segment lies within its bytes.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// The ELF class, byte order and machine a module must have to be loaded
// into this process.
struct ElfTarget {
  unsigned char elfClass = 0;   // ELFCLASS32 or ELFCLASS64
  unsigned char byteOrder = 0;  // ELFDATA2LSB or ELFDATA2MSB
  std::uint16_t machine = 0;    // e_machine; 0 for any
};

// This process's own: the class and byte order it was built for, and the
// machine its executable's header names (any, where it cannot be read).
ElfTarget thisProgramsElfTarget();

// Empty when `path` names a regular file (links followed) holding a shared
// library for `target` whose headers, program header table, section header
// table and segments all lie within the file; otherwise one clause saying
// what is wrong, to follow "cannot load 'path': " ("it is a FIFO, not a
// library", "it is cut short: it holds 1000 bytes of the 171096 its headers
// describe"). Never blocks on a FIFO and never opens a device. On a system
// whose libraries are not ELF, only the kind of file is looked at.
std::string moduleFileProblem(const std::string& path, const ElfTarget& target);

}  // namespace quorvane

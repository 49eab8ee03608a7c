// The quorvane program: a thin entry over the core library.
#include <iostream>

#include "main/cli.hpp"
#include "system/thread_room.hpp"

int main(int argc, char** argv) {
  quorvane::shareAllocatorArenasUnderLimit();
  return quorvane::runCommandLine(argc, argv, std::cin, std::cout, std::cerr);
}

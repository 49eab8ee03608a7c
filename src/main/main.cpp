// The quorvane program: a thin entry over the core library.
#include <iostream>

#include "main/cli.hpp"

int main(int argc, char** argv) { return quorvane::runCommandLine(argc, argv, std::cin, std::cout, std::cerr); }

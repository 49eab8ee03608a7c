// The quorvane program: a thin entry over the core library.
#include <iostream>

#include "main/dialogue.hpp"

int main() { return quorvane::runDialogue(std::cin, std::cout); }

// The usage after a mistake, from the declarations CLI11 holds.
#include "main/usage_text.hpp"

#include <CLI/CLI.hpp>

#include <vector>

namespace quorvane {
namespace {

// "{cells,map}" as "cells|map"; any other text as it is.
std::string choicesText(const std::string& text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return text;
  std::string choices = text.substr(1, text.size() - 2);
  for (char& c : choices) {
    if (c == ',') c = '|';
  }
  return choices;
}

// The value an option takes, as one word: its option text up to the first
// space, else the last validator's description when that is one word (a
// range such as "UINT in [1 - 4096]" is not), else the type's name.
std::string valueText(const CLI::Option& option) {
  const std::string& given = option.get_option_text();
  if (!given.empty()) return given.substr(0, given.find(' '));
  std::string type = option.get_type_name();
  const std::size_t colon = type.rfind(':');
  if (colon == std::string::npos) return type;
  const std::string last = type.substr(colon + 1);
  if (last.find(' ') == std::string::npos) return choicesText(last);
  return type.substr(0, type.find(':'));
}

// What the usage lists: the positionals first, as CLI11's own usage line
// puts them, then the options in the help's order; hidden ones (no group)
// are left out as the help leaves them out.
std::vector<const CLI::Option*> listedOptions(const CLI::App& command) {
  std::vector<const CLI::Option*> listed;
  for (const bool positional : {true, false}) {
    for (const CLI::Option* option : command.get_options()) {
      if (option->get_positional() == positional && !option->get_group().empty()) listed.push_back(option);
    }
  }
  return listed;
}

// `words` after `lead`, broken before a word that would pass `width`, each
// further line indented to the first word.
std::string wrapped(const std::string& lead, const std::vector<std::string>& words, std::size_t width) {
  std::string text = lead;
  std::size_t lineStart = 0;
  bool first = true;
  for (const std::string& word : words) {
    if (!first && text.size() - lineStart + 1 + word.size() > width) {
      text += "\n";
      lineStart = text.size();
      text += std::string(lead.size(), ' ') + word;
    } else {
      text += (first ? "" : " ") + word;
    }
    first = false;
  }
  return text + "\n";
}

}  // namespace

std::string usageWord(const CLI::Option& option) {
  if (option.get_positional()) {
    std::string word = option.get_name(true);
    if (option.get_items_expected_max() >= CLI::detail::expected_max_vector_size) word += "...";
    return option.get_required() ? word : "[" + word + "]";
  }
  std::string word =
      option.get_snames().empty() ? "--" + option.get_lnames().front() : "-" + option.get_snames().front();
  if (option.get_expected_max() > 0) word += " " + valueText(option);  // a flag takes none
  if (!option.get_required()) word = "[" + word + "]";
  return option.get_items_expected_max() > 1 ? word + "..." : word;
}

std::string usageText(const CLI::App& command, const std::string& path, std::size_t width) {
  std::vector<std::string> words;
  for (const CLI::Option* option : listedOptions(command)) words.push_back(usageWord(*option));
  std::string text = wrapped("Usage: " + path + " ", words, width);
  std::string names;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    names += (names.empty() ? "" : "|") + sub->get_name();
  }
  if (names.empty()) return text + "Run '" + path + " --help' for details.\n";
  return text + "       " + path + " " + names + " ...\n" + "Run '" + path + " --help' for details, or '" + path +
         " COMMAND --help' for a command's.\n";
}

}  // namespace quorvane

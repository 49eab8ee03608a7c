// Recognising answer formats by name.
#include "results/answer_format.hpp"

#include <algorithm>
#include <cctype>

namespace quorvane {
namespace {

// Matches file names and format names to answer formats, and formats back to names. A file name
// counts by its ending in either case, a format name only when spelt exactly in lower case, and
// anything else gives nullopt.
bool endsWith(std::string_view name, std::string_view ending) {
  // The strict comparison means a bare ".csv" has no format. Only the name is lowered, so `ending`
  // must be lower case.
  return name.size() > ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::optional<AnswerFormat> answerFormatOfName(std::string_view fileName) {
  if (endsWith(fileName, ".csv.zst")) return AnswerFormat::kCsvZst;
  if (endsWith(fileName, ".csv")) return AnswerFormat::kCsv;
  if (endsWith(fileName, ".npy")) return AnswerFormat::kNpy;
  return std::nullopt;
}

std::optional<AnswerFormat> answerFormatNamed(std::string_view name) {
  if (name == "csv") return AnswerFormat::kCsv;
  if (name == "csv.zst") return AnswerFormat::kCsvZst;
  if (name == "npy") return AnswerFormat::kNpy;
  return std::nullopt;
}

const char* answerFormatName(AnswerFormat format) {
  switch (format) {
    case AnswerFormat::kCsv:
      return "csv";
    case AnswerFormat::kCsvZst:
      return "csv.zst";
    case AnswerFormat::kNpy:
      return "npy";
  }
  return "csv";
}

}  // namespace quorvane

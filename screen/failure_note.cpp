#include "screen/failure_note.h"

#include <string>
#include <string_view>

#include "core/screen_context.h"

namespace kt7 {
namespace {

std::string_view trimmed(std::string_view line) {
  constexpr std::string_view kEdges = " \r\n";
  const std::size_t first = line.find_first_not_of(kEdges);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kEdges) - first + 1);
}

std::string joined(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    std::string_view part = trimmed(line != nullptr ? line : "");
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

}  // namespace

void noteFailure(ScreenContext& kt, FailureOf of, std::initializer_list<const char*> lines) {
  kt.failure = {of, "", joined(lines)};
}

void noteOperationFailure(ScreenContext& kt, const char* operation,
                          std::initializer_list<const char*> lines) {
  kt.failure = {FailureOf::kOperation, operation, joined(lines)};
}

}  // namespace kt7

#pragma once
// The bash completion of kt7 driven as bash drives it: a shell without start-up files sources
// the script, is given a command line as COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD (the
// words split at COMP_WORDBREAKS, as bash splits them), calls the function that `complete`
// registered for the command, and prints COMPREPLY, one answer a line.
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "harness/tool_run.h"

namespace kt7::test {

// What bash runs for a completion; $1 the script, KT7_LINE the line up to the cursor.
inline const char* const kCompletionDriver = R"(
source "$1" || exit 90
line=$KT7_LINE
[[ -n ${KT7_WORDBREAKS+set} ]] && COMP_WORDBREAKS=$KT7_WORDBREAKS
COMP_LINE=$line
COMP_POINT=${#line}
# COMP_WORDS as bash makes them: blanks end a word, a run of word-break characters is a word of
# its own, a backslash keeps the next character in its word.
COMP_WORDS=()
word="" breaks=0
for ((i = 0; i < ${#line}; i++)); do
  c=${line:i:1}
  if [[ $c == "\\" ]]; then
    ((breaks)) && COMP_WORDS+=("$word") && word=""
    word+=${line:i:2}; ((i++)); breaks=0
  elif [[ $c == [[:space:]] ]]; then
    [[ -n $word ]] && COMP_WORDS+=("$word"); word=""; breaks=0
  elif [[ $COMP_WORDBREAKS == *"$c"* ]]; then
    ((!breaks)) && [[ -n $word ]] && COMP_WORDS+=("$word") && word=""
    word+=$c; breaks=1
  else
    ((breaks)) && COMP_WORDS+=("$word") && word=""
    word+=$c; breaks=0
  fi
done
COMP_WORDS+=("$word")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
command=${COMP_WORDS[0]}
registered=$(complete -p "${command##*/}" 2>/dev/null) || exit 91
function=${registered#*-F }
function=${function%% *}
previous=""
((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
"$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "$previous"
for answer in "${COMPREPLY[@]}"; do printf '%s\n' "$answer"; done
)";

struct Completion {
  int exitCode = -1;  // 90: the script did not load; 91: it registered nothing for the command
  std::vector<std::string> answers;
  std::string err;
};

// Completes `line` (the cursor at its end) with `script`, the commands found through `path`,
// in the folder `cwd`; `wordBreaks` replaces bash's COMP_WORDBREAKS when given.
inline Completion completeInBash(const std::string& script, const std::string& line,
                                 const std::string& path, const std::string& cwd,
                                 const char* wordBreaks = nullptr) {
  std::vector<std::string> argv = {"/usr/bin/env", "-C", cwd, "PATH=" + path, "KT7_LINE=" + line};
  if (wordBreaks != nullptr) argv.push_back(std::string("KT7_WORDBREAKS=") + wordBreaks);
  argv.insert(argv.end(), {"/bin/bash", "--norc", "--noprofile", "-c", kCompletionDriver,
                           "completion", script});
  ToolRun run = runTool(argv, std::chrono::seconds(60));
  Completion result;
  result.exitCode = run.exitCode.value_or(-1);
  result.err = run.err;
  std::istringstream lines(run.out);
  for (std::string answer; std::getline(lines, answer);) result.answers.push_back(answer);
  return result;
}

}  // namespace kt7::test

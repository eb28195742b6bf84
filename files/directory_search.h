#pragma once
// The directory search of the file dialogs, on the system's directories: DOS-like matching,
// hidden entries, the program's own file and our temporary files left out, and a stable order.
#include <string>
#include <string_view>
#include <vector>

namespace kt7 {

struct DirectoryEntry {
  std::string name;
  bool directory = false;
};

// The entries of `directory` (as typed, "\" or "/") whose names match `pattern`: "." and ".."
// first, then the others in name order. Hidden entries never appear; neither do files named
// `programName` or beginning with "$TMP". 0, or -1 when the directory cannot be read.
int searchDirectory(std::string_view directory, std::string_view pattern,
                    std::string_view programName, std::vector<DirectoryEntry>& entries);
// The file name of the running executable, without its directory; empty when it is unknown.
std::string runningProgramName();
// The entry of `directory` that `name` (no wildcards) means: the name itself when it exists
// exactly so, otherwise the first entry in name order that equals it without regard to case.
// 0 with `found` set, or -1 when there is none.
int findName(std::string_view directory, std::string_view name, std::string& found);

}  // namespace kt7

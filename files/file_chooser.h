#pragma once
// The file chooser of the load dialog: the entries of a directory that match a pattern, three to
// a row in a framed box, picked with the arrow keys and Enter. Each entry keeps its whole name;
// the list shows it cut to its cell.
#include <string>
#include <string_view>
#include <vector>

#include "files/directory_search.h"

namespace kt7 {

struct Kt7;

// The entries of the current directory that match `pattern`, the program's own file and the
// temporary files left out: their number, 0 when none matches, or -2 when the only entry is a
// directory (then `list` holds it alone).
int listDirectory(std::string_view pattern, std::vector<DirectoryEntry>& list);
// Lets the operator pick a file for `pattern` (empty: "*.*"): 0 with the file's full path in
// `path`, -1 when nothing matches or a drive or directory cannot be selected, 0x1B after Esc.
// The current directory is the same afterwards.
int chooseFile(Kt7& kt, std::string_view pattern, std::string& path);

}  // namespace kt7

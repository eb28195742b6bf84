#pragma once
// File names as the operator types them, read the DOS way on Linux: "\" and "/" both separate
// directories, there are no drives, wildcards match without regard to case, and the name's
// ending chooses the file format.
#include <string>
#include <string_view>

namespace kt7 {

bool isPathSeparator(char c);
// The name with every "\" turned into "/", for the system's calls.
std::string hostPath(std::string_view name);
// True for a name that begins with a drive letter and ":", which nothing here can select.
bool beginsWithDrive(std::string_view name);
bool hasWildcards(std::string_view name);
// DOS-like matching without regard to case: "*" any run of characters, "?" exactly one, and
// "*.*" every name, with a dot or without.
bool matchesPattern(std::string_view pattern, std::string_view name);
// Names that begin with "." other than "." and "..": the hidden entries of a directory.
bool isHiddenName(std::string_view name);
// The part after the last separator; the whole name when it has none.
std::string_view baseName(std::string_view path);

// A pattern cut at its last separator: the directory part before it ("\" itself when the
// separator is the first character; empty when there is none) and the file part after it.
struct PatternParts {
  std::string directory;
  std::string filePart;
};
PatternParts splitPattern(std::string_view pattern);

// The format a name's ending selects, without regard to case: ".HEX" Intel HEX, ".MOT" and ".S"
// Motorola S, anything else binary. `lenient` adds the endings of today's tools: ".S19", ".S28",
// ".S37", ".SREC", ".SX" Motorola S and ".IHEX", ".IHX" Intel HEX.
enum class FileFormat { kBinary, kIntelHex, kMotorola };
FileFormat formatOfName(std::string_view name, bool lenient = false);
// The name's ending, as written in it, when it is one that only `lenient` reads as a record
// format; empty otherwise.
std::string_view lenientEnding(std::string_view name);

}  // namespace kt7

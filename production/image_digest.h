#pragma once
// --image-sha256=FILE[,OFFSET]: the SHA-256 that --expect-sha256 wants for a file, loaded as a
// batch L=FILE[,OFFSET] would load it, without a port or a programmer.
#include <cstdint>
#include <string>

#include "core/program_options.h"
#include "platform/pc.h"

namespace kt7 {

// Prints the 64 digits of `file` loaded at `offset` on the standard output and the range on the
// error output: 0, or 2 when the file cannot be loaded (its reason on the error output, naming
// the option's `argument`).
int printImageSha256(platform::Pc& pc, const std::string& argument, const std::string& file,
                     std::int32_t offset, const ProgramOptions& options);

}  // namespace kt7

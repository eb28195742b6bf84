#pragma once
// Binary files: the buffer's plain image (loadBinary and saveBinary), which the buffer layer
// keeps because the move command copies through it too.
#include "buffer/binary_image.h"

#pragma once
// The upload of a device-side program image right after an accepted device set-up.
#include <cstdint>

#include "link/upload_images.h"

namespace kt7 {

struct LinkContext;

// Announces the image of `selector` (a DeviceTypeCode of 0xE7, 0x16, 0x6C or 0xB8), sends it
// paced by CTS and waits for the programmer's status letter: 0 for "T" or "G", -1 on any
// failure (reported here). CheckSum ends as the 16-bit sum of the bytes sent.
std::int16_t uploadProgram(LinkContext& kt, std::int16_t selector);
// The same for one image: header, echo, the bytes paced by CTS, the status letter.
std::int16_t uploadImage(LinkContext& kt, const UploadImage& image);

}  // namespace kt7

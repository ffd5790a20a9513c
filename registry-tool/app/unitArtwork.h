// The artwork of the information, diagnostics, about and options windows, drawn here rather than
// kept as files: a white window background under a title band, and the program's icon.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics.h"

namespace tessa {

// The colour step of steps of the way from one colour to another, opaque: the gradients of the
// windows' backgrounds.
uint32_t MixColour(uint32_t from, uint32_t to, int step, int steps);

// A picture each of whose rows has one colour, rowColour(y), made opaque.
fw::Picture RowsPicture(int width, int height, const std::function<uint32_t(int y)>& rowColour);

// White, with a blue band of bandHeight pixels at the top and a thin amber rule under it (none
// when bandHeight is 0). The window's title is written in white on the band.
fw::Picture WhiteBackgroundPicture(int width, int height, int bandHeight);

// The program's sign, size by size pixels: a stack of three registry blocks, the top one
// compacted.
fw::Picture ProgramIconPicture(int size);

// The small sign beside the update check: a circular arrow, size by size pixels.
fw::Picture UpdateIconPicture(int size);

}  // namespace tessa

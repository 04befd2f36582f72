#pragma once
// The "Unknown compression" notice drawn into a frame bitmap in place of a frame that cannot be
// converted, with a small built-in 5x7 font (no system fonts in the capture core).

#include "mylib/bitmap24.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pixmora {

// Height in pixels of one text line of the notice in bmp ("X" with its line gap); the second line
// starts at this row. The font is scaled with the bitmap's width so it stays readable.
int noticeLineHeight(const Bitmap24& bmp);

// Draws text with its top-left corner at (x, y): black glyphs on white cells, clipped to bmp.
// Printable ASCII only; other characters draw as '?'.
void drawNoticeText(Bitmap24& bmp, int x, int y, std::string_view text);

// Writes "Unknown compression" at (0, 0) and "DataSize: <size>  FourCC: <code>" one line below,
// the code as fourCCText gives it but "RGB" for 0. The rest of bmp keeps its content. Allocates
// nothing.
void drawUnknownCompressionNotice(Bitmap24& bmp, size_t size, uint32_t fourCC);

} // namespace pixmora

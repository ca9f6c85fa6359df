/*
 * Pairs a pointer to each embedded image with its size in bytes; the pointers refer to the data in
 * TessaranBinary, so the image bytes are not copied and must not be freed.
 */
#pragma once

#include <TessaranBinaryData.h>

// The embedded artwork under the names the editor uses.
namespace TessaranAssets
{
inline const char* const logoPng = TessaranBinary::logo_png;
inline const int logoPngSize = TessaranBinary::logo_pngSize;
inline const char* const diceIconSvg = TessaranBinary::dice_svg;
inline const int diceIconSvgSize = TessaranBinary::dice_svgSize;
inline const char* const undoIconSvg = TessaranBinary::undo_svg;
inline const int undoIconSvgSize = TessaranBinary::undo_svgSize;
inline const char* const redoIconSvg = TessaranBinary::redo_svg;
inline const int redoIconSvgSize = TessaranBinary::redo_svgSize;
}

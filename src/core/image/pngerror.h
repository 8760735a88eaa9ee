#pragma once
// libpng's error and warning callbacks, shared by the reader and the encoder. libpng leaves
// an error by longjmp, so its message is kept in a buffer with nothing to destroy.

#include <png.h>

namespace vorn::image {

struct PngMessage {
    char text[160] = "libpng failed";
};

// The error callback: its error pointer is a PngMessage, which gets the message; then it
// jumps back to the caller's setjmp.
void keepPngError(png_structp png, png_const_charp message);

// Warnings change nothing that is read or written.
void ignorePngWarning(png_structp png, png_const_charp message);

} // namespace vorn::image

#pragma once
// The instrument side of a capture, shared by the window and the command-line client:
// fetch the screen over an open link, invert its colours when asked.

#include "core/connection.h"

#include <cstddef>
#include <string>

namespace vorn::capture {

// Bytes at the front of the image that inversion leaves as they are.
inline constexpr std::size_t kInvertKeep = 65;

// Sends the screen query and reads the block. Blocks until the reply is complete or the
// link fails. A reply of zero bytes is a failure (EmptyReply): there is nothing to save.
RunResult fetch(Scpiclient& client);

// Every byte from offset 65 on becomes 255 - b; shorter input comes back unchanged.
std::string invertColors(std::string data);

} // namespace vorn::capture

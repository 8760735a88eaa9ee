#pragma once
// How far a block has come, in the figures both front ends show: megabytes of 10^6 bytes
// cut (not rounded) to one decimal, and the share cut to a whole percent, so that neither
// the total nor 100% shows before everything has come. A block of no bytes is complete.

#include <cstddef>
#include <string>

namespace vorn {

struct ProgressFigures {
    std::string received; // "3.1"
    std::string total;    // "6.2"
    unsigned percent = 0; // 50
};

ProgressFigures progressFigures(std::size_t received, std::size_t total);

} // namespace vorn

#pragma once
// The bytes one transfer brought, handed out from a cursor to the reads that follow: a
// link whose transfers are larger than what the client asks for at a time (a USB packet
// rule, a VXI-11 record, a USBTMC message) keeps them here.

#include <algorithm>
#include <cstddef>
#include <string>

namespace vorn::link {

class PendingBytes {
public:
    // The buffer the next transfer fills; what was not handed out is dropped.
    std::string& refill()
    {
        at_ = end_ = 0;
        bytes_.clear();
        return bytes_;
    }
    const std::string& bytes() const { return bytes_; }
    // From now on the bytes at [from, to) are handed out.
    void serve(std::size_t from, std::size_t to)
    {
        at_ = std::min(from, bytes_.size());
        end_ = std::clamp(to, at_, bytes_.size());
    }
    std::size_t left() const { return end_ - at_; }
    bool empty() const { return at_ == end_; }
    // Appends at most max of them to `into`.
    void handOut(std::string& into, std::size_t max)
    {
        const std::size_t n = std::min(max, left());
        into.append(bytes_, at_, n);
        at_ += n;
    }
    // Nothing is left to hand out (the buffer keeps its room).
    void clear() { at_ = end_ = 0; }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

} // namespace vorn::link

#pragma once
// XDR (RFC 4506) as the link's RPC messages carry it: big-endian 32-bit words, and
// variable-length opaque data as its length, its bytes and zero bytes up to a whole word.

#include "core/bigendian.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::link::vxi11::xdr {

inline void putWord(std::string& out, std::uint32_t word) { be::append32(out, word); }

inline void putOpaque(std::string& out, std::string_view bytes)
{
    putWord(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
    out.append((4 - bytes.size() % 4) % 4, '\0');
}

// Reads a message front to back and never past its end. A read that does not fit marks the
// reader bad for good and gives 0 or empty; the caller asks ok() once at the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint32_t word()
    {
        if (!ok_ || bytes_.size() - at_ < 4) {
            ok_ = false;
            return 0;
        }
        const std::uint32_t w = be::read(bytes_, at_, 4);
        at_ += 4;
        return w;
    }
    std::int32_t signedWord() { return static_cast<std::int32_t>(word()); }

    // Opaque data of at most `most` bytes. The padding must be there; what it holds is
    // not read (some peers leave it unset).
    std::string_view opaque(std::size_t most)
    {
        const std::uint32_t length = word();
        const std::size_t padded = (static_cast<std::size_t>(length) + 3) / 4 * 4;
        if (!ok_ || length > most || bytes_.size() - at_ < padded) {
            ok_ = false;
            return {};
        }
        const std::string_view data = bytes_.substr(at_, length);
        at_ += padded;
        return data;
    }

    bool ok() const { return ok_; }
    // Whether every byte has been read, and all of it fitted.
    bool done() const { return ok_ && at_ == bytes_.size(); }
    // What has not been read yet.
    std::string_view rest() const { return ok_ ? bytes_.substr(at_) : std::string_view(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

} // namespace vorn::link::vxi11::xdr

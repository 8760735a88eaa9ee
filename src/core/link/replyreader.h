#pragma once
// One binary reply's framing, read as its bytes arrive, strictly and in one place: an IEEE
// 488.2 definite-length block "#" n L, an indefinite-length one "#0", or a bare BMP, PNG or
// JPEG with no header at all, ending where the image's own format says
// (image/imageend.h). A short printable prefix before the "#" (a command header echoed by
// an instrument whose headers are on) is skipped. Nothing here waits for data to stop.

#include "core/image/imageend.h"
#include "core/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::link {

class ReplyReader {
public:
    // The longest prefix skipped before a block's "#".
    static constexpr std::size_t kMaxPrefix = 32;

    enum class Step { More, Done, Failed };
    enum class Form { Unknown, Block, Indefinite, Image };

    // keepHeader: the block's header stays in front of its data (SCPI_BIN). linkMarksEnds:
    // the link tells where a message ends (VXI-11 END, USBTMC EOM); a "#0" block then ends
    // there, on a raw socket at the end of the image it holds.
    ReplyReader(bool keepHeader, bool linkMarksEnds) : keep_header_(keepHeader), marks_ends_(linkMarksEnds) {}

    // The port appends what arrives here; then advance says what it makes of it.
    std::string& buffer() { return data_; }
    // messageEnded: the link says the last byte that came ended its message.
    Step advance(bool messageEnded);

    // Done: the reply's data (with the block's header when kept); what came after it is
    // dropped. Failed: why (NotABlock: its first bytes; Unterminated: what is wrong).
    std::string take();
    Failure why() const { return why_; }
    const std::string& detail() const { return detail_; }

    Form form() const { return form_; }
    // The bytes skipped before the "#"; empty when none.
    const std::string& prefix() const { return prefix_; }
    // The bytes before the data: the prefix and the block's header.
    std::size_t headerBytes() const { return prefix_.size() + header_size_; }
    // What the data holds so far and what its header states (0: unknown), for a progress line.
    std::size_t received() const;
    std::size_t total() const;
    // Done with nothing after the end: a line end the instrument sends after a bare image
    // may still be on its way, and is not part of the next reply.
    bool lineEndMayFollow() const { return line_end_may_follow_; }

private:
    // The bytes of the header kept in front of the data.
    std::size_t keptHeader() const { return keep_header_ ? header_size_ : 0; }
    Step start(bool messageEnded);
    Step header(bool messageEnded);
    Step image(std::size_t from, bool messageEnded);
    Step done(std::size_t length, bool messageEnded);
    Step fail(Failure why, std::string seen);

    bool keep_header_;
    bool marks_ends_;
    std::string data_;
    Form form_ = Form::Unknown;
    std::size_t header_size_ = 0; // the header's, kept or not
    std::size_t length_ = 0; // a definite block's
    std::optional<image::ImageEnd> image_;
    std::string prefix_;
    Failure why_ = Failure::None;
    std::string detail_;
    bool line_end_may_follow_ = false;
};

// What one reply leaves for the next on the same link: a bare image may be followed by a
// line end that came after its read had ended; it belongs to no reply.
class ReplyEnds {
public:
    // After a reply: the reader says whether such a line end may still come.
    void after(const ReplyReader& reader) { line_end_may_follow_ = reader.lineEndMayFollow(); }
    // A new link: nothing is left.
    void reset() { line_end_may_follow_ = false; }
    // Drops that line end, when one may follow, from the start of what the next reply's
    // first read brought. False while it cannot be told yet (a lone CR): read on.
    bool dropLineEnd(std::string& data);

private:
    bool line_end_may_follow_ = false;
};

} // namespace vorn::link

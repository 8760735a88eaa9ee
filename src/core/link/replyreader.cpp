#include "core/link/replyreader.h"

#include "core/image/screenformat.h"

#include <algorithm>
#include <charconv>

namespace vorn::link {
namespace {

enum class Match { No, Maybe, Yes };

// Whether `data` starts with an image's signature, or may once more has come.
Match imageSignature(std::string_view data, image::ScreenFormat& format)
{
    Match best = Match::No;
    for (const image::Signature& s : image::kSignatures) {
        if (data.size() >= s.bytes.size() && data.starts_with(s.bytes)) {
            format = s.format;
            return Match::Yes;
        }
        if (data.size() < s.bytes.size() && s.bytes.starts_with(data))
            best = Match::Maybe;
    }
    return best;
}

bool printable(char c) { return c >= 0x20 && c <= 0x7e; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What a refusal names of the reply: its first bytes.
std::string firstBytes(std::string_view data) { return std::string(data.substr(0, 11)); }

} // namespace

ReplyReader::Step ReplyReader::advance(bool messageEnded)
{
    switch (form_) {
    case Form::Unknown:
        return start(messageEnded);
    case Form::Block: {
        // On a raw socket a block ends when a byte after it has come (nothing else tells
        // its end from a stall); a link that marks message ends may end it with its last byte.
        const std::size_t data = data_.size() - keptHeader();
        if (data > length_ || (data == length_ && messageEnded))
            return done(keptHeader() + length_, messageEnded && data == length_);
        return Step::More;
    }
    case Form::Indefinite:
        if (!marks_ends_)
            return image(keptHeader(), messageEnded);
        if (messageEnded) {
            // The block's terminator is NL with END; the NL is not data.
            const bool nl = data_.size() > keptHeader() && data_.back() == '\n';
            return done(data_.size() - (nl ? 1 : 0), true);
        }
        if (data_.size() - keptHeader() > image::kMaxBareImage)
            return fail(Failure::Unterminated, "#0 and more than " + std::to_string(image::kMaxBareImage) + " bytes");
        return Step::More;
    case Form::Image:
        return image(0, messageEnded);
    }
    return Step::More;
}

ReplyReader::Step ReplyReader::start(bool messageEnded)
{
    image::ScreenFormat format = image::ScreenFormat::Unknown;
    switch (imageSignature(data_, format)) {
    case Match::Yes:
        form_ = Form::Image;
        image_.emplace(format);
        return image(0, messageEnded);
    case Match::Maybe:
        return Step::More;
    case Match::No:
        break;
    }
    for (std::size_t i = 0; i < data_.size() && i <= kMaxPrefix; ++i) {
        if (data_[i] == '#') {
            if (i > 0) { // the header may come in a later read: the prefix is kept once
                prefix_ = data_.substr(0, i);
                data_.erase(0, i);
            }
            return header(messageEnded);
        }
        if (!printable(data_[i]))
            break;
    }
    if (data_.size() <= kMaxPrefix && std::all_of(data_.begin(), data_.end(), printable))
        return Step::More;
    return fail(Failure::NotABlock, firstBytes(data_));
}

ReplyReader::Step ReplyReader::header(bool messageEnded)
{
    if (data_.size() < 2)
        return Step::More;
    const char digits = data_[1];
    std::size_t size = 2;
    if (digits == '0') {
        form_ = Form::Indefinite;
    } else if (digits >= '1' && digits <= '9') {
        size += static_cast<std::size_t>(digits - '0');
        if (data_.size() < size)
            return Step::More;
        if (!std::all_of(data_.begin() + 2, data_.begin() + static_cast<std::ptrdiff_t>(size), isDigit))
            return fail(Failure::NotABlock, data_.substr(0, size));
        std::from_chars(data_.data() + 2, data_.data() + size, length_);
        form_ = Form::Block;
    } else {
        return fail(Failure::NotABlock, data_.substr(0, 2));
    }
    header_size_ = size;
    if (!keep_header_)
        data_.erase(0, size);
    return advance(messageEnded);
}

ReplyReader::Step ReplyReader::image(std::size_t from, bool messageEnded)
{
    const std::string_view inner = std::string_view(data_).substr(from);
    if (!image_) {
        // "#0" on a link that marks no message end: the image inside ends it.
        image::ScreenFormat format = image::ScreenFormat::Unknown;
        const Match match = imageSignature(inner, format);
        if (match == Match::Maybe || inner.empty())
            return Step::More;
        if (match == Match::No)
            return fail(Failure::Unterminated, "an indefinite-length block on a link that marks no message end holds no image");
        image_.emplace(format);
    }
    switch (image_->advance(inner)) {
    case image::ImageEnd::State::Ended: {
        const std::size_t end = from + image_->end();
        return done(end, messageEnded && data_.size() == end);
    }
    case image::ImageEnd::State::Bad:
        return fail(Failure::Unterminated, image_->why());
    case image::ImageEnd::State::More:
        break;
    }
    return Step::More;
}

ReplyReader::Step ReplyReader::done(std::size_t length, bool endedThere)
{
    line_end_may_follow_ = form_ != Form::Block && !endedThere && data_.size() == length;
    data_.resize(length);
    return Step::Done;
}

ReplyReader::Step ReplyReader::fail(Failure why, std::string seen)
{
    why_ = why;
    detail_ = std::move(seen);
    return Step::Failed;
}

std::string ReplyReader::take() { return std::move(data_); }

std::size_t ReplyReader::received() const
{
    if (form_ == Form::Unknown)
        return 0;
    const std::size_t data = data_.size() - std::min(keptHeader(), data_.size());
    return form_ == Form::Block ? std::min(data, length_) : data;
}

std::size_t ReplyReader::total() const
{
    if (form_ == Form::Block)
        return length_;
    return image_ ? image_->stated() : 0;
}

bool ReplyEnds::dropLineEnd(std::string& data)
{
    if (!line_end_may_follow_ || data.empty())
        return true;
    if (data == "\r")
        return false;
    line_end_may_follow_ = false;
    if (data.starts_with("\r\n"))
        data.erase(0, 2);
    else if (data.starts_with('\n'))
        data.erase(0, 1);
    return true;
}

} // namespace vorn::link

#include "core/link/connection.h"

#include "core/diag.h"
#include "core/link/defport.h"
#include "core/link/replyreader.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>

namespace vorn::link {
namespace {

// Both readers ask the port for at most this many bytes per read.
constexpr std::size_t kReadChunk = 32768;
// The header form "#" n L can state at most 9 length digits.
constexpr std::size_t kMaxBlockLength = 999'999'999;
// The most a block read sets aside on the header's word alone (a 1920 x 1080 screen at
// 32 bits fits). One allocation of the final size lets the allocator reuse it from one
// capture to the next; beyond this the buffer grows with what arrives.
constexpr std::size_t kBlockReserveLimit = 8u << 20;

std::string makeScpiBinHead(std::size_t dataSize)
{
    const std::string digits = std::to_string(dataSize);
    return "#" + std::to_string(digits.size()) + digits;
}

template <typename T>
std::string plainText(T number)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, number);
    return std::string(buf, r.ptr);
}

std::string strArgsText(const Arg::Value& value)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const std::vector<std::string>& texts) const
        {
            std::string joined;
            for (std::size_t i = 0; i < texts.size(); ++i)
                joined += (i == 0 ? "" : ",") + texts[i];
            return joined;
        }
        std::string operator()(long long n) const { return plainText(n); }
        std::string operator()(double x) const { return plainText(x); }
        // A byte string with STR_ARGS is sent as it is.
        std::string operator()(Bytes b) const { return std::string(b.data); }
    };
    return std::visit(Visitor{}, value);
}

} // namespace

Scpiclient::Scpiclient(bool debugOut) : debug_out_(debugOut) { _install(std::make_unique<DEFPort>()); }

void Scpiclient::_install(std::unique_ptr<IPort> port)
{
    ends_.reset();
    port_ = std::move(port);
    port_->watch(cancel_);
    port_->limitReplyWait(reply_limit_);
}

void Scpiclient::watch(const CancelFlag* cancel)
{
    cancel_ = cancel;
    port_->watch(cancel_);
}

void Scpiclient::limitReplyWait(std::optional<std::chrono::milliseconds> wait)
{
    reply_limit_ = wait;
    port_->limitReplyWait(wait);
}

bool Scpiclient::reset(PORT type, const DevInfoList& devInfoList)
{
    port_->close();
    switch (type) {
    case PORT::USB: {
        const auto* matchers = std::get_if<Matchers>(&devInfoList);
        _install(std::make_unique<usb::USBPort>(matchers ? *matchers : Matchers{}));
        return true;
    }
    case PORT::TCP: {
        const auto* endpoints = std::get_if<TcpEndpoints>(&devInfoList);
        _install(std::make_unique<tcp::TCPPort>(endpoints ? *endpoints : TcpEndpoints{}));
        return true;
    }
    }
    return false;
}

bool Scpiclient::reset(int type, const DevInfoList& devInfoList) { return reset(static_cast<PORT>(type), devInfoList); }

void Scpiclient::reset(std::unique_ptr<IPort> port)
{
    port_->close();
    _install(port ? std::move(port) : std::make_unique<DEFPort>());
}

Result<std::string> Scpiclient::_build_line(CMD_TYPE cmdType, std::string_view cmd, const Arg& args) const
{
    std::string line(cmd);
    line += ' ';
    if (cmdType == CMD_TYPE::STR_ARGS) {
        line += strArgsText(args.value());
    } else {
        const auto* bytes = std::get_if<Bytes>(&args.value());
        if (!bytes) {
            diag::say("arg need bytes type!");
            return failed<std::string>(Failure::BadArgument);
        }
        if (cmdType == CMD_TYPE::RAW_BIN_ARG) {
            if (bytes->data.size() > kMaxBlockLength) {
                diag::say("arg too long for bin head!");
                return failed<std::string>(Failure::ArgumentTooLong);
            }
            line += makeScpiBinHead(bytes->data.size());
        } else if (cmdType != CMD_TYPE::SCPI_BIN_ARG) {
            diag::say("unsupported argument type!");
            return failed<std::string>(Failure::BadArgument);
        }
        line += bytes->data;
    }
    line += '\n';
    return line;
}

RunResult Scpiclient::run(CMD_TYPE cmdType, RET_TYPE retType, std::string_view cmd, const Arg& args)
{
    const auto line = _build_line(cmdType, cmd, args);
    if (!line)
        return line.why;
    const auto sent = port_->write(line.value);
    if (debug_out_)
        diag::say("send cmd:", sent.ok(), ", ", sent.value, "bytes");
    if (!sent)
        return failed<std::string>(sent.why, {}, sent.detail);

    RunResult result;
    switch (retType) {
    case RET_TYPE::STRING:
        result = _read_string();
        break;
    case RET_TYPE::RAW_BIN:
        result = _read_binary(false);
        break;
    case RET_TYPE::SCPI_BIN:
        result = _read_binary(true);
        break;
    case RET_TYPE::NO_RET:
        break;
    default:
        result = failed<std::string>(Failure::BadArgument);
        diag::say("unsupported return type!");
    }
    if (debug_out_)
        diag::say("recv data:", result.ok(), ", ", result.value.size(), "bytes");
    return result;
}

RunResult Scpiclient::_read_string()
{
    std::string data;
    Status status = Failure::Failed;
    for (;;) {
        const std::size_t before = data.size();
        const Status got = port_->readAppend(data, kReadChunk);
        if (got && !ends_.dropLineEnd(data))
            continue;
        const auto lf = data.find('\n', std::min(before, data.size()));
        if (lf != std::string::npos) {
            data.resize(lf); // the LF and whatever followed it are dropped
            status = got;
            break;
        }
        if (port_->isclosed()) {
            status = got ? Status(Failure::PeerClosed) : got;
            diag::say("port is closed!");
            break;
        }
    }
    // Ill-formed UTF-8 from the instrument becomes U+FFFD; the text stays valid UTF-8.
    return {status.why, text::validUtf8(data), status.detail};
}

RunResult Scpiclient::_read_binary(bool head)
{
    ReplyReader reader(head, port_->marksMessageEnds());
    std::string& data = reader.buffer();
    bool framed = false; // the reply's form is known (and told)
    std::size_t fed = 0;  // bytes the port has handed over
    for (;;) {
        const std::size_t received = reader.received();
        const std::size_t before = data.size();
        const Status ok = port_->readAppend(data, kReadChunk);
        if (ok && !ends_.dropLineEnd(data))
            continue;
        // What this read brought beyond the header, as the debug lines count it.
        std::size_t got = data.size() - std::min(before, data.size());
        fed += got;
        const ReplyReader::Step step = ok ? reader.advance(port_->atMessageEnd()) : ReplyReader::Step::More;
        if (step == ReplyReader::Step::Failed) {
            // The link is at an unknown place in the reply: it is closed.
            port_->close();
            diag::say("had error in get bin head");
            return failed<std::string>(reader.why(), std::string(), reader.detail());
        }
        if (!framed && reader.form() != ReplyReader::Form::Unknown) {
            framed = true;
            got = fed - reader.headerBytes();
            _told_form(reader);
            // The stated length is only the peer's claim, so what it reserves is bounded.
            data.reserve(data.size() + std::min(reader.total(), kBlockReserveLimit) + kReadChunk);
            if (progress_ && reader.total() != 0)
                progress_(0, reader.total());
        }
        if (debug_out_ && framed) {
            diag::say(static_cast<bool>(ok), got);
            diag::say(received, reader.total());
        }
        const std::size_t total = reader.total();
        if (step == ReplyReader::Step::Done) {
            if (progress_ && total != 0 && received < total)
                progress_(total, total);
            ends_.after(reader);
            return reader.take();
        }
        if (progress_ && total != 0 && reader.received() > received)
            progress_(reader.received(), total);
        if (!ok || port_->isclosed()) {
            diag::say(framed ? "port is closed!" : "had error in get bin head");
            return failed<std::string>(ok ? Failure::PeerClosed : ok.why, reader.take(), ok.detail);
        }
    }
}

void Scpiclient::_told_form(const ReplyReader& reader) const
{
    if (!debug_out_)
        return;
    if (!reader.prefix().empty())
        diag::say("reply reader: skipped before the block: \"" + reader.prefix() + "\"");
    switch (reader.form()) {
    case ReplyReader::Form::Block:
        diag::say(reader.total());
        break;
    case ReplyReader::Form::Indefinite:
        diag::say("reply reader: an indefinite-length block (#0), read to its end");
        break;
    case ReplyReader::Form::Image:
        diag::say("reply reader: an image with no length header, read to its own end");
        break;
    case ReplyReader::Form::Unknown:
        break;
    }
}

} // namespace vorn::link

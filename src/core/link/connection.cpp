#include "core/link/connection.h"

#include "core/diag.h"
#include "core/link/defport.h"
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

Scpiclient::Scpiclient(bool debugOut) : debug_out_(debugOut) { _install(std::make_unique<DEFPort>()); }

void Scpiclient::_install(std::unique_ptr<IPort> port)
{
    port_ = std::move(port);
    port_->watch(cancel_);
}

void Scpiclient::watch(const CancelFlag* cancel)
{
    cancel_ = cancel;
    port_->watch(cancel_);
}

bool Scpiclient::reset(PORT type, const DevInfoList& devInfoList)
{
    port_->close();
    switch (type) {
    case PORT::USB: {
        const auto* matchers = std::get_if<Matchers>(&devInfoList);
        _install(std::make_unique<USBPort>(matchers ? *matchers : Matchers{}));
        return true;
    }
    case PORT::TCP: {
        const auto* endpoints = std::get_if<TcpEndpoints>(&devInfoList);
        _install(std::make_unique<TCPPort>(endpoints ? *endpoints : TcpEndpoints{}));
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
        return sent.why;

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
        const auto lf = data.find('\n', before);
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
    return {status.why, text::validUtf8(data)};
}

// TCP may split the header anywhere, so both pieces are read until complete.
Status Scpiclient::_read_exactly(std::size_t count, std::string& into)
{
    const std::size_t target = into.size() + count;
    while (into.size() < target) {
        if (const Status got = port_->readAppend(into, target - into.size()); !got)
            return got;
    }
    return {};
}

Scpiclient::BinHead Scpiclient::_get_scpi_bin_head_()
{
    BinHead head;
    head.status = _read_exactly(2, head.header);
    if (head.status) {
        // Strict form only: "#", a digit 1-9, that many decimal digits. Anything else
        // (including "#0", the indefinite form) leaves the link in an unknown place in
        // the reply, so the port is closed and the block read fails.
        const std::string& h = head.header;
        const bool lead = h[0] == '#' && h[1] >= '1' && h[1] <= '9';
        if (lead)
            head.status = _read_exactly(static_cast<std::size_t>(h[1] - '0'), head.header);
        if (!lead || (head.status && !std::all_of(h.begin() + 2, h.end(), isDigit))) {
            head.status = Failure::NotABlock;
            port_->close();
        } else if (head.status) {
            std::from_chars(h.data() + 2, h.data() + h.size(), head.length);
        }
    }
    if (!head.status)
        diag::say("had error in get bin head");
    return head;
}

RunResult Scpiclient::_read_binary(bool head)
{
    BinHead bin = _get_scpi_bin_head_();
    if (debug_out_)
        diag::say(bin.length);
    if (!bin.status)
        return failed<std::string>(bin.status.why, std::string(),
                                   bin.status.why == Failure::NotABlock ? std::move(bin.header) : std::string());
    // The declared length is only the peer's claim, so what it reserves is bounded.
    std::string data = head ? bin.header : std::string();
    data.reserve(data.size() + std::min(bin.length, kBlockReserveLimit) + kReadChunk);
    std::size_t received = 0;
    if (progress_)
        progress_(0, bin.length);
    for (;;) {
        const std::size_t before = data.size();
        const Status ok = port_->readAppend(data, kReadChunk);
        const std::size_t got = data.size() - before;
        if (debug_out_) {
            diag::say(static_cast<bool>(ok), got);
            diag::say(received, bin.length);
        }
        if (ok) {
            if (received + got <= bin.length) {
                received += got;
                if (progress_ && got > 0)
                    progress_(received, bin.length);
            } else {
                // The block's last bytes may come in the same read as the LF after it.
                if (progress_ && received < bin.length)
                    progress_(bin.length, bin.length);
                data.resize(before + (bin.length - received)); // drops the LF and what followed
                return data;
            }
        }
        if (port_->isclosed()) {
            diag::say("port is closed!");
            return failed<std::string>(ok ? Failure::PeerClosed : ok.why, std::move(data));
        }
    }
}

} // namespace vorn::link

#include "support/scope_kinds.h"

#include "support/scope_simulator.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

namespace vorn::test {
namespace {

std::string upper(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The quoted name after `head` ("MMEMORY:DATA? 'x'" -> x); nullopt when the line is not that command.
std::optional<std::string> quotedAfter(std::string_view line, std::string_view head)
{
    if (!upper(line).starts_with(head))
        return std::nullopt;
    std::string_view rest = trimmed(line.substr(head.size()));
    if (rest.size() < 2 || (rest.front() != '\'' && rest.front() != '"') || rest.back() != rest.front())
        return std::nullopt;
    return std::string(rest.substr(1, rest.size() - 2));
}

ScopeReply block(std::string_view body) { return {blockHeader(body.size()), body, "\n"}; }
ScopeReply text(std::string_view line) { return {{}, line, "\n"}; }

} // namespace

std::optional<SimKind> simKindNamed(std::string_view name)
{
    constexpr std::pair<std::string_view, SimKind> names[] = {
        {"keysight", SimKind::InfiniiVision}, {"sdump", SimKind::HcopySdump},         {"rs-hmo", SimKind::RsHmo},
        {"rs-file", SimKind::RsFile},         {"siglent", SimKind::Siglent},          {"tek-hardcopy", SimKind::TekHardcopy},
        {"tek-file", SimKind::TekFile},
    };
    for (const auto& [text, kind] : names)
        if (text == name)
            return kind;
    return std::nullopt;
}

KindInstrument::KindInstrument(SimKind kind) : kind_(kind) {}

std::string_view KindInstrument::identity() const
{
    switch (kind_) {
    case SimKind::InfiniiVision:
        return "KEYSIGHT TECHNOLOGIES,DSO-X 2024A,MY12345678,02.50.2019022736";
    case SimKind::HcopySdump:
        return "Keysight Technologies,34465A,MY54500001,A.03.00-02.40-03.00-00.52-03-02";
    case SimKind::RsHmo:
        return "Rohde&Schwarz,HMO1202,123456,05.886";
    case SimKind::RsFile:
        return "Rohde&Schwarz,RTO,1316.1000k14/200153,1.30.0.25";
    case SimKind::Siglent:
        return "Siglent Technologies,SDS1104X-E,SDSMMEBC1R1234,8.2.6.1.37R9";
    case SimKind::TekHardcopy:
        return "TEKTRONIX,MSO2024B,C012345,CF:91.1CT FV:v1.56 DPO2000B";
    case SimKind::TekFile:
        return "TEKTRONIX,MSO64,C054321,CF:91.1CT FV:1.30.6.1196";
    }
    return {};
}

const std::string& KindInstrument::image() const
{
    return kind_ == SimKind::Siglent ? scopeScreenBmp() : scopeScreenPng();
}

std::string_view KindInstrument::extension() const { return kind_ == SimKind::Siglent ? ".bmp" : ".png"; }

bool KindInstrument::asksScreen(std::string_view line) const
{
    const std::string u = upper(trimmed(line));
    switch (kind_) {
    case SimKind::InfiniiVision:
        return u == ":DISPLAY:DATA? PNG,COLOR";
    case SimKind::HcopySdump:
        return u == "HCOPY:SDUMP:DATA?";
    case SimKind::RsHmo:
        return u == "HCOPY:DATA?";
    case SimKind::RsFile:
        return u.starts_with("MMEMORY:DATA?");
    case SimKind::Siglent:
        return u == "SCDP";
    case SimKind::TekHardcopy:
        return u == "HARDCOPY START";
    case SimKind::TekFile:
        return u.starts_with("FILESYSTEM:READFILE");
    }
    return false;
}

std::optional<ScopeReply> KindInstrument::answer(std::string_view line)
{
    line = trimmed(line);
    const std::string u = upper(line);
    std::lock_guard lock(mutex_);
    if (u == "*IDN?")
        return text(identity());
    // A PNG only once its format was chosen; before, the instrument's own BMP.
    const std::string_view screen = png_ ? std::string_view(scopeScreenPng()) : std::string_view(scopeScreenBmp());
    switch (kind_) {
    case SimKind::InfiniiVision:
        if (u == ":DISPLAY:DATA? PNG,COLOR")
            return block(scopeScreenPng());
        break;
    case SimKind::HcopySdump:
        if (u == "HCOPY:SDUMP:DATA:FORMAT PNG")
            png_ = true;
        else if (u == "HCOPY:SDUMP:DATA?")
            return block(screen);
        break;
    case SimKind::RsHmo:
        if (u == "HCOPY:FORMAT PNG")
            png_ = true;
        else if (u == "HCOPY:DATA?")
            return block(screen);
        break;
    case SimKind::RsFile:
        if (u == "HCOPY:DEVICE:LANGUAGE PNG")
            png_ = true;
        else if (auto name = quotedAfter(line, "MMEMORY:NAME"))
            name_ = *name;
        else if (u == "HCOPY:IMMEDIATE" && png_ && !name_.empty())
            files_.insert(name_);
        else if (u == "*OPC?")
            return text("1");
        else if (auto read = quotedAfter(line, "MMEMORY:DATA?"); read && files_.contains(*read))
            return block(scopeScreenPng());
        else if (auto gone = quotedAfter(line, "MMEMORY:DELETE"))
            erase(*gone);
        break;
    case SimKind::Siglent:
        if (u == "SCDP")
            return ScopeReply{{}, scopeScreenBmp(), {}}; // the bare file, nothing after it
        break;
    case SimKind::TekHardcopy:
        if (u == "SAVE:IMAGE:FILEFORMAT PNG")
            png_ = true;
        else if (u == "HARDCOPY START" && png_)
            return ScopeReply{{}, scopeScreenPng(), "\n"}; // bare, with a line end after it
        break;
    case SimKind::TekFile:
        if (auto saved = quotedAfter(line, "SAVE:IMAGE"))
            files_.insert(*saved);
        else if (u == "*OPC?")
            return text("1");
        else if (auto read = quotedAfter(line, "FILESYSTEM:READFILE"); read && files_.contains(*read))
            return ScopeReply{{}, scopeScreenPng(), {}};
        else if (auto gone = quotedAfter(line, "FILESYSTEM:DELETE"))
            erase(*gone);
        break;
    }
    return std::nullopt;
}

std::set<std::string> KindInstrument::files() const
{
    std::lock_guard lock(mutex_);
    return files_;
}

void KindInstrument::erase(const std::string& file)
{
    files_.erase(file);
    changed_.notify_all();
}

bool KindInstrument::holdsNoFileSoon() const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return files_.empty(); });
}

} // namespace vorn::test

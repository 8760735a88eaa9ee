#pragma once
// The instrument's command set, shared by the simulated oscilloscope (TCP) and the
// emulated USB instrument, so that both answer alike.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::test {

enum class ScopeQuery {
    None,       // not a query (no "?"): no answer
    Identity,   // "*IDN?"
    Screen,     // ":display:data?", any letter case, also ":DISP:DATA?", the colon optional
    ScreenPng,  // the same with the argument "png": the screen as a PNG
    ScreenJpeg, // the same with the argument "jpeg" (or "jpg"): a JPEG
    Other,      // any other query
};

// One command line, without its LF.
ScopeQuery classifyLine(std::string_view line);

// "#", the number of digits, the size in decimal.
std::string blockHeader(std::size_t size);

bool isScreenQuery(ScopeQuery query);

struct ScopeBehaviour;

// An answer as it goes out: head, body, tail. The body views the screen or the behaviour's
// own bytes, so it lasts as long as the behaviour it came from.
struct ScopeReply {
    std::string head;
    std::string_view body;
    std::string_view tail;
};

// The answer to a command line (without its LF) under the knobs that choose answers
// (silent, kind, nameless, reply, identity, screenBody, sendLf); nullopt for none. How it
// is sent is the server's.
std::optional<ScopeReply> scopeReply(std::string_view line, const ScopeBehaviour& b);
// Whether the line asks for the screen, of the behaviour's kind when it has one.
bool asksScreen(std::string_view line, const ScopeBehaviour& b);

} // namespace vorn::test

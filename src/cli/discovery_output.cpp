#include "cli/discovery_output.h"

#include <cstdio>

namespace vorn::cli {
namespace {

std::string address(const discovery::Found& f) { return link::net::dottedDecimal(f.address); }

// A JSON string (RFC 8259): the text is UTF-8 already; quotes, backslashes and control
// characters are escaped.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The cast in the condition keeps UTF-8 bytes such as 0xc3 from comparing as negative
            // where char is signed. A newline becomes a backslash and u000a: six characters and
            // the terminator, which fit the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::string discoveryLines(const std::vector<discovery::Found>& found)
{
    std::string out;
    for (const discovery::Found& f : found) {
        out += address(f) + ":" + std::to_string(f.port) + "  ";
        out += f.identity ? instrument::identityText(*f.identity) : std::string("(no answer to *IDN?)");
        out += "  " + discovery::methodsText(f.methods) + "  " + link::resourceText(f.resource) + "\n";
    }
    return out;
}

std::string discoveryJson(const std::vector<discovery::Found>& found)
{
    std::string out = "[";
    for (const discovery::Found& f : found) {
        if (out.size() > 1)
            out += ",";
        out += "\n  {\"address\":" + jsonString(address(f)) + ",\"port\":" + std::to_string(f.port);
        const auto name = [&](std::string_view key, const std::string* value) {
            out += ",\"" + std::string(key) + "\":" + (value ? jsonString(*value) : std::string("null"));
        };
        name("maker", f.identity ? &f.identity->maker : nullptr);
        name("model", f.identity ? &f.identity->model : nullptr);
        name("serial", f.identity ? &f.identity->serial : nullptr);
        out += std::string(",\"identified\":") + (f.identity ? "true" : "false") + ",\"found_by\":[";
        if (f.methods & discovery::Vxi11)
            out += "\"vxi-11\"";
        if (f.methods & discovery::Mdns)
            out += std::string(f.methods & discovery::Vxi11 ? "," : "") + "\"mdns\"";
        out += "]";
        name("instance", f.instance.empty() ? nullptr : &f.instance);
        const std::string resource = link::resourceText(f.resource);
        name("resource", &resource);
        out += "}";
    }
    return out + (found.empty() ? "]\n" : "\n]\n");
}

} // namespace vorn::cli

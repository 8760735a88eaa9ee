// A stand-in for a maker's visa64.dll, for the tests under Wine: the VISA calls a raw
// exchange needs, answered by a simulated oscilloscope over TCP as if it were a USBTMC
// instrument that a VISA driver holds.
//
//   VORN_VISA_STANDIN           the simulator's TCP port on 127.0.0.1; unset: no instrument
//   VORN_VISA_STANDIN_RESOURCE  the instrument's resource string
//                               (default USB0::0x0957::0x1796::VISA001::INSTR)
//   VORN_VISA_STANDIN_LOG       a file that gets one line per viOpen, viSetAttribute, viClose
//
// A read ends where one receive does: END is not known over TCP, and the link under test
// reads to the block's own length.

#include <winsock2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

using ViStatus = std::int32_t;
using ViSession = std::uint32_t;
using ViAttrState = std::uint64_t;

constexpr ViStatus kSuccess = 0;
constexpr ViStatus kSuccessMaxCount = 0x3FFF0006;
constexpr ViStatus kErrorResourceNotFound = static_cast<ViStatus>(0xBFFF0011u);
constexpr ViStatus kErrorTimeout = static_cast<ViStatus>(0xBFFF0015u);
constexpr ViStatus kErrorInvalidObject = static_cast<ViStatus>(0xBFFF000Eu);
constexpr ViStatus kErrorConnectionLost = static_cast<ViStatus>(0xBFFF00A6u);
constexpr ViStatus kErrorSystem = static_cast<ViStatus>(0xBFFF0000u);
constexpr std::uint32_t kAttrTimeout = 0x3FFF001A;
constexpr ViSession kManager = 1;
constexpr ViSession kFindList = 2;

std::string env(const char* name, const char* otherwise = "")
{
    char value[512];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string(otherwise);
}

std::string resourceName() { return env("VORN_VISA_STANDIN_RESOURCE", "USB0::0x0957::0x1796::VISA001::INSTR"); }

void log(const std::string& line)
{
    const std::string path = env("VORN_VISA_STANDIN_LOG");
    if (path.empty())
        return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::mutex mutex;
std::map<ViSession, SOCKET> sessions;
ViSession nextSession = 100;

SOCKET socketOf(ViSession vi)
{
    std::lock_guard lock(mutex);
    const auto it = sessions.find(vi);
    return it == sessions.end() ? INVALID_SOCKET : it->second;
}

} // namespace

extern "C" {

__declspec(dllexport) ViStatus viOpenDefaultRM(ViSession* rm)
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return kErrorSystem;
    *rm = kManager;
    return kSuccess;
}

__declspec(dllexport) ViStatus viFindRsrc(ViSession, const char*, ViSession* list, std::uint32_t* count, char* desc)
{
    if (env("VORN_VISA_STANDIN").empty())
        return kErrorResourceNotFound;
    const std::string name = resourceName();
    std::snprintf(desc, 256, "%s", name.c_str());
    *list = kFindList;
    *count = 1;
    return kSuccess;
}

__declspec(dllexport) ViStatus viFindNext(ViSession, char*) { return kErrorResourceNotFound; }

__declspec(dllexport) ViStatus viOpen(ViSession, const char* name, std::uint32_t, std::uint32_t, ViSession* vi)
{
    log(std::string("viOpen ") + name);
    const std::string port = env("VORN_VISA_STANDIN");
    if (port.empty() || _stricmp(name, resourceName().c_str()) != 0)
        return kErrorResourceNotFound;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(std::atoi(port.c_str())));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        return kErrorResourceNotFound;
    }
    std::lock_guard lock(mutex);
    *vi = nextSession++;
    sessions[*vi] = s;
    return kSuccess;
}

__declspec(dllexport) ViStatus viClose(ViSession vi)
{
    log("viClose " + std::to_string(vi));
    std::lock_guard lock(mutex);
    if (const auto it = sessions.find(vi); it != sessions.end()) {
        closesocket(it->second);
        sessions.erase(it);
    }
    return kSuccess;
}

__declspec(dllexport) ViStatus viSetAttribute(ViSession vi, std::uint32_t attribute, ViAttrState value)
{
    char line[64];
    std::snprintf(line, sizeof line, "viSetAttribute %08x %llu", attribute, static_cast<unsigned long long>(value));
    log(line);
    const SOCKET s = socketOf(vi);
    if (s == INVALID_SOCKET)
        return kErrorInvalidObject;
    if (attribute == kAttrTimeout) {
        const DWORD ms = static_cast<DWORD>(value);
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    }
    return kSuccess;
}

__declspec(dllexport) ViStatus viWrite(ViSession vi, const unsigned char* buf, std::uint32_t count, std::uint32_t* sent)
{
    const SOCKET s = socketOf(vi);
    if (s == INVALID_SOCKET)
        return kErrorInvalidObject;
    const int n = send(s, reinterpret_cast<const char*>(buf), static_cast<int>(count), 0);
    if (n < 0)
        return kErrorConnectionLost;
    *sent = static_cast<std::uint32_t>(n);
    return kSuccess;
}

__declspec(dllexport) ViStatus viRead(ViSession vi, unsigned char* buf, std::uint32_t count, std::uint32_t* got)
{
    *got = 0;
    const SOCKET s = socketOf(vi);
    if (s == INVALID_SOCKET)
        return kErrorInvalidObject;
    const int n = recv(s, reinterpret_cast<char*>(buf), static_cast<int>(count), 0);
    if (n < 0)
        return WSAGetLastError() == WSAETIMEDOUT ? kErrorTimeout : kErrorConnectionLost;
    if (n == 0)
        return kErrorConnectionLost;
    *got = static_cast<std::uint32_t>(n);
    return *got == count ? kSuccessMaxCount : kSuccess;
}

} // extern "C"

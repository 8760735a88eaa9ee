#include "core/failure_text.h"

#include "core/link/waits.h"

#include <cstdio>

namespace vorn {
namespace {

// The reply's first byte as a person can read it.
std::string firstByte(const std::string& detail)
{
    if (detail.empty())
        return "it is empty";
    const auto c = static_cast<unsigned char>(detail[0]);
    if (c >= 0x20 && c < 0x7f)
        return std::string("starts with '") + static_cast<char>(c) + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", c);
    return std::string("starts with byte ") + hex;
}

// The limit that passed: the one the failure names, else the usual one.
std::string limitOf(const std::string& detail, std::chrono::milliseconds usual)
{
    return detail.empty() ? secondsText(usual) : detail;
}

} // namespace

std::string secondsText(std::chrono::milliseconds wait)
{
    std::string text = std::to_string(wait.count() / 1000);
    if (const auto ms = wait.count() % 1000; ms != 0) {
        std::string fraction = std::to_string(1000 + ms).substr(1);
        text += "." + fraction.erase(fraction.find_last_not_of('0') + 1);
    }
    return text + " s";
}

std::string describeFailure(Failure why, const std::string& where, const std::string& detail)
{
    switch (why) {
    case Failure::None:
        return "no failure";
    case Failure::NotOpen:
        return "the link to " + where + " is not open";
    case Failure::Refused:
        return where
               + " refused the connection or cannot be reached: check the address, the port and that the "
                 "instrument is on";
    case Failure::Unresolved:
        return "the name " + detail + " was not found: check the name and the network";
    case Failure::ConnectTimedOut:
        return "no answer from " + where + " within " + limitOf(detail, link::waits::kTcpConnect)
               + ": check the address and the network";
    case Failure::SendTimedOut:
        return where + " took no command within " + limitOf(detail, link::waits::kTcpSend);
    case Failure::NoReply:
        return "no reply from " + where + " within " + limitOf(detail, link::waits::kTcpIdle);
    case Failure::PeerClosed:
        return where + " closed the connection before the reply was complete";
    case Failure::NotABlock:
        return "the reply is neither a block nor an image (" + firstByte(detail) + ")";
    case Failure::Unterminated:
        return "where the reply ends cannot be told: " + detail;
    case Failure::DeviceNotFound:
        return "no instrument at " + where + ": see vorn-scpi --list-usb";
    case Failure::AccessDenied:
        return "permission denied on the USB device: install udev/60-vorn-scope.rules (see README)";
    case Failure::Busy:
        return "the USB device is in use by another program: close that program and try again";
    case Failure::Unplugged:
        return where + " was unplugged";
    case Failure::TransferTimedOut:
        return "no reply from " + where + " within " + limitOf(detail, link::waits::kUsbTransfer);
    case Failure::Stalled:
        return where + " refused the transfer (it stalled the endpoint)";
    case Failure::NeedsDriver:
        return where
               + " needs the WinUSB driver: Windows lets no program open it without one (see \"USB on Windows\" in "
                 "the README)";
    case Failure::UsbtmcError:
        return where + " answered outside the USBTMC protocol (" + detail + ")";
    case Failure::HislipError:
        return where + " answered outside the HiSLIP protocol (" + detail + ")";
    case Failure::EmptyReply:
        return where + " sent an empty screen";
    case Failure::ProtocolError:
        return where + " answered outside the VXI-11 protocol (" + detail + ")";
    case Failure::NoService:
        return where + " offers no VXI-11 link: its portmapper does not know the VXI-11 core program";
    case Failure::InstrumentRefused:
        return where + " refused: " + detail;
    case Failure::Cancelled:
        return "interrupted: the link to " + where + " was given up";
    case Failure::NotWritable:
        return where + " does not take new files: check its permissions and that the disk is not read-only";
    case Failure::WriteFailed:
        return "the file could not be written: check that " + where
               + " exists, is a folder, and that the disk has room";
    // Not met by a caller: the arguments are text, and a taken name takes the next free one.
    case Failure::ArgumentTooLong:
    case Failure::BadArgument:
    case Failure::NameTaken:
    case Failure::Failed:
        break;
    }
    return "the link to " + where + " failed";
}

std::string describeSearchFailure(Failure why, const std::string& detail)
{
    if (why == Failure::Cancelled)
        return "interrupted: the search was given up";
    return "cannot search the network: " + detail;
}

} // namespace vorn

#include "support/usb_emulator.h"

#include "support/scope_commands.h"
#include "support/scope_simulator.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::test {
namespace {

using Clock = std::chrono::steady_clock;

// What libusb asks the kernel about at every open; an xHCI controller's answer, so that
// a 32 KiB transfer is one URB.
constexpr std::uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION
                                        | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER
                                        | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr char kKernelDriver[] = "usbtmc";
// The device node always polls ready, so libusb asks again at once while an IN transfer
// waits; a short sleep keeps that from taking a core.
constexpr auto kReapPause = std::chrono::milliseconds(1);

// One reference of our own on umockdev's data of a client's memory.
class DataRef {
public:
    DataRef() = default;
    // Takes over the caller's reference without adding one.
    explicit DataRef(UMockdevIoctlData* owned) : p_(owned) {}
    DataRef(DataRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    DataRef& operator=(DataRef&& o) noexcept
    {
        // After the swap the moved-from object holds the old reference and releases it when it is
        // destroyed.
        std::swap(p_, o.p_);
        return *this;
    }
    ~DataRef()
    {
        if (p_)
            g_object_unref(p_);
    }
    UMockdevIoctlData* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Views the bytes as a kernel structure. The pointer is good only while a reference is held,
    // and the data must have been resolved with at least sizeof(T) bytes.
    template <typename T>
    T* as() const
    {
        return reinterpret_cast<T*>(p_->data);
    }

private:
    UMockdevIoctlData* p_ = nullptr;
};

// Follows the pointer stored at offset in data and fetches len bytes of the client's memory behind
// it. What is written into the result goes back to the client when the ioctl is completed. The
// error text is dropped: an empty DataRef is the sign of failure.
DataRef resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t len)
{
    GError* error = nullptr;
    UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, len, &error);
    if (error)
        g_error_free(error);
    return DataRef(child);
}

// Appends the low byte first, as USB descriptors want it: 0x0200 becomes 00 02.
void le16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

struct Ids {
    unsigned vid;
    unsigned pid;
};

Ids idsOf(UsbFamily family)
{
    switch (family) {
    case UsbFamily::Qex:
        return {0x3068, 0x0017};
    case UsbFamily::Wyl:
        return {0x04cc, 0x121c};
    case UsbFamily::Usbtmc:
        break;
    }
    return {0xfeed, 0x5c0e};
}

void endpoint(std::string& d, char address, char type, unsigned packet, char interval)
{
    d += "\x07\x05";
    d += address;
    d += type;
    le16(d, packet);
    d += interval;
}

std::string descriptors(UsbFamily family, bool serial)
{
    const bool tmc = family == UsbFamily::Usbtmc;
    const Ids ids = idsOf(family);
    std::string d;
    // Device: USB 2.0, 64-byte control packets, manufacturer string 1, product string 2,
    // serial number string 3 (or none), one configuration.
    d += "\x12\x01";
    le16(d, 0x0200);
    d += std::string("\x00\x00\x00\x40", 4);
    le16(d, ids.vid);
    le16(d, ids.pid);
    le16(d, 0x0100);
    d += std::string("\x01\x02", 2);
    d += serial ? '\x03' : '\x00';
    d += '\x01';
    // Configuration 1 with one interface (USB test and measurement class, USB488) and
    // its endpoints.
    const int endpoints = tmc ? 3 : 2;
    d += "\x09\x02";
    le16(d, 9 + 9 + 7 * endpoints);
    d += std::string("\x01\x01\x00\x80\x32", 5);
    d += std::string("\x09\x04\x00\x00", 4);
    d += static_cast<char>(endpoints);
    d += std::string("\xfe\x03\x01\x00", 4);
    if (tmc) {
        endpoint(d, '\x02', '\x02', 512, '\x00');
        endpoint(d, '\x86', '\x02', 512, '\x00');
        endpoint(d, '\x83', '\x03', 8, '\x08');
        return d;
    }
    const bool qex = family == UsbFamily::Qex;
    for (const char address : {'\x01', '\x81'})
        endpoint(d, address, qex ? '\x02' : '\x03', qex ? 512 : 64, qex ? '\x00' : '\x01');
    return d;
}

unsigned char outEndpoint(UsbFamily family) { return family == UsbFamily::Usbtmc ? 0x02 : 0x01; }
unsigned char inEndpoint(UsbFamily family) { return family == UsbFamily::Usbtmc ? 0x86 : 0x81; }

std::uint32_t le32(std::string_view d, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return v;
}

void appendLe32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::size_t packetSize(UsbFamily family) { return family == UsbFamily::Wyl ? 64 : 512; }

// A string descriptor of UTF-8 text (characters of the Basic Multilingual Plane).
std::string stringDescriptor(std::string_view utf8)
{
    // The zero is a place for the length, filled in at the end; 3 is the string descriptor type.
    std::string d("\x00\x03", 2);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many continuation bytes follow, and each adds six bits. For c3
        // a9 that is one: 0x03 shifted by six, with 0x29 added, gives 0xe9.
        const int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : 2;
        unsigned cp = extra == 0 ? c : extra == 1 ? c & 0x1fu : c & 0x0fu;
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3fu);
        le16(d, cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    // The length counts the two header bytes and must fit in one byte, so the text may have at
    // most 126 characters.
    d[0] = static_cast<char>(d.size());
    return d;
}

std::string hex(std::string_view bytes)
{
    std::string out;
    char b[3];
    for (const char c : bytes) {
        // The cast keeps a byte such as 0x81 from being sign-extended to ffffff81.
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
        out += b;
    }
    return out;
}

} // namespace

// Returns only when the preload library is already in place; otherwise this process is replaced
// and the program runs again from the start of main. Call it first there, because anything done
// before it is done twice.
void reexecUnderUmockdev(char** argv)
{
    const char* preload = std::getenv("LD_PRELOAD");
    // The second run finds the library here and goes on, which ends the cycle.
    if (preload && std::strstr(preload, "libumockdev-preload"))
        return;
    // ASan insists on coming first among the loaded libraries; the preload library does.
    std::string asan = "verify_asan_link_order=0";
    // Our option goes last, because a later one overrides an earlier one of the same name; the
    // caller's other options stay in force.
    if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old)
        asan = std::string(old) + ":" + asan;
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    // The wrapper execs what it is given, so name this program by its real path.
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec)
        self = argv[0];
    std::vector<char*> args{const_cast<char*>("umockdev-wrapper"), self.data()};
    for (char** a = argv + 1; *a; ++a)
        args.push_back(*a);
    // execvp needs the closing null. It returns only on failure, so the lines after it are the
    // error path.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::perror("cannot run umockdev-wrapper (Debian package umockdev)");
    std::exit(1);
}

struct UsbEmulator::Device {
    UsbFamily family;
    std::string product;
    std::string serial;
    std::uint8_t address;
    std::string node; // /dev/bus/usb/001/<address>
    EmulatedUsbBehaviour b;

    // Every byte written to the device since it was added or last given a behaviour.
    std::string received;
    std::string line; // the command being written, up to its LF
    std::string reply;
    // Bytes of reply before this position have been sent already.
    std::size_t replyPos = 0;
    // No IN transfer gets data before this time; it carries both the reply delay and the pause
    // between drips.
    Clock::time_point readyAt;

    // An IN transfer waiting for data. Both references are held so that the client's memory stays
    // reachable after the submitting ioctl has returned.
    struct Urb {
        DataRef urb;
        DataRef buffer;
    };
    std::deque<Urb> waitingIn;
    std::size_t inRequests = 0; // IN transfers submitted
    std::size_t largestIn = 0;  // the most bytes one of them asked for
    std::deque<DataRef> done;   // completed URBs, in order, for the reaps
    // Completed data transfers, which unplugAfterTransfers is compared with; control transfers do
    // not count.
    int transfers = 0;
    bool gone = false;
    // Whether the driver is attached at the moment; b.kernelDriver says whether there is one at
    // all.
    bool driverBound = false;
    int detaches = 0;
    int reattaches = 0;
    int resets = 0;
    int claimed = 0;

    // USBTMC
    std::string messages; // bulk OUT bytes not yet taken as whole messages
    struct Request {
        std::uint8_t tag;
        std::uint32_t most;
    };
    std::optional<Request> request; // the REQUEST_DEV_DEP_MSG_IN not answered yet
    std::string sending;            // the rest of the DEV_DEP_MSG_IN being sent
    bool firstReply = true;         // the faults touch only the first DEV_DEP_MSG_IN
    std::size_t emptyLeft = 0;      // DEV_DEP_MSG_IN without data still to send
    bool haltedIn = false;
    bool haltedOut = false;
    bool zeroPacket = false; // an aborted transfer ends with a zero-length packet
    int aborts = 0;
    int haltsCleared = 0;
    std::string tags;
};

struct UsbEmulator::Impl {
    UMockdevTestbed* testbed = nullptr;
    mutable std::mutex mutex;
    // Devices are held by pointer because a Call keeps a raw pointer to its device, which must
    // survive growth of the vector. Entry i here belongs to entry i of handlers.
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<UMockdevIoctlBase*> handlers;

    struct Call {
        Impl* impl;
        Device* dev;
    };
    std::vector<std::unique_ptr<Call>> calls;

    // Entry point for each ioctl on a device node. The lock is taken here and handed down, because
    // handle lets go of it while it sleeps.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
    {
        auto* call = static_cast<Call*>(user);
        std::unique_lock lock(call->impl->mutex);
        int err = handle(*call->dev, client, lock);
        // handle returns 0 or a positive errno value; the client sees the usual 0 or -1 with
        // errno.
        umockdev_ioctl_client_complete(client, err == 0 ? 0 : -1, err);
        return TRUE;
    }

    static void countTransfer(Device& d)
    {
        ++d.transfers;
        // With a limit of 3 the third transfer still completes, and what comes after it finds the
        // device gone. A limit of 0 never unplugs.
        if (d.b.unplugAfterTransfers > 0 && d.transfers >= d.b.unplugAfterTransfers) {
            d.gone = true;
            d.claimed = 0; // the kernel drops every claim on a device that goes away
        }
    }

    static void written(Device& d, std::string_view bytes)
    {
        d.received += bytes;
        d.line += bytes;
        for (std::size_t lf; (lf = d.line.find('\n')) != std::string::npos; d.line.erase(0, lf + 1)) {
            const std::string_view line = std::string_view(d.line).substr(0, lf);
            const ScopeQuery q = classifyLine(line);
            std::string answer;
            if (d.b.kind) {
                if (auto reply = d.b.kind->answer(line))
                    answer = reply->head + std::string(reply->body) + std::string(reply->tail);
            } else if (q == ScopeQuery::Identity) {
                answer = std::string(ScopeSimulator::identityLine()) + "\n";
            } else if (q == ScopeQuery::Screen) {
                const std::string& body = d.b.screen.empty() ? ScopeSimulator::screen() : d.b.screen;
                answer = blockHeader(body.size()) + body + "\n";
            }
            if (answer.empty())
                continue;
            d.reply.erase(0, d.replyPos);
            d.replyPos = 0;
            d.reply += answer;
            d.readyAt = Clock::now() + d.b.replyDelay;
        }
    }

    // The USBTMC messages of the bulk OUT stream: commands go to the instrument, requests
    // wait for their answer.
    static void tmcWritten(Device& d, std::string_view bytes)
    {
        d.messages += bytes;
        while (d.messages.size() >= 12) {
            const auto id = static_cast<unsigned char>(d.messages[0]);
            d.tags += d.messages[1];
            if (id == 1) {
                const std::size_t size = le32(d.messages, 4);
                const std::size_t total = 12 + size + (4 - size % 4) % 4;
                if (d.messages.size() < total) {
                    d.tags.pop_back();
                    return;
                }
                written(d, std::string_view(d.messages).substr(12, size));
                d.messages.erase(0, total);
            } else if (id == 2) {
                d.request = Device::Request{static_cast<std::uint8_t>(d.messages[1]), le32(d.messages, 4)};
                d.messages.erase(0, 12);
            } else {
                d.messages.clear(); // no message of the class: the rest cannot be framed
            }
        }
    }

    // The next DEV_DEP_MSG_IN, when a request waits and the answer is ready.
    static bool startTmcTransfer(Device& d)
    {
        const std::size_t available = d.reply.size() - d.replyPos;
        if (!d.request || available == 0 || Clock::now() < d.readyAt)
            return false;
        std::size_t n = std::min<std::size_t>(available, d.request->most);
        if (d.b.dripBytes > 0)
            n = std::min(n, d.b.dripBytes);
        if (d.emptyLeft > 0) {
            --d.emptyLeft;
            n = 0;
        }
        const bool eom = d.replyPos + n == d.reply.size();
        const bool faults = std::exchange(d.firstReply, false);
        const std::uint8_t tag = faults && d.b.wrongTag ? static_cast<std::uint8_t>(d.request->tag + 1) : d.request->tag;
        std::string& t = d.sending;
        t += '\x02';
        t += static_cast<char>(tag);
        t += static_cast<char>(~tag & 0xff);
        t += '\0';
        appendLe32(t, static_cast<std::uint32_t>(n + (faults ? d.b.sizeBeyond : 0)));
        t += static_cast<char>(eom ? 1 : 0);
        t.append(3, '\0');
        t.append(d.reply, d.replyPos, n);
        t.append((4 - n % 4) % 4, '\0');
        d.replyPos += n;
        d.request.reset();
        if (d.b.dripBytes > 0)
            d.readyAt = Clock::now() + d.b.dripPause;
        return true;
    }

    // USBTMC: one IN transfer's share of the DEV_DEP_MSG_IN being sent; false while there
    // is none to send.
    static bool fillTmc(Device& d, usbdevfs_urb* urb, UMockdevIoctlData* buffer)
    {
        if (d.haltedIn || (d.b.stallIn && d.firstReply && d.request)) {
            d.haltedIn = true;
            d.firstReply = false;
            urb->status = -EPIPE;
            urb->actual_length = 0;
            return true;
        }
        if (std::exchange(d.zeroPacket, false)) {
            urb->status = 0;
            urb->actual_length = 0;
            return true;
        }
        if (d.sending.empty() && !startTmcTransfer(d))
            return false;
        const std::size_t n = std::min(static_cast<std::size_t>(urb->buffer_length), d.sending.size());
        std::memcpy(buffer->data, d.sending.data(), n);
        d.sending.erase(0, n);
        urb->status = 0;
        urb->actual_length = static_cast<int>(n);
        return true;
    }

    // Completes the waiting IN transfers that the device can answer now.
    static void deliver(Device& d)
    {
        while (!d.waitingIn.empty()) {
            auto& [urbRef, buffer] = d.waitingIn.front();
            auto* urb = urbRef.as<usbdevfs_urb>();
            if (d.gone) {
                urb->status = -ESHUTDOWN;
                urb->actual_length = 0;
            } else if (urb->endpoint == 0x83) {
                return; // the interrupt endpoint: no service request ever
            } else if (d.family == UsbFamily::Usbtmc) {
                if (!fillTmc(d, urb, buffer.get()))
                    return;
                countTransfer(d);
            } else {
                const std::size_t available = d.reply.size() - d.replyPos;
                if (available == 0 || Clock::now() < d.readyAt)
                    return;
                auto room = static_cast<std::size_t>(urb->buffer_length);
                if (d.b.dripBytes > 0)
                    room = std::min(room, d.b.dripBytes);
                std::size_t n = std::min(available, room);
                urb->status = 0;
                if (d.b.wholePackets) {
                    // Packets go whole: the full ones that fit, then the next one if it
                    // fits too (a short one ends the transfer); one that does not fit
                    // in the room left overflows.
                    const std::size_t packet = packetSize(d.family);
                    n = std::min(available, room / packet * packet);
                    const std::size_t next = std::min(packet, available - n);
                    if (next > 0 && n < room) {
                        if (next <= room - n) {
                            n += next;
                        } else {
                            urb->status = -EOVERFLOW;
                            d.replyPos += next; // sent all the same, and lost
                        }
                    }
                }
                std::memcpy(buffer.get()->data, d.reply.data() + d.replyPos, n);
                d.replyPos += n;
                urb->actual_length = static_cast<int>(n);
                if (d.b.dripBytes > 0)
                    d.readyAt = Clock::now() + d.b.dripPause;
                countTransfer(d);
            }
            d.done.push_back(std::move(urbRef));
            d.waitingIn.pop_front();
        }
    }

    static int control(Device& d, usbdevfs_urb* urb, UMockdevIoctlData* buffer)
    {
        const auto* setup = buffer->data;
        const unsigned kind = setup[3];
        const unsigned index = setup[2];
        const std::size_t length = setup[6] | (setup[7] << 8);
        std::string answer;
        if (setup[0] == 0x80 && setup[1] == 6) { // GET_DESCRIPTOR
            const std::string all = descriptors(d.family, !d.serial.empty());
            if (kind == 1)
                answer = all.substr(0, 18);
            else if (kind == 2)
                answer = all.substr(18);
            else if (kind == 3 && index == 0)
                answer = std::string("\x04\x03\x09\x04", 4); // US English
            else if (kind == 3 && index == 1)
                answer = stringDescriptor("VORN Test");
            else if (kind == 3 && index == 2)
                answer = stringDescriptor(d.product);
            else if (kind == 3 && index == 3 && !d.serial.empty())
                answer = stringDescriptor(d.serial);
        } else if (d.family == UsbFamily::Usbtmc) {
            answer = tmcControl(d, setup[0], setup[1]);
        }
        if (answer.empty()) {
            urb->status = -EPIPE; // a stall
            urb->actual_length = 0;
            return 0;
        }
        const std::size_t n = std::min({answer.size(), length, static_cast<std::size_t>(buffer->data_len) - 8});
        std::memcpy(buffer->data + 8, answer.data(), n);
        urb->status = 0;
        urb->actual_length = static_cast<int>(n);
        return 0;
    }

    // The class's requests: GET_CAPABILITIES to the interface, the abort of a Bulk-IN
    // transfer to its endpoint.
    static std::string tmcControl(Device& d, unsigned type, unsigned request)
    {
        if (type == 0xa1 && request == 7) {
            std::string caps(24, '\0');
            caps[0] = '\x01'; // success
            caps[2] = '\x00';
            caps[3] = '\x01'; // USBTMC 1.00
            caps[12] = '\x00';
            caps[13] = '\x01'; // USB488 1.00
            caps[14] = '\x04'; // a 488.2 interface, no REN control, no trigger
            return caps;
        }
        if (type == 0xa2 && request == 3) { // INITIATE_ABORT_BULK_IN
            const bool inProgress = d.request || !d.sending.empty() || d.replyPos < d.reply.size();
            if (!inProgress)
                return std::string("\x80\x00", 2); // failed: nothing to abort
            ++d.aborts;
            d.request.reset();
            d.sending.clear();
            d.reply.clear();
            d.replyPos = 0;
            d.emptyLeft = 0;
            d.zeroPacket = true;
            return std::string("\x01\x00", 2);
        }
        if (type == 0xa2 && request == 4) // CHECK_ABORT_BULK_IN_STATUS: done
            return std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
        return {};
    }

    static int submit(Device& d, UMockdevIoctlData* arg)
    {
        DataRef urbRef = resolve(arg, 0, sizeof(usbdevfs_urb));
        if (!urbRef)
            return EFAULT;
        auto* urb = urbRef.as<usbdevfs_urb>();
        DataRef buffer =
            resolve(urbRef.get(), offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(urb->buffer_length));
        if (!buffer && urb->buffer_length > 0)
            return EFAULT;
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            control(d, urb, buffer.get());
            d.done.push_back(std::move(urbRef));
            return 0;
        }
        if (urb->endpoint == outEndpoint(d.family)) {
            const std::string_view bytes(reinterpret_cast<const char*>(buffer.get()->data),
                                         static_cast<std::size_t>(urb->buffer_length));
            const bool request = !bytes.empty() && bytes[0] == '\x02';
            if (d.haltedOut || (d.b.stallRequest && d.firstReply && request)) {
                // Each transfer carries one whole message: a stalled one is not taken.
                d.haltedOut = true;
                d.firstReply = false;
                urb->status = -EPIPE;
                urb->actual_length = 0;
                d.done.push_back(std::move(urbRef));
                return 0;
            }
            if (d.family == UsbFamily::Usbtmc)
                tmcWritten(d, bytes);
            else
                written(d, bytes);
            urb->status = 0;
            urb->actual_length = urb->buffer_length;
            countTransfer(d);
            d.done.push_back(std::move(urbRef));
            return 0;
        }
        if (urb->endpoint != inEndpoint(d.family) && !(d.family == UsbFamily::Usbtmc && urb->endpoint == 0x83))
            return ENOENT;
        ++d.inRequests;
        d.largestIn = std::max(d.largestIn, static_cast<std::size_t>(urb->buffer_length));
        d.waitingIn.push_back({std::move(urbRef), std::move(buffer)});
        deliver(d);
        return 0;
    }

    // Cancels a waiting IN transfer. libusb names it by the URB's address in its own memory, so
    // that address is compared, not the pointer to our copy.
    static int discard(Device& d, UMockdevIoctlData* arg)
    {
        gulong address = 0;
        std::memcpy(&address, arg->data, std::min(sizeof address, static_cast<std::size_t>(arg->data_len)));
        for (auto it = d.waitingIn.begin(); it != d.waitingIn.end(); ++it) {
            if (it->urb.get()->client_addr != address)
                continue;
            auto* urb = it->urb.as<usbdevfs_urb>();
            urb->status = -ENOENT; // cancelled; reaped like any other
            urb->actual_length = 0;
            d.done.push_back(std::move(it->urb));
            // Erasing invalidates the iterator, so the function has to return right after it.
            d.waitingIn.erase(it);
            return 0;
        }
        // No such transfer is waiting; it may have completed in the meantime and still be reaped
        // normally.
        return EINVAL;
    }

    static int handle(Device& d, UMockdevIoctlClient* client, std::unique_lock<std::mutex>& lock)
    {
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
            deliver(d);
            if (d.done.empty()) {
                if (d.gone)
                    return ENODEV;
                lock.unlock();
                std::this_thread::sleep_for(kReapPause);
                lock.lock();
                return EAGAIN;
            }
            DataRef slot = resolve(arg, 0, sizeof(void*));
            umockdev_ioctl_data_set_ptr(slot.get(), 0, d.done.front().get());
            d.done.pop_front();
            return 0;
        }
        if (d.gone)
            return ENODEV;
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            DataRef caps = resolve(arg, 0, sizeof kCapabilities);
            std::memcpy(caps.get()->data, &kCapabilities, sizeof kCapabilities);
            return 0;
        }
        case USBDEVFS_SUBMITURB:
            return submit(d, arg);
        case USBDEVFS_DISCARDURB:
            return discard(d, arg);
        case USBDEVFS_CLAIMINTERFACE:
            if (d.driverBound || d.b.claimedElsewhere)
                return EBUSY;
            ++d.claimed;
            return 0;
        case USBDEVFS_RELEASEINTERFACE:
            d.claimed = std::max(0, d.claimed - 1);
            return 0;
        case USBDEVFS_DISCONNECT_CLAIM:
            if (!d.b.disconnectClaim)
                return ENOTTY;
            if (d.b.claimedElsewhere)
                return EBUSY;
            if (d.driverBound) {
                d.driverBound = false;
                ++d.detaches;
            }
            ++d.claimed;
            return 0;
        case USBDEVFS_GETDRIVER: {
            if (!d.driverBound)
                return ENODATA;
            DataRef gd = resolve(arg, 0, sizeof(usbdevfs_getdriver));
            std::strcpy(gd.as<usbdevfs_getdriver>()->driver, kKernelDriver);
            return 0;
        }
        case USBDEVFS_IOCTL: {
            DataRef io = resolve(arg, 0, sizeof(usbdevfs_ioctl));
            const int code = io.as<usbdevfs_ioctl>()->ioctl_code;
            if (code == static_cast<int>(USBDEVFS_DISCONNECT)) {
                if (!d.driverBound)
                    return ENODATA;
                d.driverBound = false;
                ++d.detaches;
                return 0;
            }
            if (code == static_cast<int>(USBDEVFS_CONNECT)) {
                if (d.b.kernelDriver && !d.driverBound) {
                    d.driverBound = true;
                    ++d.reattaches;
                }
                return 0;
            }
            return ENOTTY;
        }
        case USBDEVFS_RESET:
            if (d.b.resetFails)
                return EIO;
            ++d.resets;
            return 0;
        case USBDEVFS_CLEAR_HALT: {
            DataRef endpoint = resolve(arg, 0, sizeof(unsigned int));
            if (!endpoint)
                return EFAULT;
            // The endpoint starts afresh.
            if (*endpoint.as<unsigned int>() == outEndpoint(d.family))
                d.haltedOut = false;
            else
                d.haltedIn = d.zeroPacket = false;
            ++d.haltsCleared;
            return 0;
        }
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_SETINTERFACE:
            return 0;
        default:
            return ENOTTY;
        }
    }
};

UsbEmulator::UsbEmulator() : impl_(std::make_unique<Impl>())
{
    impl_->testbed = umockdev_testbed_new();
    if (!impl_->testbed)
        throw std::runtime_error("umockdev cannot make a testbed");
}

UsbEmulator::~UsbEmulator()
{
    // Handlers are detached before the devices and calls they point to are freed. The index pairs
    // each handler with its device's node.
    for (std::size_t i = 0; i < impl_->handlers.size(); ++i) {
        umockdev_testbed_detach_ioctl(impl_->testbed, impl_->devices[i]->node.c_str(), nullptr);
        g_object_unref(impl_->handlers[i]);
    }
    g_object_unref(impl_->testbed);
}

UsbEmulator::Id UsbEmulator::add(UsbFamily family, const std::string& product, EmulatedUsbBehaviour behaviour,
                                 const std::string& serial)
{
    std::lock_guard lock(impl_->mutex);
    auto dev = std::make_unique<Device>();
    dev->family = family;
    dev->product = product;
    dev->serial = serial;
    dev->address = static_cast<std::uint8_t>(2 + impl_->devices.size());
    dev->b = behaviour;
    dev->emptyLeft = behaviour.emptyTransfers;
    dev->driverBound = behaviour.kernelDriver;

    char num[4];
    std::snprintf(num, sizeof num, "%03u", dev->address);
    const std::string node = std::string("/dev/bus/usb/001/") + num;
    dev->node = node;
    char vid[8];
    char pid[8];
    std::snprintf(vid, sizeof vid, "%04x", idsOf(family).vid);
    std::snprintf(pid, sizeof pid, "%04x", idsOf(family).pid);
    const std::string record =
        "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(dev->address - 1) + "\n" + "N: bus/usb/001/"
        + num + "\n" + "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + node + "\nE: BUSNUM=001\nE: DEVNUM="
        + num + "\n" + "A: idVendor=" + vid + "\\n\nA: idProduct=" + pid
        + "\\n\n" + "A: busnum=1\\n\nA: devnum=" + std::to_string(dev->address) + "\\n\nA: speed=480\\n\n"
        + "A: bConfigurationValue=1\\n\nH: descriptors=" + hex(descriptors(family, !serial.empty())) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(impl_->testbed, record.c_str(), &error)) {
        const std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("umockdev refused the device: " + why);
    }
    auto call = std::make_unique<Impl::Call>(Impl::Call{impl_.get(), dev.get()});
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(Impl::onIoctl), call.get());
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, node.c_str(), handler, &error)) {
        const std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        g_object_unref(handler);
        throw std::runtime_error("umockdev cannot attach the handler: " + why);
    }
    impl_->handlers.push_back(handler);
    impl_->calls.push_back(std::move(call));
    impl_->devices.push_back(std::move(dev));
    return static_cast<Id>(impl_->devices.size() - 1);
}

void UsbEmulator::setBehaviour(Id id, EmulatedUsbBehaviour behaviour)
{
    std::lock_guard lock(impl_->mutex);
    auto& d = *impl_->devices.at(static_cast<std::size_t>(id));
    d.b = behaviour;
    d.driverBound = behaviour.kernelDriver && d.claimed == 0;
    d.gone = false;
    d.transfers = 0;
    d.received.clear();
    d.inRequests = d.largestIn = 0;
    d.line.clear();
    d.reply.clear();
    d.replyPos = 0;
    d.messages.clear();
    d.request.reset();
    d.sending.clear();
    d.firstReply = true;
    d.emptyLeft = behaviour.emptyTransfers;
    d.haltedIn = d.haltedOut = d.zeroPacket = false;
    d.aborts = d.haltsCleared = 0;
    d.tags.clear();
}

void UsbEmulator::setReplyDelay(Id id, std::chrono::milliseconds delay)
{
    std::lock_guard lock(impl_->mutex);
    impl_->devices.at(static_cast<std::size_t>(id))->b.replyDelay = delay;
}

// Runs fn on one device under the lock. The result is returned by value, so no reference to
// guarded state gets out; the accessors below all rely on this.
template <typename Fn>
auto UsbEmulator::inspect(Id id, Fn fn) const
{
    std::lock_guard lock(impl_->mutex);
    return fn(*impl_->devices.at(static_cast<std::size_t>(id)));
}

std::uint8_t UsbEmulator::address(Id id) const
{
    return inspect(id, [](const Device& d) { return d.address; });
}
std::string UsbEmulator::received(Id id) const
{
    return inspect(id, [](const Device& d) { return d.received; });
}
std::size_t UsbEmulator::inRequests(Id id) const
{
    return inspect(id, [](const Device& d) { return d.inRequests; });
}
std::size_t UsbEmulator::largestIn(Id id) const
{
    return inspect(id, [](const Device& d) { return d.largestIn; });
}
bool UsbEmulator::unplugged(Id id) const
{
    return inspect(id, [](const Device& d) { return d.gone; });
}
bool UsbEmulator::kernelDriverBound(Id id) const
{
    return inspect(id, [](const Device& d) { return d.driverBound; });
}
int UsbEmulator::detaches(Id id) const
{
    return inspect(id, [](const Device& d) { return d.detaches; });
}
int UsbEmulator::reattaches(Id id) const
{
    return inspect(id, [](const Device& d) { return d.reattaches; });
}
int UsbEmulator::resets(Id id) const
{
    return inspect(id, [](const Device& d) { return d.resets; });
}
int UsbEmulator::claimed(Id id) const
{
    return inspect(id, [](const Device& d) { return d.claimed; });
}

int UsbEmulator::aborts(Id id) const
{
    return inspect(id, [](const Device& d) { return d.aborts; });
}
int UsbEmulator::haltsCleared(Id id) const
{
    return inspect(id, [](const Device& d) { return d.haltsCleared; });
}
std::string UsbEmulator::tags(Id id) const
{
    return inspect(id, [](const Device& d) { return d.tags; });
}

// Waits until no claim is left on the device, for instance before it is given a new behaviour.
bool UsbEmulator::waitIdle(Id id, std::chrono::milliseconds limit) const
{
    const auto end = Clock::now() + limit;
    // claimed takes and releases the lock in each round, so the releasing ioctl can get in
    // between. It is asked before the clock, so an idle device gives true even with a limit of
    // zero.
    while (claimed(id) > 0) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vorn::test

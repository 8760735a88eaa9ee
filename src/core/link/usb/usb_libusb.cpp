// The libusb-1.0 side of the USB seam.

#include "core/link/usb/usb_backend.h"

#include "core/failure_text.h"

#include "core/link/receiveappend.h"
#include "core/text.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

namespace vorn::link::usb {
namespace {

Failure failureOf(int rc)
{
    switch (rc) {
    case LIBUSB_ERROR_TIMEOUT:
        return Failure::TransferTimedOut;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: // after a reset: the device did not come back
        return Failure::Unplugged;
    case LIBUSB_ERROR_ACCESS:
        return Failure::AccessDenied;
    case LIBUSB_ERROR_BUSY:
        return Failure::Busy;
    case LIBUSB_ERROR_PIPE:
        return Failure::Stalled;
    case LIBUSB_ERROR_NOT_SUPPORTED: // Windows: the device's driver is none libusb can use
        return Failure::NeedsDriver;
    default:
        return Failure::Failed;
    }
}

// Opening a device or claiming its interface. On Windows both also fail with NOT_FOUND when
// no driver libusb can use is bound to the device (or the interface).
Failure openFailureOf(int rc)
{
#ifdef _WIN32
    if (rc == LIBUSB_ERROR_NOT_FOUND)
        return Failure::NeedsDriver;
#endif
    return failureOf(rc);
}

// A transfer's completion callback; libusb calls it in its own convention (stdcall on
// 32-bit Windows).
void LIBUSB_CALL markCompleted(libusb_transfer* finished) { *static_cast<int*>(finished->user_data) = 1; }

// Owns the library context; devices and links keep it alive while they exist.
class Context {
public:
    Context() { ok_ = libusb_init(&ctx_) == 0; }
    ~Context()
    {
        if (ok_)
            libusb_exit(ctx_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    bool ok() const { return ok_; }
    libusb_context* get() const { return ctx_; }

private:
    libusb_context* ctx_ = nullptr;
    bool ok_ = false;
};

class LibusbLink final : public Link {
public:
    LibusbLink(std::shared_ptr<Context> ctx, libusb_device_handle* handle, const Pipes& pipes)
        : ctx_(std::move(ctx)),
          handle_(handle),
          pipes_(pipes)
    {
    }
    ~LibusbLink() override
    {
        libusb_release_interface(handle_, pipes_.interface);
        libusb_close(handle_);
    }
    LibusbLink(const LibusbLink&) = delete;
    LibusbLink& operator=(const LibusbLink&) = delete;

    Status reset() override
    {
        const int rc = libusb_reset_device(handle_);
        return rc == 0 ? Failure::None : failureOf(rc);
    }

    Result<std::size_t> write(std::string_view data, std::chrono::milliseconds timeout,
                              const CancelFlag* cancel) override
    {
        if (data.size() > static_cast<std::size_t>(INT_MAX))
            return failed<std::size_t>(Failure::ArgumentTooLong);
        // libusb's transfer calls take a non-const buffer even for OUT transfers.
        std::string copy(data);
        return transfer(pipes_.out, reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                        timeout, cancel);
    }

    Result<std::size_t> readAppend(std::string& into, std::size_t max, std::chrono::milliseconds timeout,
                                   const CancelFlag* cancel) override
    {
        return receiveAppend(into, std::min<std::size_t>(max, INT_MAX), [&](char* room, std::size_t len) {
            return transfer(pipes_.in, reinterpret_cast<unsigned char*>(room), static_cast<int>(len), timeout, cancel);
        });
    }

    std::size_t inPacketSize() const override { return pipes_.in.packet; }

    Result<std::string> controlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                  std::uint16_t index, std::uint16_t length, std::chrono::milliseconds timeout) override
    {
        std::string reply(length, '\0');
        const int rc = libusb_control_transfer(handle_, requestType, request, value, index,
                                               reinterpret_cast<unsigned char*>(reply.data()), length,
                                               static_cast<unsigned int>(timeout.count()));
        if (rc < 0)
            return Result<std::string>(failureOf(rc));
        reply.resize(static_cast<std::size_t>(rc));
        return reply;
    }

    Status clearHalt(std::uint8_t endpoint) override
    {
        const int rc = libusb_clear_halt(handle_, endpoint);
        return rc == 0 ? Failure::None : failureOf(rc);
    }

private:
    // libusb's own synchronous calls, made asynchronous so that the wait for the transfer
    // can look at the cancel flag between rounds of event handling.
    Result<std::size_t> transfer(const Endpoint& endpoint, unsigned char* buf, int len,
                                 std::chrono::milliseconds timeout, const CancelFlag* cancel)
    {
        const std::uint8_t type = endpoint.type;
        if (type != LIBUSB_TRANSFER_TYPE_BULK && type != LIBUSB_TRANSFER_TYPE_INTERRUPT)
            return failed<std::size_t>(Failure::Failed);
        // A transfer that completes within the first round of events would go through.
        if (cancel && cancel->requested())
            return failed<std::size_t>(Failure::Cancelled);
        const std::unique_ptr<libusb_transfer, decltype(&libusb_free_transfer)> t(libusb_alloc_transfer(0),
                                                                                  libusb_free_transfer);
        if (!t)
            return failed<std::size_t>(Failure::Failed);
        int completed = 0;
        const auto ms = static_cast<unsigned int>(timeout.count());
        if (type == LIBUSB_TRANSFER_TYPE_BULK)
            libusb_fill_bulk_transfer(t.get(), handle_, endpoint.address, buf, len, markCompleted, &completed, ms);
        else
            libusb_fill_interrupt_transfer(t.get(), handle_, endpoint.address, buf, len, markCompleted, &completed, ms);
        if (const int rc = libusb_submit_transfer(t.get()); rc != 0)
            return failed<std::size_t>(failureOf(rc));

        bool cancelling = false;
        while (!completed) {
            timeval slice{0, static_cast<long>(std::chrono::microseconds(kCancelCheck).count())};
            const int rc = libusb_handle_events_timeout_completed(ctx_->get(), &slice, &completed);
            // A transfer must not be freed while the library holds it: give it up and
            // keep handling events until it comes back.
            const bool giveUp = (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) || (cancel && cancel->requested());
            if (giveUp && !cancelling) {
                cancelling = true;
                libusb_cancel_transfer(t.get()); // fails only for one that has finished already
            }
        }
        switch (t->status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return static_cast<std::size_t>(t->actual_length);
        case LIBUSB_TRANSFER_TIMED_OUT:
            return failed<std::size_t>(Failure::TransferTimedOut, 0, secondsText(timeout));
        case LIBUSB_TRANSFER_CANCELLED:
            return failed<std::size_t>(cancel && cancel->requested() ? Failure::Cancelled : Failure::Failed);
        case LIBUSB_TRANSFER_NO_DEVICE:
            return failed<std::size_t>(Failure::Unplugged);
        case LIBUSB_TRANSFER_STALL:
            return failed<std::size_t>(Failure::Stalled);
        default:
            return failed<std::size_t>(Failure::Failed);
        }
    }

    std::shared_ptr<Context> ctx_;
    libusb_device_handle* handle_;
    Pipes pipes_;
};

// Every setting of every interface of the active configuration (else the first one).
std::vector<Interface> interfacesOf(libusb_device* dev)
{
    libusb_config_descriptor* cfg = nullptr;
    if (libusb_get_active_config_descriptor(dev, &cfg) != 0 && libusb_get_config_descriptor(dev, 0, &cfg) != 0)
        return {};
    std::vector<Interface> found;
    for (int i = 0; i < cfg->bNumInterfaces; ++i) {
        const libusb_interface& iface = cfg->interface[i];
        for (int a = 0; a < iface.num_altsetting; ++a) {
            const libusb_interface_descriptor& alt = iface.altsetting[a];
            Interface setting{alt.bInterfaceNumber,   alt.bAlternateSetting,  alt.bInterfaceClass,
                              alt.bInterfaceSubClass, alt.bInterfaceProtocol, {}};
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                // Bits 11-12 of wMaxPacketSize count extra high-speed transactions.
                setting.endpoints.push_back({ep.bEndpointAddress,
                                             static_cast<std::uint8_t>(ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK),
                                             static_cast<std::size_t>(ep.wMaxPacketSize & 0x7ffu)});
            }
            found.push_back(std::move(setting));
        }
    }
    libusb_free_config_descriptor(cfg);
    return found;
}

// A string descriptor in the device's first language, as UTF-8.
std::optional<std::string> stringOf(libusb_device_handle* h, std::uint8_t index)
{
    if (index == 0)
        return std::nullopt;
    unsigned char buf[255];
    // String descriptor 0 lists the languages; the first one is the device's own.
    if (libusb_get_string_descriptor(h, 0, 0, buf, sizeof buf) < 4)
        return std::nullopt;
    const auto lang = static_cast<std::uint16_t>(buf[2] | (buf[3] << 8));
    const int n = libusb_get_string_descriptor(h, index, lang, buf, sizeof buf);
    if (n < 2 || buf[1] != LIBUSB_DT_STRING)
        return std::nullopt;
    const int len = std::min(n, static_cast<int>(buf[0]));
    return text::utf16leToUtf8(
        std::string_view(reinterpret_cast<const char*>(buf) + 2, static_cast<std::size_t>(std::max(len - 2, 0))));
}

class LibusbDevice final : public Device {
public:
    LibusbDevice(std::shared_ptr<Context> ctx, libusb_device* dev) : ctx_(std::move(ctx)), dev_(libusb_ref_device(dev))
    {
        libusb_device_descriptor desc{};
        libusb_get_device_descriptor(dev_, &desc);
        info_ = {desc.idVendor, desc.idProduct, libusb_get_bus_number(dev_), libusb_get_device_address(dev_)};
        product_index_ = desc.iProduct;
        serial_index_ = desc.iSerialNumber;
    }
    ~LibusbDevice() override { libusb_unref_device(dev_); }
    LibusbDevice(const LibusbDevice&) = delete;
    LibusbDevice& operator=(const LibusbDevice&) = delete;

    DeviceInfo info() const override { return info_; }

    std::vector<Interface> interfaces() override { return interfacesOf(dev_); }

    Result<Strings> strings() override
    {
        libusb_device_handle* h = nullptr;
        if (const int rc = libusb_open(dev_, &h); rc != 0)
            return Result<Strings>(openFailureOf(rc));
        Strings found{stringOf(h, product_index_), stringOf(h, serial_index_)};
        libusb_close(h);
        return found;
    }

    Result<std::unique_ptr<Link>> open(const Pipes& pipes) override
    {
        libusb_device_handle* h = nullptr;
        if (const int rc = libusb_open(dev_, &h); rc != 0)
            return openFailureOf(rc);
        // Linux binds a kernel driver (usbtmc) to some instruments' interfaces; libusb
        // detaches it on claim and gives it back on release. Other platforms report
        // NOT_SUPPORTED.
        libusb_set_auto_detach_kernel_driver(h, 1);
        if (const int rc = libusb_claim_interface(h, pipes.interface); rc != 0) {
            libusb_close(h);
            return openFailureOf(rc);
        }
        std::unique_ptr<Link> link = std::make_unique<LibusbLink>(ctx_, h, pipes);
        if (pipes.altsetting != 0 && libusb_set_interface_alt_setting(h, pipes.interface, pipes.altsetting) != 0)
            return Failure::Failed;
        return link;
    }

private:
    std::shared_ptr<Context> ctx_;
    libusb_device* dev_;
    DeviceInfo info_{};
    std::uint8_t product_index_ = 0;
    std::uint8_t serial_index_ = 0;
};

class LibusbBackend final : public Backend {
public:
    DeviceList devices() override
    {
        if (!ctx_->ok())
            return Failure::Failed;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_->get(), &list);
        if (n < 0)
            return Failure::Failed;
        DeviceList result;
        for (ssize_t i = 0; i < n; ++i)
            result.value.push_back(std::make_shared<LibusbDevice>(ctx_, list[i]));
        libusb_free_device_list(list, 1);
        return result;
    }

private:
    std::shared_ptr<Context> ctx_ = std::make_shared<Context>();
};

} // namespace

std::shared_ptr<Backend> libusbBackend()
{
    static const std::shared_ptr<Backend> instance = std::make_shared<LibusbBackend>();
    return instance;
}

} // namespace vorn::link::usb

// The libusb-1.0 side of the USB seam.

#include "core/link/usb_backend.h"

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
    default:
        return Failure::Failed;
    }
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

struct EndpointPlace {
    int iface = -1;
    int altsetting = 0;
    std::uint8_t outType = 0;
    std::uint8_t inType = 0;
    std::size_t inPacket = 0;
};

class LibusbLink final : public Link {
public:
    LibusbLink(std::shared_ptr<Context> ctx, libusb_device_handle* handle, const EndpointPlace& place)
        : ctx_(std::move(ctx)),
          handle_(handle),
          place_(place)
    {
    }
    ~LibusbLink() override
    {
        libusb_release_interface(handle_, place_.iface);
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
        return transfer(kOutEndpoint, place_.outType, reinterpret_cast<unsigned char*>(copy.data()),
                        static_cast<int>(copy.size()), timeout, cancel);
    }

    Result<std::size_t> readAppend(std::string& into, std::size_t max, std::chrono::milliseconds timeout,
                                   const CancelFlag* cancel) override
    {
        return net::receiveAppend(into, std::min<std::size_t>(max, INT_MAX), [&](char* room, std::size_t len) {
            return transfer(kInEndpoint, place_.inType, reinterpret_cast<unsigned char*>(room), static_cast<int>(len),
                            timeout, cancel);
        });
    }

    std::size_t inPacketSize() const override { return place_.inPacket; }

private:
    // libusb's own synchronous calls, made asynchronous so that the wait for the transfer
    // can look at the cancel flag between rounds of event handling.
    Result<std::size_t> transfer(std::uint8_t endpoint, std::uint8_t type, unsigned char* buf, int len,
                                 std::chrono::milliseconds timeout, const CancelFlag* cancel)
    {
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
            libusb_fill_bulk_transfer(t.get(), handle_, endpoint, buf, len, markCompleted, &completed, ms);
        else
            libusb_fill_interrupt_transfer(t.get(), handle_, endpoint, buf, len, markCompleted, &completed, ms);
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
            return failed<std::size_t>(Failure::TransferTimedOut);
        case LIBUSB_TRANSFER_CANCELLED:
            return failed<std::size_t>(cancel && cancel->requested() ? Failure::Cancelled : Failure::Failed);
        case LIBUSB_TRANSFER_NO_DEVICE:
            return failed<std::size_t>(Failure::Unplugged);
        default:
            return failed<std::size_t>(Failure::Failed);
        }
    }

    std::shared_ptr<Context> ctx_;
    libusb_device_handle* handle_;
    EndpointPlace place_;
};

// The interface setting that carries both endpoints, with their declared transfer types.
std::optional<EndpointPlace> findEndpoints(libusb_device* dev)
{
    libusb_config_descriptor* cfg = nullptr;
    if (libusb_get_active_config_descriptor(dev, &cfg) != 0)
        return std::nullopt;
    std::optional<EndpointPlace> found;
    for (int i = 0; i < cfg->bNumInterfaces && !found; ++i) {
        const libusb_interface& iface = cfg->interface[i];
        for (int a = 0; a < iface.num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& alt = iface.altsetting[a];
            EndpointPlace place{alt.bInterfaceNumber, alt.bAlternateSetting, 0, 0, 0};
            bool out = false;
            bool in = false;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                const auto type = static_cast<std::uint8_t>(ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK);
                if (ep.bEndpointAddress == kOutEndpoint) {
                    out = true;
                    place.outType = type;
                } else if (ep.bEndpointAddress == kInEndpoint) {
                    in = true;
                    place.inType = type;
                    place.inPacket = ep.wMaxPacketSize & 0x7ffu; // bits 11-12 count extra high-speed transactions
                }
            }
            if (out && in)
                found = place;
        }
    }
    libusb_free_config_descriptor(cfg);
    return found;
}

class LibusbDevice final : public Device {
public:
    LibusbDevice(std::shared_ptr<Context> ctx, libusb_device* dev) : ctx_(std::move(ctx)), dev_(libusb_ref_device(dev))
    {
        libusb_device_descriptor desc{};
        libusb_get_device_descriptor(dev_, &desc);
        info_ = {desc.idVendor, desc.idProduct, libusb_get_bus_number(dev_), libusb_get_device_address(dev_)};
        product_index_ = desc.iProduct;
    }
    ~LibusbDevice() override { libusb_unref_device(dev_); }
    LibusbDevice(const LibusbDevice&) = delete;
    LibusbDevice& operator=(const LibusbDevice&) = delete;

    DeviceInfo info() const override { return info_; }

    std::optional<std::string> product() override
    {
        if (product_index_ == 0)
            return std::nullopt;
        libusb_device_handle* h = nullptr;
        if (libusb_open(dev_, &h) != 0)
            return std::nullopt;
        std::optional<std::string> result;
        unsigned char buf[255];
        // String descriptor 0 lists the languages; the first one is the device's own.
        if (libusb_get_string_descriptor(h, 0, 0, buf, sizeof buf) >= 4) {
            const auto lang = static_cast<std::uint16_t>(buf[2] | (buf[3] << 8));
            const int n = libusb_get_string_descriptor(h, product_index_, lang, buf, sizeof buf);
            if (n >= 2 && buf[1] == LIBUSB_DT_STRING) {
                const int len = std::min(n, static_cast<int>(buf[0]));
                result = text::utf16leToUtf8(std::string_view(reinterpret_cast<const char*>(buf) + 2,
                                                              static_cast<std::size_t>(std::max(len - 2, 0))));
            }
        }
        libusb_close(h);
        return result;
    }

    Result<std::unique_ptr<Link>> open() override
    {
        const auto place = findEndpoints(dev_);
        if (!place)
            return Failure::Failed;
        libusb_device_handle* h = nullptr;
        if (const int rc = libusb_open(dev_, &h); rc != 0)
            return failureOf(rc);
        // Linux binds a kernel driver to some instruments' interfaces; libusb detaches it
        // on claim and gives it back on release. Other platforms report NOT_SUPPORTED.
        libusb_set_auto_detach_kernel_driver(h, 1);
        if (const int rc = libusb_claim_interface(h, place->iface); rc != 0) {
            libusb_close(h);
            return failureOf(rc);
        }
        std::unique_ptr<Link> link = std::make_unique<LibusbLink>(ctx_, h, *place);
        if (place->altsetting != 0 && libusb_set_interface_alt_setting(h, place->iface, place->altsetting) != 0)
            return Failure::Failed;
        return link;
    }

private:
    std::shared_ptr<Context> ctx_;
    libusb_device* dev_;
    DeviceInfo info_{};
    std::uint8_t product_index_ = 0;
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

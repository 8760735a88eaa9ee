// No VISA library off Windows: the USB instruments are reached through libusb alone.

#include "core/link/visa/visa.h"

namespace vorn::link::visa {

std::shared_ptr<const Library> system() { return nullptr; }

} // namespace vorn::link::visa

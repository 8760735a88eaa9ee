#pragma once
// The loader behind visa::system(), for trying its rule on other file names: only the
// system folder is searched.

#include "core/link/visa/visa.h"

#include <memory>

namespace vorn::link::visa {

std::shared_ptr<const Library> load(const char* fileName);

} // namespace vorn::link::visa

#pragma once
// The resource pack built into the program. Its definition is generated at build time
// from the images under src/resource/images (see src/resource/CMakeLists.txt).
//
// Use: ResMgr::loadFromDict(tktr_res_pack::getRes()), then ResMgr::get(key) (rescore.h).

#include "resource/resdict.h"

#include <span>
#include <string_view>

namespace vorn::resource {

class tktr_res_pack {
public:
    // The encoded pack: one line of Base64 text, held in consecutive pieces.
    static const std::span<const std::string_view> _data;

    // Decodes _data afresh at every call. Throws PackError if the constant
    // is damaged, which can only be a fault of the build.
    static ResDict getRes();
};

} // namespace vorn::resource

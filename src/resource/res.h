#pragma once
// The resource pack built into the program. Its definition is generated at build time
// from the images under src/resource/images (see CMakeLists.txt there).
//
// Use: vorn::tools::ResMgr().loadFromDict(tktr_res_pack::getRes()), then ResMgr().get(key).

#include "tools/resdict.h"

#include <span>
#include <string_view>

namespace vorn::resource {

class tktr_res_pack {
public:
    // The encoded pack: one line of Base64 text, held in consecutive pieces.
    static const std::span<const std::string_view> _data;

    // Decodes _data afresh at every call. Throws vorn::tools::PackError if the constant
    // is damaged, which can only be a fault of the build.
    static vorn::tools::ResDict getRes();
};

} // namespace vorn::resource

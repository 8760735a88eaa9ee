#pragma once
// The encoded resource pack: one line of Base64 text of an .xz stream (preset 9, CRC64
// check) of the dictionary serialised with QDataStream. The layers one by one are
// private to the codec (packcodec_p.h).

#include "resource/resdict.h"

#include <QByteArray>
#include <QByteArrayView>

#include <stdexcept>

namespace vorn::resource {

// A pack that cannot be encoded or decoded. Decoding only fails on a damaged constant,
// which is a fault of the build.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws PackError if liblzma fails.
QByteArray encodePack(const ResDict& dict);
// Throws PackError on text that is not Base64, a stream that is damaged, truncated or
// followed by other bytes, or bytes that are not exactly one serialised dictionary.
ResDict decodePack(QByteArrayView text);

} // namespace vorn::resource

#pragma once
// The three layers of an encoded resource pack, innermost first: the dictionary
// serialised with QDataStream, one .xz stream (preset 9, CRC64 check), standard Base64
// with padding on one line.

#include "resdict.h"

#include <QByteArray>
#include <QByteArrayView>

#include <stdexcept>

namespace vorn::tools {

// A pack that cannot be encoded or decoded. Decoding only fails on a damaged constant,
// which is a fault of the build.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes to Base64 text of their .xz compression. Throws PackError if liblzma fails.
QByteArray _encode(QByteArrayView data);
// Base64 text to the bytes of the .xz stream it holds, the check verified. Throws
// PackError on text that is not Base64, or a stream that is damaged, truncated or
// followed by other bytes.
QByteArray _decode(QByteArrayView data);

QByteArray serialiseDict(const ResDict& dict);
// Throws PackError when the bytes are not exactly one serialised dictionary.
ResDict deserialiseDict(const QByteArray& bytes);

} // namespace vorn::tools

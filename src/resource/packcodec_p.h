#pragma once
// The three layers of an encoded pack one by one, innermost first: for the codec itself,
// its tests and its fuzzer. Everything else goes through packcodec.h.

#include "resource/packcodec.h"
#include "resource/resdict.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vorn::resource {

QByteArray serialiseDict(const ResDict& dict);
// Throws PackError when the bytes are not exactly one serialised dictionary.
ResDict deserialiseDict(const QByteArray& bytes);

// Bytes to Base64 text of their .xz compression. Throws PackError if liblzma fails.
QByteArray _encode(QByteArrayView data);
// Base64 text to the bytes of the .xz stream it holds, the check verified. Throws
// PackError on text that is not Base64, or a stream that is damaged, truncated or
// followed by other bytes.
QByteArray _decode(QByteArrayView data);

} // namespace vorn::resource

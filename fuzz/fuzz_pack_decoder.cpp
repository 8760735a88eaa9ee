// The resource pack's loading path: Base64 text to .xz stream to dictionary to the
// resource store. A damaged pack may only end in PackError.
//
// Input layout: byte 0 picks the layer the rest enters at (its value modulo 3):
//   0  the pack's Base64 text
//   1  the .xz stream; the stream header's and the first block header's CRC32 are set
//      here, so that mutations reach the decoder instead of stopping at a checksum
//   2  the serialised dictionary

#include "quiet.h"
#include "resource/packcodec_p.h"
#include "resource/rescore.h"

#include <QByteArray>

#include <lzma.h>

#include <cstdint>
#include <cstdlib>

namespace {

using vorn::resource::PackError;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void storeCrc32(QByteArray& bytes, qsizetype from, qsizetype to)
{
    std::uint32_t crc =
        lzma_crc32(reinterpret_cast<const std::uint8_t*>(bytes.constData() + from), std::size_t(to - from), 0);
    for (qsizetype i = to; i < to + 4; ++i, crc >>= 8)
        bytes[i] = char(crc & 0xFF);
}

QByteArray withHeaderChecks(QByteArray xz)
{
    constexpr qsizetype kStreamHeader = 12; // magic, flags, CRC32 of the flags
    if (xz.size() < kStreamHeader)
        return xz;
    storeCrc32(xz, 6, 8);
    const auto sizeByte = static_cast<std::uint8_t>(xz[kStreamHeader]);
    const qsizetype blockHeader = (qsizetype(sizeByte) + 1) * 4;
    if (sizeByte != 0 && xz.size() >= kStreamHeader + blockHeader)
        storeCrc32(xz, kStreamHeader, kStreamHeader + blockHeader - 4);
    return xz;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vorn::fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        vorn::resource::ResDict dict;
        switch (data[0] % 3) {
        case 0:
            dict = vorn::resource::deserialiseDict(vorn::resource::_decode(body));
            break;
        case 1:
            dict = vorn::resource::deserialiseDict(vorn::resource::_decode(withHeaderChecks(body).toBase64()));
            break;
        default:
            dict = vorn::resource::deserialiseDict(body);
        }
        // Whatever was accepted serialises to bytes that read back the same.
        const QByteArray bytes = vorn::resource::serialiseDict(dict);
        check(vorn::resource::serialiseDict(vorn::resource::deserialiseDict(bytes)) == bytes);

        vorn::resource::ResMgr store;
        if (store.loadFromDict(dict))
            for (const QString& key : dict.keys())
                check(store.get(key).has_value());
    } catch (const PackError&) {
    }
    return 0;
}

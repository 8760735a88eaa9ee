#include "packcodec.h"

#include "resource/packcodec_p.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariant>
#include <QtEndian>

#include <lzma.h>

#include <cstdint>
#include <string>

namespace vorn::resource {
namespace {

// Fixed so that a pack reads the same with any later Qt.
constexpr auto kStreamVersion = QDataStream::Qt_6_0;
constexpr std::uint32_t kPreset = 9;
// A preset-9 stream decodes in about 65 MiB (its 64 MiB dictionary). A damaged header
// may claim a dictionary of up to 4 GiB, which the decoder would allocate at once.
constexpr std::uint64_t kDecoderMemLimit = 128u << 20;

QVariant toVariant(const ResValue& value)
{
    return std::visit([](const auto& v) { return QVariant::fromValue(v); }, value);
}

ResValue fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        throw PackError(std::string("resource pack holds a value of kind ") + value.typeName());
    }
}

// Owns an lzma_stream for the length of one encode or decode.
class LzmaStream {
public:
    LzmaStream() = default;
    ~LzmaStream() { lzma_end(&strm_); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;
    lzma_stream* operator->() { return &strm_; }
    lzma_stream* get() { return &strm_; }

private:
    lzma_stream strm_ = LZMA_STREAM_INIT;
};

// The kind of the QVariant next in the stream, read ahead without consuming it
// (QDataStream's default big-endian order, which serialiseDict keeps).
int nextVariantKind(QDataStream& in)
{
    char bytes[4];
    if (in.device()->peek(bytes, sizeof bytes) != qint64(sizeof bytes))
        return QMetaType::UnknownType;
    return int(qFromBigEndian<quint32>(bytes));
}

bool isResValueKind(int kind)
{
    return kind == QMetaType::LongLong || kind == QMetaType::Double || kind == QMetaType::QByteArray;
}

} // namespace

QByteArray _encode(QByteArrayView data)
{
    QByteArray xz(qsizetype(lzma_stream_buffer_bound(std::size_t(data.size()))), Qt::Uninitialized);
    std::size_t written = 0;
    const lzma_ret ret = lzma_easy_buffer_encode(
        kPreset, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
        std::size_t(data.size()), reinterpret_cast<std::uint8_t*>(xz.data()), &written, std::size_t(xz.size()));
    if (ret != LZMA_OK)
        throw PackError("xz compression failed (liblzma code " + std::to_string(ret) + ")");
    xz.truncate(qsizetype(written));
    return xz.toBase64();
}

QByteArray _decode(QByteArrayView data)
{
    const auto base64 = QByteArray::fromBase64Encoding(
        data.toByteArray(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!base64)
        throw PackError("resource pack is not Base64 text");
    const QByteArray& xz = *base64;

    LzmaStream strm;
    if (lzma_stream_decoder(strm.get(), kDecoderMemLimit, 0) != LZMA_OK)
        throw PackError("xz decoder could not start");
    strm->next_in = reinterpret_cast<const std::uint8_t*>(xz.constData());
    strm->avail_in = std::size_t(xz.size());

    QByteArray out;
    constexpr qsizetype kChunk = 64 * 1024;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        const qsizetype used = out.size();
        out.resize(used + kChunk);
        strm->next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
        strm->avail_out = std::size_t(kChunk);
        ret = lzma_code(strm.get(), LZMA_FINISH);
        out.resize(out.size() - qsizetype(strm->avail_out));
    }
    if (ret != LZMA_STREAM_END)
        throw PackError("resource pack holds a damaged xz stream (liblzma code " + std::to_string(ret) + ")");
    if (strm->avail_in != 0)
        throw PackError("resource pack has bytes after its xz stream");
    return out;
}

// A count, then key and QVariant per entry. The entries are read one by one rather than
// as a QList, whose reader reserves whatever count a damaged stream claims.
QByteArray serialiseDict(const ResDict& dict)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << quint32(dict.size());
    for (const auto& [key, value] : dict)
        out << key << toVariant(value);
    return bytes;
}

ResDict deserialiseDict(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint32 count = 0;
    in >> count;
    ResDict dict;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString key;
        QVariant value;
        in >> key;
        // A failed read need not consume its bytes, and QVariant reads on regardless.
        if (in.status() != QDataStream::Ok)
            break;
        // Qt builds a value of whatever kind is stored, and its list and map readers
        // reserve whatever count a damaged stream claims: check the kind first.
        if (!isResValueKind(nextVariantKind(in)))
            throw PackError("resource pack holds a value that is not a number or bytes");
        in >> value;
        if (in.status() == QDataStream::Ok)
            dict.set(key, fromVariant(value));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw PackError("resource pack does not hold one serialised dictionary");
    return dict;
}

QByteArray encodePack(const ResDict& dict) { return _encode(serialiseDict(dict)); }

ResDict decodePack(QByteArrayView text) { return deserialiseDict(_decode(text)); }

} // namespace vorn::resource

/*
 * Serves the JSON answer to an attachment request as three consecutive regions: a fixed prefix,
 * the Base64 of the raw bytes, and a fixed suffix. length adds up the three sizes, and piece maps
 * an answer offset to one of the regions. Raw bytes come either from stored content or, for a
 * generated body, are computed from their own offset by generatedBytes, so any slice can be made
 * without producing the bytes before it.
 */
#include "AttachmentBody.h"

#include <algorithm>

namespace {

const QByteArray prefix = QByteArrayLiteral(R"({"file":{"file":")");
const QByteArray suffix = QByteArrayLiteral(R"("}})");

quint64 splitmix64(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

qint64 encodedSize(qint64 raw)
{
    // Base64 length with padding: each started group of 3 raw bytes gives 4 characters, e.g. 10
    // raw bytes give (12 / 3) * 4 = 16.
    return (raw + 2) / 3 * 4;
}

} // namespace

void generatedBytes(qint64 offset, char *out, qint64 count)
{
    quint64 word = 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = offset + i;
        // A new word is needed at the first byte and at each 8-byte boundary; e.g. offset 13,
        // count 5 computes word 1 for bytes 13 to 15 and word 2 at byte 16.
        if (i == 0 || at % 8 == 0)
            word = splitmix64(quint64(at / 8));
        out[i] = char((word >> (8 * (at % 8))) & 0xFF);
    }
}

AttachmentBody AttachmentBody::fromContent(const QByteArray &content)
{
    return AttachmentBody(content, -1);
}

AttachmentBody AttachmentBody::generated(qint64 size)
{
    return AttachmentBody({}, std::max<qint64>(size, 0));
}

qint64 AttachmentBody::rawSize() const
{
    return m_generatedSize >= 0 ? m_generatedSize : m_content.size();
}

QByteArray AttachmentBody::raw(qint64 offset, qint64 count) const
{
    if (m_generatedSize < 0)
        return m_content.mid(offset, count);
    QByteArray out(count, Qt::Uninitialized);
    generatedBytes(offset, out.data(), count);
    return out;
}

qint64 AttachmentBody::length() const
{
    return prefix.size() + encodedSize(rawSize()) + suffix.size();
}

QByteArray AttachmentBody::piece(qint64 offset, qint64 maxBytes) const
{
    if (offset < 0 || maxBytes <= 0)
        return {};
    if (offset < prefix.size())
        return prefix.mid(offset, maxBytes);
    offset -= prefix.size();
    const qint64 encoded = encodedSize(rawSize());
    if (offset >= encoded)
        return suffix.mid(offset - encoded, maxBytes);
    // Base64 works in groups of 3 bytes to 4 characters: encode whole groups only, so that
    // padding can appear at the very end of the file and nowhere else.
    const qint64 firstGroup = offset / 4, skip = offset % 4;
    // Groups needed to cover the skipped characters plus the wanted ones, capped at the groups
    // left; e.g. 16 encoded characters, offset 6, maxBytes 5: firstGroup 1, skip 2, groups min((2
    // + 5 + 3) / 4, 3) = 2, so raw bytes 3 to 8 are encoded and characters 2 to 6 of the result
    // are returned.
    const qint64 groups =
        std::min((skip + std::min(maxBytes, encoded - offset) + 3) / 4, encoded / 4 - firstGroup);
    const qint64 rawStart = firstGroup * 3;
    // Only the last group can have fewer than 3 raw bytes, so toBase64 adds padding only there.
    const QByteArray bytes = raw(rawStart, std::min(groups * 3, rawSize() - rawStart));
    return bytes.toBase64().mid(skip, maxBytes);
}

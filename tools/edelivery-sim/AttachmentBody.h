#pragma once
// The answer to an attachment request, {"file":{"file":"<Base64>"}}, written piece by piece:
// a generated file of tens of MB is never held whole, neither raw nor encoded.

#include <QByteArray>

// Content of a generated attachment: byte i is byte (i mod 8), least significant first, of
// splitmix64(i div 8). Deterministic, so a test can check what arrived, and incompressible,
// so a benchmark measures the real transfer.
void generatedBytes(qint64 offset, char *out, qint64 count);

class AttachmentBody
{
public:
    // Either inline content (shared, not copied) or a generated file of the given size.
    static AttachmentBody fromContent(const QByteArray &content);
    static AttachmentBody generated(qint64 size);

    qint64 length() const; // the whole answer in bytes
    // Up to maxBytes of the answer from offset on (fewer at the end of a part of the answer).
    QByteArray piece(qint64 offset, qint64 maxBytes) const;

private:
    AttachmentBody(const QByteArray &content, qint64 generatedSize)
        : m_content(content), m_generatedSize(generatedSize)
    {
    }
    qint64 rawSize() const;
    QByteArray raw(qint64 offset, qint64 count) const;

    QByteArray m_content;
    qint64 m_generatedSize; // negative: m_content
};

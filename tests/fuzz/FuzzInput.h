#pragma once
// Reads a fuzzer's input as a few choices followed by texts, so that one byte string can
// steer a whole call: small numbers first, then pieces split at a separator byte. Past the
// end every read gives zero or an empty piece, so any input is a valid one.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_bytes(reinterpret_cast<const char *>(data), qsizetype(size))
    {
    }

    uint8_t byte() { return m_pos < m_bytes.size() ? uint8_t(m_bytes[m_pos++]) : 0; }
    quint16 u16() { return quint16(byte() | (byte() << 8)); }

    // The bytes up to the next separator (or the end), the separator dropped.
    QByteArray piece(char separator = '\0')
    {
        const qsizetype end = m_bytes.indexOf(separator, m_pos);
        const qsizetype stop = end < 0 ? m_bytes.size() : end;
        const QByteArray out = m_bytes.mid(m_pos, stop - m_pos);
        m_pos = end < 0 ? m_bytes.size() : end + 1;
        return out;
    }
    QString text(char separator = '\0') { return QString::fromUtf8(piece(separator)); }

    QByteArray rest()
    {
        const QByteArray out = m_bytes.mid(m_pos);
        m_pos = m_bytes.size();
        return out;
    }
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// A failed property: abort, so that libFuzzer keeps the input and the test fails.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

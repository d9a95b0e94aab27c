#include "service/AttachmentContent.h"

#include <QIODevice>
#include <array>

namespace {

// Deeper nesting than any answer of the service is refused instead of recursing on.
constexpr int kMaxDepth = 512;
constexpr qsizetype kChunk = 64 * 1024;

// Where a value sits in the answer, as far as the content member is concerned.
enum class Slot { Root, File, Content, Other };

// A validating walk over one JSON document that remembers where the text of file.file lies.
// Like a parsed object, the last of several members of one name is the one that counts.
class Scanner
{
public:
    explicit Scanner(const QByteArray &body)
        : m_p(body.constData()), m_end(body.constData() + body.size())
    {
    }

    bool document()
    {
        skipSpace();
        if (!value(Slot::Root, 0))
            return false;
        skipSpace();
        return m_p == m_end;
    }
    bool hasContent() const { return m_hasContent; }
    const char *contentBegin() const { return m_contentBegin; }
    const char *contentEnd() const { return m_contentEnd; }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool value(Slot slot, int depth)
    {
        if (depth > kMaxDepth || m_p == m_end)
            return false;
        if (slot == Slot::Content)
            m_hasContent = false;
        switch (*m_p) {
        case '{':
            return object(slot, depth + 1);
        case '[':
            return array(depth + 1);
        case '"': {
            const char *begin = m_p + 1;
            if (!string(nullptr))
                return false;
            if (slot == Slot::Content) {
                m_hasContent = true;
                m_contentBegin = begin;
                m_contentEnd = m_p - 1;
            }
            return true;
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool object(Slot slot, int depth)
    {
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return false;
            QByteArray key;
            if (!string(&key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
            Slot child = Slot::Other;
            if (key == "file" && slot == Slot::Root) {
                child = Slot::File;
                m_hasContent = false; // a later "file" replaces an earlier one
            } else if (key == "file" && slot == Slot::File) {
                child = Slot::Content;
            }
            if (!value(child, depth))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
        }
    }

    bool array(int depth)
    {
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            if (!value(Slot::Other, depth))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
        }
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Checks a string literal; for keys, which are short, also decodes it (characters beyond
    // ASCII as a byte no key of interest contains).
    bool string(QByteArray *decoded)
    {
        ++m_p;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            // Raw line breaks and tabs are not JSON, but Qt's own parser takes them, and
            // servers that wrap Base64 send them.
            if (c < 0x20 && c != '\n' && c != '\r' && c != '\t')
                return false;
            if (c != '\\') {
                if (decoded)
                    decoded->append(char(c));
                ++m_p;
                continue;
            }
            if (++m_p == m_end)
                return false;
            const char e = *m_p++;
            if (e == 'u') {
                if (m_end - m_p < 4)
                    return false;
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(*m_p++);
                    if (h < 0)
                        return false;
                    unit = unit * 16 + h;
                }
                if (decoded)
                    decoded->append(unit < 128 ? char(unit) : char(0xff));
            } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                       e == 'r' || e == 't') {
                if (decoded)
                    decoded->append(e);
            } else {
                return false;
            }
        }
        return false;
    }

    bool digits()
    {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool number()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return true;
    }

    bool literal(const char *word)
    {
        for (; *word; ++word, ++m_p)
            if (m_p == m_end || *m_p != *word)
                return false;
        return true;
    }

    const char *m_p;
    const char *m_end;
    bool m_hasContent = false;
    const char *m_contentBegin = nullptr;
    const char *m_contentEnd = nullptr;
};

constexpr std::array<signed char, 256> kBase64 = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}();

// Standard Base64 in, bytes out in pieces. Blanks and line breaks carry no data (Base64 is
// often wrapped); padding is optional, but when present it must be complete and last.
class Base64Writer
{
public:
    explicit Base64Writer(QIODevice &out) : m_out(out) { m_buffer.reserve(kChunk + 3); }

    bool put(char c)
    {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            return true;
        if (c == '=') {
            ++m_padding;
            return m_count >= 2 && m_count + m_padding <= 4;
        }
        const int v = kBase64[static_cast<unsigned char>(c)];
        if (v < 0 || m_padding > 0)
            return false;
        m_bits = (m_bits << 6) | quint32(v);
        if (++m_count == 4) {
            m_buffer.append(char(m_bits >> 16));
            m_buffer.append(char(m_bits >> 8));
            m_buffer.append(char(m_bits));
            m_count = 0;
            m_bits = 0;
            if (m_buffer.size() >= kChunk && !flush())
                m_writeFailed = true;
        }
        return !m_writeFailed;
    }

    // False when the text ends inside a group that no byte can come from.
    bool finish()
    {
        if (m_padding > 0 && m_count + m_padding != 4)
            return false;
        if (m_count == 1)
            return false;
        if (m_count == 2)
            m_buffer.append(char(m_bits >> 4));
        if (m_count == 3) {
            m_buffer.append(char(m_bits >> 10));
            m_buffer.append(char(m_bits >> 2));
        }
        if (!flush())
            m_writeFailed = true;
        return !m_writeFailed;
    }

    bool writeFailed() const { return m_writeFailed; }

private:
    bool flush()
    {
        const bool ok = m_buffer.isEmpty() || m_out.write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        return ok;
    }

    QIODevice &m_out;
    QByteArray m_buffer;
    quint32 m_bits = 0;
    int m_count = 0;
    int m_padding = 0;
    bool m_writeFailed = false;
};

} // namespace

AttachmentRead writeAttachmentContent(const QByteArray &body, QIODevice &out)
{
    Scanner scan(body);
    if (!scan.document())
        return AttachmentRead::NotJson;
    if (!scan.hasContent())
        return AttachmentRead::NoContent;

    Base64Writer writer(out);
    auto failed = [&writer] {
        return writer.writeFailed() ? AttachmentRead::WriteFailed : AttachmentRead::NoContent;
    };
    // The scanner has checked every escape, so each is complete here.
    const char *end = scan.contentEnd();
    for (const char *p = scan.contentBegin(); p < end; ++p) {
        char c = *p;
        if (c == '\\') {
            const char e = *++p;
            if (e == 'u') {
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = *++p;
                    unit = unit * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                if (unit >= 128)
                    return AttachmentRead::NoContent;
                c = char(unit);
            } else if (e == 'n' || e == 'r' || e == 't' || e == '/') {
                c = e == '/' ? '/' : ' ';
            } else {
                return AttachmentRead::NoContent;
            }
        }
        if (!writer.put(c))
            return failed();
    }
    return writer.finish() ? AttachmentRead::Written : failed();
}

#include "service/AttachmentContent.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <array>
#include <vector>

namespace {

// Deeper nesting than any answer of the service is refused instead of being followed.
constexpr std::size_t kMaxDepth = 512;
constexpr qsizetype kChunk = 64 * 1024;

// Where a value sits in the answer, as far as the content member is concerned.
enum class Slot : quint8 { Root, File, Content, Other };

constexpr std::array<signed char, 256> kBase64 = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}();

// Standard Base64 in, bytes out into a buffer the caller empties. Blanks and line breaks
// carry no data (Base64 is often wrapped); padding is optional, but when present it must be
// complete and last.
class Base64Text
{
public:
    Base64Text() { m_buffer.reserve(kChunk + 3); }

    void restart()
    {
        m_buffer.clear();
        m_bits = 0;
        m_count = 0;
        m_padding = 0;
    }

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
        }
        return true;
    }

    // False when the text ends inside a group that no byte can come from.
    bool end()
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
        return true;
    }

    QByteArray &buffer() { return m_buffer; }

private:
    QByteArray m_buffer;
    quint32 m_bits = 0;
    int m_count = 0;
    int m_padding = 0;
};

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A character that stands for itself inside a string. Raw line breaks and tabs are not JSON,
// but Qt's own parser takes them, and servers that wrap Base64 send them.
bool isPlainInString(unsigned char c)
{
    return c >= 0x20 ? c != '"' && c != '\\' : c == '\n' || c == '\r' || c == '\t';
}

} // namespace

// A validating walk over one JSON document, one byte at a time, that decodes the text of
// file.file while it goes by. Like a parsed object, the last of several members of one name
// is the one that counts.
class AttachmentDecoder::Scanner
{
public:
    explicit Scanner(QIODevice &out) : m_out(out), m_start(out.pos()) {}

    void feed(const char *p, const char *end)
    {
        p = skipByteOrderMark(p, end);
        while (p < end && m_mode != Mode::Failed) {
            if (m_mode == Mode::String && m_escape == 0) {
                const char *run = p;
                while (p < end && isPlainInString(static_cast<unsigned char>(*p)))
                    ++p;
                if (p > run) {
                    if (!plainRun(run, p))
                        m_mode = Mode::Failed;
                    continue;
                }
            }
            if (!step(static_cast<unsigned char>(*p++)))
                m_mode = Mode::Failed;
        }
    }

    AttachmentRead finish()
    {
        if (m_mode == Mode::Number && numberComplete())
            m_mode = Mode::After;
        if (m_mode != Mode::After || !m_stack.empty())
            return AttachmentRead::NotJson;
        switch (m_content) {
        case Content::None:
        case Content::Decoding:
        case Content::Bad:
            return AttachmentRead::NoContent;
        case Content::WriteFailed:
            return AttachmentRead::WriteFailed;
        case Content::Complete:
            break;
        }
        // An empty file after a longer one that was replaced still has to cut it off.
        if (m_rewind && !rewind())
            return AttachmentRead::WriteFailed;
        return flush() ? AttachmentRead::Written : AttachmentRead::WriteFailed;
    }

    bool writeFailed() const { return m_content == Content::WriteFailed; }

private:
    enum class Mode : quint8 {
        Value,       // a value must start (m_valueSlot says where it sits)
        ArrayFirst,  // after [
        ObjectFirst, // after {
        ObjectKey,   // after a comma in an object
        Colon,       // after a key
        After,       // after a value
        String,
        Literal,
        Number,
        Failed
    };
    enum class Text : quint8 { Key, Plain, Content };
    enum class Num : quint8 { Sign, Zero, Int, FracFirst, Frac, ExpSign, ExpFirst, Exp };
    enum class Content : quint8 { None, Decoding, Complete, Bad, WriteFailed };
    struct Frame
    {
        bool object;
        Slot slot;
    };

    // Qt's parser takes a UTF-8 byte order mark before the document; the same answer must
    // read the same here.
    const char *skipByteOrderMark(const char *p, const char *end)
    {
        static constexpr char kMark[] = "\xef\xbb\xbf";
        while (m_markPos >= 0 && p < end) {
            if (*p != kMark[m_markPos]) {
                // Part of a mark is no JSON; the byte fails as the walk reads it.
                if (m_markPos > 0)
                    m_mode = Mode::Failed;
                m_markPos = -1;
                break;
            }
            ++p;
            m_markPos = m_markPos == 2 ? -1 : m_markPos + 1;
        }
        return p;
    }

    bool step(unsigned char c)
    {
        switch (m_mode) {
        case Mode::String:
            // A quote or an escape cannot end a character that has bytes still to come.
            return m_utf8Left == 0 && stringChar(c);
        case Mode::Literal:
            if (c != static_cast<unsigned char>(m_word[m_wordPos]))
                return false;
            if (m_word[++m_wordPos] == '\0')
                m_mode = Mode::After;
            return true;
        case Mode::Number:
            if (numberChar(c))
                return true;
            if (!numberComplete())
                return false;
            m_mode = Mode::After; // c ends the number and is read as what follows it
            break;
        default:
            break;
        }
        if (isSpace(c))
            return true;
        switch (m_mode) {
        case Mode::Value:
            return startValue(c, m_valueSlot);
        case Mode::ArrayFirst:
            return c == ']' ? close() : startValue(c, Slot::Other);
        case Mode::ObjectFirst:
            if (c == '}')
                return close();
            [[fallthrough]];
        case Mode::ObjectKey:
            if (c != '"')
                return false;
            startString(Text::Key);
            return true;
        case Mode::Colon:
            if (c != ':')
                return false;
            m_valueSlot = memberSlot();
            m_mode = Mode::Value;
            return true;
        case Mode::After:
            if (m_stack.empty()) // nothing but blanks after the document
                return false;
            if (c == ',') {
                m_mode = m_stack.back().object ? Mode::ObjectKey : Mode::Value;
                m_valueSlot = Slot::Other;
                return true;
            }
            return c == (m_stack.back().object ? '}' : ']') && close();
        default:
            return false;
        }
    }

    bool close()
    {
        m_stack.pop_back();
        m_mode = Mode::After;
        return true;
    }

    bool startValue(unsigned char c, Slot slot)
    {
        if (m_stack.size() > kMaxDepth)
            return false;
        if (slot == Slot::Content)
            resetContent();
        switch (c) {
        case '{':
            m_stack.push_back({true, slot});
            m_mode = Mode::ObjectFirst;
            return true;
        case '[':
            m_stack.push_back({false, Slot::Other});
            m_mode = Mode::ArrayFirst;
            return true;
        case '"':
            startString(slot == Slot::Content ? Text::Content : Text::Plain);
            return true;
        case 't':
            return startLiteral("true");
        case 'f':
            return startLiteral("false");
        case 'n':
            return startLiteral("null");
        case '-':
            return startNumber(Num::Sign);
        case '0':
            return startNumber(Num::Zero);
        default:
            return c >= '1' && c <= '9' && startNumber(Num::Int);
        }
    }

    bool startLiteral(const char *word)
    {
        m_word = word;
        m_wordPos = 1;
        m_mode = Mode::Literal;
        return true;
    }

    bool startNumber(Num state)
    {
        m_num = state;
        m_mode = Mode::Number;
        return true;
    }

    // Whether c goes on the number; the states follow JSON's grammar for numbers.
    bool numberChar(unsigned char c)
    {
        const bool digit = c >= '0' && c <= '9';
        const bool exponent = c == 'e' || c == 'E';
        switch (m_num) {
        case Num::Sign:
            if (!digit)
                return false;
            m_num = c == '0' ? Num::Zero : Num::Int;
            return true;
        case Num::Zero:
        case Num::Int:
            if (digit && m_num == Num::Int)
                return true;
            if (c == '.')
                m_num = Num::FracFirst;
            else if (exponent)
                m_num = Num::ExpSign;
            else
                return false;
            return true;
        case Num::FracFirst:
        case Num::Frac:
            if (digit)
                m_num = Num::Frac;
            else if (exponent && m_num == Num::Frac)
                m_num = Num::ExpSign;
            else
                return false;
            return true;
        case Num::ExpSign:
            if (c == '+' || c == '-')
                m_num = Num::ExpFirst;
            else if (digit)
                m_num = Num::Exp;
            else
                return false;
            return true;
        case Num::ExpFirst:
        case Num::Exp:
            if (!digit)
                return false;
            m_num = Num::Exp;
            return true;
        }
        return false;
    }

    bool numberComplete() const
    {
        return m_num == Num::Zero || m_num == Num::Int || m_num == Num::Frac || m_num == Num::Exp;
    }

    void startString(Text text)
    {
        m_mode = Mode::String;
        m_text = text;
        m_escape = 0;
        m_keyLength = 0;
        if (text == Text::Content) {
            m_base64.restart();
            m_content = Content::Decoding;
        }
    }

    // Escapes are checked for every string; only keys and the content are decoded.
    bool stringChar(unsigned char c)
    {
        if (m_escape == 0) {
            if (c == '"')
                return endString();
            if (c != '\\')
                return false; // a control character: the plain ones went by in runs
            m_escape = 1;
            return true;
        }
        if (m_escape == 1) {
            if (c == 'u') {
                m_escape = 2;
                m_unit = 0;
                return true;
            }
            if (c != '"' && c != '\\' && c != '/' && c != 'b' && c != 'f' && c != 'n' && c != 'r' &&
                c != 't')
                return false;
            m_escape = 0;
            escapedChar(char(c));
            return true;
        }
        const int h = hexValue(c);
        if (h < 0)
            return false;
        m_unit = m_unit * 16 + h;
        if (++m_escape == 6) {
            m_escape = 0;
            unitChar(m_unit);
        }
        return true;
    }

    bool endString()
    {
        if (m_text == Text::Key) {
            m_mode = Mode::Colon;
            return true;
        }
        m_mode = Mode::After;
        if (m_text == Text::Content && m_content == Content::Decoding)
            m_content = m_base64.end() ? Content::Complete : Content::Bad;
        return true;
    }

    // False when the run is not UTF-8, which the whole-document parser refuses in any string.
    bool plainRun(const char *p, const char *end)
    {
        for (const char *q = p; q < end; ++q)
            if (!utf8Byte(static_cast<unsigned char>(*q)))
                return false;
        if (m_text == Text::Key) {
            for (; p < end; ++p)
                keyChar(*p);
        } else if (m_text == Text::Content) {
            for (; p < end && m_content == Content::Decoding; ++p)
                contentChar(*p);
        }
        return true;
    }

    // One byte of a string checked as UTF-8 (RFC 3629: no overlong forms, no surrogates,
    // nothing beyond U+10FFFF), whatever piece of the body it arrives in.
    bool utf8Byte(unsigned char c)
    {
        if (m_utf8Left > 0) {
            if (c < m_utf8Low || c > m_utf8High)
                return false;
            --m_utf8Left;
            m_utf8Low = 0x80;
            m_utf8High = 0xbf;
            return true;
        }
        if (c < 0x80)
            return true;
        m_utf8Low = 0x80;
        m_utf8High = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            m_utf8Left = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            m_utf8Left = 2;
            if (c == 0xe0)
                m_utf8Low = 0xa0;
            else if (c == 0xed)
                m_utf8High = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            m_utf8Left = 3;
            if (c == 0xf0)
                m_utf8Low = 0x90;
            else if (c == 0xf4)
                m_utf8High = 0x8f;
        } else {
            return false;
        }
        return true;
    }

    // Keys are decoded only as far as telling "file" from the rest: an escape stands for the
    // character it means (so "\file" begins with a form feed), and a character beyond ASCII
    // for a byte no key of interest contains.
    void keyChar(char c)
    {
        if (m_keyLength < qsizetype(m_key.size()))
            m_key[m_keyLength] = c;
        ++m_keyLength;
    }

    void escapedChar(char e)
    {
        if (m_text == Text::Key)
            keyChar(unescaped(e));
        else if (m_text == Text::Content && (e == 'n' || e == 'r' || e == 't' || e == '/'))
            contentChar(e == '/' ? '/' : ' ');
        else if (m_text == Text::Content)
            contentRefused(); // a quote, a backslash or a control character
    }

    void unitChar(int unit)
    {
        if (m_text == Text::Key)
            keyChar(unit < 128 ? char(unit) : char(0xff));
        else if (m_text == Text::Content && unit < 128)
            contentChar(char(unit));
        else if (m_text == Text::Content)
            contentRefused();
    }

    void contentRefused()
    {
        if (m_content == Content::Decoding)
            m_content = Content::Bad;
    }

    void contentChar(char c)
    {
        if (m_content != Content::Decoding)
            return;
        if (!m_base64.put(c))
            contentRefused();
        else if (m_base64.buffer().size() >= kChunk && !flush())
            m_content = Content::WriteFailed;
    }

    // The slot of the value of the member whose key was just read.
    Slot memberSlot()
    {
        const bool file = m_keyLength == 4 && QByteArrayView(m_key.data(), 4) == "file";
        const Slot container = m_stack.back().slot;
        if (file && container == Slot::Root) {
            resetContent(); // a later "file" replaces an earlier one
            return Slot::File;
        }
        return file && container == Slot::File ? Slot::Content : Slot::Other;
    }

    // What an earlier content wrote is cut off before anything else is written.
    void resetContent()
    {
        m_content = Content::None;
        m_base64.restart();
        m_rewind = m_dirty;
    }

    bool rewind()
    {
        bool cut = false;
        if (auto *file = qobject_cast<QFileDevice *>(&m_out)) {
            cut = file->resize(m_start);
        } else if (auto *buffer = qobject_cast<QBuffer *>(&m_out)) {
            buffer->buffer().truncate(m_start);
            cut = true;
        }
        m_rewind = false;
        if (!cut || !m_out.seek(m_start))
            return false;
        m_dirty = false;
        return true;
    }

    bool flush()
    {
        QByteArray &bytes = m_base64.buffer();
        if (bytes.isEmpty())
            return true;
        bool ok = !m_rewind || rewind();
        if (ok) {
            const qint64 n = m_out.write(bytes);
            m_dirty = m_dirty || n > 0;
            ok = n == bytes.size();
        }
        bytes.clear();
        return ok;
    }

    static char unescaped(char e)
    {
        switch (e) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return e; // the quote, the backslash and the slash stand for themselves
        }
    }

    QIODevice &m_out;
    const qint64 m_start;
    bool m_dirty = false;  // the device holds bytes written since m_start
    bool m_rewind = false; // ...and they belong to a content that was replaced

    Mode m_mode = Mode::Value;
    Slot m_valueSlot = Slot::Root;
    std::vector<Frame> m_stack;
    Text m_text = Text::Plain;
    int m_escape = 0; // 0 none, 1 after the backslash, 2 to 5 in the digits of \u
    int m_unit = 0;
    int m_markPos = 0;  // bytes of a byte order mark read so far; -1 once past it
    int m_utf8Left = 0; // continuation bytes the current character still needs
    unsigned char m_utf8Low = 0x80;
    unsigned char m_utf8High = 0xbf;
    std::array<char, 4> m_key{};
    qsizetype m_keyLength = 0;
    const char *m_word = nullptr;
    int m_wordPos = 0;
    Num m_num = Num::Int;

    Content m_content = Content::None;
    Base64Text m_base64;
};

AttachmentDecoder::AttachmentDecoder(QIODevice &out) : m_scanner(std::make_unique<Scanner>(out)) {}

AttachmentDecoder::~AttachmentDecoder() = default;

bool AttachmentDecoder::feed(QByteArrayView piece)
{
    m_scanner->feed(piece.data(), piece.data() + piece.size());
    return !m_scanner->writeFailed();
}

AttachmentRead AttachmentDecoder::finish()
{
    return m_scanner->finish();
}

AttachmentRead writeAttachmentContent(const QByteArray &body, QIODevice &out)
{
    AttachmentDecoder decoder(out);
    decoder.feed(body);
    return decoder.finish();
}

#include "MimeComposer.h"

#include "GMimePtr.h"
#include "MailAddresses.h"
#include "SmtpError.h"
#include "SmtpTexts.h"
#include "storage/fvar.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>

void ensureGMimeInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

namespace {

// The longest encoded word is 75 characters; 45 bytes of text make 60 of Base64, which
// leaves room for "=?UTF-8?B?" and "?=".
constexpr qsizetype EncodedWordBytes = 45;

// GMime leaves text that looks like an encoded word ("=?utf-8?B?...?=") as it is, so a
// reader would decode it into something the sender never wrote. Such a value is sent as
// encoded words from its first character to its last, which a reader turns back into
// exactly this text. Words are cut only between whole UTF-8 characters.
QByteArray encodedWords(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = qMin(start + EncodedWordBytes, utf8.size());
        while (end < utf8.size() && end > start && (uchar(utf8.at(end)) & 0xC0) == 0x80)
            --end;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return out;
}

// A run of characters without a blank longer than this cannot be folded; GMime then cuts a
// display name into pieces that a reader joins with blanks.
constexpr qsizetype LongestFoldableWord = 60;

bool hasUnfoldableWord(const QString &text)
{
    qsizetype run = 0;
    for (QChar c : text) {
        run = c == QLatin1Char(' ') ? 0 : run + 1;
        if (run > LongestFoldableWord)
            return true;
    }
    return false;
}

// What GMime is given for a header: it encodes and folds the value itself, except for the
// look-alikes above and for words too long to fold, which go as encoded words whole.
QByteArray headerValue(const QString &text)
{
    const QString safe = headerSafeText(text);
    if (safe.contains(QLatin1String("=?")) || hasUnfoldableWord(safe))
        return encodedWords(safe);
    return safe.toUtf8();
}

// The name the recipient sees. The forward already saved the file under a cleaned name; the
// same cleaning here keeps "?" and quotes out, so a name can never pose as an encoded word.
QString attachmentName(const QString &path)
{
    return safefilename(QFileInfo(path).fileName(), QLatin1Char('_'));
}

QByteArray messageIdDomain(const QString &address)
{
    static const QRegularExpression domain(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    const QString part = address.section(QLatin1Char('@'), -1).trimmed();
    if (address.contains(QLatin1Char('@')) && domain.match(part).hasMatch())
        return part.toLatin1();
    return "localhost.localdomain";
}

QString spoolFolder(const QString &folder)
{
    if (!folder.isEmpty())
        return folder;
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

void addAddresses(GMimeMessage *message, GMimeAddressType type, const QList<MailAddress> &list)
{
    InternetAddressList *target = g_mime_message_get_addresses(message, type);
    for (const MailAddress &a : list) {
        GMimePtr<InternetAddress> mailbox(internet_address_mailbox_new(
            headerValue(a.name).constData(), headerSafeText(a.address).toUtf8().constData()));
        internet_address_set_charset(mailbox.get(), "utf-8");
        internet_address_list_add(target, mailbox.get());
    }
}

GMimePtr<GMimeObject> textPart(const QString &body)
{
    QString text = body;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A text ends with its line break; without one the reader of a single-part message and
    // that of a multipart one would see different texts.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text.append(QLatin1Char('\n'));
    const QByteArray utf8 = text.toUtf8();
    GMimePtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", "utf-8");
    GMimePtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(utf8.constData(), utf8.size()));
    GMimePtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part.get()), content.get());
    // Readable in any mail source view, safe for 7-bit servers and long lines; a line that
    // starts with "." stays as it is and is dot-stuffed on the wire.
    g_mime_part_set_content_encoding(GMIME_PART(part.get()),
                                     GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMimePtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

GMimePtr<GMimeObject> attachmentPart(const QString &path)
{
    static const QMimeDatabase mimeTypes;
    const QString name = attachmentName(path);
    GError *error = nullptr;
    GMimePtr<GMimeStream> file(
        g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &error));
    if (!file) {
        const QString why = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw MailError(MailText::attachmentUnreadable(name, why));
    }
    const QStringList type =
        mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().split('/');
    const bool known = type.size() == 2;
    GMimePtr<GMimePart> part(
        g_mime_part_new_with_type(known ? type.at(0).toLatin1().constData() : "application",
                                  known ? type.at(1).toLatin1().constData() : "octet-stream"));
    GMimePtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(file.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_part_set_filename(part.get(), name.toUtf8().constData());
    // GMime would write the name in the smallest charset that holds it (ISO-8859-2 for
    // Polish), which common unpackers drop; UTF-8 in RFC 2231 form is read everywhere.
    for (GMimeParamList *params :
         {g_mime_content_disposition_get_parameters(
              g_mime_object_get_content_disposition(GMIME_OBJECT(part.get()))),
          g_mime_content_type_get_parameters(
              g_mime_object_get_content_type(GMIME_OBJECT(part.get())))}) {
        for (int i = 0; params && i < g_mime_param_list_length(params); ++i) {
            GMimeParam *param = g_mime_param_list_get_parameter_at(params, i);
            g_mime_param_set_charset(param, "utf-8");
            g_mime_param_set_encoding_method(param, GMIME_PARAM_ENCODING_METHOD_RFC2231);
        }
    }
    return GMimePtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

// Writes what `write` produces into the spool in its wire form: CR LF line ends, lines that
// start with "." doubled, and the lone "." line that ends DATA.
template <typename Write> void writeSpool(const QString &path, Write write)
{
    GError *error = nullptr;
    GMimePtr<GMimeStream> raw(g_mime_stream_fs_open(QFile::encodeName(path).constData(),
                                                    O_WRONLY | O_TRUNC, 0600, &error));
    if (!raw) {
        const QString why = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw MailError(MailText::spoolFailed(why));
    }
    GMimePtr<GMimeStream> wire(g_mime_stream_filter_new(raw.get()));
    GMimePtr<GMimeFilter> crlf(g_mime_filter_unix2dos_new(TRUE));
    GMimePtr<GMimeFilter> dots(g_mime_filter_smtp_data_new());
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(wire.get()), crlf.get());
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(wire.get()), dots.get());
    errno = 0;
    if (write(wire.get()) < 0 || g_mime_stream_flush(wire.get()) != 0 ||
        g_mime_stream_write_string(raw.get(), ".\r\n") != 3 || g_mime_stream_flush(raw.get()) != 0)
        throw MailError(MailText::spoolFailed(QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

MailSpool::MailSpool(const QString &folder)
    : m_file(QDir(spoolFolder(folder)).filePath(QStringLiteral("tarnvel-mail-XXXXXX.eml")))
{
    if (!m_file.open())
        throw MailError(MailText::spoolFailed(m_file.errorString()));
    m_file.close(); // kept on disk until the spool is destroyed
}

QString headerSafeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (QChar c : text) {
        const bool control = c.unicode() < 32 || c.unicode() == 127;
        const bool lineBreak = c == QLatin1Char('\r') || c == QLatin1Char('\n');
        if (lineBreak && inBreak)
            continue;
        inBreak = lineBreak;
        out.append(control ? QLatin1Char(' ') : c);
    }
    // Blanks at either end do not survive a header: readers drop them.
    return out.trimmed();
}

QString xMailerText()
{
    return QStringLiteral("Tarnvel v") + QStringLiteral(TARNVEL_VERSION_STRING);
}

std::unique_ptr<MailSpool> composeMail(const OutgoingMail &mail, const QString &folder)
{
    ensureGMimeInitialised();
    std::unique_ptr<MailSpool> spool(new MailSpool(folder));
    // A list that cannot be read fails the letter: dropping it would send the letter to fewer
    // people than the user named, and say nothing.
    auto recipients = [](const QString &list) {
        const std::optional<QList<MailAddress>> parsed = parseaddresslist(list);
        if (!parsed)
            throw MailError(MailText::recipientsUnreadable(list));
        return *parsed;
    };
    const QList<MailAddress> to = recipients(mail.to);
    const QList<MailAddress> cc = recipients(mail.cc);
    spool->m_from = mail.fromAddress.trimmed().toUtf8();
    for (const MailAddress &a : to + cc)
        spool->m_recipients.append(a.address.toUtf8());

    GMimePtr<GMimeMessage> message(g_mime_message_new(TRUE));
    addAddresses(message.get(), GMIME_ADDRESS_TYPE_FROM,
                 {MailAddress{mail.fromName.trimmed(), mail.fromAddress.trimmed()}});
    addAddresses(message.get(), GMIME_ADDRESS_TYPE_TO, to);
    addAddresses(message.get(), GMIME_ADDRESS_TYPE_CC, cc);
    g_mime_message_set_subject(message.get(), headerValue(mail.subject).constData(), "utf-8");
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "X-Mailer",
                             xMailerText().toUtf8().constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    GCharPtr id(g_mime_utils_generate_message_id(messageIdDomain(mail.fromAddress).constData()));
    g_mime_message_set_message_id(message.get(), id.get());

    GMimePtr<GMimeObject> text = textPart(mail.body);
    if (mail.attachments.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), text.get());
    } else {
        GMimePtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), text.get());
        for (const QString &path : mail.attachments)
            g_mime_multipart_add(mixed.get(), attachmentPart(path).get());
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }
    writeSpool(spool->path(), [&](GMimeStream *out) {
        return g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, out);
    });
    return spool;
}

std::unique_ptr<MailSpool> spoolRawMessage(const QByteArray &message, const QString &folder)
{
    ensureGMimeInitialised();
    std::unique_ptr<MailSpool> spool(new MailSpool(folder));
    writeSpool(spool->path(), [&](GMimeStream *out) {
        return g_mime_stream_write(out, message.constData(), size_t(message.size()));
    });
    return spool;
}

// A forward composed from hostile texts: display names, addresses, subjects and attachment
// names are the sender's, and none of them may break the message's form. Whatever they hold,
// the spool has CR LF line ends only, header lines that are headers or their continuations,
// no line of the wire length limit or more, and no line that would end the DATA early.

#include "FuzzInput.h"
#include "forward/MimeComposer.h"
#include "forward/SmtpError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

bool isHeaderLine(const QByteArray &line)
{
    if (line.startsWith(' ') || line.startsWith('\t'))
        return true;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    for (char c : line.first(colon))
        if (c <= ' ' || c >= 127)
            return false;
    return true;
}

void checkWireForm(const QByteArray &spool)
{
    // The spool ends with the line that ends the DATA; it alone may be a lone dot.
    FUZZ_CHECK(spool.endsWith("\r\n.\r\n"));
    const QByteArray message = spool.chopped(5);
    const QByteArray noCrlf = QByteArray(message).replace("\r\n", "");
    FUZZ_CHECK(!noCrlf.contains('\r') && !noCrlf.contains('\n'));
    const QList<QByteArray> lines = message.split('\n');
    bool inHeader = true;
    for (QByteArray line : lines) {
        line.chop(line.endsWith('\r') ? 1 : 0);
        if (line.size() >= 998)
            fprintf(stderr, "too long: %s\n", line.left(200).constData());
        FUZZ_CHECK(line.size() < 998);
        FUZZ_CHECK(line != ".");
        if (inHeader && line.isEmpty())
            inHeader = false;
        else if (inHeader)
            FUZZ_CHECK(isHeaderLine(line));
    }
    FUZZ_CHECK(!inHeader);
}

// A file name as a file system takes it: no slash, no NUL, not too long.
QString fileName(QString text)
{
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.remove(QChar(0));
    text.truncate(200);
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        text = QStringLiteral("plik");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    FuzzInput in(data, size);
    const bool withAttachment = in.byte() % 2;
    OutgoingMail mail;
    mail.fromName = in.text();
    // Addresses are the user's own, from the settings and the recipients dialog; no server
    // takes one beyond 254 characters, and a line that long cannot be folded inside it. What
    // the sender chose (names, the subject, file names) stays unbounded.
    mail.fromAddress = in.text().left(254);
    mail.to = in.text().left(254);
    mail.cc = in.text().left(254);
    mail.subject = in.text();
    const QString attachment = fileName(in.text());
    mail.body = QString::fromUtf8(in.rest());

    const QString safe = headerSafeText(mail.subject);
    for (QChar c : safe)
        FUZZ_CHECK(c.unicode() >= 32 && c.unicode() != 127);
    FUZZ_CHECK(!safe.startsWith(QLatin1Char(' ')) && !safe.endsWith(QLatin1Char(' ')));

    QString path;
    if (withAttachment) {
        path = dir.filePath(attachment);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("zawartość\r\n.\r\n");
            f.close();
            mail.attachments.append(path);
        }
    }
    try {
        const std::unique_ptr<MailSpool> spool = composeMail(mail, dir.path());
        QFile f(spool->path());
        FUZZ_CHECK(f.open(QIODevice::ReadOnly));
        checkWireForm(f.readAll());
    } catch (const MailError &) {
        // Lists that cannot be read are refused before anything is sent; that is fine.
    }
    if (!path.isEmpty())
        QFile::remove(path);
    return 0;
}

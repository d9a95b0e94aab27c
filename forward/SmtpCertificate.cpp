/*
 * Builds what the user sees about a mail server certificate that failed verification, and keeps
 * the one fingerprint the user trusted in the SMTP settings. describeSmtpCertificate fills an
 * SmtpPeerCertificate from the certificate, the TLS errors and the current pin.
 * smtpCertificateQuestion turns that record into the question for the user. pinSmtpCertificate
 * stores its host, port and fingerprint once the user agrees. smtpPinnedFingerprint returns the
 * pin only for the same host and port, and forgetStaleSmtpPin clears it when the configured server
 * changes.
 */
#include "SmtpCertificate.h"

#include "storage/fvar.h"

#include <QSslCertificate>
#include <QSslError>

namespace {

// Only decodes UTF-8; no translation lookup takes place.
QString tr(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// "CN=poczta.gmina.pl, O=Urząd Gminy": every attribute the certificate names, in its order.
QString distinguishedName(const QSslCertificate &certificate, bool issuer)
{
    QStringList parts;
    const QList<QByteArray> attributes =
        issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes();
    for (const QByteArray &attribute : attributes) {
        const QStringList values =
            issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute);
        for (const QString &value : values)
            parts << QString::fromLatin1(attribute) + QLatin1Char('=') + value;
    }
    // A certificate with no attributes shows "(brak)" rather than an empty field.
    return parts.isEmpty() ? tr("(brak)") : parts.join(QStringLiteral(", "));
}

QString when(const QDateTime &time)
{
    // A missing or invalid date also reads "(brak)"; valid ones are shown in local time.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : tr("(brak)");
}

bool sameServer(const QString &a, const QString &b)
{
    // Hosts compare after trimming and ignoring case, so " Mail.x.pl" matches "mail.x.pl".
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

QString smtpCertificateFingerprint(const QSslCertificate &certificate)
{
    // 32 digest bytes become 32 upper-case hex pairs joined by colons, 95 characters in all.
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

SmtpPeerCertificate describeSmtpCertificate(const QSslCertificate &certificate, const QString &host,
                                            int port, const QList<QSslError> &errors,
                                            const QString &pinned)
{
    SmtpPeerCertificate c;
    c.host = host;
    c.port = port;
    c.subject = distinguishedName(certificate, false);
    c.issuer = distinguishedName(certificate, true);
    c.notBefore = certificate.effectiveDate();
    c.notAfter = certificate.expiryDate();
    c.fingerprint = smtpCertificateFingerprint(certificate);
    QStringList why;
    // Repeated error texts are kept once, in the order first seen.
    for (const QSslError &e : errors)
        if (!why.contains(e.errorString()))
            why << e.errorString();
    c.errors = why.join(QStringLiteral("; "));
    // An empty pin means no certificate was trusted before, so it is never reported as changed.
    c.changed = !pinned.isEmpty() && pinned != c.fingerprint;
    return c;
}

QString smtpCertificateQuestion(const SmtpPeerCertificate &c)
{
    QString text;
    if (c.changed)
        text = tr("UWAGA: certyfikat serwera SMTP %1:%2 zmienił się od czasu, gdy uznano go za "
                  "zaufany. Jeśli administrator serwera nie zapowiedział wymiany certyfikatu, "
                  "ktoś może podszywać się pod serwer.\r\n\r\n")
                   .arg(c.host)
                   .arg(c.port);
    else
        text = tr("Nie można potwierdzić tożsamości serwera SMTP %1:%2: jego certyfikatu nie "
                  "poświadcza żaden zaufany urząd certyfikacji dla tej nazwy serwera.\r\n\r\n")
                   .arg(c.host)
                   .arg(c.port);
    text += tr("Podmiot: %1\r\nWystawca: %2\r\nWażny od %3 do %4\r\nOdcisk SHA-256:\r\n%5\r\n")
                .arg(c.subject, c.issuer, when(c.notBefore), when(c.notAfter), c.fingerprint);
    if (!c.errors.isEmpty())
        text += tr("Błąd weryfikacji: %1\r\n").arg(c.errors);
    text += tr("\r\nUfaj tylko wtedy, gdy odcisk zgadza się z odciskiem podanym przez "
               "administratora serwera.\r\nCzy ufać temu certyfikatowi dla serwera %1:%2?")
                .arg(c.host)
                .arg(c.port);
    return text;
}

QString smtpPinnedFingerprint(const Tsmtpcfg &config, const QString &host, int port)
{
    // A pin for another host or port gives an empty result, so the certificate counts as never
    // trusted.
    if (config.certsha256.isEmpty() || config.certport != port ||
        !sameServer(config.certhost, host))
        return QString();
    return config.certsha256;
}

void pinSmtpCertificate(Tsmtpcfg &config, const SmtpPeerCertificate &certificate)
{
    // Trimmed so that sameServer and the host check in forgetStaleSmtpPin match it later.
    config.certhost = certificate.host.trimmed();
    config.certport = certificate.port;
    config.certsha256 = certificate.fingerprint;
}

void forgetStaleSmtpPin(Tsmtpcfg &config)
{
    // All three fields are cleared together, so no partial pin is left behind.
    if (!sameServer(config.certhost, config.host) || config.certport != config.port) {
        config.certhost.clear();
        config.certport = 0;
        config.certsha256.clear();
    }
}

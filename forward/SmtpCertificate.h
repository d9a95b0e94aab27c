#pragma once
// What the user is shown about a mail server's certificate that could not be verified, and
// the one certificate the user chose to trust for a server (kept with the SMTP settings as
// its SHA-256 fingerprint, for that host and port only).

#include <QDateTime>
#include <QList>
#include <QString>

class QSslCertificate;
class QSslError;
struct Tsmtpcfg;

struct SmtpPeerCertificate
{
    QString host;
    int port = 0;
    QString subject;
    QString issuer;
    QDateTime notBefore;
    QDateTime notAfter;
    QString fingerprint;  // SHA-256, upper-case hex pairs joined by colons
    QString errors;       // why verification failed, as the TLS library says it
    bool changed = false; // another certificate had been trusted for this server

    bool isNull() const { return fingerprint.isEmpty(); }
};

// "AB:CD:...": the form `openssl x509 -noout -fingerprint -sha256` prints.
QString smtpCertificateFingerprint(const QSslCertificate &certificate);
SmtpPeerCertificate describeSmtpCertificate(const QSslCertificate &certificate, const QString &host,
                                            int port, const QList<QSslError> &errors,
                                            const QString &pinned);

// The question put to the user; "Tak" trusts the certificate for this host and port.
QString smtpCertificateQuestion(const SmtpPeerCertificate &certificate);

// The fingerprint trusted for host and port; empty when none is, or it was for another server.
QString smtpPinnedFingerprint(const Tsmtpcfg &config, const QString &host, int port);
// Trusts the certificate for its host and port in the settings (memory only).
void pinSmtpCertificate(Tsmtpcfg &config, const SmtpPeerCertificate &certificate);
// A pin that no longer names the configured host and port is dropped.
void forgetStaleSmtpPin(Tsmtpcfg &config);

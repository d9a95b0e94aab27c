#pragma once
// The texts a failed submission or connection test shows the user (and the forward log
// keeps). Each names what went wrong and, where the server said why, carries its reply.

#include <QString>

namespace SmtpText {

QString noRecipients();
QString badAddress(const QString &address);
QString unknownAuth(int value);
QString unknownTls(int value);
QString connectFailed(const QString &host, int port, const QString &why);
QString connectTimeout(const QString &host, int port, int ms);
QString tlsFailed(const QString &why);
QString tlsTimeout(int ms);
QString greetingTimeout(int ms);
QString replyTimeout(const QString &request, int ms);
QString dataTimeout(int ms);
QString writeStalled(int ms);
QString connectionLost(const QString &request);
QString malformedReply(const QString &line);
QString unexpectedReply(const QString &request, const QString &reply);
QString greetingRefused(const QString &reply);
QString commandRefused(const QString &request, const QString &reply);
QString serverClosing(const QString &reply);
QString noStartTls();
QString noCommonAuth(const QString &announced);
QString authRefused(const QString &mechanism, const QString &reply);
QString badChallenge(const QString &mechanism);
QString allRecipientsRefused(const QString &replies);
QString dataRefused(const QString &reply);
QString messageUnreadable(const QString &why);
QString messageTooLarge(qint64 size, qint64 limit);
QString aborted();
// The server's certificate could not be verified and is not the one trusted for the server.
QString certificateUntrusted(const QString &host, int port, const QString &why);
// A forwarding run the user refused for the server's certificate: what each message logs.
QString certificateRefused(const QString &host, int port);

} // namespace SmtpText

namespace MailText {

QString attachmentUnreadable(const QString &name, const QString &why);
QString spoolFailed(const QString &why);
QString recipientsUnreadable(const QString &list);

} // namespace MailText

#pragma once
// Obtaining a mailbox's access token with a signed client assertion.

#include <QByteArray>
#include <QString>

struct TSkrzynka;

// The token endpoint URL (without query) and the audience of the assertion.
QString tokenEndpoint();
QString tokenAudience();

// The form body in the service's order: client_assertion_type, grant_type, client_assertion.
QByteArray tokenRequestBody(const QByteArray &assertion);

// Builds and signs the assertion for time n with the given jti (default: a fresh one).
QByteArray buildClientAssertion(const TSkrzynka &mbox, qint64 n, const QString &jti = QString());

// Renews mbox.token / token_exp. serviceNow is the service time S (local UTC + offset).
// Without key or address the token is cleared and nothing is sent. A refused or malformed
// answer leaves the old token and gives back the text for the plain message window (one OK
// button); otherwise the text is empty. An unreadable key or a transport failure throws
// ServiceError; nothing is stored then.
QString fetchMailboxToken(TSkrzynka &mbox, qint64 serviceNow);

// A copy of skrzynki[mbox_idx]; ServiceError for an index the list does not have.
TSkrzynka mailboxCopy(int mbox_idx);

struct MailboxToken
{
    QString token;   // what the mailbox holds after the request, for the call that asked
    QString failure; // for the plain message window; empty when there is nothing to show
};

// fetchMailboxToken for the mailbox at mbox_idx, on a copy: the list may change while the
// token request waits. The new token is written back only when that index still holds the
// same mailbox (address and private key).
MailboxToken get_mboxtoken(int mbox_idx, qint64 serviceNow);

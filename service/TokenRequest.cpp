/*
 * Requests an access token for a mailbox with the OAuth client-credentials grant, proving the
 * client by a signed JWT client assertion. fetchMailboxToken builds the assertion, posts
 * tokenRequestBody to tokenEndpoint with the address as login_hint, and stores access_token and
 * its expiry in the mailbox it is given. get_mboxtoken runs that on a copy that mailboxCopy takes
 * from the shared skrzynki list. It writes the result back only if the same mailbox still sits at
 * that index.
 */
#include "service/TokenRequest.h"

#include "service/BodyText.h"
#include "service/ClientAssertion.h"
#include "service/HttpExecutor.h"
#include "service/Resources.h"
#include "service/ServiceConfig.h"
#include "service/ServiceError.h"
#include "storage/fvar.h"

#include <QJsonObject>
#include <limits>

namespace {

const char *const IncompleteTokenText =
    "Serwer tokenów nie podał poprawnego tokenu dostępu (access_token, expires_in).\r\n";

const char *const NoSuchMailboxText = "Nieznana skrzynka (indeks %1).";

} // namespace

QString tokenEndpoint()
{
    return tokenBase() + QStringLiteral("/auth/realms/EDOR/protocol/openid-connect/token");
}

QString tokenAudience()
{
    return tokenBase() + QStringLiteral("/auth/realms/EDOR");
}

QByteArray tokenRequestBody(const QByteArray &assertion)
{
    return encodeQuery({{QStringLiteral("client_assertion_type"),
                         QStringLiteral("urn:ietf:params:oauth:client-assertion-type:jwt-bearer")},
                        {QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
                        {QStringLiteral("client_assertion"), QString::fromLatin1(assertion)}});
}

QByteArray buildClientAssertion(const TSkrzynka &mbox, qint64 n, const QString &jti)
{
    const QString iss = assertionIssuer(mbox.address, mbox.sysname);
    // An empty jti asks newJti for a fresh one, so callers that pass none get a different
    // assertion each time.
    return signAssertion(mbox.keyprv.toUtf8(), assertionHeader(),
                         assertionPayload(tokenAudience(), n, iss, jti.isEmpty() ? newJti() : jti));
}

QString fetchMailboxToken(TSkrzynka &mbox, qint64 serviceNow)
{
    // A blank or whitespace-only key or address clears the old token instead of keeping it, and
    // the empty return means no message is shown.
    if (mbox.keyprv.trimmed().isEmpty() || mbox.address.trimmed().isEmpty()) {
        mbox.token.clear();
        mbox.token_exp = 0;
        return QString();
    }
    // n is one second behind service time; it is both the assertion's time and the base from which
    // the expiry is counted.
    const qint64 n = serviceNow - 1;
    const QByteArray assertion = buildClientAssertion(mbox, n);

    HttpRequest req;
    req.method = "POST";
    req.url = QUrl(tokenEndpoint());
    req.url.setQuery(
        QString::fromLatin1(encodeQuery({{QStringLiteral("login_hint"), mbox.address}})),
        QUrl::StrictMode);
    req.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    req.body = tokenRequestBody(assertion);
    const HttpResponse r = httpExecuteOrThrow(req);

    const std::optional<QJsonValue> json = parseJsonBody(r.body);
    // A non-200 status or a body that is not JSON leaves the token as it was and returns the
    // reason and the body for display.
    if (r.status != 200 || !json)
        return shownText(r.reason) + QStringLiteral("\r\n") + shownBody(r.body);
    if (!json->isObject())
        return QString();
    const QJsonObject o = json->toObject();
    const QString token = jsonText(o.value(QLatin1String("access_token")));
    const std::optional<qint64> expiresIn = jsonInteger(o.value(QLatin1String("expires_in")));
    // The expiry is kept 10 seconds short of what the server grants: n = 1000 with expires_in 300
    // gives 1290. Without expires_in the 0 is never stored, because the check below rejects it.
    const qint64 exp = expiresIn ? n + *expiresIn - 10 : 0;
    // token_exp is 32-bit: a lifetime that does not fit is as unusable as a missing one.
    if (token.isEmpty() || !expiresIn || exp > std::numeric_limits<qint32>::max() ||
        exp < std::numeric_limits<qint32>::min()) {
        return QString::fromUtf8(IncompleteTokenText) + shownBody(r.body);
    }
    mbox.token = token;
    mbox.token_exp = qint32(exp);
    return QString();
}

TSkrzynka mailboxCopy(int mbox_idx)
{
    if (mbox_idx < 0 || mbox_idx >= skrzynki.size())
        throw ServiceError(QString::fromUtf8(NoSuchMailboxText).arg(mbox_idx));
    return skrzynki.at(mbox_idx);
}

MailboxToken get_mboxtoken(int mbox_idx, qint64 serviceNow)
{
    TSkrzynka mbox = mailboxCopy(mbox_idx);
    const QString oldToken = mbox.token;
    const qint32 oldExp = mbox.token_exp;
    MailboxToken out;
    out.failure = fetchMailboxToken(mbox, serviceNow);
    out.token = mbox.token;
    // A handler run during the wait may have reloaded, edited or removed mailboxes: a token
    // belongs only to the mailbox it was asked for.
    const bool changed = mbox.token != oldToken || mbox.token_exp != oldExp;
    // mailboxCopy has already proved mbox_idx non-negative, so only a list that shrank needs
    // checking. A refused request changes nothing, so nothing is written back then.
    if (changed && mbox_idx < skrzynki.size()) {
        TSkrzynka &now = skrzynki[mbox_idx];
        if (now.address == mbox.address && now.keyprv == mbox.keyprv) {
            now.token = mbox.token;
            now.token_exp = mbox.token_exp;
        }
    }
    return out;
}

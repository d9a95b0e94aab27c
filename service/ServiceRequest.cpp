#include "service/ServiceRequest.h"

#include "service/AnswerClass.h"
#include "service/HttpExecutor.h"
#include "service/TokenRequest.h"
#include "storage/fvar.h"

HttpResponse sendServiceRequest(const QString &url, const QString &token,
                                const TQueryParams &params, const QString &postget,
                                const QString &body, const HttpLimits &limits)
{
    HttpRequest req;
    req.url = QUrl(url);
    req.limits = limits;
    if (postget == QLatin1String("get")) {
        const QByteArray q = encodeQuery(params);
        if (!q.isEmpty())
            req.url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    } else if (postget == QLatin1String("post") || postget == QLatin1String("patch")) {
        req.method = postget == QLatin1String("post") ? "POST" : "PATCH";
        req.body = body.toUtf8();
        req.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    req.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token.toUtf8()));
    const HttpResponse r = httpExecuteOrThrow(req);
    return r;
}

QJsonValue serviceRequest(int mbox_idx, qint64 serviceNow, const QString &url,
                          const TQueryParams &params, const QString &postget, const QString &body,
                          const RequestSink &sink, const HttpLimits &limits)
{
    const TSkrzynka mbox = mailboxCopy(mbox_idx);
    QString token = mbox.token;
    if (mbox.token_exp < serviceNow || mbox.token.isEmpty()) {
        const MailboxToken t = get_mboxtoken(mbox_idx, serviceNow);
        if (!t.failure.isEmpty() && sink.message)
            sink.message(t.failure);
        // The token of the mailbox the URL was made for, even if the list changed meanwhile.
        token = t.token;
    }
    const HttpResponse r = sendServiceRequest(url, token, params, postget, body, limits);
    const AnswerClass c = classifyAnswer(r.status, r.reason, r.body);
    switch (c.kind) {
    case AnswerKind::Json:
        return c.value;
    case AnswerKind::Busy:
        if (sink.informationBox)
            sink.informationBox(c.text, QString::fromUtf8(BusyCaption));
        break;
    case AnswerKind::SameFolder:
        if (sink.informationBox)
            sink.informationBox(c.text, QString::fromUtf8(ErrorCaption));
        break;
    case AnswerKind::Diagnostic:
        if (sink.diagnostic)
            sink.diagnostic(c.text);
        break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

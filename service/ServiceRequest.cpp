#include "service/ServiceRequest.h"

#include "service/AnswerClass.h"
#include "service/HttpExecutor.h"
#include "service/TokenRequest.h"
#include "storage/fvar.h"

HttpResponse sendServiceRequest(const QString &url, const QString &token,
                                const TQueryParams &params, const QString &postget,
                                const QString &body, const HttpLimits &limits,
                                const HttpBodySink &bodySink)
{
    HttpRequest req;
    req.url = QUrl(url);
    req.limits = limits;
    req.bodySink = bodySink;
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

namespace {

// The mailbox's token, fetched first when it is missing or expired (a refused token request
// is shown through the sink).
QString validToken(int mbox_idx, qint64 serviceNow, const RequestSink &sink)
{
    const TSkrzynka mbox = mailboxCopy(mbox_idx);
    if (mbox.token_exp >= serviceNow && !mbox.token.isEmpty())
        return mbox.token;
    const MailboxToken t = get_mboxtoken(mbox_idx, serviceNow);
    if (!t.failure.isEmpty() && sink.message)
        sink.message(t.failure);
    // The token of the mailbox the URL was made for, even if the list changed meanwhile.
    return t.token;
}

// Shows or reports an answer that is no JSON result.
void reportAnswer(const AnswerClass &c, const RequestSink &sink)
{
    switch (c.kind) {
    case AnswerKind::Json:
        break;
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
}

} // namespace

QJsonValue serviceRequest(int mbox_idx, qint64 serviceNow, const QString &url,
                          const TQueryParams &params, const QString &postget, const QString &body,
                          const RequestSink &sink, const HttpLimits &limits)
{
    const QString token = validToken(mbox_idx, serviceNow, sink);
    const HttpResponse r = sendServiceRequest(url, token, params, postget, body, limits);
    const AnswerClass c = classifyAnswer(r.status, r.reason, r.body);
    if (c.kind == AnswerKind::Json)
        return c.value;
    reportAnswer(c, sink);
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<HttpResponse> serviceRequestRaw(int mbox_idx, qint64 serviceNow, const QString &url,
                                              const RequestSink &sink, const HttpLimits &limits,
                                              const std::function<bool(QByteArrayView)> &consume)
{
    const QString token = validToken(mbox_idx, serviceNow, sink);
    HttpBodySink bodySink;
    // Only these answers are read from their bytes; the busy form has to be seen whole.
    const auto plain = [](int status, const QString &reason) {
        return status == 200 && reason != QLatin1String("Accepted");
    };
    bodySink.accepts = plain;
    bodySink.write = consume;
    HttpResponse r =
        sendServiceRequest(url, token, {}, QStringLiteral("get"), {}, limits, bodySink);
    if (r.streamed)
        return r;
    // Anything else is small: the busy and error forms are classified as for every request.
    if (!plain(r.status, r.reason)) {
        const AnswerClass c = classifyAnswer(r.status, r.reason, r.body);
        if (c.kind != AnswerKind::Json) {
            reportAnswer(c, sink);
            return std::nullopt;
        }
    }
    consume(r.body);
    return r;
}

QString rawAnswerText(const HttpResponse &answer)
{
    // Of a body cut short, the start is all there is to show; it is no JSON, whatever the
    // start may look like.
    if (answer.bodyCut)
        return diagnosticText(answer.status, answer.reason, answer.body);
    return classifyAnswer(answer.status, answer.reason, answer.body).text;
}

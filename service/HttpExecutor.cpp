#include "service/HttpExecutor.h"

#include "service/ServiceConfig.h"
#include "service/ServiceError.h"

#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

int g_timeoutMs = 30000;
int g_deadlineMs = 60000;
qint64 g_bodyLimit = 8 * 1024 * 1024;
qint64 g_minRateBytes = 1024;
int g_minRateWindowMs = 60000;
std::function<void()> g_waitBegin;
std::function<void()> g_waitEnd;

// Qt hands the body over in pieces of at most this size, so that an answer over the limit
// is noticed while it arrives, not after it has all been buffered.
constexpr qint64 ReadChunk = 256 * 1024;
// An attachment whose size the message does not list is given room for a file this large.
constexpr qint64 UnknownAttachmentBytes = 64 * 1024 * 1024;
constexpr qint64 LargestAttachmentBytes = 1024 * 1024 * 1024;
// The slowest link an attachment's deadline allows for, in bytes per second.
constexpr qint64 SlowestLinkBytesPerSecond = 64 * 1024;

const char *const TransportErrorText = "Brak połączenia z serwerem %1: %2";
const char *const InactivityText = "przekroczony czas oczekiwania na odpowiedź";
const char *const DeadlineText = "serwer nie przesłał całej odpowiedzi w wyznaczonym czasie";
const char *const TooLargeText = "odpowiedź serwera jest zbyt duża (ponad %1)";
const char *const AbortedText = "oczekiwanie na odpowiedź zostało przerwane";
const char *const TooSlowText = "serwer przesyła odpowiedź zbyt wolno (mniej niż %1 w ciągu %2 s)";

// Parsing the system's and the extra certificates costs tens of milliseconds; do it once per
// CA file, not once per request.
QSslConfiguration sslConfiguration()
{
    static QString cachedFor;
    static QSslConfiguration cached;
    static bool ready = false;
    const QString ca = serviceHosts().caFile;
    if (!ready || ca != cachedFor) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        if (!ca.isEmpty())
            conf.addCaCertificates(ca, QSsl::Pem);
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        cached = conf;
        cachedFor = ca;
        ready = true;
    }
    return cached;
}

// The error Qt reports for an answer with this status and nothing else wrong with it.
QNetworkReply::NetworkError errorForStatus(int status)
{
    if (status < 400)
        return QNetworkReply::NoError;
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError
                            : QNetworkReply::UnknownContentError;
    }
}

// Whether the reply is not a complete HTTP answer. Qt reports the status of an answer as an
// error too, and its content and protocol errors (a body that fails to decompress, a request
// it cannot resend) use the same ranges of codes, so the code must be the very one the status
// explains. A failed decompression reports the code Qt also uses for unnamed 4xx statuses;
// there the lost body of an encoded answer tells them apart.
bool isTransportError(const QNetworkReply *reply, int status, bool bodyEmpty)
{
    const QNetworkReply::NetworkError e = reply->error();
    if (status == 0)
        return true;
    if (e == QNetworkReply::NoError)
        return false;
    // Below 200 the connection itself failed, also after a status line had arrived.
    if (int(e) < 200 || e != errorForStatus(status))
        return true;
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return e == QNetworkReply::UnknownContentError && bodyEmpty && !encoding.isEmpty() &&
           encoding != "identity";
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    if (bytes >= MiB && bytes % MiB == 0)
        return QString::number(bytes / MiB) + QStringLiteral(" MB");
    return QString::number(bytes) + QStringLiteral(" B");
}

enum class Ending { None, Deadline, TooLarge, Aborted, TooSlow, SinkStopped };

QString failureText(Ending ending, const QNetworkReply *reply, qint64 maxBody)
{
    switch (ending) {
    case Ending::Deadline:
        return QString::fromUtf8(DeadlineText);
    case Ending::TooLarge:
        return QString::fromUtf8(TooLargeText).arg(sizeText(maxBody));
    case Ending::Aborted:
        return QString::fromUtf8(AbortedText);
    case Ending::TooSlow:
        return QString::fromUtf8(TooSlowText)
            .arg(sizeText(g_minRateBytes))
            .arg(QLocale(QLocale::Polish).toString(g_minRateWindowMs / 1000.0));
    case Ending::None:
    case Ending::SinkStopped:
        break;
    }
    // A stalled body is cut off by the time-out while the status may already read 200.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QString::fromUtf8(InactivityText);
    return reply->errorString();
}

// One call waiting for its answer; abortPendingRequests reaches it through the list.
struct PendingWait
{
    QNetworkReply *reply = nullptr;
    Ending ending = Ending::None;

    void end(Ending why)
    {
        if (reply->isFinished() || ending != Ending::None)
            return;
        ending = why;
        reply->abort();
    }
};

QList<PendingWait *> &pendingWaits()
{
    static QList<PendingWait *> waits;
    return waits;
}

struct WaitRegistration
{
    PendingWait *wait;
    explicit WaitRegistration(PendingWait *w) : wait(w) { pendingWaits().append(w); }
    ~WaitRegistration() { pendingWaits().removeOne(wait); }
};

struct WaitHooksCall
{
    WaitHooksCall()
    {
        if (g_waitBegin)
            g_waitBegin();
    }
    ~WaitHooksCall()
    {
        if (g_waitEnd)
            g_waitEnd();
    }
};

} // namespace

void setHttpTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

int httpTimeoutMs()
{
    return g_timeoutMs;
}

void setHttpDeadlineMs(int ms)
{
    g_deadlineMs = ms;
}

int httpDeadlineMs()
{
    return g_deadlineMs;
}

void setHttpMinimumRate(qint64 minBytes, int windowMs)
{
    g_minRateBytes = minBytes;
    g_minRateWindowMs = windowMs;
}

void setHttpBodyLimit(qint64 bytes)
{
    g_bodyLimit = bytes;
}

qint64 httpBodyLimit()
{
    return g_bodyLimit;
}

HttpLimits attachmentLimits(std::optional<qint64> fileSize)
{
    const qint64 file = fileSize && *fileSize >= 0 ? std::min(*fileSize, LargestAttachmentBytes)
                                                   : UnknownAttachmentBytes;
    // Base64 makes four characters of three bytes; line breaks and the JSON around it are
    // allowed for in the extra eighth.
    const qint64 encoded = (file + 2) / 3 * 4;
    const qint64 expected = encoded + encoded / 8;
    HttpLimits l;
    l.maxBodyBytes = g_bodyLimit + expected;
    l.deadlineMs = int(g_deadlineMs + expected * 1000 / SlowestLinkBytesPerSecond);
    return l;
}

void abortPendingRequests()
{
    // A copy: ending a wait lets its call go on and leave the list.
    const QList<PendingWait *> waits = pendingWaits();
    for (PendingWait *w : waits)
        w->end(Ending::Aborted);
}

void setRequestWaitHooks(std::function<void()> begin, std::function<void()> end)
{
    g_waitBegin = std::move(begin);
    g_waitEnd = std::move(end);
}

QByteArray encodeQuery(const QList<QPair<QString, QString>> &params)
{
    QByteArray q;
    for (const auto &p : params) {
        if (!q.isEmpty())
            q += '&';
        q += QUrl::toPercentEncoding(p.first) + '=' + QUrl::toPercentEncoding(p.second);
    }
    return q;
}

QString transportErrorMessage(const QUrl &url, const QString &error)
{
    const QString host =
        url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
    return QString::fromUtf8(TransportErrorText).arg(host, error);
}

HttpResponse httpExecute(const HttpRequest &request)
{
    static const bool proxies = [] {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return true;
    }();
    Q_UNUSED(proxies);

    const int deadlineMs = request.limits.deadlineMs > 0 ? request.limits.deadlineMs : g_deadlineMs;
    const qint64 maxBody =
        request.limits.maxBodyBytes > 0 ? request.limits.maxBodyBytes : g_bodyLimit;

    QNetworkAccessManager manager;
    QNetworkRequest req(request.url);
    req.setTransferTimeout(g_timeoutMs);
    req.setSslConfiguration(sslConfiguration());
    // A redirect would carry the bearer token elsewhere; the service does not send them.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 answers carry no reason phrase, and the busy answer is recognised by its
    // "Accepted" text.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &h : request.headers)
        req.setRawHeader(h.first, h.second);

    QNetworkReply *reply = nullptr;
    if (request.method == "GET" && request.body.isEmpty())
        reply = manager.get(req);
    else
        reply = manager.sendCustomRequest(req, request.method, request.body);
    std::unique_ptr<QNetworkReply> owner(reply);
    reply->setReadBufferSize(ReadChunk);

    PendingWait wait;
    wait.reply = reply;
    const WaitRegistration registration(&wait);

    QByteArray body;
    qint64 received = 0;
    // Decided when the first bytes of the body are there, by when the status has arrived.
    std::optional<bool> streamed;
    const auto streams = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return bool(request.bodySink.write) && status >= 200 && status < 300 &&
               (!request.bodySink.accepts || request.bodySink.accepts(status, reason));
    };
    const auto drain = [&] {
        if (!reply->isOpen())
            return;
        if (!streamed) {
            if (reply->bytesAvailable() <= 0)
                return;
            streamed = streams();
            // Room for the whole body at once where its length is announced (and allowed):
            // grown piece by piece, a body of tens of megabytes is held twice while it is moved.
            const qint64 announced =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (!*streamed && announced > 0 && announced <= maxBody)
                body.reserve(announced);
        }
        while (wait.ending == Ending::None && reply->bytesAvailable() > 0) {
            const QByteArray piece =
                reply->read(std::min<qint64>(reply->bytesAvailable(), ReadChunk));
            received += piece.size();
            if (received > maxBody) {
                wait.end(Ending::TooLarge);
            } else if (*streamed) {
                if (body.size() < StreamedBodyHead)
                    body += QByteArrayView(piece).first(
                        std::min(piece.size(), StreamedBodyHead - body.size()));
                if (!request.bodySink.write(piece))
                    wait.end(Ending::SinkStopped);
            } else {
                body += piece;
            }
        }
    };

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The inactivity time-out alone lets a server that sends a byte now and then keep the
    // call alive for ever.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { wait.end(Ending::Deadline); });
    deadline.start(deadlineMs);
    // Neither of the time limits above stops a body of tens of megabytes that comes at four
    // bytes every twenty seconds: the deadline grows with the size, and the time-out is never
    // reached. So every period must bring some of it.
    QTimer rate;
    qint64 receivedBefore = 0;
    QObject::connect(&rate, &QTimer::timeout, &loop, [&] {
        drain();
        if (received - receivedBefore < g_minRateBytes)
            wait.end(Ending::TooSlow);
        receivedBefore = received;
    });
    if (g_minRateWindowMs > 0)
        rate.start(g_minRateWindowMs);
    if (!reply->isFinished()) {
        const WaitHooksCall hooks;
        // An interface that marks itself busy refuses input on its own and must still see a
        // window being closed, which would end the wait; without one, input simply waits.
        loop.exec(g_waitBegin ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    deadline.stop();
    rate.stop();
    drain();
    if (wait.ending == Ending::None && received > maxBody)
        wait.ending = Ending::TooLarge;

    HttpResponse r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    r.sinkStopped = wait.ending == Ending::SinkStopped;
    r.transportError = !r.sinkStopped && (wait.ending != Ending::None ||
                                          isTransportError(reply, r.status, received == 0));
    if (r.transportError) {
        r.errorText = failureText(wait.ending, reply, maxBody);
    } else {
        r.streamed = streamed.value_or(false);
        r.bodyCut = r.streamed && received > body.size();
        r.body = std::move(body);
    }
    return r;
}

HttpResponse httpExecuteOrThrow(const HttpRequest &request)
{
    HttpResponse r = httpExecute(request);
    if (r.transportError)
        throw ServiceError(transportErrorMessage(request.url, r.errorText));
    return r;
}

#pragma once
// One synchronous HTTPS exchange. Each call has its own access manager, request and reply;
// the wait runs a local event loop, so the window repaints, but no user action can start
// another call meanwhile: the loop excludes user input unless wait hooks are installed, whose
// owner then refuses input itself (and lets a window's closing through).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// How long one exchange may take as a whole and how much body it may bring. Zero takes the
// process-wide default (httpDeadlineMs, httpBodyLimit).
struct HttpLimits
{
    int deadlineMs = 0;
    qint64 maxBodyBytes = 0;
};

// Where the body of a successful answer goes while it arrives, instead of being held whole: an
// attachment's answer runs to tens of megabytes. Error answers are small and always held.
struct HttpBodySink
{
    // Asked once the status line is in, for a 2xx answer only; empty takes every 2xx answer.
    std::function<bool(int status, const QString &reason)> accepts;
    // Each piece of the body in order; false ends the call at once (the response then says
    // sinkStopped). Empty: nothing is streamed.
    std::function<bool(QByteArrayView piece)> write;
};

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    HttpLimits limits;
    HttpBodySink bodySink;
};

// The start of a streamed body that an answer keeps, for the text of one that turns out
// unreadable; the user is shown far less of it than this.
inline constexpr qsizetype StreamedBodyHead = 64 * 1024;

struct HttpResponse
{
    int status = 0; // 0 when no HTTP answer arrived
    QString reason; // the status text as the server sent it
    // The body; of a streamed one, only its first StreamedBodyHead bytes.
    QByteArray body;
    bool streamed = false;       // the body went into the request's sink
    bool bodyCut = false;        // streamed, and longer than what body holds
    bool sinkStopped = false;    // streamed, and the sink refused a piece: the rest never came
    bool transportError = false; // no complete HTTP answer: connection, TLS, time-out...
    QString errorText;
};

HttpResponse httpExecute(const HttpRequest &request);

// httpExecute for a user action: a call without an HTTP answer ends the action with a
// ServiceError that names the host and the error.
HttpResponse httpExecuteOrThrow(const HttpRequest &request);

// Inactivity time-out of every call: a call that receives nothing for this long fails.
// Default 30 s.
void setHttpTimeoutMs(int ms);
int httpTimeoutMs();

// Overall deadline of a call, however steadily the server trickles. Default 60 s.
void setHttpDeadlineMs(int ms);
int httpDeadlineMs();

// The slowest transfer a call tolerates: one that brings fewer than minBytes of its body in
// any period of windowMs fails, however long its deadline. Default 1 KiB in 60 s. A window of
// zero turns the check off.
void setHttpMinimumRate(qint64 minBytes, int windowMs);

// The most body an ordinary answer may bring; a larger one fails as soon as it is seen.
// Default 8 MiB.
void setHttpBodyLimit(qint64 bytes);
qint64 httpBodyLimit();

// Limits for an attachment's content, whose answer carries the file in Base64: room and time
// in proportion to the file's size as the message listed it (unknown: a large file).
HttpLimits attachmentLimits(std::optional<qint64> fileSize);

// Ends every synchronous call now waiting for its answer, as a transport error. For the main
// window's closing: nothing must keep waiting on a window that is gone.
void abortPendingRequests();

// Called when a synchronous call starts waiting and when it stops, so that the interface can
// mark itself busy for that long and refuse user input meanwhile. Either may be empty; with a
// begin hook the wait no longer holds user input back itself.
void setRequestWaitHooks(std::function<void()> begin, std::function<void()> end);

// Query text with every value percent-encoded except the unreserved characters, so that
// + & = # and the like reach the server as the data they are.
QByteArray encodeQuery(const QList<QPair<QString, QString>> &params);

// The text of the error that ends the user action when a call gets no HTTP answer.
QString transportErrorMessage(const QUrl &url, const QString &error);

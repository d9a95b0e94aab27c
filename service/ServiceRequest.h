#pragma once
// The one way every REST call is made: a valid token first, then the request, then the
// answer's class turned into a value, a box or a diagnostic entry. Boxes and the diagnostic
// entry are the main window's; they come in through the sink.

#include "service/HttpExecutor.h"
#include "service/Resources.h"

#include <QJsonValue>
#include <QVector>
#include <functional>
#include <optional>

struct RequestSink
{
    // An information box with OK; caption and text as given.
    std::function<void(const QString &text, const QString &caption)> informationBox;
    // One entry in the message text area.
    std::function<void(const QString &text)> diagnostic;
    // The plain message window (one OK button): a refused token request.
    std::function<void(const QString &text)> message;
};

// Sends one request as the method word says ("get" with the query; "post" and "patch" with
// the body as application/json; anything else a bare GET) with the bearer token. Throws
// ServiceError when no HTTP answer arrives.
HttpResponse sendServiceRequest(const QString &url, const QString &token,
                                const TQueryParams &params, const QString &postget,
                                const QString &body, const HttpLimits &limits = {},
                                const HttpBodySink &bodySink = {});

// The whole call for the mailbox at mbox_idx in skrzynki; returns the parsed answer (any JSON
// value, null included) or an undefined value. serviceNow is S. An index the list does not
// have throws ServiceError. Attachment content passes attachmentLimits(size) as limits.
QJsonValue serviceRequest(int mbox_idx, qint64 serviceNow, const QString &url,
                          const TQueryParams &params, const QString &postget, const QString &body,
                          const RequestSink &sink, const HttpLimits &limits = {});

// The whole GET for an answer that is read from its bytes rather than parsed (an attachment's
// content runs to tens of megabytes): the body of a plain 200 answer goes into consume while it
// arrives (consume answering false stops the download there, and the answer comes back with
// sinkStopped), and the answer comes back with the start of it (for rawAnswerText); every other
// answer is classified, shown and reported as serviceRequest does, and gives nullopt. Either
// way, consume has had the whole body of an answer that comes back.
std::optional<HttpResponse> serviceRequestRaw(int mbox_idx, qint64 serviceNow, const QString &url,
                                              const RequestSink &sink, const HttpLimits &limits,
                                              const std::function<bool(QByteArrayView)> &consume);

// What the user is shown of an answer of serviceRequestRaw that could not be read: the entry
// any unreadable answer gets.
QString rawAnswerText(const HttpResponse &answer);

// The main window's service members: the clock offset at start, the token and the one
// request executor. The rules live in the service library; these apply them to the window.

#include "app/Tfm_msglist.h"
#include "service/Clock.h"
#include "service/ServiceConfig.h"
#include "service/ServiceRequest.h"
#include "service/Sntp.h"
#include "service/SntpClient.h"
#include "service/TokenRequest.h"
#include "storage/fvar.h"
#include "uikit/BusyWait.h"
#include "uikit/GuardedAction.h"
#include "uikit/MojDBox.h"

#include <QTimer>

namespace {
const char *const TimeRequestFailedText = "Time request failed";
} // namespace

int Tfm_msglist::gettimeoffset()
{
    // Input is processed during the wait; a second measurement started from it would nest
    // inside this one and end it early, so it gets no offset of its own.
    if (timeblock)
        return 0;
    ntptime = 0;
    if (!IcsTimeClient1) {
        IcsTimeClient1 = new SntpClient(this);
        IcsTimeClient1->setTimeoutMs(5000);
        QObject::connect(IcsTimeClient1, &SntpClient::timeReceived, this,
                         guarded([this](qint64 t) { IcsTimeClient1Time(t); }));
    }
    if (Timer1)
        Timer1->start(5000);
    timeblock = true;
    // Should Timer1 be missing or stopped by someone, the wait still ends.
    QTimer backstop;
    backstop.setSingleShot(true);
    QObject::connect(&backstop, &QTimer::timeout, this, [this] { timeblock = false; });
    backstop.start(6000);
    if (!IcsTimeClient1->requestTime(serviceHosts().ntpHost))
        memoAppend(QString::fromUtf8(TimeRequestFailedText));
    BusyWait::waitUntil([this] { return !timeblock; });
    return int(clockOffsetSeconds(ntptime, clockNowUnix()));
}

void Tfm_msglist::IcsTimeClient1Time(qint64 unixSecondsOrZero)
{
    if (unixSecondsOrZero > 0)
        ntptime = unixSecondsOrZero;
    timeblock = false;
}

void Tfm_msglist::get_mboxtoken(int mbox_idx)
{
    const MailboxToken t = ::get_mboxtoken(mbox_idx, clockNowUnix() + timeoffset);
    if (!t.failure.isEmpty())
        ShowMessage(t.failure);
}

namespace {
RequestSink windowSink(Tfm_msglist *w)
{
    RequestSink sink;
    sink.informationBox = [](const QString &text, const QString &caption) {
        MojDBox(text, caption, mtInformation, mbOK, mbOK);
    };
    sink.diagnostic = [w](const QString &text) { w->memoAppend(text); };
    sink.message = [](const QString &text) { ShowMessage(text); };
    return sink;
}
} // namespace

QJsonValue Tfm_msglist::getrequest(const QString &url, int mbox_idx, const TQueryParams &params,
                                   const QString &postget, const QString &body)
{
    return serviceRequest(mbox_idx, clockNowUnix() + timeoffset, url, params, postget, body,
                          windowSink(this));
}

std::optional<HttpResponse>
Tfm_msglist::getrequestraw(const QString &url, int mbox_idx, const HttpLimits &limits,
                           const std::function<bool(QByteArrayView)> &consume)
{
    return serviceRequestRaw(mbox_idx, clockNowUnix() + timeoffset, url, windowSink(this), limits,
                             consume);
}

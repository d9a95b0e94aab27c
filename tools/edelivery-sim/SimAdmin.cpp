// The admin requests of the simulator: how tests and the demo steer it.
#include "FolderFiller.h"
#include "SimServer.h"

#include <QJsonDocument>

#include <cstdio>

namespace {

// Sends a JSON array or object as a compact application/json answer; any other value becomes an
// empty object through toObject.
void reply(httplib::Response &res, int status, const QJsonValue &body)
{
    res.status = status;
    const QJsonDocument doc =
        body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject());
    res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void fail(httplib::Response &res, int status, const QString &why)
{
    reply(res, status, QJsonObject{{"error", why}});
}

} // namespace

void SimServer::admin(const httplib::Request &req, httplib::Response &res)
{
    const std::string &path = req.path;
    QJsonParseError pe{};
    // The body is parsed for every admin request, but only the POSTs listed in needsBody refuse a
    // body that is not an object; for all others o may simply be empty.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &pe);
    const QJsonObject o = doc.object();
    const bool post = req.method == "POST";
    const bool needsBody = post && (path == "/admin/register" || path == "/admin/fault" ||
                                    path == "/admin/config" || path == "/admin/generate");
    if (needsBody && !doc.isObject())
        return fail(res, 400, "the body must be a JSON object: " + pe.errorString());

    // A "csr" member takes precedence over "publicKey"; registerKey gets the chosen text as UTF-8
    // and returns the reason when it refuses.
    if (post && path == "/admin/register") {
        const bool csr = o.contains("csr");
        QString error;
        if (!m_state.registerKey(o.value("address").toString(),
                                 o.value(csr ? "csr" : "publicKey").toString().toUtf8(), &error))
            return fail(res, 400, error);
        return reply(res, 200, QJsonObject{{"registered", o.value("address")}});
    }
    // Reads of the state hold its mutex, the same one the service handlers hold while they change
    // it.
    if (!post && path == "/admin/requests") {
        std::lock_guard lock(m_state.mutex());
        return reply(res, 200, m_state.requests());
    }
    if (!post && path == "/admin/mailboxes") {
        std::lock_guard lock(m_state.mutex());
        return reply(res, 200, m_state.dump());
    }
    if (post && path == "/admin/requests/clear") {
        std::lock_guard lock(m_state.mutex());
        m_state.clearRequests();
        return reply(res, 200, QJsonObject{});
    }
    if (post && path == "/admin/fault") {
        SimFault f;
        f.method = o.value("method").toString();
        f.path = QRegularExpression(o.value("path").toString());
        if (!f.path.isValid())
            return fail(res, 400, "path is not a valid regular expression");
        // Defaults are: status 0, no delay, an empty body, a JSON content type and times 1. A
        // fault with status 0 or less only delays, because record then lets the normal handler
        // answer.
        f.status = o.value("status").toInt(0);
        f.body = o.value("body").toString().toUtf8();
        f.contentType = o.value("contentType").toString("application/json").toUtf8();
        f.delayMs = o.value("delayMs").toInt(0);
        f.times = o.value("times").toInt(1);
        if (f.times == 0)
            return fail(res, 400, "times must not be 0");
        // The reason phrase always comes from the status code, so only a standard one can be had.
        const QString reason = o.value("reason").toString();
        // 202 with "Accepted" is the one pair let through silently; any other reason is reported
        // on stderr and dropped.
        if (!reason.isEmpty() && !(f.status == 202 && reason == "Accepted"))
            std::fprintf(
                stderr,
                "edelivery-sim: reason '%s' ignored, the status code's own phrase is sent\n",
                qPrintable(reason));
        std::lock_guard lock(m_state.mutex());
        m_state.addFault(std::move(f));
        return reply(res, 200, QJsonObject{});
    }
    if (post && path == "/admin/faults/clear") {
        std::lock_guard lock(m_state.mutex());
        m_state.clearFaults();
        return reply(res, 200, QJsonObject{});
    }
    if (post && path == "/admin/config") {
        std::lock_guard lock(m_state.mutex());
        QString error;
        // setPageSizes runs only when either size is given, and it gets the current value for the
        // one left out, so a request can change one size alone. A refused pair returns 400 before
        // expiresIn or listTotals are touched.
        if ((o.contains("pageSize") || o.contains("maxPageSize")) &&
            !m_state.setPageSizes(o.value("pageSize").toInt(m_state.pageSize()),
                                  o.value("maxPageSize").toInt(m_state.maxPageSize()), &error))
            return fail(res, 400, error);
        if (o.contains("expiresIn"))
            m_state.setExpiresIn(o.value("expiresIn").toInt(300));
        if (o.contains("listTotals"))
            m_state.setListTotals(o.value("listTotals").toBool(true));
        return reply(res, 200,
                     QJsonObject{{"expiresIn", m_state.expiresIn()},
                                 {"pageSize", m_state.pageSize()},
                                 {"maxPageSize", m_state.maxPageSize()},
                                 {"listTotals", m_state.listTotals()}});
    }
    if (post && path == "/admin/generate") {
        // {"address": ..., "label": ..., "count": N, "name": optional folder name}
        std::lock_guard lock(m_state.mutex());
        SimMailbox *mb = m_state.mailbox(o.value("address").toString());
        if (!mb)
            return fail(res, 404, "no mailbox " + o.value("address").toString());
        QString error;
        const QString label = o.value("label").toString();
        // An absent or non-integer count becomes 0, which fillFolder refuses with its range
        // message.
        if (!fillFolder(*mb, label, o.value("name").toString(), o.value("count").toInt(0), &error))
            return fail(res, 400, error);
        // The total counts every message with the label, including those that were there before
        // this fill.
        qsizetype total = 0;
        for (const SimMessage &m : mb->messages)
            total += m.label == label;
        return reply(res, 200, QJsonObject{{"label", label}, {"total", total}});
    }
    // The state is only asked to shut down; this handler still sends its 200 afterwards.
    if (post && path == "/admin/shutdown") {
        m_state.requestShutdown();
        return reply(res, 200, QJsonObject{});
    }
    // Any other path, or a known path with the wrong method, gets 404.
    fail(res, 404, "no such admin request");
}

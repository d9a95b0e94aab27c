/*
 * Simulates an e-delivery REST service for tests, on an httplib server built with the given
 * certificate and key. installRoutes maps the token endpoint, the mailbox endpoints and the admin
 * paths onto member handlers. Each handler is wrapped so that the request is logged first and may
 * be answered or delayed by a queued fault. A client gets a bearer token by posting a signed
 * client assertion; every mailbox request then passes authorise, which ties the token to the
 * address in the URL. All handlers work on the shared SimState under its mutex, except that
 * attachment bodies are streamed after it is released; bind must precede run.
 */
#include "SimServer.h"

#include "AssertionVerifier.h"
#include "AttachmentBody.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

const char jsonType[] = "application/json";
const char apiPrefix[] = R"(/api/v3/([^/]+))";

QString qs(const std::string &s)
{
    // The length is passed explicitly, so bytes after an embedded zero are kept.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string text(const QJsonValue &v)
{
    const QJsonDocument doc =
        v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

void answer(httplib::Response &res, int status, const QJsonValue &body)
{
    res.status = status;
    res.set_content(text(body), jsonType);
}

void oauthError(httplib::Response &res, int status, const char *error, const QString &why)
{
    answer(res, status, QJsonObject{{"error", error}, {"error_description", why}});
}

// The service's own error form, an array of code/message objects.
void apiError(httplib::Response &res, int status, const char *code, const QString &why)
{
    answer(res, status, QJsonArray{QJsonObject{{"error", code}, {"message", why}}});
}

std::string rawQuery(const httplib::Request &req)
{
    const auto q = req.target.find('?');
    // The query is cut from the raw target rather than taken from the parsed parameters, so the
    // log and login_hint see it still encoded; with no '?' the result is empty.
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// Strict application/x-www-form-urlencoded reading; '+' is a blank there.
QMap<QString, QString> formFields(const std::string &body)
{
    QMap<QString, QString> out;
    for (const QByteArray &pair : QByteArray::fromStdString(body).split('&')) {
        if (pair.isEmpty())
            continue;
        // A field without '=' keeps the whole pair as its name, since left(-1) returns everything,
        // and gets an empty value; a repeated name keeps its last value, because insert replaces.
        const qsizetype eq = pair.indexOf('=');
        auto decode = [](QByteArray b) {
            // '+' becomes a blank before percent-decoding, so "%2B" still yields a literal '+'.
            return QString::fromUtf8(QByteArray::fromPercentEncoding(b.replace('+', ' ')));
        };
        out.insert(decode(pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1)));
    }
    return out;
}

// A paging parameter: absent leaves *value as it is; present it must be a whole number of at
// least min. Digits too many for a number count as the largest one: such a limit gets the
// maximum page, such an offset an empty one, as a service that reads big numbers would give.
bool pagingValue(const httplib::Request &req, const char *name, qint64 min, qint64 *value)
{
    if (!req.has_param(name))
        return true;
    const QString text = qs(req.get_param_value(name));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Signs, blanks and empty values fail the digit check and are refused rather than defaulted.
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    // With digits only, toLongLong fails only on overflow; e.g. limit=99999999999999999999 becomes
    // the qint64 maximum and is then cut down to the largest page.
    const qint64 v = text.toLongLong(&ok);
    *value = ok ? v : std::numeric_limits<qint64>::max();
    return *value >= min;
}

QJsonObject metadata(const SimMessage &m)
{
    QJsonObject md{
        {"messageId", m.id},
        {"subject", m.subject},
        {"timestamp", m.timestamp},
        {"from", QJsonObject{{"eDeliveryAddress", m.fromAddress},
                             {"contributor", QJsonObject{{"companyName", m.companyName}}}}}};
    // receiptDate is left out, not sent empty, while the message has not been received.
    if (!m.receiptDate.isEmpty())
        md.insert("receiptDate", m.receiptDate);
    return md;
}

} // namespace

SimServer::SimServer(SimState &state, X509 *cert, EVP_PKEY *key)
    : m_state(state), m_server(cert, key)
{
    installRoutes();
}

int SimServer::bind(int port)
{
    // Without it every answer's last small write waits out the client's delayed ACK (about
    // 40 ms on loopback). The library's compiled part ignores the compile-time default.
    m_server.set_tcp_nodelay(true);
    // The server library would compress answers for a client that accepts it, with brotli at
    // its slowest setting: seconds per megabyte of the simulator's time that a benchmark would
    // count as the client's. Answers go out as they are.
    m_server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // The handler signature gives a const request, hence the cast; returning Unhandled lets
        // normal routing go on without the header.
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Port 0 lets the library choose a free port and returns it; an explicit port is returned as
    // it is, or -1 when binding fails. Only loopback is bound.
    if (port == 0)
        return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", port) ? port : -1;
}

void SimServer::run()
{
    // Blocks, serving requests, until stop is called from another thread.
    m_server.listen_after_bind();
}

void SimServer::stop()
{
    m_server.stop();
}

void SimServer::installRoutes()
{
    using Member = void (SimServer::*)(const httplib::Request &, httplib::Response &);
    // Every request to the service is logged, with its body, and may meet a fault first.
    auto h = [this](Member fn) {
        // The wrapper calls record first, and a fault that answers ends the request before fn
        // runs. A null fn is the catch-all, which logs the request and answers 404.
        return httplib::Server::Handler(
            [this, fn](const httplib::Request &req, httplib::Response &res) {
                if (record(req, res))
                    return;
                if (fn)
                    (this->*fn)(req, res);
                else
                    apiError(res, 404, "NOT_FOUND", "no such resource");
                // Refusals go to stderr as well, so that a failing test shows why.
                if (res.status >= 400)
                    std::fprintf(stderr, "edelivery-sim: %d for %s %s: %.300s\n", res.status,
                                 req.method.c_str(), req.path.c_str(), res.body.c_str());
            });
    };
    const std::string api = apiPrefix;
    // httplib tries routes in the order they were added, so the API patterns must come before the
    // catch-all ".*" routes. Their groups become req.matches[1] (address), [2] (message id) and
    // [3] (attachment id).
    m_server.Post("/auth/realms/EDOR/protocol/openid-connect/token", h(&SimServer::token));
    m_server.Get(api + "/numberMessages", h(&SimServer::numberMessages));
    m_server.Get(api + "/messages", h(&SimServer::messages));
    m_server.Get(api + "/messages/([^/]+)", h(&SimServer::message));
    m_server.Get(api + "/messages/([^/]+)/attachments/([^/]+)", h(&SimServer::attachment));
    m_server.Patch(api + "/messages/([^/]+)/message_control_data", h(&SimServer::controlData));
    // Admin requests bypass the wrapper, so they are neither logged nor met by faults.
    auto admin = [this](const httplib::Request &req, httplib::Response &res) {
        this->admin(req, res);
    };
    m_server.Get("/admin/.*", admin);
    m_server.Post("/admin/.*", admin);
    // Whatever else arrives is logged too and then not found (unless a fault answers it).
    m_server.Get(".*", h(nullptr));
    m_server.Post(".*", h(nullptr));
    m_server.Put(".*", h(nullptr));
    m_server.Patch(".*", h(nullptr));
    m_server.Delete(".*", h(nullptr));
    // Adds the service's JSON error body only when a handler left an error status without a body.
    m_server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            apiError(res, res.status, "NOT_FOUND", "no such resource");
    });
}

bool SimServer::record(const httplib::Request &req, httplib::Response &res)
{
    // httplib's own pseudo-headers are not part of what the client sent.
    static const QSet<QString> pseudo{"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR", "REMOTE_PORT"};
    const QString path = qs(req.path);
    std::optional<SimFault> fault;
    {
        QJsonObject headers;
        for (const auto &[name, value] : req.headers)
            if (!pseudo.contains(qs(name)))
                headers.insert(qs(name), qs(value));
        // Authorization and Content-Type are written again under exactly these names, so log
        // readers find them in this spelling however the client cased them.
        for (const char *canonical : {"Authorization", "Content-Type"})
            if (req.has_header(canonical))
                headers.insert(canonical, qs(req.get_header_value(canonical)));
        // Logging and taking the fault happen under one lock, so a request's log entry and its
        // fault lookup form a single step with respect to other threads.
        std::lock_guard lock(m_state.mutex());
        m_state.log(QJsonObject{{"method", qs(req.method)},
                                {"path", path},
                                {"query", qs(rawQuery(req))},
                                {"headers", headers},
                                {"body", qs(req.body)}});
        fault = m_state.takeFault(qs(req.method), path);
    }
    if (!fault)
        return false;
    // The delay runs after the lock is released, so a slow fault does not hold up other requests.
    if (fault->delayMs > 0)
        m_state.sleepUnlessStopping(fault->delayMs);
    // A fault without a status only delays; the normal handler still answers.
    if (fault->status <= 0)
        return false;
    res.status = fault->status;
    res.set_content(fault->body.toStdString(), fault->contentType.toStdString());
    return true;
}

void SimServer::token(const httplib::Request &req, httplib::Response &res)
{
    // rfind at position 0 is a prefix test, so a charset parameter after the media type is
    // accepted.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return oauthError(res, 400, "invalid_request",
                          "the body must be application/x-www-form-urlencoded");
    const QMap<QString, QString> form = formFields(req.body);
    if (form.value("grant_type") != "client_credentials")
        return oauthError(res, 400, "unsupported_grant_type",
                          "grant_type must be client_credentials");
    if (form.value("client_assertion_type") !=
        "urn:ietf:params:oauth:client-assertion-type:jwt-bearer")
        return oauthError(res, 400, "invalid_request", "unexpected client_assertion_type");
    // login_hint is read from the URL query, not from the form, and is decoded in full.
    const QString address =
        QUrlQuery(qs(rawQuery(req))).queryItemValue("login_hint", QUrl::FullyDecoded);
    if (address.isEmpty())
        return oauthError(res, 401, "invalid_client", "no login_hint");

    std::lock_guard lock(m_state.mutex());
    SimMailbox *mb = m_state.mailbox(address);
    if (!mb)
        return oauthError(res, 401, "invalid_client", "unknown mailbox " + address);
    // The assertion carries no key, so a demo can only trust the first one on its word; every
    // other claim is still checked.
    const bool trustOnFirstUse = !mb->key && m_state.demo();
    // In demo mode a mailbox without a key gets past this point, and check.key below is then null.
    if (!mb->key && !trustOnFirstUse)
        return oauthError(res, 401, "invalid_client", "no key registered for " + address);

    AssertionCheck check;
    check.expectedAud = "https://" + qs(req.get_header_value("Host")) + "/auth/realms/EDOR";
    check.address = address;
    check.systemName = mb->systemName;
    check.now = m_state.now();
    check.key = mb->key.get();
    AssertionClaims claims;
    const QString why = verifyAssertion(form.value("client_assertion").toUtf8(), check, &claims);
    if (!why.isEmpty())
        return oauthError(res, 401, "invalid_client", why);
    // A refused assertion returns above and never reaches useJti; only a fully checked one has its
    // jti tested for reuse.
    if (!m_state.useJti(claims.jti))
        return oauthError(res, 401, "invalid_client", "jti " + claims.jti + " was used before");
    // demoTrusted makes the stderr note appear once per mailbox, on its first accepted assertion.
    if (trustOnFirstUse && !mb->demoTrusted) {
        mb->demoTrusted = true;
        std::fprintf(stderr, "edelivery-sim: demo mode trusts the assertions of %s\n",
                     qPrintable(address));
    }
    answer(res, 200,
           QJsonObject{{"access_token", m_state.issueToken(address)},
                       {"expires_in", m_state.expiresIn()},
                       {"token_type", "Bearer"}});
}

SimMailbox *SimServer::authorise(const httplib::Request &req, httplib::Response &res)
{
    // Callers hold the state mutex, because the token and mailbox pointers obtained here point
    // into the state.
    const std::string auth = req.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    if (auth.rfind(scheme, 0) != 0) {
        oauthError(res, 401, "invalid_token", "no bearer token");
        return nullptr;
    }
    // The address is the first capture of the API pattern; the token must belong to exactly this
    // mailbox, so one mailbox's token cannot read another's.
    const QString address = qs(req.matches[1]);
    const SimToken *t = m_state.token(qs(auth.substr(scheme.size())));
    if (!t) {
        oauthError(res, 401, "invalid_token", "unknown token");
        return nullptr;
    }
    // A token that expires exactly now is already refused.
    if (t->expiresAt <= m_state.now()) {
        oauthError(res, 401, "invalid_token", "the token has expired");
        return nullptr;
    }
    if (t->address != address) {
        oauthError(res, 401, "invalid_token", "the token belongs to another mailbox");
        return nullptr;
    }
    SimMailbox *mb = m_state.mailbox(address);
    // A valid token can name an address whose mailbox no longer exists; the 404 is written here
    // and null is returned.
    if (!mb)
        apiError(res, 404, "NOT_FOUND", "no mailbox " + address);
    return mb;
}

SimMessage *SimServer::authorisedMessage(const httplib::Request &req, httplib::Response &res,
                                         SimMailbox **mailbox)
{
    SimMailbox *mb = authorise(req, res);
    if (!mb)
        return nullptr;
    // mailbox is optional; controlData passes it because it needs the mailbox's folders.
    if (mailbox)
        *mailbox = mb;
    const QString id = qs(req.matches[2]);
    // Linear search by id; the pointer returned into mb->messages is only valid while the caller
    // holds the lock and the list stays unchanged.
    for (SimMessage &m : mb->messages)
        if (m.id == id)
            return &m;
    apiError(res, 404, "NOT_FOUND", "no message " + id);
    return nullptr;
}

void SimServer::numberMessages(const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(m_state.mutex());
    SimMailbox *mb = authorise(req, res);
    if (!mb)
        return;
    QJsonArray out;
    // Folders are reported in stored order, empty ones included, each counted by a full pass over
    // all messages, so the cost is folders times messages.
    for (const SimFolder &f : mb->folders) {
        int unread = 0, total = 0;
        for (const SimMessage &m : mb->messages) {
            if (m.label != f.label)
                continue;
            ++total;
            unread += m.opened ? 0 : 1;
        }
        out.append(QJsonObject{{"label", f.label},
                               {"name", f.name},
                               {"type", f.type},
                               {"numberOfUnreadMessages", unread},
                               {"total", total}});
    }
    answer(res, 200, out);
}

void SimServer::messages(const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(m_state.mutex());
    SimMailbox *mb = authorise(req, res);
    if (!mb)
        return;
    // get_param_value gives an empty string when the parameter is absent, so a missing format is
    // refused too.
    if (req.get_param_value("format") != "metadata")
        return apiError(res, 400, "UAAPI0001", "format must be metadata");
    const QString label = qs(req.get_param_value("label"));
    // Paged like the service: a small page unless the client asks for more, and never more
    // than the service's own maximum, so a client that reads one answer sees only a page.
    qint64 limit = m_state.pageSize(), offset = 0;
    // Defaults first, then the parameters, then the cap; e.g. with a maximum page of 100,
    // limit=500&offset=40 returns messages 41 to 140 of the folder.
    if (!pagingValue(req, "limit", 1, &limit) || !pagingValue(req, "offset", 0, &offset))
        return apiError(res, 400, "UAAPI0004", "limit must be 1 or more, offset 0 or more");
    limit = std::min<qint64>(limit, m_state.maxPageSize());
    QJsonArray list;
    qint64 skipped = 0, matching = 0;
    for (const SimMessage &m : mb->messages) {
        if (m.label != label)
            continue;
        ++matching;
        // skipped counts every matching message, so the loop runs to the end, and matching becomes
        // the folder total even after the page is full.
        if (skipped++ < offset || list.size() >= limit)
            continue;
        list.append(
            QJsonObject{{"messageMetadata", metadata(m)},
                        {"messageControlData", QJsonObject{{"opened", m.opened},
                                                           {"daysToReceive", m.daysToReceive},
                                                           {"labels", QJsonArray{m.label}}}}});
    }
    // resultSize is the length of this page; total, the count for the whole folder, is sent only
    // when listTotals is set.
    QJsonObject out{{"messages", list}, {"resultSize", list.size()}};
    if (m_state.listTotals())
        out.insert("total", matching);
    answer(res, 200, out);
}

void SimServer::message(const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(m_state.mutex());
    SimMessage *m = authorisedMessage(req, res);
    if (!m)
        return;
    if (req.get_param_value("format") != "full")
        return apiError(res, 400, "UAAPI0001", "format must be full");
    // Reading in full is what counts as receiving the message.
    m->opened = true;
    // receiptDate is set only on the first full read and kept afterwards; opened messages that
    // already have one keep it.
    if (m->receiptDate.isEmpty())
        m->receiptDate = m_state.nowIso();
    QJsonArray attachments;
    for (const SimAttachment &a : m->attachments)
        attachments.append(QJsonObject{
            {"attachmentId", a.id},
            {"file", QJsonObject{{"fileMetadata", QJsonObject{{"filename", a.filename},
                                                              {"contentType", a.contentType},
                                                              {"size", a.size()}}}}}});
    answer(res, 200,
           QJsonArray{
               QJsonObject{{"textBody", m->textBody},
                           {"messageMetadata", metadata(*m)},
                           {"messageControlData", QJsonObject{{"opened", m->opened},
                                                              {"daysToReceive", m->daysToReceive}}},
                           {"attachments", attachments}}});
}

void SimServer::attachment(const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(m_state.mutex());
    SimMessage *m = authorisedMessage(req, res);
    if (!m)
        return;
    for (const SimAttachment &a : m->attachments) {
        // req.matches[3] is the attachment id; the first attachment with that id is served.
        if (a.id != qs(req.matches[3]))
            continue;
        // Written after the lock is released, from a copy that shares the seeded bytes.
        const AttachmentBody body = a.generatedSize >= 0
                                        ? AttachmentBody::generated(a.generatedSize)
                                        : AttachmentBody::fromContent(a.content);
        res.status = 200;
        res.set_content_provider(
            size_t(body.length()), jsonType,
            [body](size_t offset, size_t length, httplib::DataSink &sink) {
                const QByteArray piece =
                    body.piece(qint64(offset), qint64(std::min<size_t>(length, 65536)));
                return !piece.isEmpty() && sink.write(piece.constData(), size_t(piece.size()));
            });
        return;
    }
    apiError(res, 404, "NOT_FOUND", "no such attachment");
}

void SimServer::controlData(const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(m_state.mutex());
    SimMailbox *mb = nullptr;
    SimMessage *m = authorisedMessage(req, res, &mb);
    if (!m)
        return;
    // A body that is not JSON gives a null document, so the shape check below refuses it.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    const QJsonArray ops = doc.array();
    const QJsonObject op = ops.size() == 1 ? ops.at(0).toObject() : QJsonObject();
    const QJsonArray value = op.value("value").toArray();
    // Exactly one "add" of exactly one string label is accepted; anything else is refused with the
    // expected form in the message.
    if (!doc.isArray() || ops.size() != 1 || op.value("op") != "add" ||
        op.value("path") != "labels" || value.size() != 1 || !value.first().isString())
        return apiError(res, 400, "UAAPI0002",
                        "expected [{\"op\":\"add\",\"path\":\"labels\",\"value\":[label]}]");
    const QString label = value.first().toString();
    bool known = false;
    for (const SimFolder &f : mb->folders)
        known = known || f.label == label;
    if (!known)
        return apiError(res, 400, "UAAPI0003", "no folder " + label);
    // Moving a message to the folder it is already in is refused with 400.
    if (m->label == label)
        return apiError(res, 400, "UAAPI0091", "Wiadomość znajduje się już w folderze " + label);
    // The label is replaced, not added, so a message is in one folder at a time.
    m->label = label;
    // The client reads no member, but treats a 200 without a JSON body as a failure.
    answer(res, 200, QJsonObject{{"messageId", m->id}, {"labels", QJsonArray{label}}});
}

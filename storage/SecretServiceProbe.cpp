/*
 * Asks the desktop's Secret Service, over the D-Bus session bus, whether a stored item or the
 * default collection can be used, without unlocking anything or showing a prompt. On other
 * platforms both probes answer Unknown. Both probes go through call, which blocks for at most
 * kTimeoutMs and tells a missing service apart from other failures. failed then maps a missing
 * service to Unknown and any other failure to NoService.
 */
#include "SecretServiceProbe.h"

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

namespace {

const char *const kService = "org.freedesktop.secrets";
const char *const kPath = "/org/freedesktop/secrets";
const char *const kServiceIface = "org.freedesktop.Secret.Service";
const int kTimeoutMs = 5000;

using StringMap = QMap<QString, QString>;

enum class CallResult { Ok, NoSuchService, Failed };

CallResult call(QDBusMessage &msg, QDBusMessage *reply, QString *detail)
{
    // Only the session bus is asked; the call below blocks until a reply arrives or kTimeoutMs
    // passes.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (detail)
            *detail = bus.lastError().message();
        return CallResult::Failed;
    }
    *reply = bus.call(msg, QDBus::Block, kTimeoutMs);
    if (reply->type() != QDBusMessage::ReplyMessage) {
        if (detail)
            *detail = reply->errorMessage();
        // A desktop whose wallet does not offer this API at all: the keychain layer then uses
        // another backend, and its own answer is all there is.
        if (reply->errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            return CallResult::NoSuchService;
        return CallResult::Failed;
    }
    return CallResult::Ok;
}

SecretProbe failed(CallResult r)
{
    return r == CallResult::NoSuchService ? SecretProbe::Unknown : SecretProbe::NoService;
}

QList<QDBusObjectPath> paths(const QVariant &v)
{
    // A reply argument can arrive still marshalled as a QDBusArgument or already converted; both
    // forms become a path list here.
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
    return v.value<QList<QDBusObjectPath>>();
}

} // namespace

SecretProbe probeSecretItem(const QString &target, const QString &user, QString *detail)
{
    // Registers the map type with QtDBus so that it can be sent as a dictionary of strings.
    qDBusRegisterMetaType<StringMap>();
    // The attributes the keychain layer's Secret Service backend writes for each item.
    StringMap attrs{{QStringLiteral("server"), target}, {QStringLiteral("user"), user}};
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kServiceIface,
                                                      QStringLiteral("SearchItems"));
    msg << QVariant::fromValue(attrs);
    QDBusMessage reply;
    const CallResult r = call(msg, &reply, detail);
    if (r != CallResult::Ok)
        return failed(r);
    // SearchItems answers with a list of unlocked paths and a list of locked ones; fewer than two
    // arguments is no usable answer.
    if (reply.arguments().size() < 2)
        return SecretProbe::NoService;
    // A match in a locked collection gives Locked even when unlocked matches exist as well.
    if (!paths(reply.arguments().at(1)).isEmpty())
        return SecretProbe::Locked;
    return paths(reply.arguments().at(0)).isEmpty() ? SecretProbe::Absent : SecretProbe::Present;
}

SecretProbe probeDefaultCollection(QString *detail)
{
    QDBusMessage msg =
        QDBusMessage::createMethodCall(kService, kPath, kServiceIface, QStringLiteral("ReadAlias"));
    msg << QStringLiteral("default");
    QDBusMessage reply;
    const CallResult r = call(msg, &reply, detail);
    if (r != CallResult::Ok)
        return failed(r);
    if (reply.arguments().isEmpty())
        return SecretProbe::NoService;
    // ReadAlias answers with an object path; an empty path or "/" means that no collection holds
    // the alias.
    const QString coll = reply.arguments().at(0).value<QDBusObjectPath>().path();
    // No default collection: making one would need a prompt, which nobody may be there to answer.
    if (coll.isEmpty() || coll == QLatin1String("/"))
        return SecretProbe::Locked;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, coll, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Any failure of this second call gives NoService, even a missing service, unlike the first
    // call, where a missing service maps to Unknown.
    if (call(get, &reply, detail) != CallResult::Ok || reply.arguments().isEmpty())
        return SecretProbe::NoService;
    // Properties.Get wraps the value in a variant, so it is unwrapped before toBool.
    const bool locked = reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
    return locked ? SecretProbe::Locked : SecretProbe::Present;
}

#else

// With no Secret Service to ask, Unknown leaves the decision to the keychain layer's own answer.
SecretProbe probeSecretItem(const QString &, const QString &, QString *)
{
    return SecretProbe::Unknown;
}

SecretProbe probeDefaultCollection(QString *)
{
    return SecretProbe::Unknown;
}

#endif

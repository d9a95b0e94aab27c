#pragma once
// The rules of a forward that need no window: the templates and their five markers, the
// e-mail made of an exported message, the probable delivery time of a message the service
// gave no delivery date for, and the summary of a run.

#include "browse/MessageGrid.h"
#include "forward/MessageExport.h"

#include <QDateTime>
#include <QString>

struct Tsmtpcfg;

// The template with "<nadawca>", "<skrzynka>", "<temat>", "<data wplyw>" and "<data dor>"
// replaced in this order, each everywhere and in any letter case, each on the result of the
// one before.
QString filltemplate(const QString &tmpl, const TMsgemail &source);

// "PRAWDOPODOBNA chwila doręczenia w zakresie: od T1 do T2": T2 is the local time moved by
// the service clock's offset, T1 one hour before it, both to the millisecond.
QString probabledelivery(const QDateTime &localNow, int timeoffset);

// The configured sender as the e-mail and the log carry it: fromdsc + " <" + from + ">".
QString configuredsender(const Tsmtpcfg &config);

// What the tool bar forwards: every checked row of the list, top to bottom. A checked message
// not yet received refuses the whole selection; notReceivedRow then names the first such row
// and the list is empty.
struct ForwardSelection
{
    QVector<TMsgforsend> messages;
    int notReceivedRow = -1;
};
ForwardSelection checkedforforward(const MessageGrid &grid);

// The e-mail for an exported message: the configured sender, the recipients as typed, the
// filled templates, and the source's attachment files.
TMsgemail outgoingmail(const TMsgemail &source, const Tsmtpcfg &config, const QString &sendto,
                       const QString &cc);

// The log's and the workflow's result of one message: "ok" or "Błąd: " and the reason.
QString failedresult(const QString &errorText);
inline bool issentresult(const QString &result)
{
    return result == QLatin1String("ok");
}

// A recipient the server refused while it took the letter for the others, read from the
// session's "address: reply" entries.
struct RefusedRecipient
{
    QString address;
    QString reply;
};
QList<RefusedRecipient> refusedrecipients(const QStringList &entries);

// What the user is told about the refused addresses of a run, each named once.
QString refusedtext(const QStringList &addresses);

// What the tool bar's forward says when the run is over.
struct ForwardSummary
{
    enum class Kind { None, Information, Success, Failure, Partial };
    Kind kind = Kind::None;
    QString caption;
    QString text;
    bool refreshList = false;
};
// n messages listed, sent of them went out; cancelled when the user closed the recipients
// dialog without sending; refused: the addresses the server refused in letters that went.
// A run with refused addresses is never a plain success.
ForwardSummary forwardsummary(int n, int sent, bool cancelled,
                              const QStringList &refused = QStringList());

// The service's JSON answers as a hostile server may send them: the classification of an
// answer, and each reader of its members, must take any body without harm.

#include "FuzzInput.h"
#include "service/AnswerClass.h"
#include "service/BodyText.h"
#include "service/Resources.h"
#include "service/ServiceError.h"
#include "service/WarsawTime.h"

#include <cstdio>
#include <cstdlib>

namespace {

void readDate(const QString &utc)
{
    try {
        const QString local = utctowawa(utc);
        FUZZ_CHECK(local.isEmpty() == utc.trimmed().isEmpty());
    } catch (const ServiceError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    static const int statuses[] = {200, 202, 400, 401, 404, 500, 503, 0};
    const int status = statuses[in.byte() % 8];
    const QString reason = in.byte() % 2 ? QStringLiteral("Accepted") : QStringLiteral("OK");
    const QByteArray body = in.rest();

    const AnswerClass answer = classifyAnswer(status, reason, body);
    const std::optional<QJsonValue> json = parseJsonBody(body);
    if (answer.kind == AnswerKind::Json)
        FUZZ_CHECK(status == 200 && json.has_value() && answer.text.isEmpty());
    if (status == 200 && json && reason != QLatin1String("Accepted"))
        FUZZ_CHECK(answer.kind == AnswerKind::Json);
    if (answer.kind == AnswerKind::Diagnostic)
        FUZZ_CHECK(answer.text.contains(QString::number(status)));
    // What the user is shown is cut to a readable length, whatever came.
    FUZZ_CHECK(shownBody(body).size() <= ShownTextChars + 1);

    // Every reader on every answer: a server may send one resource's answer for another's.
    const QJsonValue value = json.value_or(QJsonValue());
    for (const FolderCount &f : readFolderCounts(value))
        FUZZ_CHECK(f.isObject || (f.label.isEmpty() && !f.total));
    for (const MessageSummary &m : readMessageList(value)) {
        readDate(m.timestamp);
        readDate(m.receiptDate);
    }
    if (const std::optional<MessageFull> full = readMessageFull(value)) {
        readDate(full->timestamp);
        readDate(full->receiptDate);
    }
    readAttachmentContent(value);
    return 0;
}

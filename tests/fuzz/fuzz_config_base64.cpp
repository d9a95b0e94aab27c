// The Base64 columns of the configuration: a stored value may have been edited or damaged, so
// the lenient decoder takes any text, and every text survives the way in and back.

#include "FuzzInput.h"
#include "storage/fvar.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const QByteArray bytes = in.rest();
    const QString text = QString::fromUtf8(bytes);

    const QString line = tobase64line(text);
    FUZZ_CHECK(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
    FUZZ_CHECK(frombase64lenient(line) == text);
    // Wrapped, as an editor might leave it, it still reads the same.
    QString wrapped = line;
    for (qsizetype i = wrapped.size() - 4; i > 0; i -= 4)
        wrapped.insert(i, QStringLiteral("\r\n "));
    FUZZ_CHECK(frombase64lenient(wrapped) == text);

    frombase64lenient(text);
    frombase64lenient(QString::fromLatin1(bytes));
    base64url(text);
    return 0;
}

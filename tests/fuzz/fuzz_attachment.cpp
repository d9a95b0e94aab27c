// The streaming attachment decoder takes the body in pieces cut wherever the network cuts
// them: the result and the file written must be the same as for the body fed whole. Two cut
// points come from the input, so the pieces also fall inside escapes, Base64 quads and
// multi-byte characters.

#include "FuzzInput.h"
#include "service/AttachmentContent.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>

namespace {

struct Decoded
{
    AttachmentRead result;
    QByteArray file;
};

Decoded decode(const QByteArray &body, qsizetype cut1, qsizetype cut2)
{
    QByteArray file;
    QBuffer out(&file);
    out.open(QIODevice::ReadWrite);
    AttachmentDecoder decoder(out);
    decoder.feed(QByteArrayView(body).first(cut1));
    decoder.feed(QByteArrayView(body).sliced(cut1, cut2 - cut1));
    decoder.feed(QByteArrayView(body).sliced(cut2));
    const AttachmentRead result = decoder.finish();
    out.close();
    return {result, file};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const quint16 a = in.u16();
    const quint16 b = in.u16();
    const QByteArray body = in.rest();
    const qsizetype n = body.size();
    const qsizetype cut1 = n ? qMin<qsizetype>(a, b) % (n + 1) : 0;
    const qsizetype cut2 = n ? qMax<qsizetype>(cut1, qMax<qsizetype>(a, b) % (n + 1)) : 0;

    QByteArray whole;
    QBuffer wholeOut(&whole);
    wholeOut.open(QIODevice::ReadWrite);
    const AttachmentRead wholeResult = writeAttachmentContent(body, wholeOut);
    wholeOut.close();

    const Decoded pieces = decode(body, cut1, cut2);
    FUZZ_CHECK(pieces.result == wholeResult);
    if (wholeResult == AttachmentRead::Written)
        FUZZ_CHECK(pieces.file == whole);
    // Nothing but a device that refuses its bytes fails to write into a buffer.
    FUZZ_CHECK(wholeResult != AttachmentRead::WriteFailed);
    return 0;
}

#pragma once
// The attachment answer read straight from its bytes. Its content member is tens of megabytes
// of Base64; parsed as a JSON document and decoded, it would be held four times over. Here a
// small scanner finds the member in the raw body and decodes it piece by piece into a device,
// so the body and a small buffer are all that is held.

#include <QByteArray>

class QIODevice;

enum class AttachmentRead {
    Written,    // the whole file went into the device
    NoContent,  // a JSON answer without a file.file text, or one that is not valid Base64
    NotJson,    // the body is no JSON document at all
    WriteFailed // the device refused the bytes (see its errorString)
};

// Decodes file.file of the answer body into out. Anything but Written may leave part of the
// file in out: write into something that is thrown away unless the result is Written.
AttachmentRead writeAttachmentContent(const QByteArray &body, QIODevice &out);

#pragma once
// The attachment answer read straight from its bytes. Its content member is tens of megabytes
// of Base64; parsed as a JSON document and decoded, it would be held four times over. Here a
// small scanner follows the body as it arrives, finds the member and decodes it piece by piece
// into a device, so nothing but a small buffer is held, not even the body.

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

class QIODevice;

enum class AttachmentRead {
    Written,    // the whole file went into the device
    NoContent,  // a JSON answer without a file.file text, or one that is not valid Base64
    NotJson,    // the body is no JSON document at all
    WriteFailed // the device refused the bytes (see its errorString)
};

// Takes the answer body in pieces of any size, in order, and writes file.file into the device
// as its text goes by. Which content counts and what the result is depend on the whole body
// only, never on where it was cut. A later file member replaces an earlier one: what the
// earlier one wrote is cut off again, so a device that may see such an answer must be a file
// or a buffer (anything else fails to write).
class AttachmentDecoder
{
public:
    explicit AttachmentDecoder(QIODevice &out);
    ~AttachmentDecoder();
    AttachmentDecoder(const AttachmentDecoder &) = delete;
    AttachmentDecoder &operator=(const AttachmentDecoder &) = delete;

    // False once the device has refused bytes: the rest of the body is not worth fetching.
    bool feed(QByteArrayView piece);
    // Ends the body. Anything but Written may leave part of the file in the device: write
    // into something that is thrown away unless the result is Written.
    AttachmentRead finish();

private:
    class Scanner;
    std::unique_ptr<Scanner> m_scanner;
};

// The whole body at once, through the decoder.
AttachmentRead writeAttachmentContent(const QByteArray &body, QIODevice &out);

#!/usr/bin/python3
"""Reads back an e-mail as a mail program would, with Python's own e-mail parser, and prints
what a reader sees as JSON: the decoded headers, the addresses, the text and every attachment
(its decoded name, type, size and SHA-256). The tests compare this with what they sent.

Usage: read_mail.py <message file>
"""
import email
import email.header
import email.policy
import email.utils
import hashlib
import io
import json
import re
import sys


def addresses(raw_msg, name):
    """Display names and addresses as a mail program shows them. The modern address parser
    keeps the blanks between adjacent encoded words of a display name, which RFC 2047 tells
    readers to drop; the classic functions drop them."""
    values = raw_msg.get_all(name)
    if values is None:
        return None
    unfolded = [re.sub(r"\r?\n(?=[ \t])", "", v) for v in values]
    out = []
    for display, address in email.utils.getaddresses(unfolded):
        decoded = str(email.header.make_header(email.header.decode_header(display)))
        out.append([decoded, address])
    return out


def param_charset(part, name, header):
    """The charset of an RFC 2231 parameter as written; read from the message parsed the
    classic way, since the modern parser hands back only the decoded value."""
    value = part.get_param(name, header=header)
    return value[0].lower() if isinstance(value, tuple) and value[0] else None


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    # Parsed as from a file: line ends read as "\n", as a mail program shows the text.
    msg = email.message_from_binary_file(io.BytesIO(data), policy=email.policy.default)
    raw = email.message_from_binary_file(io.BytesIO(data), policy=email.policy.compat32)
    defects = [type(d).__name__ for d in msg.defects]
    attachments = []
    raw_parts = [p for p in raw.walk() if p.get_content_disposition() == "attachment"]
    for index, part in enumerate(msg.iter_attachments()):
        raw_part = raw_parts[index] if index < len(raw_parts) else part
        data = part.get_payload(decode=True) or b""
        defects += [type(d).__name__ for d in part.defects]
        attachments.append({
            "filename": part.get_filename(),
            # The charsets a name was written in (RFC 2231): of the disposition's filename and
            # of the content type's name; null for a plain ASCII value.
            "filename_charset": param_charset(raw_part, "filename", "content-disposition"),
            "name_charset": param_charset(raw_part, "name", "content-type"),
            "content_type": part.get_content_type(),
            "transfer_encoding": part.get("Content-Transfer-Encoding", ""),
            "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
        })
    body = msg.get_body(preferencelist=("plain",))
    out = {
        "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
        "from": addresses(raw, "From"),
        "to": addresses(raw, "To"),
        "cc": addresses(raw, "Cc"),
        "bcc": addresses(raw, "Bcc"),
        "x_mailer": msg["X-Mailer"],
        "date": msg["Date"],
        "message_id": msg["Message-ID"],
        "content_type": msg.get_content_type(),
        "header_names": list(msg.keys()),
        "body": body.get_content() if body is not None else None,
        "body_charset": body.get_content_charset() if body is not None else None,
        "attachments": attachments,
        "defects": defects,
    }
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()

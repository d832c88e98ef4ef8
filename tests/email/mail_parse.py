#!/usr/bin/python3
"""Parses a message with Python's own e-mail package and prints what a
reader would see: decoded headers, addresses, body, attachments, defects.

Usage: mail_parse.py FILE   (the raw message, CRLF lines)
"""

import base64
import email
import email.policy
import email.utils
import json
import sys
from email.header import decode_header, make_header


def addresses(raw_msg, header):
    # Python's structured-header parser keeps the blank between adjacent
    # encoded words of a display name, which RFC 2047 says to drop; the
    # older interface decodes them as the RFC (and mail programs) do.
    values = raw_msg.get_all(header)
    if values is None:
        return None
    unfolded = [v.replace("\r", "").replace("\n", "") for v in values]
    return [{"name": str(make_header(decode_header(name))), "address": address}
            for name, address in email.utils.getaddresses(unfolded)]


def describe(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    raw_msg = email.message_from_bytes(raw)
    defects = [type(d).__name__ for part in msg.walk() for d in part.defects]
    defects += [f"{k}: {type(d).__name__}" for k, v in msg.items()
                for d in getattr(v, "defects", ())]
    body = msg.get_body(preferencelist=("plain",))
    attachments = []
    for part in msg.iter_attachments():
        attachments.append({
            "filename": part.get_filename(),
            "contentTypeName": email.utils.collapse_rfc2231_value(part.get_param("name"))
            if part.get_param("name") is not None else None,
            "contentType": part.get_content_type(),
            "disposition": part.get_content_disposition(),
            "transferEncoding": part.get("Content-Transfer-Encoding", ""),
            "data": base64.b64encode(part.get_payload(decode=True)).decode(),
        })
    lines = raw.split(b"\r\n")
    header_lines = raw.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    content = body.get_content() if body is not None else None
    return {
        "subject": str(msg["subject"]) if msg["subject"] is not None else None,
        "from": addresses(raw_msg, "from"),
        "to": addresses(raw_msg, "to"),
        "cc": addresses(raw_msg, "cc"),
        "date": str(msg["date"]) if msg["date"] is not None else None,
        "dateParsed": msg["date"].datetime.timestamp() if msg["date"] is not None
        and msg["date"].datetime is not None else None,
        "messageId": str(msg["message-id"]) if msg["message-id"] is not None else None,
        "mimeVersion": msg.get("mime-version"),
        "contentType": msg.get_content_type(),
        "headerNames": [k for k in msg.keys()],
        "longestLine": max(len(line) for line in lines),
        "longestHeaderLine": max(len(line) for line in header_lines),
        "bareLineBreaks": raw.replace(b"\r\n", b"").count(b"\n")
        + raw.replace(b"\r\n", b"").count(b"\r"),
        # Line ends as the reader's platform shows them.
        "body": content.replace("\r\n", "\n") if content is not None else None,
        "bodyCharset": body.get_content_charset() if body is not None else None,
        "attachments": attachments,
        "defects": defects,
    }


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        print(json.dumps(describe(f.read())))

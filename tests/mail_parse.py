#!/usr/bin/python3
"""Reads a received message with Python's email package and says what it holds, as JSON:
from, to (addresses), subject, message_id, body (the text part), and the attachments (type
and file name), each attachment's bytes written to OUT_DIR under its file name.

usage: mail_parse.py MESSAGE OUT_DIR"""
import email
import email.policy
import email.utils
import json
import os
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
out = {
    "from": [a for _, a in email.utils.getaddresses(message.get_all("From", []))],
    "from_name": [n for n, _ in email.utils.getaddresses(message.get_all("From", []))],
    "to": [a for _, a in email.utils.getaddresses(message.get_all("To", []))],
    "subject": str(message["Subject"]),
    "message_id": str(message["Message-ID"]),
    "body": message.get_body(preferencelist=("plain",)).get_content(),
    "attachments": [],
}
for part in message.iter_attachments():
    name = part.get_filename()
    out["attachments"].append({"type": part.get_content_type(), "filename": name})
    with open(os.path.join(sys.argv[2], name), "wb") as f:
        f.write(part.get_payload(decode=True))
print(json.dumps(out))

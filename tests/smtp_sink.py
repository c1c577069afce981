#!/usr/bin/python3
"""A mail server for the tests: aiosmtpd on 127.0.0.1, a free port, each message it takes
saved whole as DIR/N.eml with its envelope recipients in DIR/N.rcpt.

usage: smtp_sink.py DIR PORT_FILE [accept|refuse]
The port is written to PORT_FILE once the server listens. `refuse` answers every recipient
with 550. The server ends on SIGTERM, or by itself after two minutes."""
import asyncio
import os
import signal
import sys

from aiosmtpd.smtp import SMTP


class Saver:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse:
            return "550 5.7.1 <%s>: recipient refused by the test server" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".rcpt.tmp", "w") as f:
            f.write("\n".join(envelope.rcpt_tos) + "\n")
        os.rename(base + ".rcpt.tmp", base + ".rcpt")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 2.0.0 Message accepted"


async def main():
    folder, port_file = sys.argv[1], sys.argv[2]
    refuse = len(sys.argv) > 3 and sys.argv[3] == "refuse"
    loop = asyncio.get_running_loop()
    handler = Saver(folder, refuse)
    server = await loop.create_server(lambda: SMTP(handler, hostname="localhost"), "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    with open(port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(port_file + ".tmp", port_file)
    done = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, lambda: done.done() or done.set_result(None))
    try:
        await asyncio.wait_for(done, 120)
    except asyncio.TimeoutError:
        pass
    server.close()
    await server.wait_closed()


asyncio.run(main())

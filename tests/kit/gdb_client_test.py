#!/usr/bin/env python3
"""The kit's GDB server with real clients, on the locator's chip image in a short flight.

  gdb_client_test.py KIT ELF FLIGHT session    gdb-multiarch in batch mode: a breakpoint in
      the digital loop, lastRssi read, a step, the next packet's strength, a watchpoint on
      it, a detach; the flight then finishes with its expectations met.
  gdb_client_test.py KIT ELF FLIGHT protocol   a raw client: a bad checksum, an unknown
      command, reads outside memory and malformed packets get their error replies and the
      session goes on; a second client is refused; an interrupt stops the running target;
      the client then goes away while it runs, and the flight finishes all the same.

The kit picks a free port (--gdb locator=:0) and says which on its standard error. Nothing
here waits on the wall clock: each step waits for the peer's answer, and ctest's time-out
is the last guard.
"""
import atexit
import re
import socket
import subprocess
import sys

KITS = []  # a kit left waiting on its client when a check fails is ended on the way out
atexit.register(lambda: [kit.kill() for kit in KITS if kit.poll() is None])


def start_kit(kit, flight):
    process = subprocess.Popen([kit, "run", flight, "--gdb", "locator=:0"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    KITS.append(process)
    line = process.stderr.readline()
    found = re.search(r"gdb server for the locator on 127\.0\.0\.1:(\d+)", line)
    if not found:
        sys.exit(f"the kit did not say where its gdb server listens: {line!r}")
    return process, int(found.group(1))


def finish_kit(process):
    out, err = process.communicate()
    if process.returncode != 0 or not re.search(r"expectations: \d+ met, 0 failed", out):
        sys.exit(f"the flight did not finish well (exit {process.returncode}):\n{out}\n{err}")
    print(out.strip().splitlines()[-1])


def session(kit, elf, flight):
    process, port = start_kit(kit, flight)
    commands = [
        "set pagination off", "set confirm off", f"target remote 127.0.0.1:{port}",
        "break digitalLocatorLoop", "continue", "print lastRssi", "next", "delete 1",
        "tbreak rssiAdd", "continue", "print 'digitalLocatorLoop()::lastRssi'",
        "watch 'digitalLocatorLoop()::lastRssi'", "continue", "delete", "detach",
    ]
    arguments = ["gdb-multiarch", "-batch", "-nx", elf]
    for command in commands:
        arguments += ["-ex", command]
    gdb = subprocess.run(arguments, capture_output=True, text=True)
    output = gdb.stdout + gdb.stderr
    expected = [
        (r"Breakpoint 1, digitalLocatorLoop \(\) at .*digitalLocator\.cpp:\d+", "the breakpoint in the loop"),
        (r"\$1 = -32768", "lastRssi before any packet"),
        (r"\$1 = -32768\n\d+\s", "a step to the next line"),
        (r"Temporary breakpoint 2, rssiAdd \(value=(?:value@entry=)?(-\d+)\)", "the strength of the first packet taken"),
        (r"\$2 = -[1-9]\d", "lastRssi with that packet's strength"),
        (r"Hardware watchpoint 3: 'digitalLocatorLoop\(\)::lastRssi'\n\nOld value = -\d+\nNew value = -\d+",
         "the watchpoint on a later packet's new strength"),
        (r"\[Inferior 1 \(Remote target\) detached\]", "the detach"),
    ]
    for pattern, what in expected:
        if not re.search(pattern, output):
            sys.exit(f"gdb did not show {what} ({pattern}):\n{output}")
    finish_kit(process)


class Client:
    """The remote protocol on a socket, acknowledgements and all."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.buffer = b""

    def byte(self):
        while not self.buffer:
            data = self.socket.recv(4096)
            if not data:
                sys.exit("the server closed the connection")
            self.buffer += data
        b, self.buffer = self.buffer[:1], self.buffer[1:]
        return b

    def send_raw(self, data):
        self.socket.sendall(data)

    def send(self, payload):
        checksum = sum(payload.encode()) % 256
        self.send_raw(f"${payload}#{checksum:02x}".encode())

    def ack(self):
        return self.byte()

    def packet(self):
        while self.byte() != b"$":
            pass
        payload = b""
        while (b := self.byte()) != b"#":
            payload += b
        self.byte()
        self.byte()
        self.send_raw(b"+")
        return payload.decode()

    def ask(self, payload):
        self.send(payload)
        if self.ack() != b"+":
            sys.exit(f"no acknowledgement of {payload}")
        return self.packet()


def expect(what, got, pattern):
    if not re.fullmatch(pattern, got):
        sys.exit(f"{what}: got {got!r}, not {pattern}")


def protocol(kit, flight):
    process, port = start_kit(kit, flight)
    client = Client(port)
    client.send_raw(b"$g#00")
    expect("a bad checksum", client.ack().decode(), r"-")
    expect("a checksum that is not hex", (client.send_raw(b"$g#zz"), client.ack().decode())[1], r"-")
    expect("an unknown command", client.ask("qNoSuchQuery"), r"")
    expect("an unknown one-letter command", client.ask("j"), r"")
    expect("a read outside memory", client.ask("m30000000,4"), r"E\w\w")
    expect("a read past the end of SRAM", client.ask("m20004ffe,4"), r"E\w\w")
    expect("a read of a missing peripheral", client.ask("m40017000,4"), r"E\w\w")
    expect("a malformed read", client.ask("mzz,4"), r"E\w\w")
    expect("a write to flash", client.ask("M08000000,4:00000000"), r"E\w\w")
    expect("a write with too few bytes", client.ask("M20000000,4:00"), r"E\w\w")
    expect("a register beyond the description", client.ask("p99"), r"E\w\w")
    expect("a watchpoint on flash", client.ask("Z2,08000000,4"), r"E\w\w")
    # The session goes on: the registers, SRAM, the target description.
    expect("the registers", client.ask("g"), r"[0-9a-f]{184}")
    expect("SRAM", client.ask("m20000000,4"), r"[0-9a-f]{8}")
    expect("the target description", client.ask("qXfer:features:read:target.xml:0,40"),
           r"(?s)m<\?xml version=\"1\.0\"\?>.*")
    # A second client is refused while this one is attached.
    second = socket.create_connection(("127.0.0.1", port))
    if second.recv(16) != b"":
        sys.exit("a second client was served")
    second.close()
    # The target runs until the client interrupts it, then runs again; the client goes
    # away without a word; the kit runs on.
    client.send("c")
    expect("the continue's acknowledgement", client.ack().decode(), r"\+")
    client.send_raw(b"\x03")
    expect("the stop on an interrupt", client.packet(), r"T02.*")
    expect("the registers where it stopped", client.ask("g"), r"[0-9a-f]{184}")
    client.send("c")
    expect("the second continue's acknowledgement", client.ack().decode(), r"\+")
    client.socket.close()
    finish_kit(process)


def main():
    kit, elf, flight, mode = sys.argv[1:5]
    if mode == "session":
        session(kit, elf, flight)
    else:
        protocol(kit, flight)
    print("ok")


if __name__ == "__main__":
    main()

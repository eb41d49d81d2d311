#!/usr/bin/env python3
"""vm-cpus.py: where each of a running VM's CPUs is, read through its QEMU
monitor, for a run that is about to time out. A guest that stopped all at
once (no heartbeat, nothing on the console) leaves no trace of its own; its
CPUs' registers and the kernel addresses on their stacks say whether it
idles, spins in the kernel, or runs a user program.

    vm-cpus.py MONITOR_SOCKET KALLSYMS TEXT_ADDRESS

KALLSYMS: the kernel's functions as one boot's /proc/kallsyms listed them;
TEXT_ADDRESS: where the kernel text (_text) starts in this boot (the kernel
is placed at random each boot, as a whole).
"""
import bisect
import re
import socket
import sys
import time

PROMPT = b"(qemu) "
STACK_WORDS = 64
ANSI = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")


def command(sock, text):
    """What the monitor answered to TEXT, without its echo and prompt (with
    TEXT None: its greeting)."""
    if text is not None:
        sock.sendall(text.encode() + b"\n")
    reply = b""
    deadline = time.monotonic() + 10
    while not reply.endswith(PROMPT) and time.monotonic() < deadline:
        chunk = sock.recv(65536)
        if not chunk:
            break
        reply += chunk
    lines = ANSI.sub(b"", reply).decode("utf-8", "replace").replace("\r", "").split("\n")
    # The first line is the command, echoed as it was typed.
    return "\n".join(line for line in lines[1:] if not line.startswith("(qemu)"))


def load_symbols(path, text_address):
    """Sorted (address, name) of the kernel's functions, moved to where they
    lie in this boot."""
    symbols = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            # A module's functions lie wherever the module was loaded.
            if len(fields) == 3 and fields[1] in ("t", "T"):
                address, _, name = fields
                symbols.append((int(address, 16), name))
    symbols.sort()
    base = next((a for a, n in symbols if n == "_text"), None)
    shift = text_address - base if base is not None and text_address else 0
    return [(a + shift, n) for a, n in symbols]


def name_of(symbols, addresses, address):
    i = bisect.bisect_right(addresses, address) - 1
    # Past the last function of the kernel proper: a module's, or no code.
    if i < 0 or i + 1 >= len(symbols) or address - symbols[i][0] > 0x100000:
        return None
    return "%s+0x%x" % (symbols[i][1], address - symbols[i][0])


def main():
    path, kallsyms, text = sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ""
    symbols = load_symbols(kallsyms, int(text, 16) if text else 0)
    addresses = [a for a, _ in symbols]
    sock = socket.socket(socket.AF_UNIX)
    sock.settimeout(10)
    sock.connect(path)
    command(sock, None)
    registers = command(sock, "info registers -a")
    for block in re.split(r"\n(?=CPU#\d+)", registers.strip()):
        cpu = re.match(r"CPU#(\d+)", block)
        rip = re.search(r"RIP=([0-9a-f]+)", block)
        rsp = re.search(r"RSP=([0-9a-f]+)", block)
        cpl = re.search(r"CPL=(\d)", block)
        halted = re.search(r"HLT=(\d)", block)
        if not (cpu and rip and rsp and cpl):
            print("cpu ?: " + block.replace("\n", " ")[:200])
            continue
        where = name_of(symbols, addresses, int(rip.group(1), 16)) if cpl.group(1) == "0" else "user space"
        line = "cpu %s: %s at %s (rip %s)" % (cpu.group(1), "halted" if halted and halted.group(1) == "1" else "running",
                                              where, rip.group(1))
        if cpl.group(1) == "0":
            command(sock, "cpu " + cpu.group(1))
            words = re.findall(r"0x([0-9a-f]{16})", command(sock, "x/%dgx 0x%s" % (STACK_WORDS, rsp.group(1))))
            # Every kernel text address on the stack: the calls it is in, and
            # some stale ones; enough to tell a spin from a wait.
            called = [name_of(symbols, addresses, int(w, 16)) for w in words if w.startswith("ffffffff")]
            line += "; on its stack: " + (" ".join(dict.fromkeys(c for c in called if c)) or "nothing")
        print(line, flush=True)


sys.exit(main())

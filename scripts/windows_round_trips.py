#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""zjig.exe under wine against the simulated JIG, as a technician would use it.

Checks --version, test-connect, the Russian memo on standard output (UTF-8),
and for every mode a write followed by a read on one simulated JIG
(sim:jig3,state=DIR) whose dump must equal the image: an image full of 1Ah
and CR LF bytes, which a text-mode file would stretch or cut short.

Usage: scripts/windows_round_trips.py ZJIG_EXE SOURCE_DIR
Prints one line per check and "N passed, N failed"; exit 1 on a failure.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# mode: (image size, write command, read command)
MODES = {
    "edid": (256, ["edid", "write"], ["edid", "read"]),
    "ene": (128 * 1024, ["ene", "write"], ["ene", "read"]),
    "mec": (192 * 1024, ["mec", "write", "--erase"], ["mec", "read"]),
    "ite": (128 * 1024, ["ite", "write", "--mb", "ZTI-100"], ["ite", "read", "--mb", "ZTI-100"]),
    "npce": (128 * 1024, ["npce", "write"], ["npce", "read"]),
    "nuvjtag": (128 * 1024, ["nuvjtag", "write"], ["nuvjtag", "read"]),
}

RUSSIAN_LINE = "Отправляем настройки под MB."


def tricky_image(size, seed):
    """Random bytes with 1Ah, CR LF and lone LF sprinkled through, and at both ends."""
    rng = random.Random(seed)
    data = bytearray(rng.getrandbits(8) for _ in range(size))
    for _ in range(size // 64):
        at = rng.randrange(size - 2)
        data[at:at + 2] = rng.choice([b"\r\n", b"\x1a\x1a", b"\n\x1a", b"\r\x1a"])
    data[0:4] = b"\x1a\r\n\x1a"
    data[-4:] = b"\r\n\x1a\n"
    return bytes(data)


def main():
    exe, source = sys.argv[1], Path(sys.argv[2])
    passed, failed = 0, 0
    work = Path(tempfile.mkdtemp(prefix="zjig-win-"))
    shutil.copy(source / "sim-data" / "MB connection ITE.txt", work)
    env = dict(os.environ, WINEDEBUG="-all")

    def run(*args, timeout=300):
        return subprocess.run(["wine", exe, *args], cwd=work, env=env, capture_output=True,
                              timeout=timeout)

    def check(name, ok, detail=""):
        nonlocal passed, failed
        if ok:
            passed += 1
            print(f"ok      {name}")
        else:
            failed += 1
            print(f"FAILED  {name}: {detail}")

    r = run("--version")
    check("--version", r.returncode == 0 and r.stdout.decode().startswith("zjig "),
          r.stdout + r.stderr)
    r = run("--port", "sim", "test-connect")
    check("--port sim test-connect",
          r.returncode == 0 and b"PROG version FW -> M328_EPM240_v16" in r.stdout,
          r.stdout + r.stderr)
    r = run("--port", "sim", "ite", "apply", "--pin", "PD0=1", "--pin", "BUSY=10", "--lang", "ru")
    try:
        text = r.stdout.decode("utf-8")
    except UnicodeDecodeError as e:
        text = f"not UTF-8: {e}"
    check("Russian memo on stdout as UTF-8", r.returncode == 0 and RUSSIAN_LINE in text.splitlines(),
          text + r.stderr.decode(errors="replace"))

    for seed, (mode, (size, write, read)) in enumerate(MODES.items()):
        image = tricky_image(size, seed)
        (work / f"{mode}.bin").write_bytes(image)
        port = f"sim:jig3,state={mode}-state"
        w = run("--port", port, *write, f"{mode}.bin")
        r = run("--port", port, *read, f"{mode}-back.bin")
        back = work / f"{mode}-back.bin"
        got = back.read_bytes() if back.exists() else b""
        detail = (f"write exit {w.returncode}, read exit {r.returncode}, {len(got)} bytes back; "
                  + (w.stderr + r.stderr).decode(errors="replace"))
        check(f"{mode}: write then read of {size} bytes with 1Ah and CR LF",
              w.returncode == 0 and r.returncode == 0 and got == image, detail)
        check(f"{mode}: no .part left", not (work / f"{mode}-back.bin.part").exists())

    shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

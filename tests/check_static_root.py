#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The static Linux build of a release, run where nothing else is.

Unpacks rastedit-VERSION-x86_64-linux.tar.gz and checks that its two
programs need no shared library (readelf -d: no NEEDED), then makes a root
that holds only them, one terminfo description and the demo RAST.DAT, and
enters it (chroot as root, else unshare's user namespace): rastedit opens
RAST.DAT on a pseudo-terminal, a record's name is changed and END saves it;
rastdat export shows the new name, and a CSV export changed and imported
(libcsv) saves another; rastedit also finds the description
through TERMINFO. No locale files are there, though LANG names a UTF-8
locale: the editor then runs in the C locale's ASCII.

  check_static_root.py TARBALL DEMO_RAST_DAT
Exit status 77 (ctest's skip) with the reason when the root cannot be
entered, or when there is no tarball (the release test skipped).
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

# Only a hung program takes this long.
LIMIT = 60


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def skip(why):
    # tools/skipped reads GoogleTest's form.
    print(f"{__file__}:0: Skipped\n{why}\n[  SKIPPED ] StaticBuild.RunsInAnEmptyRoot")
    sys.exit(77)


def enter_command(root):
    """The argv prefix that runs a program inside root, or skips."""
    chroot = shutil.which("chroot") or "/usr/sbin/chroot"
    if os.geteuid() == 0:
        return [chroot, root]
    enter = [shutil.which("unshare") or "/usr/bin/unshare", "--user", "--map-root-user", chroot, root]
    probe = subprocess.run(enter + ["/rastdat", "--version"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip("entering an empty root needs root or unprivileged user namespaces: " + probe.stderr.strip())
    return enter


class Session:
    """A program on a pseudo-terminal of 80x25, every byte it writes kept."""

    def __init__(self, argv, env):
        self.out = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                import fcntl, struct, termios
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)

    def read_until(self, text):
        deadline = time.monotonic() + LIMIT
        while text.encode() not in self.out:
            left = deadline - time.monotonic()
            if left <= 0:
                fail(f"no {text!r} on the screen in {LIMIT} s; output: {self.out[-2000:]!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready and not self.read_some():
                fail(f"the terminal closed before {text!r}; output: {self.out[-2000:]!r}")

    def read_some(self):
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        self.out += data
        return bool(data)

    def send(self, keys):
        os.write(self.fd, keys.encode())

    def wait(self):
        """Reads to the end and returns the exit status."""
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.5)
            if ready and not self.read_some():
                break
        while time.monotonic() < deadline:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        os.kill(self.pid, signal.SIGKILL)
        fail(f"still running after {LIMIT} s; output: {self.out[-2000:]!r}")
        return None  # not reached


def main():
    tarball, demo = sys.argv[1:3]
    if not os.path.exists(tarball):
        # The release test makes it, and skips outside a git checkout (when
        # it fails, ctest does not run this one).
        skip(f"{tarball} is not there: Release.TwoRunsGiveTheSameBytes made no release")
    # The build machine's description, wherever its ncurses keeps it.
    found = [f for f in (os.path.join(d, "x/xterm-256color") for d in ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"))
             if os.path.exists(f)]
    if not found:
        fail("no xterm-256color description on this machine (tools/setup installs ncurses-base)")
    description = found[0]
    tmp = tempfile.mkdtemp()
    try:
        with tarfile.open(tarball) as t:
            t.extractall(tmp)
        (top,) = os.listdir(tmp)
        unpacked = os.path.join(tmp, top)
        held = sorted(os.listdir(unpacked))
        want = sorted(["rastedit", "rastdat", "rastedit.1", "rastdat.1", "README.md", "LICENSE", "LIBRARIES.txt", "licences"])
        if held != want:
            fail(f"{top}/ holds {held}, expected {want}")
        with open(os.path.join(unpacked, "LIBRARIES.txt")) as f:
            notes = f.read()
        for library in ("GNU C Library", "libstdc++", "libtinfo", "libcsv", "CLI11", "nlohmann/json"):
            if library not in notes:
                fail(f"LIBRARIES.txt does not name {library}")
        for p in ("rastedit", "rastdat"):
            d = subprocess.run(["readelf", "-d", os.path.join(unpacked, p)], capture_output=True, text=True)
            if "NEEDED" in d.stdout:
                fail(f"{p} needs shared libraries:\n{d.stdout}")
            print(f"{p}: no NEEDED ({d.stdout.strip().splitlines()[-1] if d.stdout.strip() else 'no dynamic section'})")

        root = os.path.join(tmp, "root")
        terminfo = os.path.join(root, "usr/share/terminfo/x")
        os.makedirs(terminfo)
        for p in ("rastedit", "rastdat"):
            shutil.copy2(os.path.join(unpacked, p), root)
        shutil.copy(description, os.path.join(terminfo, "xterm-256color"))
        shutil.copy(demo, os.path.join(root, "RAST.DAT"))
        os.chmod(root, 0o777)
        os.chmod(os.path.join(root, "RAST.DAT"), 0o666)
        enter = enter_command(root)
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": "/", "PATH": "/"}

        # Open the first American record, type a new name (a letter starts
        # it, Enter ends it), Shift-Tab to the edit screen's END, Enter back;
        # Tab twice to the selection screen's END, Enter saves and leaves.
        s = Session(enter + ["/rastedit"], env)
        s.read_until("AMERICAN")
        s.send("\r")
        s.read_until("PROGRAM")
        s.send("ZORBAK\r")
        s.read_until("ZORBAK")
        s.send("\x1b[Z\r\t\t\r")
        status = s.wait()
        if status != 0:
            fail(f"rastedit ended with status {status}; output: {s.out[-2000:]!r}")
        print("rastedit: saved through END, status 0")

        def rastdat(*words):
            run = subprocess.run(enter + ["/rastdat", *words], capture_output=True, text=True, env=env)
            if run.returncode != 0:
                fail(f"rastdat {' '.join(words)}: status {run.returncode}: {run.stderr}")
            return run.stdout

        if '"ZORBAK"' not in rastdat("export", "--format", "json", "/RAST.DAT"):
            fail("rastdat export does not show the saved name ZORBAK")
        print("rastdat export: shows ZORBAK")

        # A CSV round trip: libcsv, linked in, reads the edited export back.
        rastdat("export", "-o", "/costs.csv", "/RAST.DAT")
        sheet = os.path.join(root, "costs.csv")
        with open(sheet) as f:
            text = f.read()
        if "ZORBAK" not in text:
            fail("the CSV export has no ZORBAK:\n" + text[:2000])
        with open(sheet, "w") as f:
            f.write(text.replace("ZORBAK", "QUIRTAN"))
        rastdat("import", "/costs.csv", "/RAST.DAT")
        if '"QUIRTAN"' not in rastdat("export", "--format", "json", "/RAST.DAT"):
            fail("after the CSV import, rastdat export does not show QUIRTAN")
        os.remove(sheet)
        print("rastdat import of a CSV: QUIRTAN saved")
        left = sorted(os.listdir(root))
        if left != ["RAST.DAT", "RAST.DAT.bak", "rastdat", "rastedit", "usr"]:
            fail(f"the root holds {left}")

        # The description from TERMINFO, not the system's folders.
        os.rename(os.path.join(root, "usr"), os.path.join(root, "mine"))
        s = Session(enter + ["/rastedit"], dict(env, TERMINFO="/mine/share/terminfo"))
        s.read_until("AMERICAN")
        s.send("\t\t\r")
        status = s.wait()
        if status != 0:
            fail(f"rastedit with TERMINFO ended with status {status}; output: {s.out[-2000:]!r}")
        print("rastedit: TERMINFO's description, saved through END, status 0")

    finally:
        shutil.rmtree(tmp, ignore_errors=True)


main()

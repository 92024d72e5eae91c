"""What the end-to-end tests share: a virtual X display (Xvfb, on a display number of its own
choosing), xdotool on it, waiting for a condition, and failing with a word."""
import os
import subprocess
import sys
import time


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, check, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.1)
    fail("timed out waiting for " + what)


class Display:
    """Xvfb at 96 dots per inch, with openbox on it when window_manager is set."""

    def __init__(self, window_manager=False):
        read_end, write_end = os.pipe()
        # -noreset: otherwise the server resets when the last client leaves, and the next
        # program, started while it does, cannot connect and ends before it shows a window.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            fail("Xvfb did not start")
        self.name = ":" + number
        self.manager = None
        if window_manager:
            self.manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.name),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.name),
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            fail("xdotool %s: %s" % (" ".join(arguments), result.stderr.strip()))
        return result.stdout.split()

    def visible_windows(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", name, check=False)

    def close(self):
        for process in (self.manager, self.server):
            if process is not None:
                process.terminate()
                process.wait()

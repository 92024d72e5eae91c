#!/usr/bin/python3
"""check_man_page.py PAGE PROGRAM: the manual page renders without a warning from man, and its
OPTIONS section names exactly the options that PROGRAM --help lists. A wizard that starts its
window instead of answering --help is stopped after a few seconds and counts as a fault."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")


def render_warnings(page):
    environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return result.stderr.strip() or (f"man exited {result.returncode}" if result.returncode else "")


def page_options(page):
    """Options in the tag lines (.TP, then the next line) of the OPTIONS section."""
    options, in_options, tag_next = set(), False, False
    for line in open(page, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith(".SH"):
            in_options = line.split(None, 1)[1:] == ["OPTIONS"]
            continue
        if not in_options:
            continue
        if line.startswith(".TP"):
            tag_next = True
        elif tag_next:
            tag_next = False
            options.update(OPTION.findall(line.replace("\\-", "-")))
    return options


def help_options(program):
    """Options of the Options: block of PROGRAM --help, or None when it gives no such block."""
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home,
                           QT_QPA_PLATFORM="offscreen", VANTROPE_SPREADSHEET_APP="true")
        try:
            result = subprocess.run([program, "--help"], env=environment, text=True,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL, timeout=10)
        except subprocess.TimeoutExpired:
            return None
    options, in_options = set(), False
    for line in result.stdout.splitlines():
        if line.strip() == "Options:":
            in_options = True
        elif in_options and line and not line.startswith(" "):
            in_options = False
        elif in_options and line.lstrip().startswith("-"):
            names = re.split(r"\s{2,}", line.strip())[0]
            options.update(OPTION.findall(names))
    return options if in_options or options else None


def main(page, program):
    if shutil.which("man") is None:
        print("SKIPPED: man is not installed (scripts/install-deps.sh test)")
        return 77
    faults = []
    warnings = render_warnings(page)
    if warnings:
        faults.append(f"man --warnings on {page}:\n{warnings}")
    documented = page_options(page)
    listed = help_options(program)
    name = os.path.basename(program)
    if listed is None:
        faults.append(f"{name} --help lists no options (or it started instead of answering)")
    else:
        for option in sorted(listed - documented):
            faults.append(f"{name} --help lists {option}, which the page does not describe")
        for option in sorted(documented - listed):
            faults.append(f"the page describes {option}, which {name} --help does not list")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{os.path.basename(page)}: renders clean, options {' '.join(sorted(documented))}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))

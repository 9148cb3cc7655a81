#!/usr/bin/env python3
"""Fails when a manual page says other than the program's --help.

Usage: check-manpage.py STOCKPILOT_CLI PAGE_FILE

Every line of `stockpilot-cli --help` (the usage, every command, option, exit code, file and
environment variable with its text) must appear in the page as `man -l` renders it."""
import os
import re
import subprocess
import sys


def normalize(text):
    text = re.sub(r".\x08", "", text)             # overstrike bold and underline
    text = re.sub(r"\x1b\[[0-9;]*m", "", text)     # SGR colours
    for dash in ("\u2212", "\u2010", "\u2011", "\u2013"):
        text = text.replace(dash, "-")
    return " ".join(text.split())


def main():
    cli, page = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([cli, "--help"], capture_output=True, text=True,
                               check=True).stdout
    env = dict(os.environ, MANWIDTH="4000", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    rendered = subprocess.run(["man", "-l", page], capture_output=True, text=True, env=env,
                              check=True).stdout
    man = normalize(rendered)
    missing = []
    checked = 0
    for line in help_text.splitlines():
        line = line.strip()
        if not line or line.endswith(":"):
            continue
        if line.startswith("用法: "):
            line = line[len("用法: "):]
        want = normalize(line).rstrip(".")
        checked += 1
        if want not in man:
            missing.append(want)
    for m in missing:
        print(f"{page}: not in the manual page: {m}")
    if checked < 10:
        print(f"{cli} --help printed only {checked} lines")
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())

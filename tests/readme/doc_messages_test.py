#!/usr/bin/env python3
"""The messages the documentation shows are the ones the code prints.

    doc_messages_test.py SOURCE_DIR HORALUX

README.Debian and horalux(1) show what horalux says when the port cannot be
opened, and the library's debug lines. The shown error starts as horalux
prints it when the port cannot be opened (a bench whose settings it refuses),
up to the reason; the reason is one the front ends' diagnosis words
(the library, where it happened, and ops/src/OpenFailure.cpp for the hint):
every part of it between paths is a piece of one of their texts. A shown text that ends in "..." is the start of it. Each debug
line ("wirelink: ...") must be one the library's DebugLog formats can print.
"""
import os
import re
import subprocess
import sys
import tempfile

root, horalux = sys.argv[1], sys.argv[2]
failures = []


def read(path):
    with open(os.path.join(root, path), encoding="utf-8") as file:
        return file.read()


def words(text):
    return " ".join(text.replace("\\-", "-").split())


def printed_open_failure():
    env = dict(os.environ, WIRELINK_BACKEND="sim", WIRELINK_SIM_SUBADDRESS="9")
    env.pop("WIRELINK_DEBUG", None)
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([horalux, "clock"], cwd=folder, env=env, capture_output=True, text=True, check=False)
    if run.returncode != 3:
        sys.exit(f"FAIL: horalux clock on a refused bench exits {run.returncode}, not 3:\n{run.stderr}")
    return words(run.stderr)


PREFIX = "Error: cannot open the bus on port 0x378: "


def reason_texts():
    """The library words the reason where it happened; the front ends add a hint."""
    sources = [read(os.path.join("ops", "src", "OpenFailure.cpp"))]
    for folder, _, names in os.walk(os.path.join(root, "wirelink", "src")):
        sources += [read(os.path.join(folder, name)) for name in names if name.endswith(".cpp")]
    return [text for source in sources for text in re.findall(r'"((?:[^"\\]|\\.)*)"', source)]


def check_error(document, shown, printed, texts):
    shown = words(shown)
    if shown.endswith("..."):
        shown = shown[:-3].rstrip()
    if not (shown.startswith(PREFIX) and printed.startswith(PREFIX)):
        failures.append(f"{document} shows\n  {shown}\nbut horalux prints\n  {printed}")
        return
    # The parts between paths (words that start with "/"), without the colons
    # and spaces that join them.
    # The system's own words (strerror) and the parentheses of a hint are
    # joints too.
    for part in re.split(r"(?:^|\s)/\S*?(?=:|\s|$)|Permission denied|[()]", shown[len(PREFIX):]):
        part = part.strip(": ")
        if part and not any(part in text for text in texts):
            failures.append(f"{document} gives the reason\n  {part}\nwhich ops/src/OpenFailure.cpp does not word")


def debug_formats():
    formats = []
    for folder, _, names in os.walk(os.path.join(root, "wirelink", "src")):
        for name in names:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8") as file:
                    formats += re.findall(r'DebugLog\("((?:[^"\\]|\\.)*)"', file.read())
    patterns = []
    for fmt in formats:
        pieces = re.split(r"(%[-0-9.]*(?:zu|l?[sdiuxX]|%))", fmt)
        regex = ""
        for piece in pieces:
            if re.fullmatch(r"%[-0-9.]*(?:zu|l?[diuxX])", piece):
                regex += "[0-9A-Fa-f]+"
            elif re.fullmatch(r"%[-0-9.]*l?s", piece):
                regex += ".+"
            elif piece == "%%":
                regex += "%"
            else:
                regex += re.escape(piece)
        patterns.append(re.compile(regex))
    if not patterns:
        sys.exit("FAIL: no DebugLog formats found in wirelink/src")
    return patterns


def check_debug(document, line, patterns):
    message = words(line)[len("wirelink: "):]
    if not any(pattern.fullmatch(message) for pattern in patterns):
        failures.append(f"{document} shows the debug line\n  {words(line)}\nwhich no DebugLog format prints")


printed = printed_open_failure()
texts = reason_texts()
patterns = debug_formats()

# Where each document shows the open failure: README.Debian in the lines
# after "$ horalux clock" up to the next command, horalux(1) in an example.
documents = [
    ("README.Debian", "cmake/packaging/debian/README.Debian", r"^ *\$ horalux clock\n((?:(?! *\$ ).*\n)+)",
     r"^ *(wirelink: .*)$"),
    ("horalux(1)", "docs/man/horalux.1.in", r"^\.EX\n(Error: cannot open the bus(?:.*\n)*?)\.EE", r'"(wirelink: [^"]*)"'),
]
debug_lines = []
for name, path, error_pattern, debug_pattern in documents:
    text = read(path)
    shown = re.findall(error_pattern, text, re.MULTILINE)
    if not shown:
        failures.append(f"{name} no longer shows what horalux prints when the port cannot be opened")
    for block in shown:
        check_error(name, block, printed, texts)
    debug_lines += re.findall(debug_pattern, text, re.MULTILINE)

if not debug_lines:
    failures.append("neither document shows a debug line any more: is this test still needed?")
for line in debug_lines:
    check_debug("the documentation", line, patterns)

if failures:
    sys.exit("FAIL:\n" + "\n".join(failures))
print(f"{len(documents)} documents show the open failure and {len(debug_lines)} debug lines as the code prints them")

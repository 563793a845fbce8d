#!/usr/bin/python3
"""Prints the values of a Wine prefix's user registry (user.reg), one `key|name|value` a line,
unescaped (`Software\\Classes\\*\\shell|@|"C:\\...\\Sumstone.exe" "%1"`) and sorted: what an installer adds and an uninstaller takes away, without Wine's own bookkeeping
(its keys under Software\\Wine, the times at which a key was written) or keys that hold nothing.

Usage: registry.py PREFIX"""
import re
import sys


def unescaped(text):
    return re.sub(r"\\(.)", r"\1", text)


lines = []
key = None
with open(sys.argv[1] + "/user.reg", encoding="utf-8", errors="replace") as registry:
    for line in registry:
        line = line.rstrip("\n")
        if line.startswith("["):
            key = unescaped(line[1:line.rindex("]")])
            continue
        if key is None or not line or line.startswith(("#", ";")):
            continue
        if key.startswith("Software\\Wine"):
            continue
        match = re.match(r'(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
        if not match:
            continue
        name, value = match.groups()
        if name != "@":
            name = unescaped(name[1:-1])
        if value.startswith('"') and value.endswith('"'):
            value = unescaped(value[1:-1])
        lines.append("%s|%s|%s" % (key, name, value))
print("\n".join(sorted(lines)))

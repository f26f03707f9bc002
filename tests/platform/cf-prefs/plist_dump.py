"""Prints the top-level entries of an XML property list, one per line: key, type, value.

Used by the tests as an independent reader of the files the preferences store writes.
Usage: plist_dump.py FILE            dump the file
       plist_dump.py FILE --write K=T:V ...   add entries (T one of int, real, str, bool, date)
"""
import datetime
import plistlib
import sys


def show(value):
    if isinstance(value, bool):
        return "bool", "true" if value else "false"
    if isinstance(value, int):
        return "int", str(value)
    if isinstance(value, float):
        return "real", repr(value)
    if isinstance(value, str):
        return "str", value.encode("unicode_escape").decode("ascii")
    if isinstance(value, bytes):
        return "data", value.hex()
    if isinstance(value, datetime.datetime):
        return "date", value.isoformat()
    if isinstance(value, list):
        return "array", "[" + ",".join(":".join(show(v)) for v in value) + "]"
    if isinstance(value, dict):
        return "dict", "{" + ",".join(k + "=" + ":".join(show(v)) for k, v in sorted(value.items())) + "}"
    return type(value).__name__, repr(value)


def parse(text):
    kind, _, raw = text.partition(":")
    if kind == "int":
        return int(raw)
    if kind == "real":
        return float(raw)
    if kind == "bool":
        return raw == "true"
    if kind == "date":
        return datetime.datetime.fromisoformat(raw)
    return raw


def main():
    path = sys.argv[1]
    if len(sys.argv) > 2 and sys.argv[2] == "--write":
        try:
            with open(path, "rb") as f:
                data = plistlib.load(f)
        except FileNotFoundError:
            data = {}
        for item in sys.argv[3:]:
            key, _, value = item.partition("=")
            data[key] = parse(value)
        with open(path, "wb") as f:
            plistlib.dump(data, f, fmt=plistlib.FMT_XML)
        return
    with open(path, "rb") as f:
        data = plistlib.load(f)
    for key in sorted(data):
        kind, text = show(data[key])
        print(f"{key}\t{kind}\t{text}")


main()

#!/usr/bin/env python3
"""Prints the tree that Python's plistlib reads from a property list, as canonical JSON.

Scalars become [type, value]: integers and reals as their text, data as base64 of the decoded
bytes, dates as their fields (YYYY-MM-DDTHH:MM:SS). A keyed-archiver UID becomes the dictionary
{"CF$UID": integer} that XML property lists use for it. Exit status 1 when plistlib rejects the file.
"""
import base64
import datetime
import json
import plistlib
import sys


def canon(value):
    if isinstance(value, dict):
        return {key: canon(item) for key, item in value.items()}
    if isinstance(value, list):
        return [canon(item) for item in value]
    if isinstance(value, bool):
        return ["boolean", value]
    if isinstance(value, int):
        return ["integer", str(value)]
    if isinstance(value, float):
        return ["real", repr(value)]
    if isinstance(value, str):
        return ["string", value]
    if isinstance(value, bytes):
        return ["data", base64.b64encode(value).decode("ascii")]
    if isinstance(value, datetime.datetime):
        return ["date", value.strftime("%Y-%m-%dT%H:%M:%S")]
    if isinstance(value, plistlib.UID):
        return {"CF$UID": ["integer", str(value.data)]}
    raise TypeError(type(value).__name__)


def main():
    try:
        with open(sys.argv[1], "rb") as handle:
            tree = plistlib.load(handle)
    except Exception as error:  # plistlib raises several kinds for bad input
        print(error, file=sys.stderr)
        return 1
    json.dump(canon(tree), sys.stdout, ensure_ascii=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

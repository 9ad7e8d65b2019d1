#!/usr/bin/python3
"""Reads the real window as assistive technology does, over AT-SPI: waits until the program shows
a gadget of the given role whose name (and description, its tooltip) match whole, prints them and
exits 0; after the time given without one, prints every gadget of that role seen and exits 1.

  accessible_probe.py wake                                  start the accessibility bus
  accessible_probe.py ROLE NAME_REGEX [DESCRIPTION_REGEX] [SECONDS]
"""
import re
import sys
import time

import pyatspi


def gadgets(node, role, found, depth=0):
    if depth > 30:
        return
    try:
        if node.getRoleName() == role:
            found.append((node.name or "", node.description or ""))
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # a widget that went away while it was read
        return
    for child in children:
        if child is not None:
            gadgets(child, role, found, depth + 1)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    if sys.argv[1:] == ["wake"]:
        desktop.childCount
        return 0
    role, name = sys.argv[1], re.compile(sys.argv[2], re.S)
    description = re.compile(sys.argv[3], re.S) if len(sys.argv) > 3 else re.compile(".*", re.S)
    deadline = time.monotonic() + (float(sys.argv[4]) if len(sys.argv) > 4 else 30)
    while True:
        found = []
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == "bildkranz":
                gadgets(application, role, found)
        for shown_name, shown_description in found:
            if name.fullmatch(shown_name) and description.fullmatch(shown_description):
                print(f"{role}: {shown_name!r} ({shown_description!r})")
                return 0
        if time.monotonic() > deadline:
            print(f"no {role} matches {sys.argv[2:]!r}; seen: {found!r}", file=sys.stderr)
            return 1
        time.sleep(0.1)


sys.exit(main())

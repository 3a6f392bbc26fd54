#!/usr/bin/python3
"""What a screen reader hears of nimbra's live region: the text of the page's element of role
"status", read from the accessibility tree (AT-SPI) of the running app, printed as JSON (null
when there is none yet). Run on the app's session bus (DBUS_SESSION_BUS_ADDRESS)."""
import json

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402


def live_region(node, depth=0):
    if node is None or depth > 64:
        return None
    try:
        if node.get_role() == Atspi.Role.STATUS_BAR and node.get_attributes().get('live') == 'polite':
            return node
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return None  # gone while being read: the next reading finds it again
    for child in children:
        found = live_region(child, depth + 1)
        if found is not None:
            return found
    return None


def main():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        region = live_region(desktop.get_child_at_index(index))
        if region is not None:
            print(json.dumps(Atspi.Text.get_text(region, 0, -1)))
            return
    print(json.dumps(None))


main()

#!/usr/bin/python3
"""An independent CalDAV client for the sync tests: python3-caldav (Debian) adding,
listing, changing and deleting events on one calendar, as a phone would.

Run with Debian's interpreter (/usr/bin/python3), where the module lives:

  caldav-peer.py URL USER add UID SUMMARY START [--rrule RULE] [--description TEXT]
  caldav-peer.py URL USER add-raw UID < event.ics
  caldav-peer.py URL USER list          # UID <tab> SUMMARY <tab> RRULE <tab> path, by UID
  caldav-peer.py URL USER edit UID SUMMARY
  caldav-peer.py URL USER delete UID
  caldav-peer.py URL USER get UID       # the event's text as the server holds it

URL is the calendar's; the password comes from QUILLOT_SYNC_PASSWORD. START is a local
time "YYYY-MM-DDTHH:MM" in the zone TZ names (Asia/Shanghai when unset). Exits 0 on
success, 1 when the event asked for is not there, 2 on any other failure.
"""

import os
import re
import sys
from urllib.parse import urlparse

import caldav
from caldav.lib import error


def zone():
    name = os.environ.get("TZ", "").lstrip(":")
    return name if name and "/" in name and not name.startswith("/") else "Asia/Shanghai"


def event_text(uid, summary, start, rrule=None, description=None):
    stamp = start.replace("-", "").replace(":", "") + "00"
    lines = [
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Quillot tests//caldav-peer//EN",
        "BEGIN:VEVENT",
        "UID:" + uid,
        "DTSTAMP:20260101T000000Z",
        "DTSTART;TZID=%s:%s" % (zone(), stamp),
        "SUMMARY:" + summary,
    ]
    if description:
        lines.append("DESCRIPTION:" + description)
    if rrule:
        lines.append("RRULE:" + rrule)
    lines += [
        "BEGIN:VALARM",
        "ACTION:DISPLAY",
        "DESCRIPTION:" + summary,
        "TRIGGER:PT0S",
        "END:VALARM",
        "END:VEVENT",
        "END:VCALENDAR",
        "",
    ]
    return "\r\n".join(lines)


def unfolded(text):
    return re.sub(r"\r?\n[ \t]", "", text)


def property_value(text, name):
    """The property of the event itself, not of its zone or alarm."""
    event = unfolded(text)
    event = event[event.find("BEGIN:VEVENT"):]
    event = re.sub(r"BEGIN:VALARM.*?END:VALARM", "", event, flags=re.S)
    match = re.search(r"^%s(?:;[^:\r\n]*)?:(.*?)\r?$" % name, event, re.M)
    return match.group(1) if match else ""


def find(calendar, uid):
    try:
        event = calendar.event_by_uid(uid)
        event.load()
        return event
    except error.NotFoundError:
        return None


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    url, user, command, args = argv[1], argv[2], argv[3], argv[4:]
    password = os.environ.get("QUILLOT_SYNC_PASSWORD", "")
    client = caldav.DAVClient(url=url, username=user, password=password)
    calendar = caldav.Calendar(client=client, url=url)

    if command == "add":
        uid, summary, start = args[0], args[1], args[2]
        options = dict(zip(args[3::2], args[4::2]))
        text = event_text(uid, summary, start, options.get("--rrule"), options.get("--description"))
        calendar.save_event(text)
        return 0
    if command == "add-raw":
        calendar.save_event(sys.stdin.read())
        return 0
    if command == "list":
        rows = []
        for event in calendar.events():
            text = event.data
            rows.append((property_value(text, "UID"), property_value(text, "SUMMARY"),
                         property_value(text, "RRULE"), urlparse(str(event.url)).path))
        for row in sorted(rows):
            print("\t".join(row))
        return 0
    if command in ("edit", "delete", "get"):
        event = find(calendar, args[0])
        if event is None:
            print("no event with UID %s" % args[0], file=sys.stderr)
            return 1
        if command == "get":
            sys.stdout.write(event.data)
        elif command == "delete":
            event.delete()
        else:
            text = unfolded(event.data)
            text = re.sub(r"^SUMMARY(;[^:\r\n]*)?:.*?(\r?)$", lambda m: "SUMMARY:%s%s" % (args[1], m.group(2)),
                          text, count=1, flags=re.M)
            event.data = text
            event.save()
        return 0
    print("unknown command %s" % command, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except error.AuthorizationError as failure:
        print("caldav-peer: refused: %s" % failure, file=sys.stderr)
        sys.exit(2)
    except Exception as failure:  # the tests read the reason from stderr
        print("caldav-peer: %s: %s" % (type(failure).__name__, failure), file=sys.stderr)
        sys.exit(2)

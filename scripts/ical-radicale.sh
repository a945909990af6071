#!/usr/bin/env bash
# Not part of CI (it starts a server): run by scripts/ical-peers.sh, or by hand as
#   scripts/ical-radicale.sh [BUILD_DIR]
# Starts Debian's Radicale on 127.0.0.1 in a temporary folder and checks that it takes
# every event Quillot exports (one PUT per event, 201 or 204), gives each back with the
# same properties, and that the calendar fetched back imports as the same reminders.
# The lunar reminders as RFC 7529 rules (--lunar-rrule) must be refused (400): Radicale
# 3.1.8 knows no RSCALE, which is why the default export writes them as dates.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root_dir/build}
quillot=$build_dir/bin/quillot
lunarcal=$build_dir/tools/lunarcal
# Debian's interpreter: radicale is its module, whatever python3 comes first on PATH.
py=/usr/bin/python3
$py -c 'import radicale' 2>/dev/null || { echo "radicale is not installed (apt-get install radicale)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
. "$root_dir/scripts/lib/ical-reminders.sh"

scratch=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
export TZ=Asia/Shanghai
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every kind; an end date, a release for today, the alarm sound, text with every
# character RFC 5545 escapes and Chinese longer than a folded line. A 三十 from
# Quillot's own lunar table, in a month of 30 days.
next_year=$(($(date +%Y) + 1))
today=$(date +%F)
thirtieth=$("$lunarcal" --tsv "$next_year-01-01" "$next_year-12-31" | awk -F'\t' '$2 % 100 == 30 && !found {print $1; found = 1}')
long_text=$(printf '长长的说明%.0s' $(seq 20))
{
  reminder item_1 一次 "$next_year-03-01" once
  reminder item_2 每天 2026-01-05 daily "ReleaseDate=$today" IsUseAlarmSound=1
  reminder item_3 周一周五 2026-01-05 "weekly:Monday Friday" "EndDate=$((next_year + 2))-06-30"
  reminder item_4 每月十五 2026-01-15 monthly
  reminder item_5 月末 2026-01-31 monthly ContentEscaped=1 'Content=逗号, 分号; 反斜杠\\ 冒号: 引号"\n第二行'
  reminder item_6 每年 2026-03-14 yearly "Content=$long_text"
  reminder item_7 闰日 2024-02-29 yearly "EndDate=$((next_year + 5))-12-31"
  reminder item_8 中秋 2025-10-06 lunar-yearly
  reminder item_9 闰六月生日 2025-07-25 lunar-yearly
  reminder item_10 三十 "$thirtieth" lunar-yearly
} >"$scratch/System.ini"
"$quillot" --data "$scratch/System.ini" --export "$scratch/dates.ics"
"$quillot" --data "$scratch/System.ini" --export "$scratch/rules.ics" --lunar-rrule

# --- the server ------------------------------------------------------------------------
port=$($py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'quillot:%s\n' "$RANDOM$RANDOM" >"$scratch/users"  # plain: bcrypt needs passlib
password=$(cut -d: -f2 "$scratch/users")
cat >"$scratch/radicale.conf" <<CONF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $scratch/users
htpasswd_encryption = plain
[rights]
type = owner_only
[storage]
filesystem_folder = $scratch/collections
[logging]
level = warning
CONF
# Its own configuration only: Debian's /etc/radicale/config asks for TLS and remote users.
$py -m radicale --config "$scratch/radicale.conf" >"$scratch/radicale.log" 2>&1 &
server_pid=$!
base=http://127.0.0.1:$port/quillot
for _ in $(seq 50); do
  curl -s -o /dev/null -u "quillot:$password" "$base/" && break
  sleep 0.2
done
status() { curl -s -o "${2:-/dev/null}" -w '%{http_code}' -u "quillot:$password" "${@:3}" "$1"; }

code=$(status "$base/calendar/probe.ics" /dev/null -X PUT -H 'Content-Type: text/calendar' \
  --data-binary @"$scratch/dates.ics")
[ "$code" = 409 ] && pass "Radicale makes no calendar of its own: a PUT before MKCOL gets 409" ||
  fail "a PUT before MKCOL got $code, not 409"
code=$(status "$base/calendar/" /dev/null -X MKCOL -H 'Content-Type: application/xml' --data-binary \
  '<?xml version="1.0"?><D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop><D:resourcetype><D:collection/><C:calendar/></D:resourcetype><D:displayname>Quillot</D:displayname></D:prop></D:set></D:mkcol>')
[ "$code" = 201 ] && pass "MKCOL of a calendar collection: 201" || fail "MKCOL got $code"
code=$(status "$base/calendar/" /dev/null -u "quillot:wrong")
[ "$code" = 401 ] && pass "a wrong password is refused: 401" || fail "a wrong password got $code"

# One VCALENDAR per VEVENT, named by its UID, with the file's own header lines.
split_events() {  # file.ics folder
  mkdir -p "$2"
  $py - "$1" "$2" <<'PY'
import sys, os
text = open(sys.argv[1], encoding="utf-8", newline="").read()
lines = text.split("\r\n")
head, events, current = [], [], None
for line in lines:
    if line == "BEGIN:VEVENT":
        current = [line]
    elif current is not None:
        current.append(line)
        if line == "END:VEVENT":
            events.append(current)
            current = None
    elif line and line not in ("END:VCALENDAR",):
        head.append(line)
for event in events:
    uid = next(l[4:] for l in event if l.startswith("UID:"))
    with open(os.path.join(sys.argv[2], uid + ".ics"), "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(head + event + ["END:VCALENDAR", ""]))
PY
}
split_events "$scratch/dates.ics" "$scratch/put"
split_events "$scratch/rules.ics" "$scratch/put-rules"

puts=0
bad_puts=0
for file in "$scratch"/put/*.ics; do
  code=$(status "$base/calendar/$(basename "$file")" /dev/null -X PUT \
    -H 'Content-Type: text/calendar; charset=utf-8' --data-binary @"$file")
  puts=$((puts + 1))
  case $code in 201 | 204) ;; *) bad_puts=$((bad_puts + 1)); echo "  $(basename "$file"): $code" ;; esac
done
[ "$bad_puts" = 0 ] && pass "Radicale took all $puts exported events (201/204 each; lunar ones as RDATEs)" ||
  fail "Radicale refused $bad_puts of $puts exported events"

# The RFC 7529 form: the lunar events are refused, the others are taken as before.
refused=0
rscale=0
for file in "$scratch"/put-rules/*.ics; do
  grep -q 'RSCALE=CHINESE' "$file" || continue
  rscale=$((rscale + 1))
  code=$(status "$base/calendar/rrule-$(basename "$file")" "$scratch/refusal.txt" -X PUT \
    -H 'Content-Type: text/calendar; charset=utf-8' --data-binary @"$file")
  [ "$code" = 400 ] && refused=$((refused + 1))
done
if [ "$rscale" -gt 0 ] && [ "$refused" = "$rscale" ]; then
  pass "expected refusal: Radicale answers 400 to all $rscale lunar events of --lunar-rrule ($(head -c 60 "$scratch/refusal.txt" | tr -d '\r\n'))"
else
  fail "of $rscale lunar --lunar-rrule events Radicale refused $refused with 400"
fi

# Each event back: the same properties, in each component, after unfolding. Radicale
# (vobject) writes the properties in its own order, adds a VTIMEZONE for the TZID, and
# escapes the semicolons of X- properties (X-QUILLOT-RRULE): RFC 5545 types an X-
# property as TEXT unless told, where ";" is "\;". So their values are compared as TEXT,
# unescaped, and the rewrite is counted; that Quillot reads the escaped rule back as the
# same reminder is what the import below shows.
mkdir "$scratch/got"
for file in "$scratch"/put/*.ics; do
  status "$base/calendar/$(basename "$file")" "$scratch/got/$(basename "$file")" >/dev/null
done
if $py - "$scratch/put" "$scratch/got" <<'PY'; then
import sys, os, collections, re
def components(path):
    text = open(path, encoding="utf-8", newline="").read()
    lines = text.replace("\r\n ", "").replace("\r\n\t", "").split("\r\n")
    found, stack = collections.Counter(), []
    added = set()
    global escaped
    for line in lines:
        if line.startswith("BEGIN:"):
            stack.append([line[6:], []])
        elif line.startswith("END:"):
            name, props = stack.pop()
            path_name = "/".join([s[0] for s in stack] + [name])
            if "VEVENT" in path_name:
                found[(path_name, tuple(sorted(props)))] += 1
            elif name != "VCALENDAR":
                added.add(path_name)
        elif stack and line:
            if line.startswith("X-"):
                name, _, value = line.partition(":")
                plain = re.sub(r"\\([\\;,nN])", lambda m: "\n" if m.group(1) in "nN" else m.group(1), value)
                if plain != value:
                    escaped += 1
                line = name + ":" + plain
            stack[-1][1].append(line)
    return found, added
escaped = 0
bad, extra = 0, set()
for name in sorted(os.listdir(sys.argv[1])):
    sent, _ = components(os.path.join(sys.argv[1], name))
    got, added = components(os.path.join(sys.argv[2], name))
    extra |= added
    if sent != got:
        bad += 1
        print("  %s differs:" % name)
        for (comp, props), _ in (sent - got).items():
            print("    sent %s: %s" % (comp, [p for p in props if (comp, p) not in {(c, q) for (c, ps) in got for q in ps}]))
        for (comp, props), _ in (got - sent).items():
            print("    got  %s: %s" % (comp, [p for p in props if (comp, p) not in {(c, q) for (c, ps) in sent for q in ps}]))
print("  Radicale adds: %s" % (", ".join(sorted(extra)) or "nothing"))
print("  X- values given back with escapes Quillot did not write (the same TEXT): %d" % escaped)
sys.exit(1 if bad else 0)
PY
  pass "every event comes back from Radicale with the same VEVENT and VALARM properties"
else
  fail "events came back changed"
fi

# The whole calendar back, imported into a fresh data file: the same reminders.
status "$base/calendar/" "$scratch/fetched.ics" >/dev/null
"$quillot" --data "$scratch/Imported.ini" --import "$scratch/fetched.ics" 2>"$scratch/import.err" ||
  fail "quillot --import of the fetched calendar failed: $(cat "$scratch/import.err")"
listed() { "$quillot" --data "$1" --list | cut -f2- | sort; }
if diff -u <(listed "$scratch/System.ini") <(listed "$scratch/Imported.ini") >"$scratch/list.diff"; then
  pass "the calendar fetched from Radicale imports as the same $(listed "$scratch/Imported.ini" | wc -l) reminders (quillot --list: topics, kinds, dates)"
else
  cat "$scratch/list.diff"
  fail "the calendar fetched from Radicale imports as other reminders (- exported, + imported)"
fi
[ -s "$scratch/import.err" ] && { echo "  quillot --import said:"; sed 's/^/    /' "$scratch/import.err"; }

[ "$failures" = 0 ] || { echo "Radicale: $failures check(s) failed" >&2; exit 1; }

#!/usr/bin/env bash
# Not part of CI: run by scripts/ical-peers.sh, or by hand as
#   scripts/ical-expand.sh [BUILD_DIR]
# Exports reminders of every RFC 5545 kind (once, daily, weekly on chosen days, monthly
# on the 15th, 29th, 30th and 31st, yearly, yearly on 29 February; with and without an
# end date) and checks that python3-recurring-ical-events (Debian; dateutil underneath)
# expands the exported file, for ten years from today, to exactly the days Quillot's
# own engine gives each reminder (core_OccurrenceDays, which reads the same data file).
# As a control, the 31st's rule written the naive way (BYMONTHDAY=31, which skips short
# months) must differ.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root_dir/build}
quillot=$build_dir/bin/quillot
occurrence_days=$build_dir/tests/core/core_OccurrenceDays
# Debian's interpreter: recurring_ical_events is its module.
py=/usr/bin/python3
$py -c 'import recurring_ical_events' 2>/dev/null ||
  { echo "python3-recurring-ical-events is not installed (apt-get install python3-recurring-ical-events)" >&2; exit 1; }
[ -x "$occurrence_days" ] || { echo "build the target core_OccurrenceDays first" >&2; exit 1; }
. "$root_dir/scripts/lib/ical-reminders.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TZ=Asia/Shanghai
first=$(date +%F)
last=$(date -d "$first + 10 years - 1 day" +%F)
next_year=$(($(date +%Y) + 1))
{
  reminder item_1 一次 "$next_year-03-01" once
  reminder item_2 每天 2026-01-05 daily
  reminder item_3 每天至 2026-01-05 daily "EndDate=$((next_year + 1))-02-10"
  reminder item_4 周一周五 2026-01-05 "weekly:Monday Friday"
  reminder item_5 周三六日至 2026-01-07 "weekly:Wednesday Saturday Sunday" "EndDate=$((next_year + 4))-01-01"
  reminder item_6 每月十五 2026-01-15 monthly
  reminder item_7 每月29 2026-01-29 monthly
  reminder item_8 每月30 2026-01-30 monthly "EndDate=$((next_year + 6))-03-30"
  reminder item_9 月末 2026-01-31 monthly
  reminder item_10 月末至 2026-01-31 monthly "EndDate=$((next_year + 3))-02-28"
  reminder item_11 每年 2026-03-14 yearly
  reminder item_12 闰日 2024-02-29 yearly
  reminder item_13 闰日至 2024-02-29 yearly "EndDate=$((next_year + 7))-02-28"
} >"$scratch/System.ini"
"$quillot" --data "$scratch/System.ini" --export "$scratch/out.ics"
"$occurrence_days" "$scratch/System.ini" "$first" "$last" >"$scratch/quillot.txt"

$py - "$scratch/out.ics" "$first" "$last" "$scratch/quillot.txt" <<'PY'
import sys, datetime, collections
import icalendar, recurring_ical_events

path, first, last, ours_path = sys.argv[1:]
first = datetime.date.fromisoformat(first)
end = datetime.date.fromisoformat(last) + datetime.timedelta(days=1)  # between() excludes it

def expand(text):
    days = collections.defaultdict(set)
    calendar = icalendar.Calendar.from_ical(text)
    for event in recurring_ical_events.of(calendar).between(first, end):
        start = event["DTSTART"].dt  # in the event's own zone, Quillot's local time
        days[str(event["SUMMARY"])].add(start.date() if isinstance(start, datetime.datetime) else start)
    return days

text = open(path, encoding="utf-8").read()
theirs = expand(text)
ours = collections.defaultdict(set)
for line in open(ours_path, encoding="utf-8"):
    day, topic = line.rstrip("\n").split(" ", 1)
    ours[topic].add(datetime.date.fromisoformat(day))

failures = 0
for topic in sorted(set(ours) | set(theirs)):
    a, b = ours.get(topic, set()), theirs.get(topic, set())
    if a == b and a:
        print("PASS: %-6s %4d days, %s .. %s: recurring-ical-events = Quillot" % (topic, len(a), min(a), max(a)))
    else:
        failures += 1
        print("FAIL: %s: Quillot %d days, recurring-ical-events %d; only Quillot: %s; only it: %s"
              % (topic, len(a), len(b), sorted(a - b)[:5], sorted(b - a)[:5]))

naive = expand(text.replace("BYMONTHDAY=28,29,30,31;BYSETPOS=-1", "BYMONTHDAY=31"))
if naive["月末"] != ours["月末"]:
    print("PASS: control: a naive BYMONTHDAY=31 expands to %d days, not Quillot's %d"
          % (len(naive["月末"]), len(ours["月末"])))
else:
    failures += 1
    print("FAIL: control: a naive BYMONTHDAY=31 expands to Quillot's days; the check cannot tell")
sys.exit(1 if failures else 0)
PY

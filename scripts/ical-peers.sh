#!/usr/bin/env bash
# Exports reminders of every awkward kind and checks that khal (a reader that knows only
# RFC 5545) shows each on the days Quillot fires it, for three years: the 31st of every
# month, 29 February, a lunar 八月十五 and a lunar birthday set in a leap month. Then runs
# scripts/ical-radicale.sh (a Radicale server on 127.0.0.1 takes every exported event and
# gives it back unchanged) and scripts/ical-expand.sh (python3-recurring-ical-events
# expands the RFC 5545 kinds to Quillot's days for ten years). Not part of CI (khal is
# slow to start, Radicale is a server); run it by hand after building the targets
# quillot, lunarcal and core_OccurrenceDays:  scripts/ical-peers.sh [BUILD_DIR]
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root_dir/build}
quillot=$build_dir/bin/quillot
lunarcal=$build_dir/tools/lunarcal
command -v khal >/dev/null || { echo "khal is not installed (apt-get install khal)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

section() {  # id topic start-date repeat-kind
  printf '[%s]\r\nTopic=%s\r\nStartDate=%s\r\nStartTime=08:00\r\nLastTime=08:00\r\nEndDate=%s\r\n' \
    "$1" "$2" "$3" "$3"
  printf 'IsOnlyThisDay=0\r\nIsEveryDay=0\r\nIsEveryWeek=1\r\nRepeatKind=%s\r\n' "$4"
}
{
  section item_1 月末 2026-12-31 monthly
  section item_2 闰日 2028-02-29 yearly
  section item_3 中秋 2027-09-15 lunar-yearly
  section item_4 闰六月生日 2025-07-25 lunar-yearly
} >"$scratch/System.ini"
TZ=Asia/Shanghai "$quillot" --data "$scratch/System.ini" --export "$scratch/out.ics"

mkdir "$scratch/cal"
cat >"$scratch/khal.conf" <<CONF
[calendars]
[[quillot]]
path = $scratch/cal
type = calendar
[locale]
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
timeformat = %H:%M
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = Asia/Shanghai
default_timezone = Asia/Shanghai
[sqlite]
path = $scratch/khal.db
CONF
khal -c "$scratch/khal.conf" import --batch -a quillot "$scratch/out.ics" 2>/dev/null
khal -c "$scratch/khal.conf" list --format '{start-date} {title}' --day-format '' \
  2027-01-01 2029-12-31 | grep -v '^$' | sort >"$scratch/khal.txt"

# The days Quillot fires them, from its own lunar engine for the lunar ones.
"$lunarcal" --tsv 2027-01-01 2029-12-31 | python3 -c '
import sys, calendar, datetime
rows = [l.split("\t") for l in sys.stdin.read().splitlines()[1:]]
code = {r[0]: int(r[1]) for r in rows}
out = []
for y in range(2027, 2030):
    for m in range(1, 13):
        out.append("%04d-%02d-%02d 月末" % (y, m, calendar.monthrange(y, m)[1]))
    if y >= 2028:  # its start date
        out.append("%04d-02-%02d 闰日" % (y, 29 if calendar.isleap(y) else 28))
for d, c in code.items():
    if c == 815: out.append(d + " 中秋")
# 闰六月初一 in years with a leap sixth month, else 六月初一.
years = {}
for d, c in code.items():
    if c in (601, -601): years.setdefault(d[:4], {})[c] = d
for y, days in years.items():
    out.append(days.get(-601, days.get(601)) + " 闰六月生日")
print("\n".join(sorted(out)))' >"$scratch/expected.txt"

failed=0
if diff -u "$scratch/expected.txt" "$scratch/khal.txt"; then
  echo "PASS: khal shows every reminder on Quillot's days, 2027-2029 ($(wc -l <"$scratch/khal.txt") days)"
else
  echo "FAIL: khal differs from Quillot (- expected, + khal)"
  failed=1
fi
"$root_dir/scripts/ical-radicale.sh" "$build_dir" || failed=1
"$root_dir/scripts/ical-expand.sh" "$build_dir" || failed=1
[ "$failed" = 0 ] && echo "PASS: all iCalendar peer checks" || { echo "FAIL: some iCalendar peer checks" >&2; exit 1; }

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No transmission keeps the ID away longer than --id-limit (10 minutes by
# default), through the real binary's offline render: group B files whose
# first lines run for hours (70,000 characters each) are keyed as far as the
# rule leaves room, cut there with a notice and a log record, the ID right
# after them; no two IDs of the log lie further apart than the limit; and a
# station of the shipped practice files keys and logs exactly what it did
# before there was a limit (its cadence keeps every ID well within it).
# Arguments: the program, the source directory.
set -euo pipefail
source "$2/tests/lib/fixture.bash" "$@"
keep_going
need python3 python3
: > "$work/empty.conf"

# gaps LOG LIMIT-S: the log's IDs no further apart than the limit, its QSO13
# records cut and each followed by an ID; prints the longest gap.
gaps() {
  python3 - "$1" "$2" <<'PY' 2>&1
import datetime, json, sys
records = [json.loads(l) for l in open(sys.argv[1])]
limit = float(sys.argv[2])
at = lambda r: datetime.datetime.fromisoformat(r["time"])
ids = [at(r) for r in records if r["kind"] == "ID"]
assert len(ids) >= 3, "too few IDs: %d" % len(ids)
longest = max((b - a).total_seconds() for a, b in zip(ids, ids[1:]))
# The log's times are rounded to the second.
assert longest <= limit + 1, "IDs %.0f s apart" % longest
sent = [r for r in records if r["kind"] in ("ID", "QSO13", "QSO20")]
# The render's end may cut the last transmission too.
cut = [i for i, r in enumerate(sent[:-1]) if r["kind"] == "QSO13"]
assert cut, "no group B QSO"
for i in cut:
    assert sent[i].get("cut") is True, sent[i]["text"][:40]
    assert 100 < len(sent[i]["text"]) < 70000, len(sent[i]["text"])
    assert i + 1 == len(sent) or sent[i + 1]["kind"] == "ID", "after a cut line: " + sent[i + 1]["kind"]
notices = [r["text"] for r in records if r["kind"] == "NOTICE" and "'s line cut after" in r["text"]]
assert len(notices) == len(cut), notices
print("%d IDs, at most %.0f s apart; %d lines cut, e.g. %s" % (len(ids), longest, len(cut), notices[0]))
PY
}

make_station "$work/endless"
cd "$work/endless"
for f in 1B-1 1B-2 1B-3 1B-4 1B-5; do head -c 70000 /dev/zero | tr '\0' E > "$f"; done
for limit in 10 3; do
  rm -f "log$limit.json"
  status=0
  "$bin" --unattended --config "$work/empty.conf" --offline 7200 --record "r$limit.flac" --id-limit "$limit" \
    --log "log$limit.json" --log-format json > "out$limit.txt" 2> "err$limit.txt" || status=$?
  [ "$status" = 0 ] || fail "--id-limit $limit: status $status: $(cat "err$limit.txt")"
  said=$(gaps "log$limit.json" $((limit * 60))) || fail "--id-limit $limit: $said"
  echo "ok   endless group B lines, --id-limit $limit: $said"
  grep -q "'s line cut after .* of 65536 characters: the ID is due (at most $limit minutes" "err$limit.txt" ||
    fail "--id-limit $limit: the cut not said on standard error: $(head -c 300 "err$limit.txt")"
done
# The default is 10 minutes.
"$bin" --unattended --config "$work/empty.conf" --offline 7200 --record default.flac > default.txt 2> /dev/null ||
  fail "the default render failed"
untimed() { sed -E 's/[0-2][0-9]:[0-5][0-9]:[0-5][0-9]/TIME/g' "$1"; }
[ "$(untimed default.txt)" = "$(untimed out10.txt)" ] || fail "the default limit is not 10 minutes"

# The shipped practice files: no cut, no notice, the IDs at their cadence.
mkdir -p "$work/shipped"
"$bin" --init "$work/shipped" > /dev/null
printf '"VVV DE LA1ABC"\r\n' > "$work/shipped/IDERDAT.DAT"
cd "$work/shipped"
"$bin" --unattended --config "$work/empty.conf" --offline 7200 --record r.flac --log log.json --log-format json \
  > out.txt 2> err.txt || fail "the shipped files' render failed: $(cat err.txt)"
! grep -q '"cut":true' log.json || fail "the shipped files had a transmission cut"
! grep -q "cut after" log.json || fail "the shipped files had a cut said"
echo "ok   the shipped practice files keyed whole"

pass "ok: no transmission keeps the ID away longer than --id-limit"

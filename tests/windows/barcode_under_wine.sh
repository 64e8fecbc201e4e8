#!/usr/bin/env bash
# The Windows build under wine: the barcode check run by vorlix-cli.exe on a generated installation in wine's C:
# drive, the archive named by the Windows path the system database gives, the result read back by the native
# program. Builds nothing: vorlix-cli.exe comes from scripts/windows.sh.
#
#   barcode_under_wine.sh NATIVE_CLI NATIVE_SAMPLE WINDOWS_CLI SCRATCH_ROOT
#
# Exit 77 (skipped) when wine or the cross-built program is missing.
set -uo pipefail

CLI="$1" SAMPLE="$2" EXE="$3" SCRATCH_ROOT="$4"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v wine >/dev/null || skip "wine not found (Debian package wine; scripts/windows.sh installs it)"
[ -f "$EXE" ] || skip "$EXE not found: build it with scripts/windows.sh (needs the mingw-w64 toolchain)"

# Absolute paths: wine wants its prefix so, and the programs run from another folder.
CLI="$(readlink -f "$CLI")" SAMPLE="$(readlink -f "$SAMPLE")" EXE="$(readlink -f "$EXE")"
mkdir -p "$SCRATCH_ROOT"
SCRATCH="$(readlink -f "$(mktemp -d "$SCRATCH_ROOT/wine-barcode.XXXXXX")")"
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
finish() {
    [ -d "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
    if [ "$failures" -eq 0 ] && [ -z "${VORLIX_KEEP_SCRATCH:-}" ]; then
        rm -rf "$SCRATCH"
    else
        echo "scratch kept in $SCRATCH"
    fi
}
trap finish EXIT

# A prefix of our own, quiet and without a display; its first start makes C: (slow, so only once).
export WINEPREFIX="$SCRATCH/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wineboot -i >"$SCRATCH/wineboot.log" 2>&1 || { cat "$SCRATCH/wineboot.log"; fail "wineboot"; exit 1; }
DRIVE_C="$WINEPREFIX/drive_c"
[ -d "$DRIVE_C" ] || { fail "wine made no $DRIVE_C"; exit 1; }

"$SAMPLE" --out "$DRIVE_C" --seed 19 --articles 2000 --manifest "$SCRATCH/manifest.json" --quiet ||
    { fail "vorlix-sample"; exit 1; }
PLANTED="$(grep -o '"barcodes.mainInAlternatives": [0-9]*' "$SCRATCH/manifest.json" | grep -o '[0-9]*$')"
[ -n "$PLANTED" ] && [ "$PLANTED" -gt 0 ] || { fail "no planted repeats in the manifest"; exit 1; }

# The archive as the installation itself names it: the data folder stored in the system database, then the
# company's yearly folder.
SYS="$DRIVE_C/DIZUVEVAZ/Sys/VORLIX_sys.mdb"
FOLDER="$("$CLI" mdb query "$SYS" "SELECT cartelladati FROM sys_dati_inst" --password ZAFE | sed -n '2p' | tr -d '"\r')"
case "$FOLDER" in
    [A-Za-z]:\\*) ;;
    *) fail "the system database gives '$FOLDER', not a Windows path"; exit 1 ;;
esac
ARCHIVE_WIN="$FOLDER\\DATI\\01_2015\\VORLIX.MDB"
ARCHIVE="$DRIVE_C/DIZUVEVAZ/DATI/01_2015/VORLIX.MDB"

count_bca() { "$CLI" mdb query "$ARCHIVE" "SELECT CODICE FROM VLX_bca" --password ZUPE | tail -n +2 | wc -l; }
BEFORE="$(count_bca)"

echo "== wine vorlix-cli.exe run CMDverbc --archive $ARCHIVE_WIN"
# Run from inside the prefix's C: drive, so no Unix path is wine's working folder.
(cd "$DRIVE_C" && wine "$EXE" run CMDverbc --archive "$ARCHIVE_WIN") >"$SCRATCH/out.txt" 2>"$SCRATCH/err.txt"
rc=$?
tr -d '\r' <"$SCRATCH/out.txt" >"$SCRATCH/out.lf"
tail -n 3 "$SCRATCH/out.lf"
[ "$rc" -eq 0 ] || fail "exit status $rc; stderr: $(cat "$SCRATCH/err.txt")"
REPORTED="$(grep -c '^MESSAGE: Barcode doppio :' "$SCRATCH/out.lf")"
[ "$REPORTED" -eq "$PLANTED" ] || fail "$REPORTED repeated barcodes reported, $PLANTED planted"
tail -n 1 "$SCRATCH/out.lf" | grep -q 'ELABORAZIONE CONCLUSA\.' || fail "the check did not reach its end"

# What the Windows program deleted is on disk, the files are sound, and it left no lock file behind.
AFTER="$(count_bca)"
[ "$((BEFORE - AFTER))" -eq "$PLANTED" ] || fail "$((BEFORE - AFTER)) alternative barcodes deleted, $PLANTED expected"
"$CLI" mdb check "$ARCHIVE" --password ZUPE >"$SCRATCH/check.txt" 2>&1 || fail "archive check: $(cat "$SCRATCH/check.txt")"
"$CLI" mdb check "$SYS" --password ZAFE >"$SCRATCH/check.txt" 2>&1 || fail "system database check: $(cat "$SCRATCH/check.txt")"
[ ! -e "${ARCHIVE%.MDB}.ldb" ] || fail "the lock file ${ARCHIVE%.MDB}.ldb was left behind"

# The lock file keeps the Windows program out while someone else holds the archive exclusively: another program's
# lock on the exclusive byte of VORLIX.ldb (wine turns Windows byte locks into the same POSIX locks the engine takes).
if command -v python3 >/dev/null; then
    LDB="${ARCHIVE%.MDB}.ldb"
    python3 - "$LDB" "$SCRATCH/held" <<'EOF' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x10000000)
open(sys.argv[2], "w").close()
time.sleep(120)
EOF
    holder=$!
    for _ in $(seq 100); do [ -e "$SCRATCH/held" ] && break; sleep 0.1; done
    echo "== wine vorlix-cli.exe run CMDverbc while another program holds the archive"
    (cd "$DRIVE_C" && wine "$EXE" run CMDverbc --archive "$ARCHIVE_WIN") >"$SCRATCH/out2.txt" 2>"$SCRATCH/err2.txt"
    rc=$?
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    tr -d '\r' <"$SCRATCH/err2.txt"
    [ "$rc" -eq 4 ] || fail "exit status $rc while the archive is held, 4 expected"
    grep -q 'error 3051' "$SCRATCH/err2.txt" || fail "no error 3051 while the archive is held"
    [ "$(count_bca)" -eq "$AFTER" ] || fail "the archive changed while it was held"
else
    echo "python3 not found: the lock held by another program is not tried"
fi

[ "$failures" -eq 0 ] && echo "passed: $PLANTED repeated barcodes found and deleted under wine"
[ "$failures" -eq 0 ]

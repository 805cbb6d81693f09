#!/usr/bin/env bash
# deploy/pos-server.service passes systemd-analyze verify and keeps a low exposure score.
# The installed binary path is swapped for the built one: verify checks that it is executable.
set -euo pipefail
REPO_ROOT="${POS_TEST_SOURCE_DIR:?run through scripts/test}"
bin="${POS_TEST_SERVER_BIN:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unit="$work/pos-server.service"
sed -e "s|^ExecStart=.*|ExecStart=$bin|" "$REPO_ROOT/deploy/pos-server.service" >"$unit"

# verify prints nothing for a sound unit; a warning fails the test as much as an error.
out="$(systemd-analyze verify "$unit" 2>&1)" || { echo "$out"; exit 1; }
[[ -z "$out" ]] || { echo "systemd-analyze verify warned:"; echo "$out"; exit 1; }

# Exposure on systemd's 0-100 scale; 20 is "OK" (2.0 as printed).
if ! systemd-analyze security --offline=true --threshold=20 "$unit" >"$work/security" 2>&1; then
    cat "$work/security"
    exit 1
fi
tail -1 "$work/security"

# The stop timeout must leave the server's 30 s drain room before SIGKILL.
stop="$(sed -n 's/^TimeoutStopSec=\([0-9]*\)s$/\1/p' "$unit")"
[[ -n "$stop" && "$stop" -gt 30 ]] || { echo "TimeoutStopSec must be above 30 s, is '${stop}'"; exit 1; }

#!/usr/bin/env bash
# The cluster stage of scripts/test: a fresh `scripts/cluster up` with the test build's server,
# the failover tests against it (tests/cluster/failover.py, names as arguments), then down.
set -euo pipefail
REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$REPO_ROOT"

export POS_CLUSTER_DIR="$REPO_ROOT/.local/cluster-test-$$"
export POS_SERVER_BIN="${POS_TEST_SERVER_BIN:-$REPO_ROOT/build-test/pos-server}"
# A short lag bound keeps the lagging-replica case quick; the default is 10 s.
export POS_CLUSTER_REPLICA_MAX_LAG=3
export POS_CLUSTER_LOG_LEVEL=warn
# Leaks are not the question here, and instances die by SIGKILL anyway.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0

cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    if ((rc != 0)) && [[ -d "$POS_CLUSTER_DIR/logs" ]]; then
        mkdir -p .local/cluster-logs
        cp -r "$POS_CLUSTER_DIR/logs/." .local/cluster-logs/ || true
        echo "tests/cluster: logs kept in .local/cluster-logs" >&2
    fi
    scripts/cluster down || true
    rm -f "$POS_CLUSTER_DIR.env"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p .local
scripts/cluster up --instances 2 >"$POS_CLUSTER_DIR.env"
python3 tests/cluster/failover.py "$@"

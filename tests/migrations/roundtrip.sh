#!/usr/bin/env bash
# The migrations deploy on an empty database, revert to nothing, deploy again, and give the schema
# the tests ran on (the template) and db/schema.sql holds. Run through scripts/test.
set -euo pipefail
: "${POS_TEST_PGPORT:?run through scripts/test}"
REPO_ROOT="${POS_TEST_SOURCE_DIR:?}"
migrate="$REPO_ROOT/scripts/migrate"
export PGPASSWORD="$POS_TEST_PGPASSWORD"
uri() { echo "db:pg://$POS_TEST_PGUSER@$POS_TEST_PGHOST:$POS_TEST_PGPORT/$1"; }
psql_admin=(psql -X -q -v ON_ERROR_STOP=1 -h "$POS_TEST_PGHOST" -p "$POS_TEST_PGPORT" -U "$POS_TEST_PGUSER" -d postgres)

db="migrations_$$_$RANDOM"
empty="${db}_empty"
work="$(mktemp -d)"
cleanup() {
    "${psql_admin[@]}" -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" -c "DROP DATABASE IF EXISTS $empty" || true
    rm -rf "$work"
}
trap cleanup EXIT
"${psql_admin[@]}" -c "CREATE DATABASE $db" -c "CREATE DATABASE $empty"

fail=0
same() {  # same WHAT FILE_A FILE_B
    if ! diff -u "$2" "$3" >"$work/diff"; then
        echo "FAIL: $1"
        head -60 "$work/diff"
        fail=1
    fi
}

"$migrate" --quiet deploy "$(uri "$db")"
"$migrate" dump "$(uri "$db")" >"$work/first"
"$migrate" --quiet revert -y "$(uri "$db")"
"$migrate" dump "$(uri "$db")" >"$work/reverted"
"$migrate" dump "$(uri "$empty")" >"$work/empty"
"$migrate" --quiet deploy "$(uri "$db")"
"$migrate" --quiet verify "$(uri "$db")"
"$migrate" dump "$(uri "$db")" >"$work/again"
"$migrate" dump "$(uri "$POS_TEST_PGTEMPLATE")" >"$work/template"

same "reverting every change leaves an empty schema" "$work/empty" "$work/reverted"
same "deploying again gives the same schema" "$work/first" "$work/again"
same "the deployed schema is the one the tests ran on" "$work/template" "$work/again"
same "db/schema.sql is current (run scripts/migrate snapshot)" "$REPO_ROOT/db/schema.sql" "$work/again"
((fail == 0)) && echo "migrations: deploy, revert and deploy again agree with the template and db/schema.sql"
exit "$fail"

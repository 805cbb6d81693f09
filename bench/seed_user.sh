# shellcheck shell=bash
# Sourced by scenarios: one organization, outlet and admin user with a known password.
# Sets SEED_ORG, SEED_OUTLET, SEED_USER, SEED_EMAIL, SEED_PASSWORD, SEED_TOKEN.
SEED_PASSWORD="bench-password"
SEED_EMAIL="bench-admin@example.com"
SEED_ORG="$(python3 -c 'import uuid; print(uuid.uuid4())')"
SEED_OUTLET="$(python3 -c 'import uuid; print(uuid.uuid4())')"
SEED_USER="$(python3 -c 'import uuid; print(uuid.uuid4())')"
seed_hash="$(/usr/bin/python3 -W ignore -c "import crypt; print(crypt.crypt('$SEED_PASSWORD', crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))")"
bench_psql -c "INSERT INTO organizations (id, name, email, plan_type) VALUES ('$SEED_ORG', 'Bench', 'bench@example.com', 'basic')" \
    -c "INSERT INTO outlets (id, organization_id, name) VALUES ('$SEED_OUTLET', '$SEED_ORG', 'Main')" \
    -c "INSERT INTO users (id, organization_id, name, email, password_hash, role) VALUES ('$SEED_USER', '$SEED_ORG', 'Bench', '$SEED_EMAIL', '$seed_hash', 'admin')" >/dev/null
SEED_TOKEN="$(curl -fsS -X POST -H 'Content-Type: application/json' \
    -d "{\"email\":\"$SEED_EMAIL\",\"password\":\"$SEED_PASSWORD\"}" "$BENCH_URL/api/v1/auth/login" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"

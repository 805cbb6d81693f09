# Catalog reads: GET /api/v1/products?limit=20 (a page of products with their categories and
# variants loaded) against pgbench running the same five statements (caller lookup, count, page,
# categories, variants) with the same number of connections, and against the Go peer.

catalog_connections=32
catalog_dir="$BENCH_DIR/catalog-read"
mkdir -p "$catalog_dir"

# ---- a tenant with 3 categories and 60 products of 2 variants each, made through the API
# shellcheck source=bench/seed_user.sh
source "$REPO_ROOT/bench/seed_user.sh"
catalog_org="$SEED_ORG"
catalog_user="$SEED_USER"
catalog_token="$SEED_TOKEN"
python3 - "$BENCH_URL" "$catalog_token" <<'PY'
import json, sys, urllib.request
base, token = sys.argv[1], sys.argv[2]
def post(path, body):
    req = urllib.request.Request(base + path, json.dumps(body).encode(), method="POST",
                                 headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    with urllib.request.urlopen(req) as r:
        return json.load(r)["data"]
categories = [post("/api/v1/categories", {"name": f"Bench category {i}", "description": "for reading"})["id"]
              for i in range(3)]
for i in range(60):
    post("/api/v1/products", {
        "category_id": categories[i % 3], "name": f"Bench product {i}", "sku": f"BENCH-{i:03d}",
        "description": "a product with two variants", "price": 5 + i, "cost": 2 + i / 10,
        "metadata": {"image": f"https://img.example/{i}.png", "tags": ["bench", "read"]},
        "variants": [{"name": "Small", "price_modifier": -1}, {"name": "Large", "price_modifier": 2.5}]})
PY
bench_psql -c "ANALYZE"

# The page the server reads (database order, no ORDER BY), so pgbench loads the same relations.
catalog_page_ids="$(bench_psql -At -c "SELECT '{' || string_agg(id::text, ',') || '}' FROM
    (SELECT products.id FROM products WHERE products.organization_id = '$catalog_org' LIMIT 20 OFFSET 0) p")"
catalog_page_categories="$(bench_psql -At -c "SELECT '{' || string_agg(DISTINCT category_id::text, ',') || '}' FROM
    (SELECT products.category_id FROM products WHERE products.organization_id = '$catalog_org' LIMIT 20 OFFSET 0) p")"

cat >"$catalog_dir/list.sql" <<'SQL'
SELECT users.id, users.organization_id, users.outlet_id, users.name, users.email, users.password_hash, users.role, users.permissions, users.is_active, users.created_at, users.updated_at FROM users WHERE id = :uid ORDER BY users.id LIMIT 1;
SELECT count(*) FROM products WHERE products.organization_id = :org;
SELECT products.id, products.organization_id, products.category_id, products.sku, products.name, products.description, products.price, products.cost, products.business_type, products.metadata, products.is_active, products.created_at, products.updated_at FROM products WHERE products.organization_id = :org LIMIT 20 OFFSET 0;
SELECT categories.id, categories.organization_id, categories.name, categories.description, categories.business_type, categories.metadata, categories.created_at, categories.updated_at FROM categories WHERE categories.id = ANY(:cats::uuid[]);
SELECT product_variants.id, product_variants.product_id, product_variants.name, product_variants.price_modifier, product_variants.cost, product_variants.metadata, product_variants.created_at, product_variants.updated_at FROM product_variants WHERE product_variants.product_id = ANY(:pids::uuid[]);
SQL

catalog_page="$(curl -fsS "$BENCH_URL/api/v1/products?limit=20" -H "Authorization: Bearer $catalog_token")"
catalog_rows="$(python3 -c 'import json,sys; d=json.load(sys.stdin)["data"]; print(len(d["products"]), sum(len(p.get("variants", [])) for p in d["products"]))' <<<"$catalog_page")"
bench_log "one page: $catalog_rows (products, variants), $(printf %s "$catalog_page" | wc -c) bytes"

BENCH_WRK_CONNECTIONS="$catalog_connections"
bench_log "wrk -c$catalog_connections against pos-server"
bench_wrk "$BENCH_URL/api/v1/products?limit=20" -H "Authorization: Bearer $catalog_token"
pos_rps="$BENCH_RPS"
pos_p99="$BENCH_P99_MS"
pos_cpu="$(bench_cpu_line pos-server)"

bench_log "pgbench -c$catalog_connections with the same statements"
bench_pgbench "$catalog_dir/list.sql" "$catalog_connections" "$BENCH_DURATION" \
    -D "uid=$catalog_user" -D "org=$catalog_org" -D "cats=$catalog_page_categories" -D "pids=$catalog_page_ids"
pg_tps="$BENCH_TPS"
pg_p99="$BENCH_P99_MS"

echo "pos-server: $pos_rps pages/s (p99 $pos_p99 ms), 20 products with categories and variants per page"
echo "$pos_cpu"
echo "pgbench:    $pg_tps transactions/s (p99 $pg_p99 ms), same 5 statements"
bench_vs_peer catalog-read "/api/v1/products?limit=20" "$pos_rps" 1.5 -H "Authorization: Bearer $catalog_token"
echo "connections: $catalog_connections, ${BENCH_DURATION}s, $(nproc) cores"
bench_ratio_line "$(bench_ratio "$pos_rps" "$pg_tps")" 0.75

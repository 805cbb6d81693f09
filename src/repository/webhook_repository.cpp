/*
 * Stores webhook subscriptions and carries order events to them as deliveries. NextEvents locks
 * the cursor row and reads the entries after it, SnapshotOrders and CurrentOrders read orders with
 * their lines, and StoreFanOut writes the events, one delivery per subscription, and the new
 * cursor. Claim leases due deliveries, and Record or Release ends a lease by matching its token.
 * NextEvents and StoreFanOut must share one transaction, since the cursor's row lock is what keeps
 * two instances from fanning out the same entries.
 */
#include "repository/webhook_repository.hpp"

#include "repository/order_tables.hpp"

namespace pos::repository {

using db::P;
using entities::WebhookDelivery;
using entities::WebhookSubscription;

namespace {

// ReadSubscription reads these by position, 0 to 7, so a column added or moved here must be moved
// there too. The array travels as JSON text for TextList to parse. The sealed secrets are not in
// the list, so no subscription read returns them.
constexpr std::string_view kSubscriptionColumns =
    "id, organization_id, url, array_to_json(event_types)::text, description, is_active, created_at, "
    "updated_at";

// Positions 0 to 13 of ReadDelivery. The table keeps its last next_attempt_at after a delivery is
// finished (Record replaces it only when given a new one), so the CASE shows null unless the
// delivery is pending.
constexpr std::string_view kDeliveryColumns =
    "id, subscription_id, event_id, event_type, status, attempts, "
    "CASE WHEN status = 'pending' THEN next_attempt_at END, last_attempt_at, last_status, "
    "last_duration_ms, last_response, last_error, created_at, updated_at";

// With exceptions turned off, a text that does not parse gives a discarded value, which is no
// array, so the result is an empty list. Entries that are not strings are dropped.
std::vector<std::string> TextList(std::string_view json_text) {
    std::vector<std::string> out;
    auto parsed = Json::parse(json_text, nullptr, false);
    if (parsed.is_array())
        for (const auto& v : parsed)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// The reverse of TextList: the list goes out as a single jsonb parameter and the statement unpacks
// it with jsonb_array_elements_text. No items give [], which becomes an empty array, not null.
std::string JsonList(const std::vector<std::string>& items) {
    Json arr = Json::array();
    for (const auto& s : items) arr.push_back(s);
    return json::Dump(arr);
}

WebhookSubscription ReadSubscription(const db::Row& r) {
    WebhookSubscription s;
    s.id = r.GetUuid(0);
    s.organization_id = r.GetUuid(1);
    s.url = r.String(2);
    s.event_types = TextList(r.Text(3));
    s.description = r.String(4);
    s.is_active = r.Bool(5);
    s.created_at = r.Time(6);
    s.updated_at = r.Time(7);
    return s;
}

WebhookDelivery ReadDelivery(const db::Row& r, int at = 0) {
    WebhookDelivery d;
    d.id = r.GetUuid(at);
    d.subscription_id = r.GetUuid(at + 1);
    d.event_id = r.GetUuid(at + 2);
    d.event_type = r.String(at + 3);
    d.status = r.String(at + 4);
    d.attempts = r.Int(at + 5);
    d.next_attempt_at = r.OptTime(at + 6);
    d.last_attempt_at = r.OptTime(at + 7);
    d.last_status_code = r.OptInt(at + 8);
    d.last_duration_ms = r.OptInt(at + 9);
    d.last_response_excerpt = r.OptString(at + 10);
    d.last_error = r.OptString(at + 11);
    d.created_at = r.Time(at + 12);
    d.updated_at = r.Time(at + 13);
    return d;
}

// Serves SELECT and UPDATE with RETURNING alike: a statement that matched nothing yields no row,
// which becomes RecordNotFound. The statements test id and organization together, so another
// tenant's subscription looks the same as a missing one.
Result<WebhookSubscription> OneSubscription(const Result<db::Rows>& r) {
    if (!r) return std::unexpected(r.error());
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    return ReadSubscription((*r)[0]);
}

Result<WebhookDelivery> OneDelivery(const Result<db::Rows>& r) {
    if (!r) return std::unexpected(r.error());
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    return ReadDelivery((*r)[0]);
}

}  // namespace

Status WebhookRepository::Create(const WebhookSubscription& s, const std::string& secret_sealed) {
    auto r = db_.ExecWrite(
        "INSERT INTO webhook_subscriptions (id, organization_id, url, event_types, description, is_active, "
        "secret_sealed, created_at, updated_at) VALUES ($1, $2, $3, ARRAY(SELECT "
        "jsonb_array_elements_text($4::jsonb)), $5, $6, $7, $8, $8)",
        {P(s.id), P(s.organization_id), P(s.url), P(JsonList(s.event_types)), P(s.description),
         P(s.is_active), P(secret_sealed), P(s.created_at)});
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<std::vector<WebhookSubscription>> WebhookRepository::List(const Uuid& organization_id) {
    auto r = db_.ExecRead(fmt::format("SELECT {} FROM webhook_subscriptions WHERE organization_id = $1 "
                                      "ORDER BY created_at, id",
                                      kSubscriptionColumns),
                          {P(organization_id)});
    if (!r) return std::unexpected(r.error());
    std::vector<WebhookSubscription> out;
    for (int i = 0; i < r->Size(); ++i) out.push_back(ReadSubscription((*r)[i]));
    return out;
}

Result<WebhookSubscription> WebhookRepository::Get(const Uuid& organization_id, const Uuid& id) {
    return OneSubscription(db_.ExecRead(
        fmt::format("SELECT {} FROM webhook_subscriptions WHERE id = $1 AND organization_id = $2",
                    kSubscriptionColumns),
        {P(id), P(organization_id)}));
}

// A null parameter means not given, and COALESCE then keeps the stored value: a change of
// is_active alone leaves the rest as it was. event_types needs the CASE, because ARRAY over no
// rows is an empty array and not null, so COALESCE would wipe the list. An empty list that is
// given does replace the stored one.
Result<WebhookSubscription> WebhookRepository::Update(const Uuid& organization_id, const Uuid& id,
                                                      const processor::SubscriptionChange& c) {
    // One statement: fields not given keep their value.
    return OneSubscription(db_.ExecWrite(
        fmt::format(
            "UPDATE webhook_subscriptions SET url = COALESCE($3, url), event_types = CASE WHEN $4::jsonb "
            "IS NULL THEN event_types ELSE ARRAY(SELECT jsonb_array_elements_text($4::jsonb)) END, "
            "description = COALESCE($5, description), is_active = COALESCE($6, is_active), "
            "updated_at = now() WHERE id = $1 AND organization_id = $2 RETURNING {}",
            kSubscriptionColumns),
        {P(id), P(organization_id), P(c.url), c.event_types ? P(JsonList(*c.event_types)) : db::Null(),
         P(c.description), P(c.is_active)}));
}

Status WebhookRepository::Delete(const Uuid& organization_id, const Uuid& id) {
    auto r = db_.ExecWrite("DELETE FROM webhook_subscriptions WHERE id = $1 AND organization_id = $2",
                           {P(id), P(organization_id)});
    if (!r) return std::unexpected(r.error());
    if (r->Affected() == 0) return std::unexpected(errors::RecordNotFound());
    return {};
}

// The right-hand sides of an UPDATE see the row as it was, so the old secret moves to
// previous_secret_sealed although secret_sealed is replaced in the same statement. There is room
// for one previous secret: rotating A to B and then to C leaves B there, and A is gone even if its
// time had not run out.
Result<WebhookSubscription> WebhookRepository::Rotate(const Uuid& organization_id, const Uuid& id,
                                                      const std::string& secret_sealed,
                                                      TimePoint previous_until) {
    return OneSubscription(
        db_.ExecWrite(fmt::format("UPDATE webhook_subscriptions SET previous_secret_sealed = secret_sealed, "
                                  "previous_secret_expires_at = $4, secret_sealed = $3, updated_at = now() "
                                  "WHERE id = $1 AND organization_id = $2 RETURNING {}",
                                  kSubscriptionColumns),
                      {P(id), P(organization_id), P(secret_sealed), P(previous_until)}));
}

// The count and the page share one condition, so 45 matches with limit 20 and offset 40 give 5
// rows and a total of 45. A null status lets every status through. Sorting by id as well settles
// the order of deliveries created at the same time.
Result<processor::ListResult<WebhookDelivery>> WebhookRepository::ListDeliveries(
    const Uuid& organization_id, const Uuid& subscription_id, const std::optional<std::string>& status,
    int64_t limit, int64_t offset) {
    const std::string where =
        "WHERE subscription_id = $1 AND organization_id = $2 AND ($3::text IS NULL OR status = $3)";
    db::Params params{P(subscription_id), P(organization_id), P(status)};
    db::Params page = params;
    page.push_back(P(limit));
    page.push_back(P(offset));
    auto found = db_.ExecAll(
        {{"SELECT count(*) FROM webhook_deliveries " + where, params, db::Kind::Read},
         {fmt::format(
              "SELECT {} FROM webhook_deliveries {} ORDER BY created_at DESC, id DESC LIMIT $4 OFFSET $5",
              kDeliveryColumns, where),
          page, db::Kind::Read}});
    if (!found[0]) return std::unexpected(found[0].error());
    if (!found[1]) return std::unexpected(found[1].error());
    processor::ListResult<WebhookDelivery> out;
    out.total = (*found[0])[0].Int(0);
    for (int i = 0; i < found[1]->Size(); ++i) out.rows.push_back(ReadDelivery((*found[1])[i]));
    return out;
}

// One statement reads, decides and updates. d locks the delivery and holds its status from before
// the change, u resets it only when that status was not pending, and the LEFT JOIN keeps d's row
// even when u did nothing. So no row means not found, a row with 'pending' means refused, and
// another status means the delivery is pending again. The attempts count is kept, while
// window_start begins anew.
Result<WebhookDelivery> WebhookRepository::Redeliver(const Uuid& organization_id, const Uuid& subscription_id,
                                                     const Uuid& delivery_id) {
    auto r = db_.ExecWrite(
        std::string(
            "WITH d AS (SELECT id, status FROM webhook_deliveries WHERE id = $1 AND subscription_id = $2 "
            "AND organization_id = $3 FOR UPDATE), "
            "u AS (UPDATE webhook_deliveries w SET status = 'pending', next_attempt_at = now(), "
            "window_start = now(), lease_token = NULL, lease_until = NULL, updated_at = now() FROM d "
            "WHERE w.id = d.id AND d.status <> 'pending' RETURNING w.*) "
            "SELECT d.status, u.id FROM d LEFT JOIN u ON true"),
        {P(delivery_id), P(subscription_id), P(organization_id)});
    if (!r) return std::unexpected(r.error());
    if (r->Size() == 0) return std::unexpected(errors::RecordNotFound());
    if ((*r)[0].Text(0) == "pending")
        return std::unexpected(Error("delivery is still pending", processor::kDeliveryPending)
                                   .As(ErrorKind::Conflict, "delivery_pending"));
    // The updated row, read back in the list's shape.
    return OneDelivery(db_.ExecRead(
        fmt::format("SELECT {} FROM webhook_deliveries WHERE id = $1", kDeliveryColumns), {P(delivery_id)}));
}

// Both inserts draw on s, which checks the subscription's id and organization: if s is empty,
// neither row is written and OneDelivery reports RecordNotFound. is_active is not asked about
// here, but Claim passes over inactive subscriptions, so a test for one waits until it is active.
Result<WebhookDelivery> WebhookRepository::EnqueueTest(const Uuid& organization_id,
                                                       const Uuid& subscription_id, const Uuid& event_id,
                                                       const std::string& body) {
    return OneDelivery(db_.ExecWrite(
        fmt::format(
            "WITH s AS (SELECT id FROM webhook_subscriptions WHERE id = $1 AND organization_id = $2), "
            "e AS (INSERT INTO webhook_events (id, organization_id, event_type, body) "
            "SELECT $3::uuid, $2::uuid, 'webhook.test', $4::text FROM s RETURNING id) "
            "INSERT INTO webhook_deliveries (subscription_id, organization_id, event_id, event_type) "
            "SELECT s.id, $2, e.id, 'webhook.test' FROM s, e RETURNING {}",
            kDeliveryColumns),
        {P(subscription_id), P(organization_id), P(event_id), P(body)}));
}

// SKIP LOCKED makes a second instance get no row at once instead of waiting. The lock ends with
// the transaction, so the caller keeps it open until StoreFanOut has moved the cursor; cursor_held
// is set when the lock was won.
Result<processor::OutboxBatch> WebhookRepository::NextEvents(int limit) {
    processor::OutboxBatch out;
    auto cursor =
        db_.ExecWrite("SELECT txid::text, seq FROM webhook_cursor WHERE id = 1 FOR UPDATE SKIP LOCKED");
    if (!cursor) return std::unexpected(cursor.error());
    if (cursor->Size() == 0) {
        // Held by another instance, or never made (a schema loaded without the migration's row):
        // then it starts at the end of the history, as the migration does.
        auto made = db_.ExecWrite(
            "INSERT INTO webhook_cursor (id, txid, seq) SELECT 1, COALESCE((SELECT txid FROM order_events "
            "ORDER "
            "BY txid DESC, seq DESC LIMIT 1), '0'::xid8), COALESCE((SELECT max(seq) FROM order_events), 0) "
            "WHERE NOT EXISTS (SELECT 1 FROM webhook_cursor WHERE id = 1) ON CONFLICT (id) DO NOTHING");
        if (!made) return std::unexpected(made.error());
        return out;
    }
    out.cursor_held = true;
    out.last_txid = (*cursor)[0].String(0);
    out.last_seq = (*cursor)[0].Int(1);
    // Only transactions older than every running one: none of them can still add an entry
    // before the cursor. Entries no active subscription wants only move the cursor.
    auto r = db_.ExecRead(
        "SELECT e.id, e.seq, e.txid::text, e.organization_id, e.order_id, e.event_type, e.payload, "
        "e.created_at, ARRAY(SELECT s.id FROM webhook_subscriptions s WHERE s.organization_id = "
        "e.organization_id AND s.is_active AND (e.event_type = ANY (s.event_types) OR '*' = ANY "
        "(s.event_types)) ORDER BY s.id)::text, "
        "EXISTS (SELECT 1 FROM webhook_order_snapshots p WHERE p.event_id = e.id), "
        "webhook_order_of(e.order_id, e.event_type, e.payload) FROM order_events e "
        "WHERE (e.txid, e.seq) > ($1::xid8, $2::bigint) AND e.txid < pg_snapshot_xmin(pg_current_snapshot()) "
        "ORDER BY e.txid, e.seq LIMIT $3",
        {P(out.last_txid), P(out.last_seq), P(limit)});
    if (!r) return std::unexpected(r.error());
    // Counts the entries nobody subscribed to as well, so it can exceed events.size(): 100 rows of
    // which 3 are wanted give scanned 100 and 3 events.
    out.scanned = static_cast<size_t>(r->Size());
    for (int i = 0; i < r->Size(); ++i) {
        auto row = (*r)[i];
        // Rows come ordered by txid and then seq, so the pair ends as that of the last row. The
        // two must move together: after (90, 12) may come (90, 13) and (91, 11), where seq falls
        // although the position advances. This runs before the skip below, or a batch of unwanted
        // entries would leave the cursor where it was.
        out.last_seq = row.Int(1);
        out.last_txid = row.String(2);
        const bool pictured = row.Bool(9);
        // Noted before the skip too, so that StoreFanOut is told to delete the pictures of entries
        // nobody wanted.
        if (pictured) out.snapshots.push_back(row.GetUuid(0));
        std::string_view subs = row.Text(8);
        if (subs.size() <= 2) continue;  // "{}"
        processor::OutboxEvent e;
        e.has_snapshot = pictured;
        e.id = row.GetUuid(0);
        e.seq = row.Int(1);
        e.organization_id = row.GetUuid(3);
        e.order_id = row.OptUuid(4);
        e.body_order = row.OptUuid(10);
        e.event_type = row.String(5);
        e.payload = row.GetJson(6);
        e.created_at = row.Time(7);
        // The array arrives as PostgreSQL text, {id1,id2}. Uuids need no quotes in it, so with the
        // braces off a split at commas is enough; the last id is the piece with no comma after it.
        subs.remove_prefix(1);
        subs.remove_suffix(1);
        while (!subs.empty()) {
            auto comma = subs.find(',');
            if (auto id = Uuid::Parse(subs.substr(0, comma))) e.subscriptions.push_back(*id);
            if (comma == std::string_view::npos) break;
            subs.remove_prefix(comma + 1);
        }
        out.events.push_back(std::move(e));
    }
    return out;
}

namespace {

using Orders = std::map<Uuid, entities::Order>;

// Orders rows, then their lines with the product and variant names, each row ending in the key
// the order is filed under (the entry's id or the order's).
Result<Orders> OrdersFrom(const Result<db::Rows>& orders, const Result<db::Rows>& items) {
    if (!orders) return std::unexpected(orders.error());
    if (!items) return std::unexpected(items.error());
    constexpr int kOrderKey = static_cast<int>(db::Table<entities::Order>::kColumns.size());
    // The extra columns start right after the table's own: +0 is the product name, +1 the variant
    // name, +2 the key of the item's order. Both item statements must select them in this order.
    constexpr int kNames = static_cast<int>(db::Table<entities::OrderItem>::kColumns.size());
    Orders out;
    for (int i = 0; i < orders->Size(); ++i) {
        auto row = (*orders)[i];
        auto order = db::Table<entities::Order>::FromRow(row, 0);
        if (!order) return std::unexpected(order.error());
        out.emplace(row.GetUuid(kOrderKey), std::move(*order));
    }
    // Items join their orders in row order, so the ORDER BY of the items statement sets the order
    // of the lines. An item whose key has no order in the map is dropped.
    for (int i = 0; i < items->Size(); ++i) {
        auto row = (*items)[i];
        auto item = db::Table<entities::OrderItem>::FromRow(row, 0);
        if (!item) return std::unexpected(item.error());
        item->product_name = row.String(kNames);
        item->product_variant_name = row.OptString(kNames + 1);
        if (auto it = out.find(row.GetUuid(kNames + 2)); it != out.end())
            it->second.order_items.push_back(std::move(*item));
    }
    return out;
}

}  // namespace

// The map is keyed by event id, and an event without a snapshot has no entry in it, so a caller
// must look up and not assume.
Result<Orders> WebhookRepository::SnapshotOrders(const std::vector<Uuid>& event_ids) {
    if (event_ids.empty()) return Orders{};
    // The pictured rows read back as rows of their own tables, so they decode as a read of the
    // tables does.
    static const std::string orders_sql =
        "SELECT " + db::SelectList<entities::Order>() +
        ", s.event_id FROM webhook_order_snapshots s CROSS JOIN LATERAL jsonb_populate_record(NULL::orders, "
        "s.order_row) AS orders WHERE s.event_id = ANY($1::uuid[])";
    // WITH ORDINALITY numbers the elements of the stored array, and sorting by x.n brings the
    // lines back in that order. The names come from the picture itself and not from the product
    // tables, so a later rename does not show.
    static const std::string items_sql =
        "SELECT " + db::SelectList<entities::OrderItem>() +
        ", x.v->>'product_name', x.v->>'product_variant_name', s.event_id FROM webhook_order_snapshots s "
        "CROSS JOIN LATERAL jsonb_array_elements(s.order_items) WITH ORDINALITY AS x(v, n) "
        "CROSS JOIN LATERAL jsonb_populate_record(NULL::order_items, x.v) AS order_items "
        "WHERE s.event_id = ANY($1::uuid[]) ORDER BY s.event_id, x.n";
    const auto ids = sales::IdArray(event_ids);
    auto found = db_.ExecAll({{orders_sql, {ids}, db::Kind::Read}, {items_sql, {ids}, db::Kind::Read}});
    return OrdersFrom(found[0], found[1]);
}

// Selects the same column layout as SnapshotOrders, so OrdersFrom can read both, but the map is
// keyed by order id and shows the orders as they are now. Ids that match no order are absent.
Result<Orders> WebhookRepository::CurrentOrders(const std::vector<Uuid>& order_ids) {
    if (order_ids.empty()) return Orders{};
    // As GET /orders/:id reads them (sales::ItemsStatement), for many orders at once.
    static const std::string orders_sql = "SELECT " + db::SelectList<entities::Order>() +
                                          ", orders.id FROM orders WHERE orders.id = ANY($1::uuid[])";
    // LEFT JOIN keeps a line whose product or variant row is gone; an inner join would drop it
    // from the order.
    static const std::string items_sql =
        "SELECT " + db::SelectList<entities::OrderItem>() +
        ", products.name, product_variants.name, order_items.order_id FROM order_items "
        "LEFT JOIN products ON products.id = order_items.product_id "
        "LEFT JOIN product_variants ON product_variants.id = order_items.product_variant_id "
        "WHERE order_items.order_id = ANY($1::uuid[]) ORDER BY order_items.created_at, order_items.id";
    const auto ids = sales::IdArray(order_ids);
    auto found = db_.ExecAll({{orders_sql, {ids}, db::Kind::Read}, {items_sql, {ids}, db::Kind::Read}});
    return OrdersFrom(found[0], found[1]);
}

// Builds a list of statements in which events come ahead of the deliveries that point to them, and
// the cursor moves last, even when no event was wanted. The deliveries and the new position must
// be committed together: a position committed alone would lose entries, and deliveries alone would
// have the entries read again.
Status WebhookRepository::StoreFanOut(const std::vector<processor::RenderedEvent>& events,
                                      const std::vector<Uuid>& snapshots, const std::string& last_txid,
                                      int64_t last_seq) {
    std::vector<db::Statement> statements;
    if (!snapshots.empty())
        statements.push_back({"DELETE FROM webhook_order_snapshots WHERE event_id = ANY($1::uuid[])",
                              {sales::IdArray(snapshots)},
                              db::Kind::Write});
    if (!events.empty()) {
        // Parallel arrays: index i means the same event in these four, and the same pair of event
        // and subscription in the d_ ones. Two events with 2 and 1 subscriptions make 2 event rows
        // and 3 delivery rows.
        Json ids = Json::array(), orgs = Json::array(), types = Json::array(), bodies = Json::array();
        Json d_sub = Json::array(), d_event = Json::array(), d_org = Json::array(), d_type = Json::array(),
             d_order = Json::array(), d_seq = Json::array();
        for (const auto& e : events) {
            ids.push_back(e.id.String());
            orgs.push_back(e.organization_id.String());
            types.push_back(e.event_type);
            bodies.push_back(e.body);
            for (const auto& s : e.subscriptions) {
                d_sub.push_back(s.String());
                d_event.push_back(e.id.String());
                d_org.push_back(e.organization_id.String());
                d_type.push_back(e.event_type);
                // A JSON null comes out of ->> as an SQL null, so an event without an order stores
                // a null order_id. The comparison p.order_id = d.order_id in Claim is then never
                // true, and such deliveries do not wait for one another.
                d_order.push_back(e.order_id ? Json(e.order_id->String()) : Json(nullptr));
                d_seq.push_back(e.seq);
            }
        }
        statements.push_back(
            {"INSERT INTO webhook_events (id, organization_id, event_type, body) "
             "SELECT (a->>0)::uuid, (a->>1)::uuid, a->>2, a->>3 FROM jsonb_array_elements($1::jsonb) a "
             "ON CONFLICT (id) DO NOTHING",
             {P([&] {
                 Json rows = Json::array();
                 for (size_t i = 0; i < ids.size(); ++i)
                     rows.push_back(Json::array({ids[i], orgs[i], types[i], bodies[i]}));
                 return json::Dump(rows);
             }())},
             db::Kind::Write});
        Json rows = Json::array();
        for (size_t i = 0; i < d_sub.size(); ++i)
            rows.push_back(Json::array({d_sub[i], d_event[i], d_org[i], d_type[i], d_order[i], d_seq[i]}));
        // The conflict key is the pair of subscription and event: fanning out the same entry again
        // adds no second delivery and leaves the existing one's status and attempts alone.
        statements.push_back(
            {"INSERT INTO webhook_deliveries (subscription_id, event_id, organization_id, event_type, "
             "order_id, seq) "
             "SELECT (a->>0)::uuid, (a->>1)::uuid, (a->>2)::uuid, a->>3, (a->>4)::uuid, (a->>5)::bigint "
             "FROM jsonb_array_elements($1::jsonb) a ON CONFLICT (subscription_id, event_id) DO NOTHING",
             {P(json::Dump(rows))},
             db::Kind::Write});
    }
    statements.push_back({"UPDATE webhook_cursor SET txid = $1::xid8, seq = $2 WHERE id = 1",
                          {P(last_txid), P(last_seq)},
                          db::Kind::Write});
    for (auto& r : db_.ExecAll(statements))
        if (!r) return std::unexpected(r.error());
    return {};
}

// Ranks up to limit * 4 due deliveries and leases at most limit of them, so a subscription at its
// cap is less likely to crowd out the others: for limit 10, 40 are ranked. The lease is a token
// and an end time; if a sender dies, its rows can be claimed again once lease_until has passed,
// with no clean-up. The previous secret comes along only until it expires.
Result<std::vector<processor::ClaimedDelivery>> WebhookRepository::Claim(
    int limit, int per_subscription, const std::vector<std::pair<Uuid, int>>& busy, const Uuid& lease_token,
    std::chrono::milliseconds lease) {
    // A subscription that is not listed counts as 0 through COALESCE. With per_subscription 4 and
    // a busy count of 3, only rank 1 passes (rn <= 4 - 3); with a count of 4 none does.
    Json held = Json::object();
    for (const auto& [sub, n] : busy) held[sub.String()] = n;
    // A delivery waits while an earlier event of its order is pending for the same subscription.
    // The candidates are ranked without locks; only those picked are locked (skipping any another
    // instance holds), and the lock re-checks that the row is still free.
    auto r = db_.ExecWrite(
        "WITH ranked AS (SELECT id, subscription_id, next_attempt_at, row_number() OVER (PARTITION BY "
        "subscription_id ORDER BY next_attempt_at, id) AS rn FROM (SELECT d.id, d.subscription_id, "
        "d.next_attempt_at FROM webhook_deliveries d "
        "WHERE d.status = 'pending' AND d.next_attempt_at <= now() "
        "AND EXISTS (SELECT 1 FROM webhook_subscriptions a WHERE a.id = d.subscription_id AND a.is_active) "
        "AND (d.lease_until IS NULL OR d.lease_until < now()) "
        "AND NOT EXISTS (SELECT 1 FROM webhook_deliveries p WHERE p.subscription_id = d.subscription_id "
        "AND p.order_id = d.order_id AND p.status = 'pending' AND p.seq < d.seq) "
        "ORDER BY d.next_attempt_at LIMIT $1 * 4) c), "
        "pick AS (SELECT d.id FROM webhook_deliveries d JOIN ranked USING (id) "
        "WHERE ranked.rn <= $2 - COALESCE(($3::jsonb ->> ranked.subscription_id::text)::int, 0) "
        "AND d.status = 'pending' AND (d.lease_until IS NULL OR d.lease_until < now()) "
        "ORDER BY ranked.next_attempt_at LIMIT $1 FOR UPDATE OF d SKIP LOCKED) "
        "UPDATE webhook_deliveries w SET lease_token = $4, lease_until = now() + $5::float8 * interval '1 "
        "millisecond' "
        "FROM pick, webhook_subscriptions s, webhook_events e "
        "WHERE w.id = pick.id AND s.id = w.subscription_id AND e.id = w.event_id "
        "RETURNING w.id, w.subscription_id, w.event_id, w.attempts, w.window_start, s.url, s.secret_sealed, "
        "CASE WHEN s.previous_secret_expires_at > now() THEN s.previous_secret_sealed END, e.body",
        {P(limit), P(per_subscription), P(json::Dump(held)), P(lease_token),
         P(static_cast<int64_t>(lease.count()))});
    if (!r) return std::unexpected(r.error());
    std::vector<processor::ClaimedDelivery> out;
    for (int i = 0; i < r->Size(); ++i) {
        auto row = (*r)[i];
        // Filled by position from RETURNING, whose rows come in no promised order although the
        // pick was sorted.
        processor::ClaimedDelivery d;
        d.id = row.GetUuid(0);
        d.subscription_id = row.GetUuid(1);
        d.event_id = row.GetUuid(2);
        d.attempts = row.Int(3);
        d.window_start = row.Time(4);
        d.url = row.String(5);
        d.secret_sealed = row.String(6);
        d.previous_sealed = row.OptString(7);
        d.body = row.String(8);
        out.push_back(std::move(d));
    }
    return out;
}

// Writes a batch of attempts in one statement and ends their leases. A row is touched only if it
// still carries the token given: when a lease ran out and another Claim took the delivery, the
// late outcome changes nothing. The returned ids are those written, so a caller finds the lost
// ones by comparing.
Result<std::vector<Uuid>> WebhookRepository::Record(const std::vector<processor::AttemptOutcome>& outcomes) {
    std::vector<Uuid> written;
    if (outcomes.empty()) return written;
    Json rows = Json::array();
    for (const auto& o : outcomes) {
        Json row = {{"id", o.delivery_id.String()}, {"lease_token", o.lease_token.String()},
                    {"status", o.status},           {"attempted_at", json::FormatTime(o.attempted_at)},
                    {"duration_ms", o.duration_ms}, {"excerpt", o.excerpt}};
        // A null here keeps the stored next_attempt_at through COALESCE, while a null status_code
        // or error below is written as it is and clears the last attempt's value.
        row["next_attempt_at"] =
            o.next_attempt_at ? Json(json::FormatTime(*o.next_attempt_at)) : Json(nullptr);
        row["status_code"] = o.status_code ? Json(*o.status_code) : Json(nullptr);
        row["error"] = o.error ? Json(*o.error) : Json(nullptr);
        rows.push_back(std::move(row));
    }
    auto r = db_.ExecWrite(
        "UPDATE webhook_deliveries d SET status = v.status, attempts = d.attempts + 1, "
        "next_attempt_at = COALESCE(v.next_attempt_at, d.next_attempt_at), last_attempt_at = v.attempted_at, "
        "last_status = v.status_code, last_duration_ms = v.duration_ms, last_response = v.excerpt, "
        "last_error = v.error, lease_token = NULL, lease_until = NULL, updated_at = now() "
        "FROM jsonb_to_recordset($1::jsonb) AS v(id uuid, lease_token uuid, status text, next_attempt_at "
        "timestamptz, attempted_at timestamptz, status_code integer, duration_ms integer, excerpt text, "
        "error text) "
        "WHERE d.id = v.id AND d.lease_token = v.lease_token RETURNING d.id",
        {P(json::Dump(rows))});
    if (!r) return std::unexpected(r.error());
    for (int i = 0; i < r->Size(); ++i) written.push_back((*r)[i].GetUuid(0));
    return written;
}

// Gives a delivery back without counting an attempt: status, attempts and next_attempt_at stay as
// they were, so a due one can be claimed again at once. If the token no longer matches, nothing
// changes and the call still succeeds.
Status WebhookRepository::Release(const Uuid& delivery_id, const Uuid& lease_token) {
    auto r = db_.ExecWrite(
        "UPDATE webhook_deliveries SET lease_token = NULL, lease_until = NULL WHERE id = $1 AND lease_token "
        "= $2",
        {P(delivery_id), P(lease_token)});
    if (!r) return std::unexpected(r.error());
    return {};
}

// Refreshes the statistics the planner uses to choose how to run statements on this table, such as
// Claim's; no row is changed.
Status WebhookRepository::AnalyzeDeliveries() {
    auto r = db_.ExecWrite("ANALYZE webhook_deliveries", {});
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace pos::repository

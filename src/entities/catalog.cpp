/*
 * Turns the catalog records into JSON and moves them to and from database rows. Each ToJson writes
 * the record's own columns first, then adds whichever related records are set by calling their
 * ToJson in turn. On the database side, ToParams and FromRow must agree position by position, with
 * f as the index of the record's first column in the row. Metadata is the one column whose reading
 * returns an error here, and that error ends FromRow.
 */
#include "entities/catalog.hpp"

namespace pos::entities {

namespace {
// Adds a list under key, or nothing at all when it is empty, so a reply without the key can mean
// either no items or items not loaded. T needs a ToJson method.
template <class T>
void PutList(OrderedJson& j, const char* key, const std::vector<T>& items) {
    if (items.empty()) return;
    OrderedJson arr = OrderedJson::array();
    for (const auto& item : items) arr.push_back(item.ToJson());
    j[key] = std::move(arr);
}
}  // namespace

OrderedJson Category::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["name"] = name;
    // Assigned without a condition, so the key is present even when there is no description; only
    // the related records further down come and go.
    j["description"] = json::Value(description);
    j["business_type"] = business_type;
    j["metadata"] = metadata;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (organization) j["organization"] = organization->ToJson();
    PutList(j, "products", products);
    return j;
}

OrderedJson Product::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["organization_id"] = organization_id.String();
    j["category_id"] = category_id.String();
    j["sku"] = json::Value(sku);
    j["name"] = name;
    j["description"] = json::Value(description);
    j["price"] = price;
    j["cost"] = cost;
    j["business_type"] = business_type;
    j["metadata"] = metadata;
    j["is_active"] = is_active;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (organization) j["organization"] = organization->ToJson();
    // A category writes its products and a product writes its category, so the loaded relations
    // must not lead back to where they began, or the calls would never end.
    if (category) j["category"] = category->ToJson();
    PutList(j, "variants", variants);
    PutList(j, "inventory", inventory);
    // Assigned directly instead of through PutList, so this member must convert to JSON by itself;
    // the key is still left out when the list is empty.
    if (!order_items.empty()) j["order_items"] = order_items;
    return j;
}

OrderedJson ProductVariant::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["product_id"] = product_id.String();
    j["name"] = name;
    j["price_modifier"] = price_modifier;
    j["cost"] = cost;
    j["metadata"] = metadata;
    j["created_at"] = json::FormatTime(created_at);
    j["updated_at"] = json::FormatTime(updated_at);
    if (product) j["product"] = product->ToJson();
    return j;
}

// Applies a change in stock, negative to take away, and stops at zero. The part that could not be
// taken is forgotten: 5 with a delta of -8 becomes 0, and a later +8 gives 8, not 5. The sum must
// fit in int64_t before the check.
void Inventory::UpdateQuantity(int64_t delta) {
    quantity += delta;
    if (quantity < 0) quantity = 0;
}

OrderedJson Inventory::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id.String();
    j["outlet_id"] = outlet_id.String();
    j["product_id"] = product_id.String();
    j["quantity"] = quantity;
    j["reorder_level"] = reorder_level;
    j["updated_at"] = json::FormatTime(updated_at);
    if (outlet) j["outlet"] = outlet->ToJson();
    if (product) j["product"] = product->ToJson();
    return j;
}

}  // namespace pos::entities

namespace pos::db {

using entities::Category;
using entities::Inventory;
using entities::Product;
using entities::ProductVariant;

// The order here is the column order: position n must be what FromRow reads at f + n, so a new
// column has to be added at the same place in both.
Params Table<Category>::ToParams(const Category& e) {
    return {P(e.id),
            P(e.organization_id),
            P(e.name),
            P(e.description),
            P(e.business_type),
            entities::MetadataParam(e.metadata),
            P(e.created_at),
            P(e.updated_at)};
}
// The offset lets one row carry several records: if the 8 category columns come first, the next
// record starts at f = 8.
Result<Category> Table<Category>::FromRow(const Row& r, int f) {
    Category e;
    e.id = r.GetUuid(f + 0);
    e.organization_id = r.GetUuid(f + 1);
    e.name = r.String(f + 2);
    e.description = r.OptString(f + 3);
    e.business_type = r.String(f + 4);
    auto meta = entities::ScanMetadata(r, f + 5);
    // Stops before a half-filled category can be returned; a NULL column is no error and gives an
    // empty object.
    if (!meta) return std::unexpected(meta.error());
    e.metadata = std::move(*meta);
    e.created_at = r.Time(f + 6);
    e.updated_at = r.Time(f + 7);
    return e;
}
void Table<Category>::BeforeCreate(Category& e, TimePoint now) { Stamp(e.id, e.created_at, e.updated_at, now); }

Params Table<Product>::ToParams(const Product& e) {
    return {P(e.id),
            P(e.organization_id),
            P(e.category_id),
            P(e.sku),
            P(e.name),
            P(e.description),
            P(e.price),
            P(e.cost),
            P(e.business_type),
            entities::MetadataParam(e.metadata),
            P(e.is_active),
            P(e.created_at),
            P(e.updated_at)};
}
// With f = 8, for example, sku is read from column 11 and metadata from column 17.
Result<Product> Table<Product>::FromRow(const Row& r, int f) {
    Product e;
    e.id = r.GetUuid(f + 0);
    e.organization_id = r.GetUuid(f + 1);
    e.category_id = r.GetUuid(f + 2);
    e.sku = r.OptString(f + 3);
    e.name = r.String(f + 4);
    e.description = r.OptString(f + 5);
    e.price = r.Double(f + 6);
    e.cost = r.Double(f + 7);
    e.business_type = r.String(f + 8);
    auto meta = entities::ScanMetadata(r, f + 9);
    if (!meta) return std::unexpected(meta.error());
    e.metadata = std::move(*meta);
    e.is_active = r.Bool(f + 10);
    e.created_at = r.Time(f + 11);
    e.updated_at = r.Time(f + 12);
    return e;
}
void Table<Product>::BeforeCreate(Product& e, TimePoint now) { Stamp(e.id, e.created_at, e.updated_at, now); }

Params Table<ProductVariant>::ToParams(const ProductVariant& e) {
    return {P(e.id),   P(e.product_id), P(e.name), P(e.price_modifier), P(e.cost), entities::MetadataParam(e.metadata),
            P(e.created_at), P(e.updated_at)};
}
Result<ProductVariant> Table<ProductVariant>::FromRow(const Row& r, int f) {
    ProductVariant e;
    e.id = r.GetUuid(f + 0);
    e.product_id = r.GetUuid(f + 1);
    e.name = r.String(f + 2);
    e.price_modifier = r.Double(f + 3);
    e.cost = r.Double(f + 4);
    auto meta = entities::ScanMetadata(r, f + 5);
    if (!meta) return std::unexpected(meta.error());
    e.metadata = std::move(*meta);
    e.created_at = r.Time(f + 6);
    e.updated_at = r.Time(f + 7);
    return e;
}
void Table<ProductVariant>::BeforeCreate(ProductVariant& e, TimePoint now) {
    Stamp(e.id, e.created_at, e.updated_at, now);
}

// There is no metadata or creation time in this record, so its 6 columns are read back without an
// early error return.
Params Table<Inventory>::ToParams(const Inventory& e) {
    return {P(e.id), P(e.outlet_id), P(e.product_id), P(e.quantity), P(e.reorder_level), P(e.updated_at)};
}
Result<Inventory> Table<Inventory>::FromRow(const Row& r, int f) {
    Inventory e;
    e.id = r.GetUuid(f + 0);
    e.outlet_id = r.GetUuid(f + 1);
    e.product_id = r.GetUuid(f + 2);
    e.quantity = r.Int(f + 3);
    e.reorder_level = r.Int(f + 4);
    e.updated_at = r.Time(f + 5);
    return e;
}
void Table<Inventory>::BeforeCreate(Inventory& e, TimePoint now) {
    // An id the caller has already set is kept; only a nil one is replaced.
    if (e.id.IsNil()) e.id = Uuid::NewV4();
    // Set even if the caller gave a time, and done here because the record has no created_at to
    // hand to Stamp.
    e.updated_at = now;
}

}  // namespace pos::db

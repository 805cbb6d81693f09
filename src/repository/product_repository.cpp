#include "repository/product_repository.hpp"

#include <unordered_map>

#include "repository/catalog_relations.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::Category;
using entities::Inventory;
using entities::Product;
using entities::ProductVariant;

namespace {

// Search text is bound, never spliced into the SQL; its % and _ keep their LIKE meaning.
Where ProductFilters(const db::Filters& filters) {
    Where w;
    for (const auto& [key, value] : filters) {
        if (key == "search") {
            std::string pattern = "%" + value.text.value_or("") + "%";
            w.Cond("products.name ILIKE ? OR products.description ILIKE ? OR products.sku ILIKE ?",
                   {P(pattern), P(pattern), P(pattern)});
        } else if (key == "price_min") {
            w.Cond("products.price >= ?", {value});
        } else if (key == "price_max") {
            w.Cond("products.price <= ?", {value});
        } else {
            w.Eq("products." + key, value);
        }
    }
    return w;
}

// What the relation statements of a page ask for: each product's category (in product order,
// repeats kept) and the products themselves.
struct RelationKeys {
    std::vector<Uuid> category_ids;
    std::vector<Uuid> product_ids;
    friend bool operator==(const RelationKeys&, const RelationKeys&) = default;
};

RelationKeys RelationIds(const std::vector<Product>& products) {
    RelationKeys k;
    k.category_ids.reserve(products.size());
    k.product_ids.reserve(products.size());
    for (const auto& p : products) {
        k.category_ids.push_back(p.category_id);
        k.product_ids.push_back(p.id);
    }
    return k;
}

std::vector<db::Statement> RelationStatements(RelationKeys k) {
    std::vector<db::Statement> out;
    out.push_back(WhereInStatement<Category>("id", std::move(k.category_ids)));
    out.push_back(WhereInStatement<ProductVariant>("product_id", std::move(k.product_ids)));
    return out;
}

// Which products a page held when this thread last read it. A page seldom changes between two
// reads, so its relations are asked for in the same round trip as the page itself, and used
// only when the page turns out to hold exactly those products again. Only identifiers are
// kept: every value still comes from the database in that same request.
class PageGuesses {
public:
    static PageGuesses& Mine() {
        thread_local PageGuesses guesses;
        return guesses;
    }
    static std::string Key(const db::Statement& page) {
        std::string key = page.sql;
        for (const auto& p : page.params) {
            key += p.text ? '\x01' : '\x02';
            if (p.text) key += *p.text;
        }
        return key;
    }
    const RelationKeys* Find(const std::string& key) const {
        auto it = by_page_.find(key);
        return it == by_page_.end() ? nullptr : &it->second;
    }
    void Remember(std::string key, RelationKeys keys) {
        // An empty page has nothing to guess; long searches are not worth keeping.
        if (key.size() > kMaxKey || keys.product_ids.empty()) return;
        if (by_page_.size() >= kMaxPages && !by_page_.contains(key)) by_page_.clear();
        by_page_.insert_or_assign(std::move(key), std::move(keys));
    }

private:
    static constexpr size_t kMaxPages = 256;
    static constexpr size_t kMaxKey = 2048;
    std::unordered_map<std::string, RelationKeys> by_page_;
};

}  // namespace

Status ProductRepositoryImpl::LoadCategoryAndVariants(std::vector<Product>& products) {
    if (products.empty()) return {};
    // Independent of each other: one round trip for both.
    auto found = db_.ExecAll(RelationStatements(RelationIds(products)));
    return AttachCategoryAndVariants(products, found[0], found[1]);
}

Status ProductRepositoryImpl::AttachCategoryAndVariants(std::vector<Product>& products,
                                                        Result<db::Rows>& category_rows,
                                                        Result<db::Rows>& variant_rows) {
    if (!category_rows) return std::unexpected(category_rows.error());
    auto categories = db::ReadAll<Category>(*category_rows);
    if (!categories) return std::unexpected(categories.error());
    if (!variant_rows) return std::unexpected(variant_rows.error());
    auto variants = db::ReadAll<ProductVariant>(*variant_rows);
    if (!variants) return std::unexpected(variants.error());

    std::unordered_map<Uuid, std::shared_ptr<Category>, UuidHash> by_id;
    for (auto& c : *categories) by_id.emplace(c.id, std::make_shared<Category>(std::move(c)));
    std::unordered_map<Uuid, size_t, UuidHash> index;
    for (size_t i = 0; i < products.size(); ++i) {
        index.emplace(products[i].id, i);
        if (auto it = by_id.find(products[i].category_id); it != by_id.end()) products[i].category = it->second;
    }
    for (auto& v : *variants)
        if (auto it = index.find(v.product_id); it != index.end()) products[it->second].variants.push_back(std::move(v));
    return {};
}

Result<bool> ProductRepositoryImpl::Exists(Where w, const std::optional<Uuid>& exclude_id) {
    if (exclude_id) w.Cond("id != ?", {P(*exclude_id)});
    auto n = db::Count<Product>(db_, w);
    if (!n) return std::unexpected(n.error());
    return *n > 0;
}

Status ProductRepositoryImpl::Create(Product& product) { return db::Insert(db_, product); }

Result<Product> ProductRepositoryImpl::GetByID(const Uuid& id) {
    return db::First<Product>(db_, Where().Eq("id", P(id)));
}

Result<Product> ProductRepositoryImpl::GetWithCategory(const Uuid& id) {
    auto product = GetByID(id);
    if (!product) return product;
    auto category = db::First<Category>(db_, Where().Eq("id", P(product->category_id)));
    if (!category) return std::unexpected(category.error());
    product->category = std::make_shared<Category>(std::move(*category));
    auto variants = db::Find<ProductVariant>(db_, Where().Eq("product_id", P(id)));
    if (!variants) return std::unexpected(variants.error());
    product->variants = std::move(*variants);
    return product;
}

Result<Product> ProductRepositoryImpl::GetWithRelations(const Uuid& id) {
    auto product = GetWithCategory(id);
    if (!product) return product;
    auto inventory = db::Find<Inventory>(db_, Where().Eq("product_id", P(id)));
    if (!inventory) return std::unexpected(inventory.error());
    product->inventory = std::move(*inventory);
    auto items = db_.Exec("SELECT row_to_json(oi)::text FROM order_items oi WHERE oi.product_id = $1", {P(id)});
    if (!items) return std::unexpected(items.error());
    for (int i = 0; i < items->Size(); ++i) product->order_items.push_back(OrderedJson::parse((*items)[i].Text(0)));
    return product;
}

Result<std::vector<Product>> ProductRepositoryImpl::GetByOrganization(const Uuid& organization_id) {
    return db::Find<Product>(db_, Where().Eq("organization_id", P(organization_id)));
}

Result<std::vector<Product>> ProductRepositoryImpl::GetByCategory(const Uuid& category_id) {
    return db::Find<Product>(db_, Where().Eq("category_id", P(category_id)));
}

Result<std::vector<Product>> ProductRepositoryImpl::GetByBusinessType(const std::string& business_type) {
    return db::Find<Product>(db_, Where().Eq("business_type", P(business_type)));
}

Result<std::vector<Product>> ProductRepositoryImpl::GetActiveByCategoryID(const Uuid& category_id) {
    return db::Find<Product>(db_, Where().Eq("category_id", P(category_id)).Eq("is_active", P(true)));
}

Status ProductRepositoryImpl::Update(Product& product) { return db::Save(db_, product); }

Status ProductRepositoryImpl::Delete(const Uuid& id) { return db::Delete<Product>(db_, Where().Eq("id", P(id))); }

Result<processor::ListResult<Product>> ProductRepositoryImpl::List(const db::Filters& filters, int64_t limit,
                                                                   int64_t offset) {
    auto statements = db::PageStatements<Product>(ProductFilters(filters), limit, offset);
    auto& guesses = PageGuesses::Mine();
    std::string key = PageGuesses::Key(statements[1]);
    // A copy: other requests on this thread may change the guesses while this one waits.
    std::optional<RelationKeys> guessed;
    if (const RelationKeys* guess = guesses.Find(key)) {
        guessed = *guess;
        for (auto& st : RelationStatements(*guess)) statements.push_back(std::move(st));
    }
    auto found = db_.ExecAll(std::move(statements));
    auto page = db::PageFrom<Product>(found);
    if (!page) return std::unexpected(page.error());
    RelationKeys keys = RelationIds(page->rows);
    if (guessed && *guessed == keys) {
        if (auto ok = AttachCategoryAndVariants(page->rows, found[2], found[3]); !ok)
            return std::unexpected(ok.error());
    } else if (auto ok = LoadCategoryAndVariants(page->rows); !ok) {
        return std::unexpected(ok.error());
    }
    guesses.Remember(std::move(key), std::move(keys));
    return processor::ListResult<Product>{std::move(page->rows), page->total};
}

Result<int64_t> ProductRepositoryImpl::Count(const db::Filters& filters) {
    return db::Count<Product>(db_, ProductFilters(filters));
}

Result<Product> ProductRepositoryImpl::GetBySKU(const Uuid& organization_id, const std::string& sku) {
    return db::First<Product>(db_, Where().Eq("organization_id", P(organization_id)).Eq("sku", P(sku)));
}

Result<bool> ProductRepositoryImpl::ExistsBySKU(const Uuid& organization_id, const std::string& sku,
                                                const std::optional<Uuid>& exclude_id) {
    return Exists(Where().Eq("organization_id", P(organization_id)).Eq("sku", P(sku)), exclude_id);
}

Result<Product> ProductRepositoryImpl::GetByName(const Uuid& organization_id, const std::string& name) {
    return db::First<Product>(db_, Where().Eq("organization_id", P(organization_id)).Eq("name", P(name)));
}

Result<bool> ProductRepositoryImpl::ExistsByName(const Uuid& organization_id, const std::string& name,
                                                 const std::optional<Uuid>& exclude_id) {
    return Exists(Where().Eq("organization_id", P(organization_id)).Eq("name", P(name)), exclude_id);
}

Status ProductRepositoryImpl::UpdateActiveStatus(const Uuid& id, bool active) {
    return db::UpdateColumns<Product>(db_, Where().Eq("id", P(id)), {{"is_active", P(active)}});
}

Result<std::vector<Product>> ProductRepositoryImpl::GetLowCostProducts(const Uuid& organization_id, double max_cost) {
    return db::Find<Product>(db_, Where()
                                      .Eq("organization_id", P(organization_id))
                                      .Cond("cost <= ?", {P(max_cost)})
                                      .Eq("is_active", P(true)));
}

}  // namespace pos::repository

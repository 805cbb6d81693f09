#pragma once
// The product reads that join: a product with its category and variants, one statement; a page
// of them with the count, one round trip. The conditions come from a Scoped<Product>, so they
// hold the caller's organization.
#include "db/pool.hpp"
#include "entities/catalog.hpp"
#include "repository/catalog_tables.hpp"
#include "repository/scoped.hpp"

namespace pos::repository {

// What still names a product.
struct ProductReferences {
    bool inventory = false;    // stock rows
    bool order_items = false;  // order lines
};

class ProductRepository {
public:
    // Any executor: the pool in service, a counting one in tests.
    explicit ProductRepository(db::Executor& db) : db_(db) {}

    // By id alone, for the order side, which checks the organization itself.
    Result<entities::Product> GetByID(const Uuid& id);
    // The first product matching w, with Category and ProductVariants.
    Result<entities::Product> GetWithCategory(const ScopedWhere& w);
    Result<ProductReferences> GetReferences(const Uuid& id);
    // With Category and ProductVariants; the count and the page are one round trip.
    Result<db::PageResult<entities::Product>> List(const ScopedWhere& w, int64_t limit, int64_t offset);

private:
    db::Executor& db_;
};

// A variant by id alone, for the order side, which checks it against its product.
class ProductVariantReader {
public:
    explicit ProductVariantReader(db::Executor& db) : db_(db) {}
    Result<entities::ProductVariant> GetByID(const Uuid& id) {
        return db::First<entities::ProductVariant>(db_, db::Where().Eq("id", db::P(id)));
    }

private:
    db::Executor& db_;
};

}  // namespace pos::repository

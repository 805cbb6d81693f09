/*
 * Stores product variants, each looked up by its own id or through the product it belongs to.
 * Reads return variant rows alone, without their product. Names are matched within one product, so
 * the same name may appear under different products.
 */
#include "repository/product_variant_repository.hpp"

#include "repository/catalog_relations.hpp"

namespace pos::repository {

using db::P;
using db::Where;
using entities::ProductVariant;

Status ProductVariantRepositoryImpl::Create(ProductVariant& variant) { return db::Insert(db_, variant); }

Result<ProductVariant> ProductVariantRepositoryImpl::GetByID(const Uuid& id) {
    return db::First<ProductVariant>(db_, Where().Eq("id", P(id)));
}

// The row stays locked until the surrounding transaction ends, so a change based on this read
// belongs in that same transaction.
Result<ProductVariant> ProductVariantRepositoryImpl::GetByIDForUpdate(const Uuid& id) {
    return LockedByID<ProductVariant>(db_, id);
}

Result<std::vector<ProductVariant>> ProductVariantRepositoryImpl::GetByProductID(const Uuid& product_id) {
    return db::Find<ProductVariant>(db_, Where().Eq("product_id", P(product_id)));
}

Result<ProductVariant> ProductVariantRepositoryImpl::GetByProductAndName(const Uuid& product_id,
                                                                         const std::string& name) {
    return db::First<ProductVariant>(db_, Where().Eq("product_id", P(product_id)).Eq("name", P(name)));
}

Status ProductVariantRepositoryImpl::Update(ProductVariant& variant) { return db::Save(db_, variant); }

Status ProductVariantRepositoryImpl::Delete(const Uuid& id) {
    return db::Delete<ProductVariant>(db_, Where().Eq("id", P(id)));
}

// Counts the product's variants with this exact name. With one variant "Large", passing its id as
// exclude_id gives false and passing std::nullopt gives true.
Result<bool> ProductVariantRepositoryImpl::ExistsByName(const Uuid& product_id, const std::string& name,
                                                        const std::optional<Uuid>& exclude_id) {
    Where w;
    w.Eq("product_id", P(product_id)).Eq("name", P(name));
    // Without this, saving a variant under its unchanged name would find itself.
    if (exclude_id) w.Cond("id != ?", {P(*exclude_id)});
    auto n = db::Count<ProductVariant>(db_, w);
    if (!n) return std::unexpected(n.error());
    return *n > 0;
}

}  // namespace pos::repository

#include "processor/product_variant_processor.hpp"

#include "entities/order_money.hpp"
#include "repository/catalog_tables.hpp"
#include "repository/scoped.hpp"
#include "transformer/product_transformer.hpp"

namespace pos::processor {

using db::P;
using entities::Product;
using entities::ProductVariant;
using Products = repository::Scoped<Product>;

namespace {

std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}

db::Where OfProduct(const Uuid& product_id, const Uuid& id) {
    return db::Where().Eq("id", P(id)).Eq("product_id", P(product_id));
}

}  // namespace

Status CheckVariantPrice(double product_price, double price_modifier) {
    const money::Cents price = money::ToCents(product_price), modifier = money::ToCents(price_modifier);
    if (money::Add(price, modifier) < 0)
        return Fail(errors::Refused(
            fmt::format("price modifier cannot make the variant's price negative: product price {}, "
                        "price modifier {}",
                        money::Text(price), money::Text(modifier)),
            "variant_price_negative"));
    return {};
}

Result<ProductVariant> ProductVariantProcessor::Load(const Ctx& ctx, const Uuid& product_id, const Uuid& id,
                                                     bool lock, Product* product_out) {
    constexpr std::string_view kNotFound = "product variant not found";
    auto product = Products(db_, ctx).Get(product_id);
    if (!product) return Wrap(kNotFound, product.error());
    auto variant = lock ? db::FirstForUpdate<ProductVariant>(db_, OfProduct(product_id, id))
                        : db::First<ProductVariant>(db_, OfProduct(product_id, id));
    if (!variant) return Wrap(kNotFound, variant.error());
    if (product_out) *product_out = std::move(*product);
    return variant;
}

Status ProductVariantProcessor::CheckNameFree(const Uuid& product_id, const std::string& name,
                                              const std::optional<Uuid>& exclude) {
    db::Where w;
    w.Eq("product_id", P(product_id)).Eq("name", P(name));
    if (exclude) w.Cond("id != ?", {P(*exclude)});
    auto taken = db::Count<ProductVariant>(db_, w);
    if (!taken) return Wrap("failed to check variant name uniqueness", taken.error());
    if (*taken > 0)
        return Fail(
            errors::Conflict(fmt::format("variant with name '{}' already exists for this product", name),
                             "variant_name_taken"));
    return {};
}

Result<ProductVariant> ProductVariantProcessor::CreateProductVariant(
    const Ctx& ctx, const contract::CreateProductVariantRequest& req) {
    auto product = Products(db_, ctx).Get(req.product_id);
    if (!product) return Wrap("invalid product", product.error());
    if (auto ok = CheckNameFree(product->id, req.name, std::nullopt); !ok) return std::unexpected(ok.error());
    if (auto ok = CheckVariantPrice(product->price, req.price_modifier); !ok)
        return std::unexpected(ok.error());
    auto variant = transformer::NewProductVariant(req, product->id);
    if (auto ok = db::Insert(db_, variant); !ok) return Wrap("failed to create product variant", ok.error());
    return variant;
}

Result<ProductVariant> ProductVariantProcessor::GetProductVariantByID(const Ctx& ctx, const Uuid& product_id,
                                                                      const Uuid& id) {
    return Load(ctx, product_id, id);
}

// A product that does not exist has no variants; one of another organization is treated alike.
Result<std::vector<ProductVariant>> ProductVariantProcessor::GetProductVariantsByProductID(
    const Ctx& ctx, const Uuid& product_id) {
    auto product = Products(db_, ctx).Get(product_id);
    if (!product) {
        if (errors::IsRecordNotFound(product.error())) return std::vector<ProductVariant>{};
        return Wrap("failed to get product variants", product.error());
    }
    auto variants = db::Find<ProductVariant>(db_, db::Where().Eq("product_id", P(product_id)));
    if (!variants) return Wrap("failed to get product variants", variants.error());
    return variants;
}

// Locked from the read to the write, so concurrent updates of other fields are not lost.
Result<ProductVariant> ProductVariantProcessor::UpdateProductVariant(
    const Ctx& ctx, const Uuid& product_id, const Uuid& id,
    const contract::UpdateProductVariantRequest& req) {
    ProductVariant out;
    auto done = db_.Transaction([&]() -> Status {
        Product product;
        auto variant = Load(ctx, product_id, id, true, &product);
        if (!variant) return std::unexpected(variant.error());
        if (req.name && *req.name != variant->name)
            if (auto ok = CheckNameFree(variant->product_id, *req.name, variant->id); !ok) return ok;
        transformer::ApplyUpdate(*variant, req);
        if (auto ok = CheckVariantPrice(product.price, variant->price_modifier); !ok) return ok;
        if (auto ok = db::Save(db_, *variant); !ok)
            return Wrap("failed to update product variant", ok.error());
        out = std::move(*variant);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

Status ProductVariantProcessor::DeleteProductVariant(const Ctx& ctx, const Uuid& product_id, const Uuid& id) {
    if (auto variant = Load(ctx, product_id, id); !variant) return std::unexpected(variant.error());
    if (auto ok = db::Delete<ProductVariant>(db_, OfProduct(product_id, id)); !ok)
        return Wrap("failed to delete product variant", ok.error());
    return {};
}

}  // namespace pos::processor

/*
 * Keeps the variants of products, checking on each call that the product belongs to the caller's
 * organization. Reads by id, updates and deletes go through Load, which ties the variant to the
 * product named in the request and that product to the organization. Create and the listing start
 * from the product and check it themselves. Names are unique within a product, and no create or
 * update may bring a variant's price below zero.
 */
#include "processor/product_variant_processor.hpp"

#include "entities/order_money.hpp"
#include "transformer/product_transformer.hpp"

namespace pos::processor {

namespace {
// The std::unexpected it returns converts to Status and to any Result, so one helper serves every
// method here.
std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}
}  // namespace

Status CheckVariantPrice(double product_price, double price_modifier) {
    const money::Cents price = money::ToCents(product_price), modifier = money::ToCents(price_modifier);
    if (money::Add(price, modifier) < 0)
        return Fail(
            fmt::format("price modifier cannot make the variant's price negative: product price {}, "
                        "price modifier {}",
                        money::Text(price), money::Text(modifier)));
    return {};
}

// Checks the chain in order: the variant exists, it hangs under `product_id`, and its product is
// the caller's. Each failure carries the same context, so a mismatch reads like a missing variant.
// With `lock` set only the variant's row is read for update; the product is read plainly.
Result<entities::ProductVariant> ProductVariantProcessorImpl::Load(const Ctx& ctx, const Uuid& product_id,
                                                                   const Uuid& id, bool lock,
                                                                   entities::Product* product_out) {
    constexpr std::string_view kNotFound = "product variant not found";
    auto variant = lock ? variants_.GetByIDForUpdate(id) : variants_.GetByID(id);
    if (!variant) return Wrap(kNotFound, variant.error());
    if (variant->product_id != product_id) return Wrap(kNotFound, errors::RecordNotFound());
    auto product = products_.GetByID(variant->product_id);
    if (!product) return Wrap(kNotFound, product.error());
    if (product->organization_id != ctx.caller.OrganizationID)
        return Wrap(kNotFound, errors::RecordNotFound());
    // Saves a caller that needs the product's price a second read; it is filled only once the
    // organization check has passed.
    if (product_out) *product_out = std::move(*product);
    return variant;
}

// Only variants of the same product compete, so two products may each have a "Large". `exclude` is
// the variant being renamed, and a create passes nullopt.
Status ProductVariantProcessorImpl::CheckNameFree(const Uuid& product_id, const std::string& name,
                                                  const std::optional<Uuid>& exclude) {
    auto exists = variants_.ExistsByName(product_id, name, exclude);
    if (!exists) return Wrap("failed to check variant name uniqueness", exists.error());
    if (*exists) return Fail(fmt::format("variant with name '{}' already exists for this product", name));
    return {};
}

Result<entities::ProductVariant> ProductVariantProcessorImpl::CreateProductVariant(
    const Ctx& ctx, const contract::CreateProductVariantRequest& req) {
    auto product = products_.GetByID(req.product_id);
    if (!product) return Wrap("invalid product", product.error());
    if (product->organization_id != ctx.caller.OrganizationID)
        return Wrap("invalid product", errors::RecordNotFound());
    if (auto ok = CheckNameFree(product->id, req.name, std::nullopt); !ok) return std::unexpected(ok.error());
    if (auto ok = CheckVariantPrice(product->price, req.price_modifier); !ok)
        return std::unexpected(ok.error());
    auto variant = transformer::NewProductVariant(req, product->id);
    if (auto ok = variants_.Create(variant); !ok) return Wrap("failed to create product variant", ok.error());
    return variant;
}

Result<entities::ProductVariant> ProductVariantProcessorImpl::GetProductVariantByID(const Ctx& ctx,
                                                                                    const Uuid& product_id,
                                                                                    const Uuid& id) {
    return Load(ctx, product_id, id);
}

// A product that does not exist has no variants; one of another organization is treated alike.
Result<std::vector<entities::ProductVariant>> ProductVariantProcessorImpl::GetProductVariantsByProductID(
    const Ctx& ctx, const Uuid& product_id) {
    auto product = products_.GetByID(product_id);
    // Only a missing record becomes an empty list; another failure, such as a broken query, is
    // still returned as an error.
    if (!product) {
        if (errors::IsRecordNotFound(product.error())) return std::vector<entities::ProductVariant>{};
        return Wrap("failed to get product variants", product.error());
    }
    if (product->organization_id != ctx.caller.OrganizationID) return std::vector<entities::ProductVariant>{};
    auto variants = variants_.GetByProductID(product_id);
    if (!variants) return Wrap("failed to get product variants", variants.error());
    return variants;
}

// Locked from the read to the write, so concurrent updates of other fields are not lost.
Result<entities::ProductVariant> ProductVariantProcessorImpl::UpdateProductVariant(
    const Ctx& ctx, const Uuid& product_id, const Uuid& id,
    const contract::UpdateProductVariantRequest& req) {
    entities::ProductVariant out;
    auto done = db_.Transaction([&]() -> Status {
        entities::Product product;
        auto variant = Load(ctx, product_id, id, true, &product);
        if (!variant) return std::unexpected(variant.error());
        // An unchanged name skips the lookup.
        if (req.name && *req.name != variant->name) {
            if (auto ok = CheckNameFree(variant->product_id, *req.name, variant->id); !ok) return ok;
        }
        transformer::ApplyUpdate(*variant, req);
        // Runs after ApplyUpdate, so it sees the modifier about to be stored, and it runs even
        // when the request leaves the modifier alone. A refusal here ends the transaction before
        // the write.
        if (auto ok = CheckVariantPrice(product.price, variant->price_modifier); !ok) return ok;
        if (auto ok = variants_.Update(*variant); !ok)
            return Wrap("failed to update product variant", ok.error());
        out = std::move(*variant);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

// Load's result serves only as the check that the variant may be reached through this product; the
// delete itself goes by id alone.
Status ProductVariantProcessorImpl::DeleteProductVariant(const Ctx& ctx, const Uuid& product_id,
                                                         const Uuid& id) {
    auto variant = Load(ctx, product_id, id);
    if (!variant) return std::unexpected(variant.error());
    if (auto ok = variants_.Delete(id); !ok) return Wrap("failed to delete product variant", ok.error());
    return {};
}

}  // namespace pos::processor

#include "processor/product_variant_processor.hpp"

#include "mappers/product_mapper.hpp"

namespace pos::processor {

namespace {
std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
    return std::unexpected(Error::Wrap(context, cause));
}
}  // namespace

Result<entities::ProductVariant> ProductVariantProcessorImpl::Load(const Uuid& organization_id,
                                                                   const Uuid& product_id, const Uuid& id) {
    constexpr std::string_view kNotFound = "product variant not found";
    auto variant = variants_.GetByID(id);
    if (!variant) return Wrap(kNotFound, variant.error());
    if (variant->product_id != product_id) return Wrap(kNotFound, errors::RecordNotFound());
    auto product = products_.GetByID(variant->product_id);
    if (!product) return Wrap(kNotFound, product.error());
    if (product->organization_id != organization_id) return Wrap(kNotFound, errors::RecordNotFound());
    return variant;
}

Status ProductVariantProcessorImpl::CheckNameFree(const Uuid& product_id, const std::string& name,
                                                  const std::optional<Uuid>& exclude) {
    auto exists = variants_.ExistsByName(product_id, name, exclude);
    if (!exists) return Wrap("failed to check variant name uniqueness", exists.error());
    if (*exists) return Fail(fmt::format("variant with name '{}' already exists for this product", name));
    return {};
}

Result<models::ProductVariantResponse> ProductVariantProcessorImpl::CreateProductVariant(
    const Uuid& organization_id, const models::CreateProductVariantRequest& req) {
    auto product = products_.GetByID(req.product_id);
    if (!product) return Wrap("invalid product", product.error());
    if (product->organization_id != organization_id) return Wrap("invalid product", errors::RecordNotFound());
    if (auto ok = CheckNameFree(product->id, req.name, std::nullopt); !ok) return std::unexpected(ok.error());
    entities::ProductVariant variant;
    variant.product_id = product->id;
    variant.name = req.name;
    variant.price_modifier = req.price_modifier;
    variant.cost = req.cost;
    variant.metadata = req.metadata.is_object() ? req.metadata : Json::object();
    if (auto ok = variants_.Create(variant); !ok) return Wrap("failed to create product variant", ok.error());
    return mappers::ProductVariantEntityToResponse(variant);
}

Result<models::ProductVariantResponse> ProductVariantProcessorImpl::GetProductVariantByID(const Uuid& organization_id,
                                                                                          const Uuid& product_id,
                                                                                          const Uuid& id) {
    auto variant = Load(organization_id, product_id, id);
    if (!variant) return std::unexpected(variant.error());
    return mappers::ProductVariantEntityToResponse(*variant);
}

// A product that does not exist has no variants; one of another organization is treated alike.
Result<std::vector<models::ProductVariantResponse>> ProductVariantProcessorImpl::GetProductVariantsByProductID(
    const Uuid& organization_id, const Uuid& product_id) {
    std::vector<models::ProductVariantResponse> out;
    auto product = products_.GetByID(product_id);
    if (!product) {
        if (errors::IsRecordNotFound(product.error())) return out;
        return Wrap("failed to get product variants", product.error());
    }
    if (product->organization_id != organization_id) return out;
    auto variants = variants_.GetByProductID(product_id);
    if (!variants) return Wrap("failed to get product variants", variants.error());
    out.reserve(variants->size());
    for (const auto& v : *variants) out.push_back(mappers::ProductVariantEntityToResponse(v));
    return out;
}

Result<models::ProductVariantResponse> ProductVariantProcessorImpl::UpdateProductVariant(
    const Uuid& organization_id, const Uuid& product_id, const Uuid& id, const models::UpdateProductVariantRequest& req) {
    auto variant = Load(organization_id, product_id, id);
    if (!variant) return std::unexpected(variant.error());
    if (req.name && *req.name != variant->name) {
        if (auto ok = CheckNameFree(variant->product_id, *req.name, variant->id); !ok)
            return std::unexpected(ok.error());
    }
    if (req.name) variant->name = *req.name;
    if (req.price_modifier) variant->price_modifier = *req.price_modifier;
    if (req.cost) variant->cost = *req.cost;
    if (req.metadata && req.metadata->is_object()) {
        if (!variant->metadata.is_object()) variant->metadata = Json::object();
        for (auto it = req.metadata->begin(); it != req.metadata->end(); ++it) variant->metadata[it.key()] = it.value();
    }
    if (auto ok = variants_.Update(*variant); !ok) return Wrap("failed to update product variant", ok.error());
    return mappers::ProductVariantEntityToResponse(*variant);
}

Status ProductVariantProcessorImpl::DeleteProductVariant(const Uuid& organization_id, const Uuid& product_id,
                                                         const Uuid& id) {
    auto variant = Load(organization_id, product_id, id);
    if (!variant) return std::unexpected(variant.error());
    if (auto ok = variants_.Delete(id); !ok) return Wrap("failed to delete product variant", ok.error());
    return {};
}

}  // namespace pos::processor

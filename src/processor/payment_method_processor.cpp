#include "processor/payment_method_processor.hpp"

namespace pos::processor {

Result<entities::PaymentMethod> PaymentMethodProcessorImpl::Load(const Ctx& ctx, const Uuid& id, bool lock) {
    auto method = lock ? methods_.GetByIDForUpdate(id) : methods_.GetByID(id);
    if (!method) return Fail(Error::Wrap("payment method not found", method.error()));
    if (method->organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("payment method not found", errors::RecordNotFound()));
    return method;
}

Status PaymentMethodProcessorImpl::CheckNameFree(const std::string& name,
                                                 const std::optional<Uuid>& exclude_id,
                                                 const Uuid& organization_id) {
    auto exists = methods_.ExistsByName(name, exclude_id, organization_id);
    if (!exists) return Fail(Error::Wrap("failed to check payment method name uniqueness", exists.error()));
    if (*exists)
        return Fail(fmt::format("payment method with name '{}' already exists for this organization", name));
    return {};
}

Result<entities::PaymentMethod> PaymentMethodProcessorImpl::CreatePaymentMethod(
    const Ctx&, const contract::CreatePaymentMethodRequest& req) {
    if (auto free = CheckNameFree(req.name, std::nullopt, req.organization_id); !free)
        return std::unexpected(free.error());
    entities::PaymentMethod method;
    method.organization_id = req.organization_id;
    method.name = req.name;
    method.type = req.type;
    method.processor = req.processor;
    method.configuration = req.configuration.value_or(Json::object());
    method.is_active = req.is_active.value_or(true);
    if (auto ok = methods_.Create(method); !ok)
        return Fail(Error::Wrap("failed to create payment method", ok.error()));
    auto stored = methods_.GetByID(method.id);
    if (!stored) return Fail(Error::Wrap("failed to retrieve created payment method", stored.error()));
    return stored;
}

Result<entities::PaymentMethod> PaymentMethodProcessorImpl::GetPaymentMethodByID(const Ctx& ctx,
                                                                                 const Uuid& id) {
    return Load(ctx, id);
}

Result<contract::ListPaymentMethodsResponse> PaymentMethodProcessorImpl::ListPaymentMethods(
    const Ctx&, const contract::ListPaymentMethodsRequest& req) {
    db::Filters filters;
    // The service always sets the caller's organization.
    filters.emplace_back("organization_id", db::P(req.organization_id));
    if (req.type) filters.emplace_back("type", db::P(*req.type));
    if (req.is_active) filters.emplace_back("is_active", db::P(*req.is_active));
    if (!req.search.empty()) filters.emplace_back("search", db::P(req.search));
    auto page = methods_.List(filters, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Fail(Error::Wrap("failed to list payment methods", page.error()));
    contract::ListPaymentMethodsResponse out;
    out.payment_methods = std::move(page->rows);
    out.total_count = page->total;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = req.limit > 0 ? (page->total + req.limit - 1) / req.limit : 0;
    return out;
}

Result<entities::PaymentMethod> PaymentMethodProcessorImpl::UpdatePaymentMethod(
    const Ctx& ctx, const Uuid& id, const contract::UpdatePaymentMethodRequest& req) {
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto method = Load(ctx, id, true);
        if (!method) return std::unexpected(method.error());
        if (req.name && *req.name != method->name)
            if (auto free = CheckNameFree(*req.name, method->id, method->organization_id); !free) return free;
        if (req.name) method->name = *req.name;
        if (req.type) method->type = *req.type;
        if (req.processor) method->processor = *req.processor;
        if (req.configuration) method->configuration = *req.configuration;  // replaced whole
        if (req.is_active) method->is_active = *req.is_active;
        if (auto ok = methods_.Update(*method); !ok)
            return Fail(Error::Wrap("failed to update payment method", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    auto stored = methods_.GetByID(id);
    if (!stored) return Fail(Error::Wrap("failed to retrieve updated payment method", stored.error()));
    return stored;
}

Status PaymentMethodProcessorImpl::DeletePaymentMethod(const Ctx& ctx, const Uuid& id) {
    auto method = Load(ctx, id);
    if (!method) return std::unexpected(method.error());
    if (auto ok = methods_.Delete(id); !ok)
        return Fail(Error::Wrap("failed to delete payment method", ok.error()));
    return {};
}

Result<std::vector<entities::PaymentMethod>>
PaymentMethodProcessorImpl::GetActivePaymentMethodsByOrganization(const Ctx&, const Uuid& organization_id) {
    auto rows = methods_.GetActiveByOrganizationID(organization_id);
    if (!rows) return Fail(Error::Wrap("failed to get active payment methods", rows.error()));
    return rows;
}

}  // namespace pos::processor

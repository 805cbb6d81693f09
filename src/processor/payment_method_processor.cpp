/*
 * Manages the payment methods of the caller's organization. Queries and writes go through a
 * repository::Scoped built from the pool and the context, so the organization comes from the
 * context and no condition here names it. CheckNameFree guards the name on creation and on
 * renaming. Create and update answer with the row read back after the write, not with the object
 * they filled in.
 */
#include "processor/payment_method_processor.hpp"

#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"

namespace pos::processor {

using db::P;
using entities::PaymentMethod;
using Methods = repository::Scoped<PaymentMethod>;

namespace {

Error NotFound(const Error& cause) { return Error::Wrap("payment method not found", cause); }

}  // namespace

// Succeeds when the name is free. A query that fails is an error too, so an unknown answer never
// counts as free. The excluded id keeps a method being renamed from clashing with its own row;
// creation passes nullopt and so compares against all rows in scope.
Status PaymentMethodProcessor::CheckNameFree(const Ctx& ctx, const std::string& name,
                                             const std::optional<Uuid>& exclude_id) {
    Methods methods(db_, ctx);
    auto w = methods.Where().Eq("name", P(name));
    if (exclude_id) w.Cond("id != ?", {P(*exclude_id)});
    auto exists = methods.Exists(w);
    if (!exists) return Fail(Error::Wrap("failed to check payment method name uniqueness", exists.error()));
    if (*exists)
        return Fail(errors::Conflict(
            fmt::format("payment method with name '{}' already exists for this organization", name),
            "payment_method_name_taken"));
    return {};
}

Result<PaymentMethod> PaymentMethodProcessor::CreatePaymentMethod(
    const Ctx& ctx, const contract::CreatePaymentMethodRequest& req) {
    if (auto free = CheckNameFree(ctx, req.name, std::nullopt); !free) return std::unexpected(free.error());
    Methods methods(db_, ctx);  // the caller's organization, whatever the body names
    PaymentMethod method;
    method.name = req.name;
    method.type = req.type;
    method.processor = req.processor;
    // An omitted configuration is stored as an empty JSON object rather than null, and an omitted
    // is_active means active.
    method.configuration = req.configuration.value_or(Json::object());
    method.is_active = req.is_active.value_or(true);
    if (auto ok = methods.Insert(method); !ok)
        return Fail(Error::Wrap("failed to create payment method", ok.error()));
    // Uses the id that method holds after Insert, so the insert has to come first.
    auto stored = methods.Get(method.id);
    if (!stored) return Fail(Error::Wrap("failed to retrieve created payment method", stored.error()));
    return stored;
}

Result<PaymentMethod> PaymentMethodProcessor::GetPaymentMethodByID(const Ctx& ctx, const Uuid& id) {
    auto method = Methods(db_, ctx).Get(id);
    if (!method) return Fail(NotFound(method.error()));
    return method;
}

Result<contract::ListPaymentMethodsResponse> PaymentMethodProcessor::ListPaymentMethods(
    const Ctx& ctx, const contract::ListPaymentMethodsRequest& req) {
    Methods methods(db_, ctx);
    auto w = methods.Where();
    if (req.type) w.Eq("type", P(*req.type));
    // Tests whether the filter was sent, so an explicit false lists the inactive methods, and
    // leaving it out lists both kinds.
    if (req.is_active) w.Eq("is_active", P(*req.is_active));
    if (!req.search.empty()) {
        std::string pattern = db::Contains(req.search);
        // One pattern is bound twice, once for each column, and a match in either is enough. ILIKE
        // ignores letter case.
        w.Cond("name ILIKE ? OR processor ILIKE ?", {P(pattern), P(pattern)});
    }
    auto page = methods.Page(w, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Fail(Error::Wrap("failed to list payment methods", page.error()));
    return contract::ListPaymentMethodsResponse{std::move(page->rows), page->total, req.page, req.limit};
}

Result<PaymentMethod> PaymentMethodProcessor::UpdatePaymentMethod(
    const Ctx& ctx, const Uuid& id, const contract::UpdatePaymentMethodRequest& req) {
    Methods methods(db_, ctx);
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto method = methods.GetForUpdate(id);
        if (!method) return Fail(NotFound(method.error()));
        // Needs the stored name and id, so it runs after the locked read. Sending the current name
        // again skips the query.
        if (req.name && *req.name != method->name)
            if (auto free = CheckNameFree(ctx, *req.name, method->id); !free) return free;
        if (req.name) method->name = *req.name;
        if (req.type) method->type = *req.type;
        if (req.processor) method->processor = *req.processor;
        if (req.configuration) method->configuration = *req.configuration;  // replaced whole
        if (req.is_active) method->is_active = *req.is_active;
        if (auto ok = methods.Save(*method); !ok)
            return Fail(Error::Wrap("failed to update payment method", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // The transaction has ended by now, so an error from this read does not undo the update.
    auto stored = methods.Get(id);
    if (!stored) return Fail(Error::Wrap("failed to retrieve updated payment method", stored.error()));
    return stored;
}

Status PaymentMethodProcessor::DeletePaymentMethod(const Ctx& ctx, const Uuid& id) {
    Methods methods(db_, ctx);
    // Looked up first so that an id outside the caller's scope is answered as not found instead of
    // as a failed delete.
    if (auto method = methods.Get(id); !method) return Fail(NotFound(method.error()));
    if (auto ok = methods.Delete(id); !ok)
        return Fail(Error::Wrap("failed to delete payment method", ok.error()));
    return {};
}

Result<std::vector<PaymentMethod>> PaymentMethodProcessor::GetActivePaymentMethods(const Ctx& ctx) {
    Methods methods(db_, ctx);
    // Unlike ListPaymentMethods, this takes no page or limit and returns the active methods in one
    // vector.
    auto rows = methods.Find(methods.Where().Eq("is_active", P(true)));
    if (!rows) return Fail(Error::Wrap("failed to get active payment methods", rows.error()));
    return rows;
}

}  // namespace pos::processor

#include "processor/organization_processor.hpp"

#include "transformer/tenant_transformer.hpp"
#include "util/password.hpp"

namespace pos::processor {

Result<contract::CreateOrganizationResponse> OrganizationProcessorImpl::CreateOrganization(
    const Ctx&, const contract::CreateOrganizationRequest& req) {
    if (req.organization_email && !req.organization_email->empty()) {
        if (auto existing = organizations_.GetByEmail(*req.organization_email); existing)
            return Fail(fmt::format("organization with email {} already exists", *req.organization_email));
    }
    if (auto existing = users_.GetByEmail(req.admin_email); existing)
        return Fail(fmt::format("user with email {} already exists", req.admin_email));

    // Hashing is pure CPU work (~80 ms); doing it before the transaction keeps a pooled
    // connection from idling through it. Its failure is still reported in its place below.
    auto hash = util::HashPassword(req.admin_password);

    entities::Organization org;
    entities::User admin;
    entities::Outlet outlet;
    // One transaction: a sign-up that fails part-way leaves nothing behind.
    auto done = db_.Transaction([&]() -> Status {
        org.name = req.organization_name;
        org.email = req.organization_email;
        org.phone_number = req.organization_phone_number;
        org.plan_type = req.plan_type;
        if (auto ok = organizations_.Create(org); !ok)
            return std::unexpected(Error::Wrap("failed to create organization", ok.error()));

        if (!hash) return std::unexpected(Error::Wrap("failed to hash password", hash.error()));

        admin.organization_id = org.id;
        admin.name = req.admin_name;
        admin.email = req.admin_email;
        admin.password_hash = *hash;
        admin.role = "admin";
        admin.is_active = true;
        if (auto ok = users_.Create(admin); !ok)
            return std::unexpected(Error::Wrap("failed to create admin user", ok.error()));

        outlet.organization_id = org.id;
        outlet.name = req.outlet_name;
        outlet.address = req.outlet_address;
        outlet.timezone = req.outlet_timezone;
        outlet.currency = req.outlet_currency;
        outlet.tax_rate = 0;
        outlet.is_active = true;
        if (auto ok = outlets_.Create(outlet); !ok)
            return std::unexpected(Error::Wrap("failed to create default outlet", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());

    // The sign-up names no business type for its outlet.
    return contract::CreateOrganizationResponse{std::move(org), std::move(admin),
                                                transformer::ToOutletResponse(outlet, "")};
}

Result<entities::Organization> OrganizationProcessorImpl::GetOrganizationByID(const Ctx&, const Uuid& id) {
    auto org = organizations_.GetByID(id);
    if (!org) return std::unexpected(Error::Wrap("organization not found", org.error()));
    return org;
}

Result<contract::ListOrganizationsResponse> OrganizationProcessorImpl::ListOrganizations(
    const Ctx&, const contract::ListOrganizationsRequest& req) {
    db::Filters filters;
    if (!req.plan_type.empty()) filters.emplace_back("plan_type", db::P(req.plan_type));
    // The search is an exact match on the name.
    if (!req.search.empty()) filters.emplace_back("name", db::P(req.search));
    auto list = organizations_.List(filters, req.limit, db::Offset(req.page, req.limit));
    if (!list) return std::unexpected(Error::Wrap("failed to get organizations", list.error()));
    contract::ListOrganizationsResponse out;
    out.organizations = std::move(list->rows);
    out.total_count = list->total;
    out.page = req.page;
    out.limit = req.limit;
    out.total_pages = (out.total_count + req.limit - 1) / req.limit;
    return out;
}

Result<entities::Organization> OrganizationProcessorImpl::UpdateOrganization(
    const Ctx&, const Uuid& id, const contract::UpdateOrganizationRequest& req) {
    entities::Organization org;
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto loaded = organizations_.GetByIDForUpdate(id);
        if (!loaded) return std::unexpected(Error::Wrap("organization not found", loaded.error()));
        org = std::move(*loaded);
        if (req.email && (!org.email || *org.email != *req.email)) {
            auto holder = organizations_.GetByEmail(*req.email);
            if (holder && holder->id != org.id)
                return Fail(fmt::format("organization with email {} already exists", *req.email));
        }
        if (req.name) org.name = *req.name;
        if (req.email) org.email = *req.email;
        if (req.phone_number) org.phone_number = *req.phone_number;
        if (req.plan_type) org.plan_type = *req.plan_type;
        if (auto ok = organizations_.Update(org); !ok)
            return std::unexpected(Error::Wrap("failed to update organization", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return org;
}

Status OrganizationProcessorImpl::DeleteOrganization(const Ctx&, const Uuid& id) {
    if (auto org = organizations_.GetByID(id); !org)
        return std::unexpected(Error::Wrap("organization not found", org.error()));
    // Only the organization row: a tenant that still has outlets or users is refused by the
    // database's foreign keys, and that refusal is the error reported.
    if (auto ok = organizations_.Delete(id); !ok)
        return std::unexpected(Error::Wrap("failed to delete organization", ok.error()));
    return {};
}

}  // namespace pos::processor

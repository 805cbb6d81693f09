#include "processor/organization_processor.hpp"

#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"
#include "transformer/tenant_transformer.hpp"
#include "util/password.hpp"

namespace pos::processor {

// Organizations are no tenant's rows: every statement on them here is a plain db:: verb that
// reaches any organization (sign-up, and the superadmin's routes behind their guard).
using db::P;
using db::Where;
using entities::Organization;

namespace {

Error NotFound(const Error& cause) { return Error::Wrap("organization not found", cause); }

Error OrganizationEmailTaken(const std::string& email) {
    return errors::Conflict(fmt::format("organization with email {} already exists", email),
                            "organization_email_taken");
}

}  // namespace

Result<contract::CreateOrganizationResponse> OrganizationProcessor::CreateOrganization(
    const Ctx&, const contract::CreateOrganizationRequest& req) {
    // E-mails are unique across organizations, so these look in all of them.
    if (req.organization_email && !req.organization_email->empty()) {
        if (db::First<Organization>(db_, Where().Eq("email", P(*req.organization_email))))
            return Fail(OrganizationEmailTaken(*req.organization_email));
    }
    if (db::First<entities::User>(db_, Where().Eq("email", P(req.admin_email))))
        return Fail(errors::Conflict(fmt::format("user with email {} already exists", req.admin_email),
                                     "user_email_taken"));

    // Hashing is pure CPU work (~80 ms); doing it before the transaction keeps a pooled
    // connection from idling through it. Its failure is still reported in its place below.
    auto hash = util::HashPassword(req.admin_password);

    Organization org;
    entities::User admin;
    entities::Outlet outlet;
    // One transaction: a sign-up that fails part-way leaves nothing behind.
    auto done = db_.Transaction([&]() -> Status {
        org.name = req.organization_name;
        org.email = req.organization_email;
        org.phone_number = req.organization_phone_number;
        org.plan_type = req.plan_type;
        if (auto ok = db::Insert(db_, org); !ok)
            return Fail(Error::Wrap("failed to create organization", ok.error()));

        if (!hash) return Fail(Error::Wrap("failed to hash password", hash.error()));

        // The admin and the outlet are the new organization's own rows.
        admin.name = req.admin_name;
        admin.email = req.admin_email;
        admin.password_hash = *hash;
        admin.role = "admin";
        admin.is_active = true;
        if (auto ok = repository::Scoped<entities::User>(db_, org.id).Insert(admin); !ok)
            return Fail(Error::Wrap("failed to create admin user", ok.error()));

        outlet.name = req.outlet_name;
        outlet.address = req.outlet_address;
        outlet.timezone = req.outlet_timezone;
        outlet.currency = req.outlet_currency;
        outlet.tax_rate = 0;
        outlet.is_active = true;
        if (auto ok = repository::Scoped<entities::Outlet>(db_, org.id).Insert(outlet); !ok)
            return Fail(Error::Wrap("failed to create default outlet", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());

    // The sign-up names no business type for its outlet.
    return contract::CreateOrganizationResponse{std::move(org), std::move(admin),
                                                transformer::ToOutletResponse(outlet, "")};
}

Result<Organization> OrganizationProcessor::GetOrganizationByID(const Ctx&, const Uuid& id) {
    auto org = db::First<Organization>(db_, Where().Eq("id", P(id)));
    if (!org) return Fail(NotFound(org.error()));
    return org;
}

Result<contract::ListOrganizationsResponse> OrganizationProcessor::ListOrganizations(
    const Ctx&, const contract::ListOrganizationsRequest& req) {
    Where w;
    if (!req.plan_type.empty()) w.Eq("plan_type", P(req.plan_type));
    // The search is an exact match on the name.
    if (!req.search.empty()) w.Eq("name", P(req.search));
    auto page = db::Page<Organization>(db_, w, req.limit, db::Offset(req.page, req.limit));
    if (!page) return Fail(Error::Wrap("failed to get organizations", page.error()));
    return contract::ListOrganizationsResponse{std::move(page->rows), page->total, req.page, req.limit};
}

Result<Organization> OrganizationProcessor::UpdateOrganization(
    const Ctx&, const Uuid& id, const contract::UpdateOrganizationRequest& req) {
    Organization org;
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto loaded = db::FirstForUpdate<Organization>(db_, Where().Eq("id", P(id)));
        if (!loaded) return Fail(NotFound(loaded.error()));
        org = std::move(*loaded);
        if (req.email && (!org.email || *org.email != *req.email)) {
            auto holder = db::First<Organization>(db_, Where().Eq("email", P(*req.email)));
            if (holder && holder->id != org.id) return Fail(OrganizationEmailTaken(*req.email));
        }
        if (req.name) org.name = *req.name;
        if (req.email) org.email = *req.email;
        if (req.phone_number) org.phone_number = *req.phone_number;
        if (req.plan_type) org.plan_type = *req.plan_type;
        if (auto ok = db::Save(db_, org); !ok)
            return Fail(Error::Wrap("failed to update organization", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return org;
}

Status OrganizationProcessor::DeleteOrganization(const Ctx& ctx, const Uuid& id) {
    if (auto org = GetOrganizationByID(ctx, id); !org) return std::unexpected(org.error());
    // Only the organization row: a tenant that still has outlets or users is refused by the
    // database's foreign keys, and that refusal is the error reported.
    if (auto ok = db::Delete<Organization>(db_, Where().Eq("id", P(id))); !ok) {
        auto failed = Error::Wrap("failed to delete organization", ok.error());
        // Records still referring to it: a conflict, not our fault.
        if (ok.error().Is(db::kForeignKeyViolation))
            failed = failed.As(ErrorKind::Conflict, "organization_in_use");
        return Fail(failed);
    }
    return {};
}

}  // namespace pos::processor

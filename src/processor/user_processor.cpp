/*
 * Creates, reads, changes and removes an organization's users, and decides by role who may do so.
 * Reads go through Load, which looks the id up in the caller's organization and can lock the row.
 * UpdateUser runs its own transaction, while delete, activate and deactivate share the one in
 * Manage; both load with a lock, run the role checks on the stored row, then write. Rows are
 * reached through two paths: the tenant-scoped Users table, and users_, whose lookups here are
 * given no organization.
 */
#include "processor/user_processor.hpp"

#include "processor/login_throttle.hpp"
#include "repository/scoped.hpp"
#include "repository/tenant_tables.hpp"
#include "util/password.hpp"

namespace pos::processor {
namespace {

using Users = repository::Scoped<entities::User>;

// Named because the rules below compare against these two; the remaining roles are told apart only
// by whether entities::kUserRoles contains them.
constexpr std::string_view kAdmin = "admin", kManager = "manager";

// The reason stays in the log; the answer is the role guard's.
Error Refused(std::string_view why) { return errors::Forbidden(std::string(why), "not_permitted"); }

// Shared by create and update, so both answer a taken address with the same conflict code.
Error EmailTaken(const std::string& email) {
    return errors::Conflict(fmt::format("user with email {} already exists", email), "user_email_taken");
}

// Whether the caller may act on `target` at all. Admins are managed by admins only; managers
// manage managers, cashiers and waiters; a superadmin, or a role this service does not know,
// is out of reach of these routes.
Status MayManage(const Ctx& ctx, const entities::User& target) {
    // The admin target is refused first so that the log gets the specific reason. A manager acting
    // on a waiter passes at the manager line; a cashier acting on the same waiter matches neither
    // rule and falls through to the final refusal, as does an admin acting on a role outside
    // kUserRoles.
    const std::string& actor = ctx.caller.UserRole;
    if (target.role == kAdmin && actor != kAdmin) return Fail(Refused("only an admin may manage an admin"));
    if (actor == kAdmin && entities::kUserRoles.Contains(target.role)) return {};
    if (actor == kManager && target.role != kAdmin && entities::kUserRoles.Contains(target.role)) return {};
    return Fail(Refused(fmt::format("role {} may not manage a user of role {}", actor, target.role)));
}

// Whether the caller may give a user `role`: never one above the caller's own, never superadmin.
Status MayAssign(const Ctx& ctx, std::string_view role) {
    const std::string& actor = ctx.caller.UserRole;
    // An unknown role fails for admins too, so a misspelt role is refused here and not stored. A
    // manager may give manager but not admin.
    const bool known = entities::kUserRoles.Contains(role);
    if (actor == kAdmin && known) return {};
    if (actor == kManager && known && role != kAdmin) return {};
    return Fail(Refused(fmt::format("role {} may not give the role {}", actor, role)));
}

// Refused with `why` when the target is the caller.
Status NotSelf(const Ctx& ctx, const entities::User& target, std::string_view why) {
    if (target.id == ctx.caller.UserID) return Fail(Refused(why));
    return {};
}

}  // namespace

// With `lock` set the row is read by GetForUpdate, which is useful only inside a transaction that
// also does the write; UpdateUser and Manage call it that way. Plain reads leave it off.
Result<entities::User> UserProcessor::Load(const Ctx& ctx, const Uuid& id, bool lock) {
    Users users(db_, ctx);
    auto user = lock ? users.GetForUpdate(id) : users.Get(id);
    if (!user) return Fail(Error::Wrap("user not found", user.error()));
    return user;
}

// A user's outlet is one of the user's organization.
Status UserProcessor::CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id) {
    // Looks the outlet up under the given organization, so an outlet of another one gives the same
    // "outlet not found" as an id that does not exist.
    if (auto outlet = repository::Scoped<entities::Outlet>(db_, organization_id).Get(outlet_id); !outlet)
        return Fail(Error::Wrap("outlet not found", outlet.error()));
    return {};
}

// The checks run before anything is written: role, organization, outlet, then email. The first
// failure is the one reported, so a caller who may not give the role learns nothing about the
// outlet or the email.
Result<entities::User> UserProcessor::CreateUser(const Ctx& ctx, const contract::CreateUserRequest& req) {
    if (auto ok = MayAssign(ctx, req.role); !ok) return std::unexpected(ok.error());
    // The body names the organization; only the caller's own is served.
    if (req.organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("organization not found", errors::RecordNotFound()));
    auto org = db::First<entities::Organization>(db_, db::Where().Eq("id", db::P(req.organization_id)));
    if (!org) return Fail(Error::Wrap("organization not found", org.error()));
    if (req.outlet_id) {
        if (auto ok = CheckOutlet(req.organization_id, *req.outlet_id); !ok)
            return std::unexpected(ok.error());
    }
    if (auto existing = users_.GetByEmail(req.email); existing) return Fail(EmailTaken(req.email));
    // Hashing comes after the checks, so a refused request does not pay for it, and only the hash
    // is put in the entity.
    auto hash = util::HashPassword(req.password);
    if (!hash) return std::unexpected(Error::Wrap("failed to hash password", hash.error()));

    entities::User user;
    user.organization_id = req.organization_id;
    user.outlet_id = req.outlet_id;
    user.name = req.name;
    user.email = req.email;
    user.password_hash = std::move(*hash);
    user.role = req.role;
    // Permissions that are absent, or are JSON of another kind such as an array or null, are
    // stored as an empty object.
    user.permissions = req.permissions && req.permissions->is_object() ? *req.permissions : Json::object();
    user.is_active = true;
    if (auto ok = Users(db_, ctx).Insert(user); !ok)
        return std::unexpected(Error::Wrap("failed to create user", ok.error()));
    return user;
}

Result<entities::User> UserProcessor::GetUserByID(const Ctx& ctx, const Uuid& id) { return Load(ctx, id); }

// Part of service::UserDirectory. The context is ignored, so the user found may belong to an
// organization other than the caller's.
Result<entities::User> UserProcessor::GetUserByEmail(const Ctx&, const std::string& email) {
    auto user = users_.GetByEmail(email);
    if (!user) return std::unexpected(Error::Wrap("user not found", user.error()));
    return user;
}

// Unlike GetUserByID this skips Load and its tenant scope; use it only where crossing
// organizations is intended.
Result<entities::User> UserProcessor::GetUserByIDInAnyOrganization(const Ctx&, const Uuid& id) {
    auto user = users_.GetByID(id);
    if (!user) return std::unexpected(Error::Wrap("user not found", user.error()));
    return user;
}

Result<contract::ListUsersResponse> UserProcessor::ListUsers(const Ctx& ctx, int64_t page, int64_t limit) {
    // Makes a missing organization an error; without this lookup it would look like an
    // organization that has no users.
    auto org = db::First<entities::Organization>(db_, db::Where().Eq("id", db::P(ctx.caller.OrganizationID)));
    if (!org) return Fail(Error::Wrap("organization not found", org.error()));
    Users users(db_, ctx);
    auto list = users.Page(users.Where(), limit, db::Offset(page, limit));
    if (!list) return Fail(Error::Wrap("failed to get users", list.error()));
    return contract::ListUsersResponse{std::move(list->rows), list->total, page, limit};
}

Result<entities::User> UserProcessor::UpdateUser(const Ctx& ctx, const Uuid& id,
                                                 const contract::UpdateUserRequest& req) {
    // Declared outside the lambda so the changed row outlives the transaction; it is returned only
    // when the transaction succeeded.
    entities::User user;
    // Locked from the read to the write, so concurrent updates of other fields are not lost.
    auto done = db_.Transaction([&]() -> Status {
        auto loaded = Load(ctx, id, true);
        if (!loaded) return std::unexpected(loaded.error());
        user = std::move(*loaded);
        // Must run before the new values are copied in, because it judges the target by its stored
        // role. After the assignments below it would test the requested role instead.
        if (auto ok = MayManage(ctx, user); !ok) return ok;
        // Sending the current role back is no change: a manager may edit their own name with role
        // "manager" in the body, and no tokens end. Deactivation has no such comparison, so
        // is_active false counts even for a user who is already inactive.
        const bool role_changes = req.role && *req.role != user.role;
        const bool deactivates = req.is_active && !*req.is_active;
        if (role_changes) {
            if (auto ok = NotSelf(ctx, user, "nobody may change their own role"); !ok) return ok;
            if (auto ok = MayAssign(ctx, *req.role); !ok) return ok;
        }
        if (deactivates) {
            if (auto ok = NotSelf(ctx, user, "nobody may deactivate themselves"); !ok) return ok;
        }
        // An unchanged email skips the lookup, and a match that is the user's own row is no
        // conflict.
        if (req.email && *req.email != user.email) {
            auto other = users_.GetByEmail(*req.email);
            if (other && other->id != user.id) return Fail(EmailTaken(*req.email));
        }
        // An absent field keeps its stored value. The outlet is checked against the loaded row's
        // organization, and a failure there returns before Save, so none of the fields already
        // copied are written.
        if (req.name) user.name = *req.name;
        if (req.email) user.email = *req.email;
        if (req.role) user.role = *req.role;
        if (req.outlet_id) {
            if (auto ok = CheckOutlet(user.organization_id, *req.outlet_id); !ok) return ok;
            user.outlet_id = *req.outlet_id;
        }
        if (req.is_active) user.is_active = *req.is_active;
        if (req.permissions) user.permissions = *req.permissions;
        // Tokens issued under the old role, or before the deactivation, end here.
        if (role_changes || deactivates) ++user.token_version;
        if (auto ok = Users(db_, ctx).Save(user); !ok)
            return std::unexpected(Error::Wrap("failed to update user", ok.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return user;
}

// Delete, activate and deactivate check the target under its row lock, so its role cannot
// change between the check and the write.
Status UserProcessor::Manage(const Ctx& ctx, const Uuid& id, std::string_view self_refused,
                             const std::function<Status()>& write) {
    return db_.Transaction([&]() -> Status {
        auto user = Load(ctx, id, true);
        if (!user) return std::unexpected(user.error());
        // The self check comes before the role check, so a cashier deleting their own account is
        // told about that and not about roles. ActivateUser passes an empty reason, which skips
        // this step but not MayManage.
        if (!self_refused.empty()) {
            if (auto ok = NotSelf(ctx, *user, self_refused); !ok) return ok;
        }
        if (auto ok = MayManage(ctx, *user); !ok) return ok;
        // Runs while the row lock is held; its error becomes the result of the whole transaction.
        return write();
    });
}

Status UserProcessor::DeleteUser(const Ctx& ctx, const Uuid& id) {
    return Manage(ctx, id, "nobody may delete themselves", [&]() -> Status {
        if (auto ok = Users(db_, ctx).Delete(id); !ok)
            return std::unexpected(Error::Wrap("failed to delete user", ok.error()));
        return {};
    });
}

Status UserProcessor::ActivateUser(const Ctx& ctx, const Uuid& id) {
    return Manage(ctx, id, {}, [&]() -> Status {
        // Goes through users_ and not the scoped table, so the id carries no organization here.
        // Load in Manage has already tied it to the caller's.
        if (auto ok = users_.UpdateActiveStatus(id, true); !ok)
            return std::unexpected(Error::Wrap("failed to activate user", ok.error()));
        return {};
    });
}

Status UserProcessor::DeactivateUser(const Ctx& ctx, const Uuid& id) {
    return Manage(ctx, id, "nobody may deactivate themselves", [&]() -> Status {
        if (auto ok = users_.UpdateActiveStatus(id, false); !ok)
            return std::unexpected(Error::Wrap("failed to deactivate user", ok.error()));
        return {};
    });
}

Status UserProcessor::ChangePassword(const Ctx& ctx, const Uuid& id,
                                     const contract::ChangePasswordRequest& req) {
    auto user = Load(ctx, id);
    if (!user) return std::unexpected(user.error());
    // Compared before the new password is hashed or stored. A mismatch is an Invalid error that
    // names the field current_password, so a form can mark it.
    if (!util::ComparePassword(user->password_hash, req.current_password))
        return Fail(Error("current password is incorrect", kWrongPasswordTag)
                        .As(ErrorKind::Invalid, "wrong_current_password")
                        .WithField("current_password"));
    auto hash = util::HashPassword(req.new_password);
    if (!hash) return std::unexpected(Error::Wrap("failed to hash new password", hash.error()));
    if (auto ok = users_.UpdatePassword(id, *hash); !ok)
        return std::unexpected(Error::Wrap("failed to update password", ok.error()));
    return {};
}

}  // namespace pos::processor

#include "processor/user_processor.hpp"

#include "util/password.hpp"

namespace pos::processor {

models::User ToUserModel(const entities::User& u) {
    models::User m;
    m.id = u.id;
    m.organization_id = u.organization_id;
    m.outlet_id = u.outlet_id;
    m.name = u.name;
    m.email = u.email;
    m.role = u.role;
    m.permissions = u.permissions;
    m.is_active = u.is_active;
    m.created_at = u.created_at;
    m.updated_at = u.updated_at;
    return m;
}

Result<entities::User> UserProcessorImpl::Load(const std::optional<Uuid>& scope, const Uuid& id) {
    auto user = users_.GetByID(id);
    if (!user) return std::unexpected(Error::Wrap("user not found", user.error()));
    if (scope && user->organization_id != *scope)
        return std::unexpected(Error::Wrap("user not found", errors::RecordNotFound()));
    return user;
}

Status UserProcessorImpl::CheckOutlet(const Uuid& organization_id, const Uuid& outlet_id) {
    auto outlet = outlets_.GetByID(outlet_id);
    if (!outlet) return std::unexpected(Error::Wrap("outlet not found", outlet.error()));
    if (outlet->organization_id != organization_id)
        return std::unexpected(Error::Wrap("outlet not found", errors::RecordNotFound()));
    return {};
}

Result<models::User> UserProcessorImpl::CreateUser(const std::optional<Uuid>& scope,
                                                   const models::CreateUserRequest& req) {
    if (scope && req.organization_id != *scope)
        return std::unexpected(Error::Wrap("organization not found", errors::RecordNotFound()));
    auto org = organizations_.GetByID(req.organization_id);
    if (!org) return std::unexpected(Error::Wrap("organization not found", org.error()));
    if (req.outlet_id) {
        if (auto ok = CheckOutlet(req.organization_id, *req.outlet_id); !ok) return std::unexpected(ok.error());
    }
    if (auto existing = users_.GetByEmail(req.email); existing)
        return Fail(fmt::format("user with email {} already exists", req.email));
    auto hash = util::HashPassword(req.password);
    if (!hash) return std::unexpected(Error::Wrap("failed to hash password", hash.error()));

    entities::User user;
    user.organization_id = req.organization_id;
    user.outlet_id = req.outlet_id;
    user.name = req.name;
    user.email = req.email;
    user.password_hash = std::move(*hash);
    user.role = req.role;
    user.permissions = req.permissions && req.permissions->is_object() ? *req.permissions : Json::object();
    user.is_active = true;
    if (auto ok = users_.Create(user); !ok) return std::unexpected(Error::Wrap("failed to create user", ok.error()));
    return ToUserModel(user);
}

Result<models::User> UserProcessorImpl::GetUserByID(const std::optional<Uuid>& scope, const Uuid& id) {
    auto user = Load(scope, id);
    if (!user) return std::unexpected(user.error());
    return ToUserModel(*user);
}

Result<models::User> UserProcessorImpl::GetUserByEmail(const std::string& email) {
    auto user = users_.GetByEmail(email);
    if (!user) return std::unexpected(Error::Wrap("user not found", user.error()));
    return ToUserModel(*user);
}

Result<entities::User> UserProcessorImpl::GetUserEntityByEmail(const std::string& email) {
    auto user = users_.GetByEmail(email);
    if (!user) return std::unexpected(Error::Wrap("user not found", user.error()));
    return user;
}

Result<std::pair<std::vector<models::User>, int64_t>> UserProcessorImpl::ListUsers(const Uuid& organization_id,
                                                                                   int64_t page, int64_t limit) {
    auto org = organizations_.GetByID(organization_id);
    if (!org) return std::unexpected(Error::Wrap("organization not found", org.error()));
    auto list = users_.List({{"organization_id", db::P(organization_id)}}, limit, db::Offset(page, limit));
    if (!list) return std::unexpected(Error::Wrap("failed to get users", list.error()));
    std::vector<models::User> out;
    out.reserve(list->rows.size());
    for (const auto& u : list->rows) out.push_back(ToUserModel(u));
    return std::make_pair(std::move(out), list->total);
}

Result<models::User> UserProcessorImpl::UpdateUser(const std::optional<Uuid>& scope, const Uuid& id,
                                                   const models::UpdateUserRequest& req) {
    auto user = Load(scope, id);
    if (!user) return std::unexpected(user.error());
    if (req.email && *req.email != user->email) {
        auto other = users_.GetByEmail(*req.email);
        if (other && other->id != user->id) return Fail(fmt::format("user with email {} already exists", *req.email));
    }
    if (req.name) user->name = *req.name;
    if (req.email) user->email = *req.email;
    if (req.role) user->role = *req.role;
    if (req.outlet_id) {
        if (auto ok = CheckOutlet(user->organization_id, *req.outlet_id); !ok) return std::unexpected(ok.error());
        user->outlet_id = *req.outlet_id;
    }
    if (req.is_active) user->is_active = *req.is_active;
    if (req.permissions) user->permissions = *req.permissions;
    if (auto ok = users_.Update(*user); !ok) return std::unexpected(Error::Wrap("failed to update user", ok.error()));
    return ToUserModel(*user);
}

Status UserProcessorImpl::DeleteUser(const std::optional<Uuid>& scope, const Uuid& id) {
    auto user = Load(scope, id);
    if (!user) return std::unexpected(user.error());
    if (auto ok = users_.Delete(id); !ok) return std::unexpected(Error::Wrap("failed to delete user", ok.error()));
    return {};
}

Status UserProcessorImpl::ActivateUser(const std::optional<Uuid>& scope, const Uuid& id) {
    auto user = Load(scope, id);
    if (!user) return std::unexpected(user.error());
    if (auto ok = users_.UpdateActiveStatus(id, true); !ok)
        return std::unexpected(Error::Wrap("failed to activate user", ok.error()));
    return {};
}

Status UserProcessorImpl::DeactivateUser(const std::optional<Uuid>& scope, const Uuid& id) {
    auto user = Load(scope, id);
    if (!user) return std::unexpected(user.error());
    if (auto ok = users_.UpdateActiveStatus(id, false); !ok)
        return std::unexpected(Error::Wrap("failed to deactivate user", ok.error()));
    return {};
}

Status UserProcessorImpl::ChangePassword(const std::optional<Uuid>& scope, const Uuid& id,
                                         const models::ChangePasswordRequest& req) {
    auto user = Load(scope, id);
    if (!user) return std::unexpected(user.error());
    if (!util::ComparePassword(user->password_hash, req.current_password))
        return Fail("current password is incorrect");
    auto hash = util::HashPassword(req.new_password);
    if (!hash) return std::unexpected(Error::Wrap("failed to hash new password", hash.error()));
    if (auto ok = users_.UpdatePassword(id, *hash); !ok)
        return std::unexpected(Error::Wrap("failed to update password", ok.error()));
    return {};
}

}  // namespace pos::processor

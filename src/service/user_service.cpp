#include "service/user_service.hpp"

namespace pos::service {

contract::UserResponse ToUserResponse(const models::User& u) {
    contract::UserResponse r;
    r.id = u.id;
    r.organization_id = u.organization_id;
    r.outlet_id = u.outlet_id;
    r.name = u.name;
    r.email = u.email;
    r.role = u.role;
    r.permissions = u.permissions;
    r.is_active = u.is_active;
    r.created_at = u.created_at;
    r.updated_at = u.updated_at;
    return r;
}

namespace {
Result<contract::UserResponse> Out(Result<models::User> r) {
    if (!r) return std::unexpected(r.error());
    return ToUserResponse(*r);
}
}  // namespace

Result<contract::UserResponse> UserServiceImpl::CreateUser(const Uuid& scope, const contract::CreateUserRequest& req) {
    models::CreateUserRequest m{req.organization_id, req.outlet_id, req.name, req.email,
                                req.password,        req.role,      req.permissions};
    return Out(users_.CreateUser(scope, m));
}

Result<contract::UserResponse> UserServiceImpl::GetUserByID(const Uuid& scope, const Uuid& id) {
    return Out(users_.GetUserByID(scope, id));
}

Result<contract::UserResponse> UserServiceImpl::GetUserByEmail(const std::string& email) {
    return Out(users_.GetUserByEmail(email));
}

Result<contract::ListUsersResponse> UserServiceImpl::ListUsers(const Uuid& scope,
                                                               const contract::ListUsersRequest& req) {
    int64_t page = req.page < 1 ? 1 : req.page;
    int64_t limit = req.limit < 1 ? 10 : (req.limit > 100 ? 100 : req.limit);
    auto r = users_.ListUsers(scope, page, limit);
    if (!r) return std::unexpected(r.error());
    contract::ListUsersResponse out;
    for (const auto& u : r->first) out.users.push_back(ToUserResponse(u));
    int64_t total = r->second;
    int64_t pages = (total + limit - 1) / limit;
    out.pagination = contract::PaginationResponse{total, page, limit, pages == 0 ? 1 : pages};
    return out;
}

Result<contract::UserResponse> UserServiceImpl::UpdateUser(const Uuid& scope, const Uuid& id,
                                                           const contract::UpdateUserRequest& req) {
    models::UpdateUserRequest m{req.name, req.email, req.role, req.outlet_id, req.is_active, req.permissions};
    return Out(users_.UpdateUser(scope, id, m));
}

Status UserServiceImpl::DeleteUser(const Uuid& scope, const Uuid& id) { return users_.DeleteUser(scope, id); }
Status UserServiceImpl::ActivateUser(const Uuid& scope, const Uuid& id) { return users_.ActivateUser(scope, id); }
Status UserServiceImpl::DeactivateUser(const Uuid& scope, const Uuid& id) {
    return users_.DeactivateUser(scope, id);
}
Status UserServiceImpl::ChangePassword(const Uuid& scope, const Uuid& id, const contract::ChangePasswordRequest& req) {
    return users_.ChangePassword(scope, id, models::ChangePasswordRequest{req.current_password, req.new_password});
}

}  // namespace pos::service

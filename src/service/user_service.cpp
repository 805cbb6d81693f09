/*
 * Hands user operations to the processor and returns its Result or Status directly, without
 * building an envelope. The one step of its own is in listing, where page and limit are brought
 * into range before the call.
 */
#include "service/user_service.hpp"

#include <algorithm>

namespace pos::service {

// The processor yields an entities::User; the return converts it to contract::UserResponse, and an
// error passes through. UserResponse must stay constructible from the entity for this to compile.
Result<contract::UserResponse> UserServiceImpl::CreateUser(const Ctx& ctx,
                                                           const contract::CreateUserRequest& req) {
    return users_.CreateUser(ctx, req);
}

Result<contract::UserResponse> UserServiceImpl::GetUserByID(const Ctx& ctx, const Uuid& id) {
    return users_.GetUserByID(ctx, id);
}

Result<contract::ListUsersResponse> UserServiceImpl::ListUsers(const Ctx& ctx,
                                                               const contract::ListUsersRequest& req) {
    // Zero and negative pages become 1.
    int64_t page = std::max<int64_t>(req.page, 1);
    // Below 1 means the default, not the minimum: 0 and -5 give 10, 1 stays 1, 250 is cut to 100.
    int64_t limit = req.limit < 1 ? 10 : std::min<int64_t>(req.limit, 100);
    return users_.ListUsers(ctx, page, limit);
}

Result<contract::UserResponse> UserServiceImpl::UpdateUser(const Ctx& ctx, const Uuid& id,
                                                           const contract::UpdateUserRequest& req) {
    return users_.UpdateUser(ctx, id, req);
}

Status UserServiceImpl::DeleteUser(const Ctx& ctx, const Uuid& id) { return users_.DeleteUser(ctx, id); }
Status UserServiceImpl::ActivateUser(const Ctx& ctx, const Uuid& id) { return users_.ActivateUser(ctx, id); }
Status UserServiceImpl::DeactivateUser(const Ctx& ctx, const Uuid& id) {
    return users_.DeactivateUser(ctx, id);
}
Status UserServiceImpl::ChangePassword(const Ctx& ctx, const Uuid& id,
                                       const contract::ChangePasswordRequest& req) {
    return users_.ChangePassword(ctx, id, req);
}

}  // namespace pos::service

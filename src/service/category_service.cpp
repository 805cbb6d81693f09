/*
 * Runs category operations on the processor and turns each outcome into a response envelope.
 * Answer serves the operations that return a value, while DeleteCategory builds its own data
 * because success there carries none. Both use Failed for errors.
 */
#include "service/category_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "category_service";

// Every processor error gets the same internal code and entity name; only the message tells one
// failure from another, a missing category included.
contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

template <class T>
contract::Response Answer(const Result<T>& r) {
    // The error test must come first, since r holds a value to serialize only on success.
    if (!r) return Failed(r.error());
    return contract::Response::Success(json::RawOf(*r));
}

}  // namespace

contract::Response CategoryServiceImpl::CreateCategory(const Ctx& ctx,
                                                       const contract::CreateCategoryRequest& req) {
    return Answer(categories_.CreateCategory(ctx, req));
}

contract::Response CategoryServiceImpl::ListCategories(const Ctx& ctx,
                                                       const contract::ListCategoriesRequest& req) {
    return Answer(categories_.ListCategories(ctx, req));
}

contract::Response CategoryServiceImpl::GetCategoryByID(const Ctx& ctx, const Uuid& id) {
    return Answer(categories_.GetCategoryByID(ctx, id));
}

contract::Response CategoryServiceImpl::UpdateCategory(const Ctx& ctx, const Uuid& id,
                                                       const contract::UpdateCategoryRequest& req) {
    return Answer(categories_.UpdateCategory(ctx, id, req));
}

contract::Response CategoryServiceImpl::DeleteCategory(const Ctx& ctx, const Uuid& id) {
    if (auto ok = categories_.DeleteCategory(ctx, id); !ok) return Failed(ok.error());
    // A Status has nothing to serialize, so a fixed message fills the data of the envelope.
    OrderedJson data = OrderedJson::object();
    data["message"] = "Category deleted successfully";
    return contract::Response::Success(std::move(data));
}

}  // namespace pos::service

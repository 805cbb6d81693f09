/*
 * Turns the outcome of each inventory operation into a finished response envelope. A request goes
 * to the processor unchanged and no input is checked at this layer. What comes back ends in one of
 * two shapes: a value serialized into a success envelope, or an error envelope carrying the
 * error's message.
 */
#include "service/inventory_service.hpp"

#include "constants/error_codes.hpp"

namespace pos::service {
namespace {

constexpr std::string_view kEntity = "inventory_service";

// The code is the same whatever the cause, so within the envelope only the message text tells one
// failure from another.
contract::Response Failed(const Error& e) {
    return contract::ErrorEnvelope(std::string(constants::kCodeInternal), std::string(kEntity), e.Message());
}

// The error test must come first, since *r may be read only when r holds a value. T is deduced
// from the processor's result, so one template serves single rows, lists and vectors.
template <class T>
contract::Response Answer(const Result<T>& r) {
    if (!r) return Failed(r.error());
    return contract::Response::Success(json::RawOf(*r));
}

}  // namespace

contract::Response InventoryServiceImpl::CreateInventory(const Ctx& ctx,
                                                         const contract::CreateInventoryRequest& req) {
    return Answer(inventory_.CreateInventory(ctx, req));
}

contract::Response InventoryServiceImpl::ListInventory(const Ctx& ctx,
                                                       const contract::ListInventoryRequest& req) {
    return Answer(inventory_.ListInventory(ctx, req));
}

contract::Response InventoryServiceImpl::GetInventoryByID(const Ctx& ctx, const Uuid& id) {
    return Answer(inventory_.GetInventoryByID(ctx, id));
}

contract::Response InventoryServiceImpl::UpdateInventory(const Ctx& ctx, const Uuid& id,
                                                         const contract::UpdateInventoryRequest& req) {
    return Answer(inventory_.UpdateInventory(ctx, id, req));
}

// A Status has no value to serialize, so Answer does not fit: the error path calls Failed
// directly, and success builds a small object with a fixed message.
contract::Response InventoryServiceImpl::DeleteInventory(const Ctx& ctx, const Uuid& id) {
    if (auto ok = inventory_.DeleteInventory(ctx, id); !ok) return Failed(ok.error());
    OrderedJson data = OrderedJson::object();
    data["message"] = "Inventory deleted successfully";
    return contract::Response::Success(std::move(data));
}

contract::Response InventoryServiceImpl::AdjustInventory(const Ctx& ctx,
                                                         const contract::AdjustInventoryRequest& req) {
    return Answer(inventory_.AdjustInventory(ctx, req));
}

contract::Response InventoryServiceImpl::GetLowStockItems(const Ctx& ctx, const Uuid& outlet_id) {
    return Answer(inventory_.GetLowStockItems(ctx, outlet_id));
}

// An empty vector is still a value, so an outlet without matches gets a success envelope, not an
// error.
contract::Response InventoryServiceImpl::GetZeroStockItems(const Ctx& ctx, const Uuid& outlet_id) {
    return Answer(inventory_.GetZeroStockItems(ctx, outlet_id));
}

}  // namespace pos::service

// Request bodies through the binder and the struct rules, for contracts of each shape: nested
// records, lists of records, optionals, free-form objects, UUIDs, numbers with column limits.
// A body that binds must validate without fault and write back as JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contract/customer_contract.hpp"
#include "contract/inventory_contract.hpp"
#include "contract/order_contract.hpp"
#include "contract/organization_contract.hpp"
#include "contract/outlet_contract.hpp"
#include "contract/payment_method_contract.hpp"
#include "contract/product_contract.hpp"
#include "util/json.hpp"
#include "validator/struct_rules.hpp"

namespace {

template <class T>
void Exercise(std::string_view body) {
    auto bound = pos::binding::Bind<T>(body);
    if (!bound) {
        if (bound.error().Message().empty()) __builtin_trap();  // every refusal says why
        return;
    }
    (void)pos::validator::ValidateGiven(*bound);
    (void)pos::binding::StructRuleFailures(*bound);
    (void)pos::json::RawOf(*bound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the contract, the rest is the body.
    std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 7) {
        case 0:
            Exercise<pos::contract::CreateProductRequest>(body);
            break;
        case 1:
            Exercise<pos::contract::CreateOrderRequest>(body);
            break;
        case 2:
            Exercise<pos::contract::CreateCustomerRequest>(body);
            break;
        case 3:
            Exercise<pos::contract::AdjustInventoryRequest>(body);
            break;
        case 4:
            Exercise<pos::contract::CreatePaymentMethodRequest>(body);
            break;
        case 5:
            Exercise<pos::contract::CreateOrganizationRequest>(body);
            break;
        default:
            Exercise<pos::contract::UpdateOutletRequest>(body);
    }
    return 0;
}

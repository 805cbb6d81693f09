#pragma once
// Stored outlets to the shape the API answers them in.
#include <string_view>

#include "contract/outlet_contract.hpp"
#include "entities/tenant.hpp"

namespace pos::transformer {

// The outlet record has neither phone number nor business type: the reply carries null and
// the given text for them, and "" for a missing address.
contract::OutletResponse ToOutletResponse(const entities::Outlet& o, std::string_view business_type);

}  // namespace pos::transformer

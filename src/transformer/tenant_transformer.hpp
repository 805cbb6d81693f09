#pragma once
// Internal tenant models to the wire records of the API.
#include <string_view>

#include "contract/organization_contract.hpp"
#include "contract/outlet_contract.hpp"
#include "models/organization_model.hpp"
#include "models/outlet_model.hpp"

namespace pos::transformer {

contract::OrganizationResponse OrganizationResponseToContract(const models::OrganizationResponse& m);
// The outlet record has neither phone number nor business type: the reply carries null and
// the given text for them, and "" for a missing address.
contract::OutletResponse OutletResponseToContract(const models::OutletResponse& m,
                                                  std::string_view business_type);
contract::CreateOrganizationResponse CreateOrganizationResponseToContract(
    const models::CreateOrganizationResponse& m);

}  // namespace pos::transformer

/*
 * Describes how payment methods are created, changed and filtered. The three requests share one
 * set of types, entities::kPaymentMethodTypes, so a type that can be created can also be set by an
 * update and searched for. The Contract specializations carry the rules: creation requires an
 * organization, a name and a type, while an update and a list require nothing.
 */
#pragma once
// Wire records of the payment-method endpoints. A method is answered as the stored record
// (entities::PaymentMethod).
#include <optional>
#include <string>
#include <vector>

#include "entities/payment_method.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::contract {

using entities::PaymentMethodType;

struct CreatePaymentMethodRequest {
    Uuid organization_id;
    std::string name;
    PaymentMethodType type;
    std::optional<std::string> processor;
    std::optional<Json> configuration;
    // Optional so that a body without the key can be told from one that asks for an inactive
    // method with false.
    std::optional<bool> is_active;
};

// There is no organization_id among these members, so an update cannot carry a move to another
// organization.
struct UpdatePaymentMethodRequest {
    std::optional<std::string> name;
    std::optional<PaymentMethodType> type;
    std::optional<std::string> processor;
    std::optional<Json> configuration;
    std::optional<bool> is_active;
};

// Filled from the query string.
struct ListPaymentMethodsRequest {
    std::optional<Uuid> organization_id;
    std::optional<PaymentMethodType> type;
    std::optional<bool> is_active;
    // A plain string, so an empty search and a search that was not sent look the same, unlike the
    // optional filters above.
    std::string search;
    int64_t page = 1;
    int64_t limit = 10;
};

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::CreatePaymentMethodRequest> {
    using T = contract::CreatePaymentMethodRequest;
    static constexpr std::string_view kName = "CreatePaymentMethodRequest";
    // A name of 100 characters passes and one of 101 fails. configuration is free-form JSON and
    // has no rule here, so its content is not checked at this point.
    static constexpr auto kFields = std::make_tuple(
        F("organization_id", "OrganizationID", &T::organization_id, "required"),
        F("name", "Name", &T::name, "required,min=1,max=100"),
        F("type", "Type", &T::type, Rules("required").OneOf(entities::kPaymentMethodTypes)),
        F("processor", "Processor", &T::processor, "omitempty,max=100"),
        F("configuration", "Configuration", &T::configuration), F("is_active", "IsActive", &T::is_active));
};

template <>
struct Contract<contract::UpdatePaymentMethodRequest> {
    using T = contract::UpdatePaymentMethodRequest;
    static constexpr std::string_view kName = "UpdatePaymentMethodRequest";
    // The same limits as at creation, with "omitempty" in place of "required": a member that is
    // left out passes, and one that is sent has to meet the limit. Change both tuples together, or
    // an update could store what creation refuses.
    static constexpr auto kFields = std::make_tuple(
        F("name", "Name", &T::name, "omitempty,min=1,max=100"),
        F("type", "Type", &T::type, Rules("omitempty").OneOf(entities::kPaymentMethodTypes)),
        F("processor", "Processor", &T::processor, "omitempty,max=100"),
        F("configuration", "Configuration", &T::configuration), F("is_active", "IsActive", &T::is_active));
};

template <>
struct Contract<contract::ListPaymentMethodsRequest> {
    using T = contract::ListPaymentMethodsRequest;
    static constexpr std::string_view kName = "ListPaymentMethodsRequest";
    // page and limit need no "omitempty" because their defaults 1 and 10 already meet the rules. A
    // page of 0 fails, and so does a limit of 101. These are the same ranges as in PageQuery.
    static constexpr auto kFields = std::make_tuple(
        F("organization_id", "OrganizationID", &T::organization_id),
        F("type", "Type", &T::type, Rules("omitempty").OneOf(entities::kPaymentMethodTypes)),
        F("is_active", "IsActive", &T::is_active), F("search", "Search", &T::search),
        F("page", "Page", &T::page, "min=1"), F("limit", "Limit", &T::limit, "min=1,max=100"));
};

}  // namespace pos::binding

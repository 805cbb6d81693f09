// The ways an organization takes money at the till: processor::Crud's five routes in the
// envelope's words, and the active ones by organization.
#include "constants/error_codes.hpp"
#include "contract/payment_method_contract.hpp"
#include "handler/crud.hpp"
#include "repository/tenant_tables.hpp"

namespace pos::handler {
namespace {

using constants::kCodeMissingInput;
using constants::kCodeOutOfSet;
using contract::CreatePaymentMethodRequest;
using contract::ListPaymentMethodsRequest;
using contract::UpdatePaymentMethodRequest;
using validator::Check;
using validator::Invalid;
using validator::IsBlank;

constexpr std::string_view kHandler = "PaymentMethodHandler";
constexpr std::string_view kEntity = "payment_method";

// Only views are passed on to Op, so the arguments must be string literals or text that lives
// equally long. The success text is left out and keeps its default.
constexpr Op Envelope(std::string_view method, std::string_view code, std::string_view failure) {
    return Op{kHandler, method, Family::Envelope, code, kEntity, failure};
}

// Shared by the create and update checks. Blank is tested before membership, so a missing type is
// reported with kCodeMissingInput and one that has text but is unknown with kCodeOutOfSet. An
// empty result means the type passed.
Check Type(const std::string& type) {
    if (IsBlank(type)) return Invalid("payment method type is required", kCodeMissingInput, "type");
    if (!entities::kPaymentMethodTypes.Contains(type))
        return Invalid("invalid payment method type", kCodeOutOfSet, "type");
    return std::nullopt;
}

// The compile-time description that MountCrud and processor::Crud are instantiated with. They look
// up its types, texts and functions by name, so a member cannot be renamed here alone. For a
// listing, Query fills the request from the URL, Validate checks it and Filter turns whatever is
// set into conditions.
struct PaymentMethods {
    using Entity = entities::PaymentMethod;
    using Create = CreatePaymentMethodRequest;
    using Update = UpdatePaymentMethodRequest;
    using List = ListPaymentMethodsRequest;
    static constexpr std::string_view kNoun = "payment method";
    static constexpr std::string_view kNouns = "payment methods";
    static constexpr contract::Key kRows = "payment_methods";
    static constexpr std::string_view kOrder = {};  // never ordered
    static constexpr processor::Unique kUnique{&Entity::name, "name", "payment_method_name_taken"};

    // Filled by position: create, list, get, update, delete, then the three texts. Two swapped
    // operations would still compile but carry each other's codes and log texts.
    static constexpr CrudOps kOps{
        Envelope("CreatePaymentMethod", "PAYMENT_METHOD_CREATE_ERROR",
                 "Failed to create payment method from service"),
        Envelope("ListPaymentMethods", "PAYMENT_METHOD_LIST_ERROR",
                 "Failed to list payment methods from service"),
        Envelope("GetPaymentMethod", "PAYMENT_METHOD_NOT_FOUND", "Failed to get payment method from service"),
        Envelope("UpdatePaymentMethod", "PAYMENT_METHOD_UPDATE_ERROR",
                 "Failed to update payment method from service"),
        Envelope("DeletePaymentMethod", "PAYMENT_METHOD_DELETE_ERROR",
                 "Failed to delete payment method from service"),
        "Invalid payment method ID",
        "Payment method deleted successfully",
        "Invalid request body",
    };

    static Check Validate(const Create& req) {
        if (auto bad = validator::CheckRules(req)) return bad;
        if (IsBlank(req.name)) return Invalid("payment method name is required", kCodeMissingInput, "name");
        return Type(req.type);
    }
    // Fields of an update are optional: an absent name or type is not checked, while a name that
    // is sent may not be blank. A body holding only a valid type therefore needs no name.
    static Check Validate(const Update& req) {
        if (auto bad = validator::CheckRules(req)) return bad;
        if (req.name && IsBlank(*req.name))
            return Invalid("payment method name is required", kCodeMissingInput, "name");
        return req.type ? Type(*req.type) : std::nullopt;
    }
    static Check Validate(const List& req) {
        if (auto bad = validator::CheckRules(req)) return bad;
        if (req.page <= 0) return Invalid("page number must be greater than 0", kCodeOutOfSet, "page");
        // Both ends are allowed: 1 and 100 pass, while 0 and 101 are refused rather than clamped.
        if (req.limit < 1 || req.limit > 100)
            return Invalid("limit must be between 1 and 100", kCodeOutOfSet, "limit");
        if (req.type && !entities::kPaymentMethodTypes.Contains(*req.type))
            return Invalid("invalid payment method type", kCodeOutOfSet, "type");
        return std::nullopt;
    }
    static void Query(const http::Context& c, List& req) {
        req.search = c.Query("search");
        // An empty type parameter counts as no filter, so the set check in Validate is skipped for
        // it.
        if (auto type = c.Query("type"); !type.empty()) req.type = type;
        if (auto v = util::ParseBool(c.Query("is_active"))) req.is_active = *v;
    }
    static void Filter(const List& req, repository::ScopedWhere& w) {
        if (req.type) w.Eq("type", db::P(*req.type));
        if (req.is_active) w.Eq("is_active", db::P(*req.is_active));
        if (!req.search.empty()) {
            std::string pattern = db::Contains(req.search);
            // The condition has two placeholders, so the same pattern is bound twice. ILIKE
            // ignores case, so a search for "card" also finds a method named "Debit Card".
            w.Cond("name ILIKE ? OR processor ILIKE ?", {db::P(pattern), db::P(pattern)});
        }
    }
};

constexpr Op kActive = Envelope("GetActivePaymentMethodsByOrganization", "PAYMENT_METHOD_LIST_ERROR",
                                "Failed to get active payment methods from service");

void Active(processor::Crud<PaymentMethods>& methods, http::Context& c) {
    Answer a(c, kActive);
    // The path names the organization; only the caller's own is served, another one is missing
    // (both answered as a malformed id under the default version).
    auto org = Uuid::Parse(c.Param("organization_id"));
    if (!org)
        return a.Fail(errors::Invalid("Invalid organization ID", check_code::kIdentifier, "organization_id")
                          .WithLegacy(constants::kCodeMalformed),
                      "Invalid organization ID");
    // Nothing is looked up for another organization's id, so the answer does not tell whether that
    // organization exists.
    if (*org != a.ctx().caller.OrganizationID)
        return a.Fail(errors::NotFound("Invalid organization ID", "organization_not_found")
                          .WithLegacy(constants::kCodeMalformed),
                      "Invalid organization ID");
    // The parsed id is not passed on: after the comparison it equals the caller's organization,
    // and Find receives the caller through the context.
    a(methods.Find(
        a.ctx(), [](repository::ScopedWhere& w) { w.Eq("is_active", db::P(true)); },
        "failed to get active payment methods"));
}

}  // namespace

void MountPaymentMethods(app::Wire& w) {
    // The guards are given as pointers to members of Routes, since no Routes object exists yet at
    // this point. The returned processor is captured by reference below, so it must live as long
    // as the routes.
    auto& methods = MountCrud<PaymentMethods>(
        w, "/payment-methods", {.read = &http::Routes::till, .write = &http::Routes::admin_or_manager});
    w.Routes([&methods](http::Routes& r) {
        r.authed.Group("/payment-methods", {r.till})
            .GET("/organization/:organization_id/active",
                 [&methods](http::Context& c) { Active(methods, c); });
    });
}

}  // namespace pos::handler

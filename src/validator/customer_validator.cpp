/*
 * Checks customer requests and normalises them in place, so callers go on with the trimmed and
 * lower-cased values. Each method runs the struct rules first, on the text as it was sent; a value
 * can pass them and still be refused once trimmed. Checking stops at the first failure, which can
 * leave earlier fields changed and later ones untouched. The request pointer must not be null.
 */
#include "validator/customer_validator.hpp"

#include "validator/struct_rules.hpp"

namespace pos::validator {
namespace {

// Code for struct rule failures; the tests written out below answer with more specific codes.
constexpr std::string_view kValidationError = "VALIDATION_ERROR";

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative for UTF-8 bytes, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Trims the value in place, then refuses it blank or longer than `max` bytes.
Check Text(std::string& value, std::string_view field, size_t max, std::string_view code) {
    // Trimming comes before both tests, so outer spaces do not count: 20 bytes with a space at
    // each end pass a max of 20.
    value = Trim(value);
    if (value.empty())
        return Invalid(fmt::format("{} cannot be empty or whitespace only", field), code, std::string(field));
    if (value.size() > max)
        return Invalid(fmt::format("{} cannot exceed {} characters", field, max), code, std::string(field));
    return std::nullopt;
}

Check Email(std::string& email) {
    email = Lower(email);
    return Text(email, "email", 255, "INVALID_EMAIL");
}

// A template because the create and update requests are separate types with the same three
// optional fields. An absent field is skipped, but a present one must not be blank.
template <class Req>
Check OptionalFields(Req& req) {
    if (req.email)
        if (auto bad = Email(*req.email)) return bad;
    if (req.phone)
        if (auto bad = Text(*req.phone, "phone", 20, "INVALID_PHONE")) return bad;
    if (req.address)
        if (auto bad = Text(*req.address, "address", 500, "INVALID_ADDRESS")) return bad;
    return std::nullopt;
}

}  // namespace

Check CustomerValidator::ValidateCreateCustomerRequest(contract::CreateCustomerRequest* req) const {
    if (auto bad = CheckRules(*req, kValidationError)) return bad;
    if (auto bad = Text(req->name, "name", 255, "INVALID_NAME")) return bad;
    return OptionalFields(*req);
}

Check CustomerValidator::ValidateUpdateCustomerRequest(contract::UpdateCustomerRequest* req) const {
    if (auto bad = CheckRules(*req, kValidationError)) return bad;
    if (!req->name && !req->email && !req->phone && !req->address && !req->is_active)
        return Invalid("at least one field must be provided for update", "MISSING_FIELDS");
    if (req->name)
        if (auto bad = Text(*req->name, "name", 255, "INVALID_NAME")) return bad;
    return OptionalFields(*req);
}

Check CustomerValidator::ValidateListCustomersRequest(contract::ListCustomersRequest* req) const {
    if (auto bad = CheckRules(*req, kValidationError)) return bad;
    // A search of spaces only is trimmed to nothing and passes. The sort words below differ:
    // spaces only become "", which is not an accepted word.
    if (!req->search.empty()) {
        req->search = Trim(req->search);
        if (req->search.size() > 100)
            return Invalid("search term cannot exceed 100 characters", "INVALID_SEARCH", "search");
    }
    if (!req->sort_by.empty()) {
        // " Created_At " becomes "created_at" here; the comparisons below know only lower case.
        req->sort_by = Lower(Trim(req->sort_by));
        const auto& s = req->sort_by;
        if (s != "name" && s != "email" && s != "created_at" && s != "updated_at")
            return Invalid("invalid sort field", "INVALID_SORT_FIELD");
    }
    if (!req->sort_order.empty()) {
        req->sort_order = Lower(Trim(req->sort_order));
        if (req->sort_order != "asc" && req->sort_order != "desc")
            return Invalid("sort order must be 'asc' or 'desc'", "INVALID_SORT_ORDER");
    }
    return std::nullopt;
}

Check CustomerValidator::ValidateSetDefaultCustomerRequest(contract::SetDefaultCustomerRequest* req) const {
    return CheckRules(*req, kValidationError);
}

}  // namespace pos::validator

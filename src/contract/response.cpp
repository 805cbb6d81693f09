/*
 * Renders the answer records as ordered JSON, assigning keys in the order they are meant to
 * appear. The Response envelope writes success, data and errors every time, while SuccessResponse
 * and ErrorResponse leave out a payload that holds nothing. BuildErrorResponse fills an envelope,
 * whose ToJson then renders its errors one by one.
 */
#include "contract/response.hpp"

#include <fmt/format.h>

namespace pos::contract {

std::string ResponseError::Error() const { return fmt::format("{}: {}: {}", code_, entity_, cause_); }

OrderedJson ResponseError::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["code"] = code_;
    j["entity"] = entity_;
    j["cause"] = cause_;
    return j;
}

OrderedJson Response::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["success"] = success_;
    j["data"] = data_;
    // An unset list becomes null, but a list that is set and empty becomes [].
    if (errors_) {
        OrderedJson arr = OrderedJson::array();
        for (const auto& e : *errors_) arr.push_back(e.ToJson());
        j["errors"] = std::move(arr);
    } else {
        j["errors"] = nullptr;
    }
    return j;
}

Response BuildErrorResponse(std::vector<ResponseError> errors) {
    Response r;
    r.SetSuccess(false);
    r.SetErrors(std::move(errors));
    return r;
}

OrderedJson SuccessResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["message"] = message;
    // Only null drops the key: an empty object or array is still written, unlike details in
    // ErrorResponse.
    if (!data.is_null()) j["data"] = data;
    return j;
}

OrderedJson ErrorResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["error"] = error;
    j["message"] = message;
    // empty() is false for a number, boolean or string, so such details are written as they are.
    if (!details.is_null() && !details.empty()) j["details"] = details;
    j["code"] = code;
    return j;
}

OrderedJson PaginationResponse::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["total_count"] = total_count;
    j["page"] = page;
    j["limit"] = limit;
    j["total_pages"] = total_pages;
    return j;
}

}  // namespace pos::contract

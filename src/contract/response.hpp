/*
 * Holds the JSON shapes that answers are built from: an envelope with a success flag, data and a
 * list of errors, plus plain records for a message, an error and page counts. A good answer starts
 * at Response::Success, a failed one at BuildErrorResponse or its one-error shorthand
 * ErrorEnvelope. Each type then turns itself into OrderedJson through its ToJson.
 */
#pragma once
// The answer shapes of the API.
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace pos::contract {

class ResponseError {
public:
    ResponseError() = default;
    ResponseError(std::string code, std::string entity, std::string cause)
        : code_(std::move(code)), entity_(std::move(entity)), cause_(std::move(cause)) {}

    const std::string& GetCode() const { return code_; }
    const std::string& GetEntity() const { return entity_; }
    const std::string& GetCause() const { return cause_; }
    // "<code>: <entity>: <cause>"
    std::string Error() const;
    OrderedJson ToJson() const;

private:
    std::string code_, entity_, cause_;
};

class Response {
public:
    // A default envelope is already a failed one: success is false, data is null and no error list
    // is set.
    Response() = default;
    static Response Success(OrderedJson data) {
        Response r;
        r.success_ = true;
        r.data_ = std::move(data);
        return r;
    }

    bool GetSuccess() const { return success_; }
    const OrderedJson& GetData() const { return data_; }
    // The list has three states: unset, set but empty, and filled. HasErrors gives false for the
    // first two, so use this getter where they must be told apart.
    const std::optional<std::vector<ResponseError>>& GetErrors() const { return errors_; }
    bool HasErrors() const { return errors_ && !errors_->empty(); }

    // The setters are independent: SetErrors leaves the success flag and the data as they were, so
    // a caller changing the outcome must set each part.
    void SetSuccess(bool s) { success_ = s; }
    void SetData(OrderedJson d) { data_ = std::move(d); }
    void SetErrors(std::optional<std::vector<ResponseError>> e) { errors_ = std::move(e); }

    OrderedJson ToJson() const;

private:
    bool success_ = false;
    OrderedJson data_;  // null when absent
    std::optional<std::vector<ResponseError>> errors_;
};

// A failed envelope carrying the given errors.
Response BuildErrorResponse(std::vector<ResponseError> errors);
// Shorthand for the common one-error failure.
inline Response ErrorEnvelope(std::string code, std::string entity, std::string cause) {
    return BuildErrorResponse({ResponseError(std::move(code), std::move(entity), std::move(cause))});
}

struct SuccessResponse {
    std::string message;
    OrderedJson data;  // omitted when null
    OrderedJson ToJson() const;
};

struct ErrorResponse {
    std::string error;
    std::string message;
    Json details;  // omitted when null or empty
    int code = 0;
    OrderedJson ToJson() const;
};

// total_pages is a stored number, not derived from total_count and limit, so whoever fills the
// record must keep the three consistent.
struct PaginationResponse {
    int64_t total_count = 0;
    int64_t page = 0;
    int64_t limit = 0;
    int64_t total_pages = 0;
    OrderedJson ToJson() const;
};

}  // namespace pos::contract

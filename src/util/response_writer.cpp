/*
 * Turns a result envelope into JSON text and hands it to the request context with an HTTP status.
 * HandleResponse derives the status and passes the envelope's parts to WriteResponse, which
 * assembles a fresh envelope and serialises it. FailureBody returns such text without needing a
 * context, and WriteJson sends a body with no envelope.
 */
#include "util/response_writer.hpp"

#include "constants/error_codes.hpp"

namespace pos::util {

int StatusFor(const contract::Response& response) {
    if (response.GetSuccess()) return 200;
    const auto& errs = response.GetErrors();
    if (errs && !errs->empty()) return constants::HttpErrorMap(errs->front().GetCode()).value_or(500);
    // A failure whose error list is absent or empty ends here.
    return 500;
}

void HandleResponse(http::Context& c, const contract::Response& response, std::string_view method_name) {
    WriteResponse(c, response.GetSuccess(), response.GetData(), response.GetErrors(), StatusFor(response),
                  method_name);
}

void WriteResponse(http::Context& c, bool success, const OrderedJson& data,
                   const std::optional<std::vector<contract::ResponseError>>& errors, int status,
                   std::string_view method_name) {
    contract::Response r;
    r.SetSuccess(success);
    r.SetData(data);
    r.SetErrors(errors);
    std::string body;
    try {
        body = json::Dump(r.ToJson());
    } catch (const std::exception& e) {
        logger::NonContext().Errorf(nullptr, "{} unable to marshal json response {}", method_name, e.what());
        // The status is still sent, with an empty body under it.
        body.clear();
    }
    c.Write(status, std::move(body));
}

std::string FailureBody(std::string_view code, std::string_view entity, std::string_view cause) {
    contract::Response r;
    r.SetSuccess(false);
    r.SetData(nullptr);
    r.SetErrors(std::vector<contract::ResponseError>{
        contract::ResponseError(std::string(code), std::string(entity), std::string(cause))});
    // Unlike in WriteResponse, an exception from serialising reaches the caller.
    return json::Dump(r.ToJson());
}

void WriteJson(http::Context& c, int status, const OrderedJson& body) { c.Write(status, json::Dump(body)); }
void WriteJson(http::Context& c, int status, const Json& body) { c.Write(status, json::Dump(body)); }

}  // namespace pos::util

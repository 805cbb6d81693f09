/*
 * Writes one operation's responses and, for some of them, its log line. Refused requests become
 * error envelopes sent through util::HandleResponse, successful data is written directly with
 * status 200, and the message and error-body forms send their own JSON shapes. Whether a line is
 * logged depends on the form, so choosing another overload can change the log as well as the body.
 */
#include "handler/reply.hpp"

namespace pos::handler {

void Reply::Envelope(const contract::Response& r, std::string_view failure, std::string_view success) {
    if (r.HasErrors()) {
        // Only the first error is logged, while the whole response is passed on to the client.
        Error first(r.GetErrors()->front().Error());
        LogError(&first, failure);
        return util::HandleResponse(c_, r, method_);
    }
    LogInfo(success);
    if (!r.GetSuccess()) return util::HandleResponse(c_, r, method_);
    Data(r.GetData());
}

void Reply::RequestFailed(std::string_view code, std::string cause, std::string_view log_text,
                          const Error* err, std::string_view entity) {
    LogError(err, log_text);
    util::HandleResponse(
        c_, contract::ErrorEnvelope(std::string(code), std::string(entity), std::move(cause)), method_);
}

void Reply::InvalidUnlogged(const validator::ValidationError& v) {
    util::HandleResponse(c_, contract::ErrorEnvelope(std::string(v.code), "request", v.message), method_);
}

// The status is used twice, for the HTTP answer and inside the body, so the two cannot disagree.
// This overload logs nothing, unlike the one that takes an ErrorResponse.
void Reply::ErrorBody(int status, std::string error, std::string message, pos::Json details) {
    Json(status,
         contract::ErrorResponse{std::move(error), std::move(message), std::move(details), status}.ToJson());
}

void Reply::Message(std::string message) {
    Json(200, contract::SuccessResponse{std::move(message), nullptr}.ToJson());
}

void Reply::Failure(std::string_view code, std::string cause) {
    util::HandleResponse(c_, contract::ErrorEnvelope(std::string(code), method_, std::move(cause)), method_);
}

std::optional<Uuid> Reply::PathID(std::string_view param, std::string_view message) {
    auto id = Uuid::Parse(c_.Param(param));
    if (!id) RequestFailed(constants::kCodeMalformed, std::string(message), message);
    return id;
}

void Reply::Outcome(const Status& result, const OrderedJson& data, std::string_view failure,
                    std::string_view code, std::string_view entity) {
    if (!result) return RequestFailed(code, result.error().Message(), failure, &result.error(), entity);
    Data(data);
}

// The envelope HandleResponse writes, without copying the payload into a tree first.
void Reply::Data(const OrderedJson& data) {
    std::string body;
    // The fixed text around the data takes 23 bytes before it and 15 after, 38 in all, so 48
    // leaves 10 to spare. Reserving only saves regrowth; the output is the same without it.
    if (data.is_binary()) body.reserve(data.get_binary().size() + 48);
    body += "{\"success\":true,\"data\":";
    json::DumpTo(body, data);
    body += ",\"errors\":null}";
    c_.Write(200, std::move(body));
}

void Reply::Message(int status, std::string message, OrderedJson data) {
    util::WriteJson(c_, status, contract::SuccessResponse{std::move(message), std::move(data)}.ToJson());
}

void Reply::ErrorBody(int status, contract::ErrorResponse body, std::string_view log_text, const Error* err) {
    LogError(err, log_text);
    util::WriteJson(c_, status, body.ToJson());
}

}  // namespace pos::handler

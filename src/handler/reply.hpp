#pragma once
// The one way a handler answers. Codes map to statuses in constants::HttpErrorMap (through
// util::HandleResponse); every envelope, log line and status a handler writes goes through a
// Reply bound to its operation, so the wording "<Handler>::<Method> -> <text>" and the
// request's logger (with its correlation id) are the same everywhere.
#include <optional>
#include <string>
#include <string_view>

#include "constants/error_codes.hpp"
#include "contract/response.hpp"
#include "http/context.hpp"
#include "util/binding.hpp"
#include "util/response_writer.hpp"
#include "util/uuid.hpp"
#include "validator/validation.hpp"

namespace pos::handler {

class Reply {
public:
    Reply(http::Context& c, std::string_view handler, std::string_view op)
        : c_(c), method_(fmt::format("{}::{}", handler, op)) {}

    http::Context& http() { return c_; }
    const Ctx& ctx() { return c_.RequestCtx(); }
    const std::string& Method() const { return method_; }

    // Passes the service's envelope on: the first error is logged with `failure`, a success at
    // info level with `success`.
    void Envelope(const contract::Response& r, std::string_view failure,
                  std::string_view success = "Success");

    // A failed request check, answered as an envelope with the given code and entity.
    void RequestFailed(std::string_view code, std::string cause, std::string_view log_text,
                       const Error* err = nullptr, std::string_view entity = "request");
    void Invalid(const validator::ValidationError& v,
                 std::string_view log_text = "request validation failed") {
        RequestFailed(v.code, v.message, log_text);
    }

    // A failed check answered without a log line: the public sign-up leaves its refusals to
    // the client.
    void InvalidUnlogged(const validator::ValidationError& v);

    // The body bound to T, or nullopt after answering 303 with the binder's message (or
    // `message` when the operation words it itself, unless a value was beyond its column).
    template <class T>
    std::optional<T> Bind(std::optional<std::string_view> message = std::nullopt) {
        auto req = binding::Bind<T>(c_.request.body);
        if (req) return std::move(*req);
        const bool own_words = message && !req.error().Is(binding::kColumnLimitTag);
        RequestFailed(constants::kCodeMissingInput, own_words ? std::string(*message) : req.error().Message(),
                      "request binding failed", &req.error());
        return std::nullopt;
    }

    // A path identifier, or nullopt after answering 310 with `message`.
    std::optional<Uuid> PathID(std::string_view param, std::string_view message);

    // Shapes outside the envelope (the auth and transformer families).
    void Json(int status, const OrderedJson& body) { util::WriteJson(c_, status, body); }
    void Json(int status, const pos::Json& body) { util::WriteJson(c_, status, body); }

    // For services that hand back the record or their error rather than an envelope (customers):
    // the error goes out as one envelope error with `code` and `entity`, logged with `failure`;
    // the record (for a Status, `data`) as the envelope's data, with no log line.
    template <class T>
    void Outcome(const pos::Result<T>& result, std::string_view failure, std::string_view code,
                 std::string_view entity) {
        if (!result) return RequestFailed(code, result.error().Message(), failure, &result.error(), entity);
        Data(json::RawOf(*result));
    }
    void Outcome(const Status& result, const OrderedJson& data, std::string_view failure,
                 std::string_view code, std::string_view entity);
    // The success envelope around `data`, not logged.
    void Data(const OrderedJson& data);

    // The SuccessResponse / ErrorResponse family (printer settings): {"message","data"} on success,
    // not logged; a failure logged with `log_text` and answered with `body`.
    void Message(int status, std::string message, OrderedJson data);
    void ErrorBody(int status, contract::ErrorResponse body, std::string_view log_text,
                   const Error* err = nullptr);
    // The payload families (authentication, users) answer failures as
    // {"error","message","details","code"} with the status as the code, and successes as the
    // record itself or as {"message"}.
    void ErrorBody(int status, std::string error, std::string message, pos::Json details = nullptr);
    void Message(std::string message);
    template <class T>
    void Record(int status, const T& record) {
        std::string body;
        json::Writer w(body);
        w.Value(record);
        c_.Write(status, std::move(body));
    }
    // The result-or-error families (orders): the record as a successful envelope's data, written
    // straight into the body, or one error whose entity is the operation itself. Neither writes
    // a log line.
    template <class T>
    void Success(const T& record) {
        std::string body = "{\"success\":true,\"data\":";
        json::Writer(body).Value(record);
        body += ",\"errors\":null}";
        c_.Write(200, std::move(body));
    }
    void Failure(std::string_view code, std::string cause);

    void LogError(const Error* err, std::string_view text) {
        ctx().log.Errorf(err, "{} -> {}", method_, text);
    }
    void LogInfo(std::string_view text) { ctx().log.Infof("{} -> {}", method_, text); }

private:
    http::Context& c_;
    std::string method_;
};

}  // namespace pos::handler

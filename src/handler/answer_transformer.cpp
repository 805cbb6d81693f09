#include "handler/answer_families.hpp"
#include "http/legacy_body.hpp"
#include "processor/file_storage.hpp"

namespace pos::handler::family {
namespace {

// A request check's words; its error says what exactly was wrong.
constexpr struct {
    std::string_view code, message;
} kChecks[] = {
    {check_code::kMissing, "File is required"},
    {check_code::kRule, "Validation failed"},
    {check_code::kIdentifier, "Invalid file ID"},
    {check_code::kBody, "Invalid request body"},
};

// {"error","message","success"}, keys sorted.
void WriteError(Answer& a, int status, std::string_view message, const std::string& error) {
    Json body = Json::object();
    body["error"] = error;
    body["message"] = message;
    body["success"] = false;
    a.http().Write(status, json::Dump(body));
}

}  // namespace

void FailTransformer(Answer& a, const Error& e, std::string_view log_text) {
    if (e.Kind() == ErrorKind::Invalid)
        for (const auto& check : kChecks)
            if (e.Code() == check.code) {
                if (!log_text.empty()) a.LogError(&e, log_text);
                return WriteError(a, 400, check.message, e.Message());
            }
    // The operation's own failure, its text behind the operation's context.
    const Op& op = a.op();
    const Error failed = Error::Wrap(op.failure, e);
    a.LogError(&failed, op.failure);
    if (e.Code() == processor::kStoreUnavailable) {
        // Like the database's outages: the store's fault, worth a retry, and named as such.
        a.http().SetHeader("Retry-After", "1");
        return a.http().Write(503, http::EnvelopeFailure("503", "object_store", "object store unavailable"));
    }
    WriteError(a, 500, op.fail_message, failed.Message());
}

// {"data","message","success"}, keys sorted; the record's own keys in its order.
void DoneTransformer(Answer& a, const OrderedJson& data) {
    OrderedJson body = OrderedJson::object();
    body["data"] = data;
    body["message"] = a.op().done_message;
    body["success"] = true;
    a.http().Write(a.op().success_status, json::Dump(body));
}

}  // namespace pos::handler::family

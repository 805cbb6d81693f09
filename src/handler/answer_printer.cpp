#include "handler/answer_families.hpp"
#include "http/legacy_body.hpp"

namespace pos::handler::family {
namespace {

// {"error","message","code":0}: this family's error bodies carry code 0 and no details.
void WritePrinterError(Answer& a, int status, std::string_view error, const std::string& message) {
    OrderedJson body = OrderedJson::object();
    body["error"] = error;
    body["message"] = message;
    body["code"] = 0;
    a.http().Write(status, json::Dump(body));
}

// What a failed request check is called: "Invalid request body", or "Invalid outlet ID" for
// the path's outlet_id.
std::string CheckTitle(const Error& e) {
    if (e.Code() != check_code::kIdentifier || e.Field().empty()) return "Invalid request body";
    std::string noun = e.Field();
    if (noun.ends_with("_id")) noun.resize(noun.size() - 3);
    for (char& ch : noun)
        if (ch == '_') ch = ' ';
    return fmt::format("Invalid {} ID", noun);
}

}  // namespace

// Request checks answer 400 under their own title; anything else 500 under the operation's
// failure line, with the error's text as the message.
void FailPrinter(Answer& a, const Error& e, std::string_view log_text) {
    if (e.Kind() == ErrorKind::Invalid) {
        if (!log_text.empty()) a.LogError(nullptr, log_text);
        return WritePrinterError(a, 400, CheckTitle(e), e.Message());
    }
    a.LogError(&e, a.op().failure);
    WritePrinterError(a, 500, a.op().failure, e.Message());
}

// {"message":"","data":...}
void DonePrinter(Answer& a, const OrderedJson& data) {
    OrderedJson body = OrderedJson::object();
    body["message"] = "";
    body["data"] = data;
    a.http().Write(a.op().success_status, json::Dump(body));
}

}  // namespace pos::handler::family

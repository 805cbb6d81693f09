#include "handler/answer_operation.hpp"

#include "handler/answer_families.hpp"

namespace pos::handler {

std::string UuidFailure(std::string_view text) {
    const size_t n = text.size();
    if (n == 32 || n == 36 || n == 38 || n == 45) return "invalid UUID format";
    return fmt::format("invalid UUID length: {}", n);
}

}  // namespace pos::handler

namespace pos::handler::family {

// One envelope error whose entity is the operation ("OrderHandler::CreateOrder"), with the message
// as the cause. A path id or a body that did not bind has the family's own code; a request check
// that names a code keeps it (a validator's numeric code, answered 400); everything the operation
// says, whatever its kind, is "internal_error" (500). Nothing is logged, as the family never did.
void FailOperation(Answer& a, const Error& e, std::string_view /*log_text*/) {
    std::string_view code = operation_code::kInternal;
    const std::string_view check = e.Kind() == ErrorKind::Invalid ? e.Code() : std::string_view{};
    if (check == check_code::kIdentifier) {
        // Without words of the operation's own, the UUID parser's.
        if (e.Message().empty())
            return WriteEnvelopeError(a, operation_code::kInvalidID, a.Method(),
                                      UuidFailure(a.http().Param(e.Field())));
        code = operation_code::kInvalidID;
    } else if (check == check_code::kBody) {
        code = operation_code::kInvalidRequest;
    } else if (!e.Legacy().empty()) {
        code = e.Legacy();
    }
    WriteEnvelopeError(a, code, a.Method(), e.Message());
}

void DoneOperation(Answer& a, const OrderedJson& data) { WriteEnvelopeData(a, data); }

}  // namespace pos::handler::family

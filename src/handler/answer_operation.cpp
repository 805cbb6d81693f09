#include "handler/answer_families.hpp"

namespace pos::handler::family {

// Not used by any route yet.
void FailOperation(Answer& a, const Error& e, std::string_view log_text) { FailEnvelope(a, e, log_text); }
void DoneOperation(Answer& a, const OrderedJson& data) { DoneEnvelope(a, data); }

}  // namespace pos::handler::family

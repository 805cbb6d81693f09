#pragma once
// Each route family's words under the default API version: one pair per family, dispatched from
// answer.cpp. `log_text` is the request check's log line (empty for the operation's own
// failures, which log with the operation's failure line).
#include "handler/answer.hpp"

namespace pos::handler::family {

// Shared by the envelope families.
void WriteEnvelopeError(Answer& a, std::string_view code, std::string_view entity, const std::string& cause);
void WriteEnvelopeData(Answer& a, const OrderedJson& data);

void FailEnvelope(Answer& a, const Error& e, std::string_view log_text);
void DoneEnvelope(Answer& a, const OrderedJson& data);

void FailOperation(Answer& a, const Error& e, std::string_view log_text);
void DoneOperation(Answer& a, const OrderedJson& data);

void FailPayload(Answer& a, const Error& e, std::string_view log_text);
void DonePayload(Answer& a, const OrderedJson& data);
void FailAuth(Answer& a, const Error& e, std::string_view log_text);

void FailPrinter(Answer& a, const Error& e, std::string_view log_text);
void DonePrinter(Answer& a, const OrderedJson& data);

void FailTransformer(Answer& a, const Error& e, std::string_view log_text);
void DoneTransformer(Answer& a, const OrderedJson& data);

void FailHonest(Answer& a, const Error& e, std::string_view log_text);
void DoneHonest(Answer& a, const OrderedJson& data);
void FailResource(Answer& a, const Error& e, std::string_view log_text);

}  // namespace pos::handler::family

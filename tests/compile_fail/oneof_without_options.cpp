// A oneof with only spaces after it would refuse every value.
// expect: rule_error::oneof_needs_options
#include "util/binding.hpp"

struct Probe {
    std::string type;
};
template <>
struct pos::binding::Contract<Probe> {
    static constexpr std::string_view kName = "Probe";
    static constexpr auto kFields = std::make_tuple(F("type", "Type", &Probe::type, "omitempty,oneof= "));
};

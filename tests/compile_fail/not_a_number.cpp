// A bound that is not a number must stop the build, not compare with nothing.
// expect: rule_error::argument_is_not_a_number
#include "util/binding.hpp"

struct Probe {
    std::string name;
};
template <>
struct pos::binding::Contract<Probe> {
    static constexpr std::string_view kName = "Probe";
    static constexpr auto kFields = std::make_tuple(F("name", "Name", &Probe::name, "required,max=abc"));
};

// "min=" with nothing after it must stop the build.
// expect: rule_error::tag_needs_an_argument
#include "util/binding.hpp"

struct Probe {
    std::string name;
};
template <>
struct pos::binding::Contract<Probe> {
    static constexpr std::string_view kName = "Probe";
    static constexpr auto kFields = std::make_tuple(F("name", "Name", &Probe::name, "omitempty,min="));
};

// A misspelt tag ("mni" for "min") must stop the build, not pass every value.
// expect: rule_error::unknown_tag
#include "util/binding.hpp"

struct Probe {
    std::string name;
};
template <>
struct pos::binding::Contract<Probe> {
    static constexpr std::string_view kName = "Probe";
    static constexpr auto kFields = std::make_tuple(F("name", "Name", &Probe::name, "required,mni=1"));
};

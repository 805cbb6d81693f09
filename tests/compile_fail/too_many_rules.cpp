// A rule list longer than a field's fixed capacity must stop the build, not lose its tail.
// expect: rule_error::too_many_rules
#include "util/binding.hpp"

struct Probe {
    int count = 0;
};
template <>
struct pos::binding::Contract<Probe> {
    static constexpr std::string_view kName = "Probe";
    static constexpr auto kFields = std::make_tuple(
        F("count", "Count", &Probe::count, "required,gte=0,gt=-1,lte=9,lt=10,ne=5,min=0,max=9,len=3"));
};

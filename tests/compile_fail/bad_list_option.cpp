// An option with a space in a named list could never match one word.
// expect: rule_error::option_is_empty_or_has_a_space_or_comma
#include "util/binding.hpp"

inline constexpr pos::binding::ValueList kTypes{"cash", "digital wallet"};

#pragma once
// Struct rules with given optional values checked as given: a present value runs every rule
// after omitempty, even when it is empty, and counts as satisfying required. (The shared
// ValidateStruct skips a present empty value, which would let "" through an e-mail or
// length rule.) For flat contracts; nested contracts are checked as ValidateStruct does.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "constants/error_codes.hpp"
#include "util/binding.hpp"
#include "util/error.hpp"
#include "validator/validation.hpp"

namespace pos::validator {

// The JSON key of the contract field the first failure names ("Struct.Field[0].Inner": Field's);
// empty when none does.
template <class T>
requires binding::HasContract<T> std::string FieldOf(const std::vector<binding::RuleFailure>& failures) {
    if (failures.empty()) return {};
    std::string_view top = failures.front().key;
    top.remove_prefix(std::min(top.size(), top.find('.') + 1));
    top = top.substr(0, top.find_first_of(".["));
    std::string json;
    std::apply(
        [&](const auto&... field) {
            ((json.empty() && field.name == top ? (json = field.json, 0) : 0), ...);
        },
        binding::Contract<T>::kFields);
    return json;
}

template <class T>
requires binding::HasContract<T> Status ValidateGiven(const T& value) {
    std::vector<binding::RuleFailure> failures;
    const std::string prefix(binding::Contract<T>::kName);
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if (field.rules.empty()) return;
                    const auto& v = value.*(field.member);
                    using M = std::remove_cvref_t<decltype(v)>;
                    const std::string key = prefix + "." + std::string(field.name);
                    if constexpr (binding::IsOptional<M>::value) {
                        if (v) {
                            binding::Rules rules = field.rules;
                            erase_if(rules, [](const binding::rules::Rule& r) {
                                using binding::rules::Tag;
                                return r.tag == Tag::kOmitEmpty || r.tag == Tag::kRequired;
                            });
                            binding::rules::Apply(*v, rules, 0, key, field.name, failures);
                            return;
                        }
                    }
                    binding::rules::Apply(v, field.rules, 0, key, field.name, failures);
                }(),
                ...);
        },
        binding::Contract<T>::kFields);
    if (failures.empty()) return {};
    return Fail(Error(binding::FormatFailures(failures)).WithField(FieldOf<T>(failures)));
}

// The struct rules as a request check answered with `code` (struct-rule code unless a family has its own).
template <class T>
requires binding::HasContract<T> Check CheckRules(const T& value,
                                                  std::string_view code = constants::kCodeStructRule) {
    if (auto ok = ValidateGiven(value); !ok) return Invalid(ok.error().Message(), code, ok.error().Field());
    return std::nullopt;
}

}  // namespace pos::validator

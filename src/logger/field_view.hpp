#pragma once
// Writing a line from borrowed text: for the lines of every request, which should cost no copies.
#include <optional>
#include <span>
#include <string_view>

#include "logger/logger.hpp"

namespace pos::logger {

struct FieldView {
    std::string_view key;
    std::optional<std::string_view> value;  // absent: null
};

// As Write, from views that need only live for the call.
void WriteViews(Level level, std::string_view msg, std::span<const FieldView> fields);

}  // namespace pos::logger

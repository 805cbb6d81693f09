#pragma once
// Builds a record's JSON object with its keys appended in declared order. Keys of a record are
// distinct by construction, so the duplicate-key search of operator[] is skipped, and the
// object's storage is sized once.
#include <cstddef>
#include <utility>

#include "util/json.hpp"

namespace pos::contract {

class ObjectWriter {
public:
    explicit ObjectWriter(size_t keys) : json_(OrderedJson::object()) {
        object_ = json_.get_ptr<OrderedJson::object_t*>();
        object_->reserve(keys);
    }
    template <class V>
    ObjectWriter& Put(const char* key, V&& value) {
        object_->OrderedJson::object_t::Container::emplace_back(key, std::forward<V>(value));
        return *this;
    }
    OrderedJson Take() && { return std::move(json_); }

private:
    OrderedJson json_;
    OrderedJson::object_t* object_;
};

}  // namespace pos::contract

#pragma once
// What a slice is wired from: the pool, the configuration, the pieces other slices share, and a
// place to keep what it makes for the process's life. A slice's Mount function makes its
// processor and handler here and declares its routes with Routes().
#include <functional>
#include <memory>
#include <vector>

#include "config/config.hpp"
#include "db/pool.hpp"
#include "http/routes.hpp"

namespace pos::app {

class Wire {
public:
    Wire(db::Pool& db, const config::Config& config) : db(db), config(config) {}

    db::Pool& db;
    const config::Config& config;

    // Made once, kept until the app ends.
    template <class T, class... Args>
    T& Own(Args&&... args) {
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *p;
        owned_.push_back(std::move(p));
        return ref;
    }
    // The slice's routes, declared when the router builds the engine.
    void Routes(std::function<void(http::Routes&)> mount) { mounts_.push_back(std::move(mount)); }
    const std::vector<std::function<void(http::Routes&)>>& Mounts() const { return mounts_; }

private:
    std::vector<std::shared_ptr<void>> owned_;
    std::vector<std::function<void(http::Routes&)>> mounts_;
};

}  // namespace pos::app

#pragma once
// What a slice is wired from: the pool, the configuration, the pieces other slices share, and a
// place to keep what it makes for the process's life. A slice's Mount function makes its
// processor and handler here and declares its routes with Routes().
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "config/config.hpp"
#include "db/pool.hpp"
#include "http/routes.hpp"

namespace pos::app {

class Wire {
public:
    Wire(db::Pool& db, const config::Config& config) : Wire(db, config, db) {}
    Wire(db::Pool& db, const config::Config& config, db::Executor& reads)
        : db(db), config(config), reads(reads) {}

    db::Pool& db;
    const config::Config& config;
    // Where the reports read: a standby when one is configured (db::ReplicaReads), else the pool.
    db::Executor& reads;

    // Made once, kept until the app ends.
    template <class T, class... Args>
    T& Own(Args&&... args) {
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *p;
        owned_.push_back(std::move(p));
        return ref;
    }
    // A piece a slice makes that something outside it uses too (the guard checks tokens with the
    // authentication slice's service): published when the slice mounts, found by its type.
    template <class T>
    void Share(T& piece) {
        shared_[std::type_index(typeid(T))] = &piece;
    }
    template <class T>
    T* Shared() const {
        auto it = shared_.find(std::type_index(typeid(T)));
        return it == shared_.end() ? nullptr : static_cast<T*>(it->second);
    }
    // The slice's routes, declared when the router builds the engine.
    void Routes(std::function<void(http::Routes&)> mount) { mounts_.push_back(std::move(mount)); }
    const std::vector<std::function<void(http::Routes&)>>& Mounts() const { return mounts_; }

private:
    std::vector<std::shared_ptr<void>> owned_;
    std::vector<std::function<void(http::Routes&)>> mounts_;
    std::unordered_map<std::type_index, void*> shared_;
};

}  // namespace pos::app

#pragma once
// What a slice mounts its routes on: the API's groups and the guards, made once by the router.
#include <functional>

#include "http/engine.hpp"

namespace pos::http {

struct Routes {
    Engine& engine;
    RouterGroup v1;      // /api/v1, no guard
    RouterGroup authed;  // /api/v1 behind RequireAuth
    HandlerFunc admin_or_manager;
    // The till's routes: `auth.till-roles` names who passes.
    HandlerFunc till;
    HandlerFunc superadmin;
    // The group with the Idempotency-Key middleware after its guards (the writes a client may
    // retry), whose organization scopes the key.
    std::function<RouterGroup(const RouterGroup&)> keyed;
};

// Binds a handler operation to a route.
template <class H>
HandlerFunc Op(H* h, void (H::*op)(Context&)) {
    return [h, op](Context& c) { (h->*op)(c); };
}
template <class H>
HandlerFunc Op(H* h, void (H::*op)(Context&) const) {
    return [h, op](Context& c) { (h->*op)(c); };
}

}  // namespace pos::http

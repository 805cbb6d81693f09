#pragma once
// The five routes of a plain tenant resource, over processor::Crud<Resource>. Besides what the
// processor reads from it (processor/crud.hpp), the Resource gives its operations:
//
//   static constexpr handler::CrudOps kOps = handler::ResourceOps("TaxRateHandler", "tax_rate");
//   // optional: static validator::Check Validate(const Create&);  (and Update, List; by default
//   //           the field tables' rules)
//   // optional: static void Query(const http::Context&, List&);   (filters beyond page and limit)
//
// and the slice mounts it in one line:
//
//   void MountTaxRates(app::Wire& w) { MountCrud<TaxRates>(w, "/tax-rates", {.read = nullptr}); }
//
// POST "" and PUT/DELETE "/:id" go behind `write`, GET "" and "/:id" behind `read` (a member of
// http::Routes such as &http::Routes::till; nullptr: every signed-in caller).
#include <optional>
#include <string_view>

#include "app/wire.hpp"
#include "contract/page.hpp"
#include "handler/answer.hpp"
#include "processor/crud.hpp"
#include "validator/struct_rules.hpp"

namespace pos::handler {

// The operations of the five routes and the words of their own.
struct CrudOps {
    Op create, list, get, update, remove;
    std::string_view bad_id;   // a malformed path id
    std::string_view deleted;  // the delete's {"message"}
    // An update body that does not bind, where the slice words it itself.
    std::optional<std::string_view> update_body = std::nullopt;
};

// A new resource's operations: Family::Resource, created 201.
constexpr CrudOps ResourceOps(std::string_view handler, std::string_view entity) {
    auto op = [&](std::string_view method, int status = 200) {
        return Op{handler, method, Family::Resource, {}, entity, "request failed", "Success", status};
    };
    return {op("Create", 201), op("List"), op("Get"), op("Update"), op("Delete"), "invalid id", "deleted"};
}

// Who passes: a member of http::Routes (a guard), nullptr for every signed-in caller.
struct CrudGuards {
    http::HandlerFunc http::Routes::*read = &http::Routes::admin_or_manager;
    http::HandlerFunc http::Routes::*write = &http::Routes::admin_or_manager;
};

template <class Resource>
class CrudHandler {
public:
    explicit CrudHandler(processor::Crud<Resource>& rows) : rows_(rows) {}

    void Create(http::Context& c) {
        Answer a(c, Resource::kOps.create);
        auto req = a.Bind<typename Resource::Create>();
        if (!req || !a.Check(Validate(*req))) return;
        a(rows_.Create(a.ctx(), *req));
    }
    void List(http::Context& c) {
        Answer a(c, Resource::kOps.list);
        typename Resource::List req;
        ReadPage(c, req);
        if constexpr (requires { Resource::Query(c, req); }) Resource::Query(c, req);
        if (!a.Check(Validate(req))) return;
        a(rows_.List(a.ctx(), req));
    }
    void Get(http::Context& c) {
        Answer a(c, Resource::kOps.get);
        auto id = a.PathID("id", Resource::kOps.bad_id);
        if (!id) return;
        a(rows_.Get(a.ctx(), *id));
    }
    void Update(http::Context& c) {
        Answer a(c, Resource::kOps.update);
        auto id = a.PathID("id", Resource::kOps.bad_id);
        if (!id) return;
        auto req = a.Bind<typename Resource::Update>(Resource::kOps.update_body);
        if (!req || !a.Check(Validate(*req))) return;
        a(rows_.Update(a.ctx(), *id, *req));
    }
    void Delete(http::Context& c) {
        Answer a(c, Resource::kOps.remove);
        auto id = a.PathID("id", Resource::kOps.bad_id);
        if (!id) return;
        OrderedJson data = OrderedJson::object();
        data["message"] = Resource::kOps.deleted;
        a(rows_.Delete(a.ctx(), *id), data);
    }

private:
    template <class R>
    static validator::Check Validate(const R& req) {
        if constexpr (requires { Resource::Validate(req); })
            return Resource::Validate(req);
        else
            return validator::CheckRules(req);
    }

    processor::Crud<Resource>& rows_;
};

// Makes the resource's processor and handler and declares its five routes under `path`; the
// processor is returned for the slice's own routes.
template <class Resource>
processor::Crud<Resource>& MountCrud(app::Wire& w, std::string_view path, CrudGuards guards = {}) {
    auto& rows = w.Own<processor::Crud<Resource>>(w.db);
    auto* h = &w.Own<CrudHandler<Resource>>(rows);
    w.Routes([h, path, guards](http::Routes& r) {
        using http::Op;
        using H = CrudHandler<Resource>;
        auto group = [&](http::HandlerFunc http::Routes::*guard) {
            return guard ? r.authed.Group(path, {r.*guard}) : r.authed.Group(path);
        };
        const auto reads = group(guards.read);
        const auto writes = group(guards.write);
        writes.POST("", Op(h, &H::Create));
        reads.GET("", Op(h, &H::List));
        reads.GET("/:id", Op(h, &H::Get));
        writes.PUT("/:id", Op(h, &H::Update));
        writes.DELETE("/:id", Op(h, &H::Delete));
    });
    return rows;
}

}  // namespace pos::handler

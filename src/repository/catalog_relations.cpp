/*
 * Writes ids as one PostgreSQL array literal, sorted and without duplicates, so equal sets give
 * equal text: b, a, b becomes {a,b}.
 */
#include "repository/catalog_relations.hpp"

namespace pos::repository {

db::Param UuidArray(std::vector<Uuid> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string text = "{";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) text += ',';
        text += ids[i].String();
    }
    text += '}';
    return db::Param{std::move(text)};
}

}  // namespace pos::repository

// A statement that does not say whether it reads or writes does not compile.
// expect: pos::db::Statement::Statement
#include "db/pool.hpp"

const pos::db::Statement kUnmarked{"SELECT 1", {}};

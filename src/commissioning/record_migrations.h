#pragma once

#include <span>

namespace lumagrid::commissioning {

// One step of the record database's schema: `sql` brings a database of schema version `version - 1` to
// `version`. The versions of the list are 1, 2, 3 … in order.
struct Migration {
    int version;
    const char* sql;
};

// Every migration this program knows, oldest first. Append only: a migration that has shipped never
// changes, because databases in the field have already run it.
std::span<const Migration> Migrations();

} // namespace lumagrid::commissioning

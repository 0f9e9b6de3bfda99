#pragma once

#include "config/firebird/FbConnection.h"

#include <QString>

namespace vz {

// Creates the database named by `settings` (DEFAULT CHARACTER SET UTF8, the
// default page size) and runs the statements of `schemaSql` one by one, each
// committed on its own (see splitSqlScript). When a statement fails the
// half-made database is dropped again and the FbError goes to the caller.
// The caller reads the schema file (db/config-schema.sql).
void createConfigDatabase(const ConnectionSettings& settings, const QString& schemaSql);

} // namespace vz

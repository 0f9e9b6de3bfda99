#pragma once

#include "common/QStringPrinter.h"
#include "common/db/TestDatabase.h"
#include "config/firebird/FbConnection.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {

// A fresh CONFIG database per test, and a way to look at it from a
// connection of its own (which sees committed data only).
class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override { db = std::make_unique<TestDatabase>(); }

    // First field of every row, as text, read through a separate connection.
    QStringList committedColumn(const QString& sql) const
    {
        FbConnection connection;
        connection.setSettings(db->settings());
        connection.open();
        FbTransaction transaction(connection);
        FbStatement statement(connection, transaction);
        statement.setSql(sql);
        statement.execute();
        QStringList values;
        while (statement.next())
            values << statement.asText(0);
        return values;
    }

    int countRows(const QString& table) const
    {
        return committedColumn(QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).toInt();
    }

    std::unique_ptr<TestDatabase> db;
};

} // namespace vz::test

#pragma once

#include <QString>

namespace kvr::server {

// Where the data lives: `sqlite:PATH` or `postgresql://USER[:PASSWORD]@HOST:PORT/DBNAME`.
struct DatabaseUrl
{
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString path; // SQLite file
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;

    // Returns false with a Portuguese explanation in `problem` when the text is not a URL
    // of either kind.
    static bool parse(const QString &text, DatabaseUrl &url, QString &problem);
    // The default embedded database: a file in the user's data folder.
    static DatabaseUrl defaultSqlite();
    QString display() const;
};

} // namespace kvr::server

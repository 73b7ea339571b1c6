#include "server/ServerOptions.h"

#include <gtest/gtest.h>

using kvr::server::DatabaseUrl;
using kvr::server::ServerOptions;

namespace {

ServerOptions parse(const QStringList &args, bool expectOk = true)
{
    ServerOptions options;
    QString problem;
    EXPECT_EQ(
        ServerOptions::parse(QStringList{QStringLiteral("kvr-appserver")} + args, options, problem),
        expectOk)
        << problem.toStdString();
    return options;
}

} // namespace

TEST(ServerOptions, DefaultsListenOnLoopbackPort2140WithTheEmbeddedDatabase)
{
    const ServerOptions options = parse({});
    EXPECT_EQ(options.host, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(options.port, 2140);
    EXPECT_EQ(options.database.kind, DatabaseUrl::Kind::Sqlite);
    EXPECT_TRUE(options.database.path.endsWith(QStringLiteral(".sqlite")));
    EXPECT_FALSE(options.seed);
    EXPECT_EQ(options.maxMessage, 64 * 1024 * 1024);
}

TEST(ServerOptions, AllOptions)
{
    const ServerOptions options =
        parse({QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"), QStringLiteral("--db"),
               QStringLiteral("sqlite:/tmp/x.db"), QStringLiteral("--seed"),
               QStringLiteral("--max-message"), QStringLiteral("100")});
    EXPECT_EQ(options.host, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.database.path, QStringLiteral("/tmp/x.db"));
    EXPECT_TRUE(options.seed);
    EXPECT_EQ(options.maxMessage, 100);
}

TEST(DatabaseUrl, PostgresUrlParts)
{
    DatabaseUrl url;
    QString problem;
    ASSERT_TRUE(DatabaseUrl::parse(QStringLiteral("postgresql://kvr:segredo@db.local:6543/regras"),
                                   url, problem));
    EXPECT_EQ(url.kind, DatabaseUrl::Kind::Postgres);
    EXPECT_EQ(url.user, QStringLiteral("kvr"));
    EXPECT_EQ(url.password, QStringLiteral("segredo"));
    EXPECT_EQ(url.host, QStringLiteral("db.local"));
    EXPECT_EQ(url.port, 6543);
    EXPECT_EQ(url.database, QStringLiteral("regras"));
    ASSERT_TRUE(DatabaseUrl::parse(QStringLiteral("postgresql://kvr@db/regras"), url, problem));
    EXPECT_EQ(url.port, 5432);
}

class BadUrls : public ::testing::TestWithParam<const char *>
{
};

TEST_P(BadUrls, AreRefusedWithAnExplanation)
{
    DatabaseUrl url;
    QString problem;
    EXPECT_FALSE(DatabaseUrl::parse(QString::fromLatin1(GetParam()), url, problem));
    EXPECT_FALSE(problem.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, BadUrls,
                         ::testing::Values("sqlite:", "mysql://a@b/c",
                                           "postgresql://user@host:5432/", "postgresql:///db",
                                           "/tmp/file.db", ""));

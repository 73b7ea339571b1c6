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

struct ListenCase
{
    const char *text;
    const char *host; // nullptr: refused
    int port;
};

class Listen : public ::testing::TestWithParam<ListenCase>
{
};

TEST_P(Listen, TakesAnAddressAndAPort)
{
    const ListenCase &c = GetParam();
    ServerOptions options;
    QString problem;
    const bool ok = ServerOptions::parse(
        {QStringLiteral("kvr-appserver"), QStringLiteral("--listen"), QString::fromUtf8(c.text)},
        options, problem);
    ASSERT_EQ(ok, c.host != nullptr) << problem.toStdString();
    if (!ok) {
        EXPECT_TRUE(problem.contains(QStringLiteral("HOST:PORTA"))) << problem.toStdString();
        return;
    }
    EXPECT_EQ(options.host, QHostAddress(QString::fromUtf8(c.host)));
    EXPECT_EQ(options.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(Table, Listen,
                         ::testing::Values(ListenCase{"127.0.0.1:2140", "127.0.0.1", 2140},
                                           ListenCase{"localhost:2150", "127.0.0.1", 2150},
                                           ListenCase{"[::1]:2141", "::1", 2141},
                                           ListenCase{"0.0.0.0:0", "0.0.0.0", 0},
                                           ListenCase{"127.0.0.1", nullptr, 0},
                                           ListenCase{"127.0.0.1:99999", nullptr, 0},
                                           ListenCase{"servidor:2140", nullptr, 0},
                                           ListenCase{"[]:2140", nullptr, 0},
                                           ListenCase{":2140", nullptr, 0}));

struct FaultCase
{
    std::vector<const char *> arguments;
    const char *problem;
    bool help;
};

class Faults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(Faults, AreWordedForTheUser)
{
    const FaultCase &c = GetParam();
    QStringList arguments{QStringLiteral("kvr-appserver")};
    for (const char *argument : c.arguments)
        arguments.append(QString::fromUtf8(argument));
    ServerOptions options;
    QString problem;
    EXPECT_EQ(ServerOptions::parse(arguments, options, problem), !*c.problem);
    EXPECT_EQ(problem, QString::fromUtf8(c.problem));
    EXPECT_EQ(options.help, c.help);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(FaultCase{{"--help"}, "", true}, FaultCase{{"-h", "--seed"}, "", true},
                      FaultCase{{"--bogus"}, "Opção desconhecida: --bogus.", false},
                      FaultCase{{"extra"}, "Opção desconhecida: extra.", false},
                      FaultCase{{"--seed=1"}, "Opção desconhecida: --seed=1.", false},
                      FaultCase{{"--db"}, "Falta o valor de --db.", false},
                      FaultCase{
                          {"--max-message", "0"}, "Tamanho máximo de mensagem inválido: 0.", false},
                      FaultCase{{"--help", "--bogus"}, "Opção desconhecida: --bogus.", true},
                      FaultCase{{"--db-pool", "0"},
                                "Valor inválido para --db-pool: 0 (use um número inteiro de 1 a "
                                "1000).",
                                false},
                      FaultCase{{"--shutdown-grace", "-1"},
                                "Valor inválido para --shutdown-grace: -1 (use um número inteiro "
                                "de 0 a 86400).",
                                false},
                      FaultCase{{"--max-pending", "1000"},
                                "Valor inválido para --max-pending: 1000 (use um número inteiro "
                                "de pelo menos 65536).",
                                false},
                      FaultCase{{"--tls-key", "k.pem"},
                                "Informe --tls-cert e --tls-key juntos: o certificado e a sua "
                                "chave privada.",
                                false}));

TEST(ServerOptions, ServingLimitsHaveDefaultsAndCanBeSet)
{
    const ServerOptions defaults = parse({});
    EXPECT_GE(defaults.dbPool, 2);
    EXPECT_EQ(defaults.maxConnections, 1000);
    EXPECT_EQ(defaults.maxPending, 256 * 1024 * 1024);
    EXPECT_EQ(defaults.idleTimeoutS, 600);
    EXPECT_EQ(defaults.lineTimeoutS, 60);
    EXPECT_EQ(defaults.shutdownGraceS, 10);
    const ServerOptions set = parse(
        {QStringLiteral("--db-pool"), QStringLiteral("3"), QStringLiteral("--max-connections"),
         QStringLiteral("4"), QStringLiteral("--max-pending"), QStringLiteral("65536"),
         QStringLiteral("--idle-timeout"), QStringLiteral("6"), QStringLiteral("--line-timeout"),
         QStringLiteral("7"), QStringLiteral("--shutdown-grace"), QStringLiteral("0")});
    EXPECT_EQ(set.dbPool, 3);
    EXPECT_EQ(set.maxConnections, 4);
    EXPECT_EQ(set.maxPending, 65536);
    EXPECT_EQ(set.idleTimeoutS, 6);
    EXPECT_EQ(set.lineTimeoutS, 7);
    EXPECT_EQ(set.shutdownGraceS, 0);
}

TEST(ServerOptions, UsageListsEveryOption)
{
    const QString usage = ServerOptions::usage();
    EXPECT_TRUE(usage.startsWith(QStringLiteral("uso: kvr-appserver"))) << usage.toStdString();
    for (const char *option :
         {"--listen HOST:PORTA", "--db URL", "--seed", "--max-message BYTES", "--db-pool N",
          "--max-connections N", "--max-pending BYTES", "--idle-timeout SEGUNDOS",
          "--line-timeout SEGUNDOS", "--shutdown-grace SEGUNDOS", "--token-file ARQUIVO",
          "--tls-cert ARQUIVO", "--tls-key ARQUIVO", "--help"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(option))) << option;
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

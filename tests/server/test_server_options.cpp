#include "server/ServerOptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using kvr::server::DatabaseUrl;
using kvr::server::ServerOptions;

namespace {

// The options of a space-separated command line after the program's name.
bool parse(const QString &args, ServerOptions &options, QString &problem)
{
    return ServerOptions::parse(QString(QStringLiteral("kvr-appserver ") + args)
                                    .split(QLatin1Char(' '), Qt::SkipEmptyParts),
                                options, problem);
}

ServerOptions parsed(const QString &args)
{
    ServerOptions options;
    QString problem;
    EXPECT_TRUE(parse(args, options, problem)) << problem.toStdString();
    return options;
}

} // namespace

TEST(ServerOptions, DefaultsListenOnLoopbackPort2140WithTheEmbeddedDatabase)
{
    const ServerOptions options = parsed("");
    EXPECT_EQ(options.host, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(options.port, 2140);
    EXPECT_EQ(options.database.kind, DatabaseUrl::Kind::Sqlite);
    EXPECT_TRUE(options.database.path.endsWith(QStringLiteral(".sqlite")));
    EXPECT_FALSE(options.seed);
    EXPECT_EQ(options.maxMessage, 64 * 1024 * 1024);
    EXPECT_GE(options.dbPool, 2);
    EXPECT_EQ(options.maxConnections, 1000);
    EXPECT_EQ(options.maxPending, 256 * 1024 * 1024);
    EXPECT_EQ(options.idleTimeoutS, 600);
    EXPECT_EQ(options.lineTimeoutS, 60);
    EXPECT_EQ(options.shutdownGraceS, 10);
}

TEST(ServerOptions, AllOptions)
{
    const ServerOptions o = parsed("--listen 0.0.0.0:0 --db sqlite:/tmp/x.db --seed "
                                   "--max-message 100 --db-pool 3 --max-connections 4 "
                                   "--max-pending 65536 --idle-timeout 6 --line-timeout 7 "
                                   "--shutdown-grace 0");
    EXPECT_EQ(o.host, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.database.path, QStringLiteral("/tmp/x.db"));
    EXPECT_TRUE(o.seed);
    EXPECT_EQ(o.maxMessage, 100);
    EXPECT_EQ(o.dbPool, 3);
    EXPECT_EQ(o.maxConnections, 4);
    EXPECT_EQ(o.maxPending, 65536);
    EXPECT_EQ(o.idleTimeoutS, 6);
    EXPECT_EQ(o.lineTimeoutS, 7);
    EXPECT_EQ(o.shutdownGraceS, 0);
}

TEST(ServerOptions, ListenTakesAnAddressAndAPort)
{
    const struct
    {
        const char *text;
        const char *host;
        int port;
    } accepted[] = {{"127.0.0.1:2140", "127.0.0.1", 2140},
                    {"localhost:2150", "127.0.0.1", 2150},
                    {"[::1]:2141", "::1", 2141},
                    {"0.0.0.0:0", "0.0.0.0", 0}};
    for (const auto &c : accepted) {
        SCOPED_TRACE(c.text);
        const ServerOptions options = parsed(QStringLiteral("--listen ") + c.text);
        EXPECT_EQ(options.host, QHostAddress(QString::fromUtf8(c.host)));
        EXPECT_EQ(options.port, c.port);
    }
    for (const char *refused :
         {"127.0.0.1", "127.0.0.1:99999", "servidor:2140", "[]:2140", ":2140"}) {
        SCOPED_TRACE(refused);
        ServerOptions options;
        QString problem;
        EXPECT_FALSE(parse(QStringLiteral("--listen ") + refused, options, problem));
        EXPECT_TRUE(problem.contains(QStringLiteral("HOST:PORTA"))) << problem.toStdString();
    }
}

TEST(ServerOptions, FaultsAreWordedForTheUser)
{
    const struct
    {
        const char *arguments;
        const char *problem;
        bool help;
    } cases[] = {
        {"--help", "", true},
        {"-h --seed", "", true},
        {"--bogus", "Opção desconhecida: --bogus.", false},
        {"extra", "Opção desconhecida: extra.", false},
        {"--seed=1", "Opção desconhecida: --seed=1.", false},
        {"--db", "Falta o valor de --db.", false},
        {"--max-message 0", "Tamanho máximo de mensagem inválido: 0.", false},
        {"--help --bogus", "Opção desconhecida: --bogus.", true},
        {"--db-pool 0", "Valor inválido para --db-pool: 0 (use um número inteiro de 1 a 1000).",
         false},
        {"--shutdown-grace -1",
         "Valor inválido para --shutdown-grace: -1 (use um número inteiro de 0 a 86400).", false},
        {"--max-pending 1000",
         "Valor inválido para --max-pending: 1000 (use um número inteiro de pelo menos 65536).",
         false},
        {"--tls-key k.pem",
         "Informe --tls-cert e --tls-key juntos: o certificado e a sua chave privada.", false},
        {"--login --no-history",
         "--login e --no-history não combinam: com login, toda alteração fica no histórico.",
         false},
        {"--list-users --add-user ana",
         "Use só uma de --add-user, --remove-user e --list-users por vez.", false},
        {"--auth-timeout 0",
         "Valor inválido para --auth-timeout: 0 (use um número inteiro de 1 a 3600).", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        ServerOptions options;
        QString problem;
        EXPECT_EQ(parse(c.arguments, options, problem), !*c.problem);
        EXPECT_EQ(problem, QString::fromUtf8(c.problem));
        EXPECT_EQ(options.help, c.help);
    }
}

TEST(ServerOptions, UsageListsEveryOption)
{
    const QString usage = ServerOptions::usage();
    EXPECT_TRUE(usage.startsWith(QStringLiteral("uso: kvr-appserver"))) << usage.toStdString();
    for (const char *option : {"--listen HOST:PORTA",
                               "--db URL",
                               "--seed",
                               "--max-message BYTES",
                               "--db-pool N",
                               "--max-connections N",
                               "--max-pending BYTES",
                               "--idle-timeout SEGUNDOS",
                               "--line-timeout SEGUNDOS",
                               "--shutdown-grace SEGUNDOS",
                               "--token-file ARQUIVO",
                               "--tls-cert ARQUIVO",
                               "--tls-key ARQUIVO",
                               "--config ARQUIVO",
                               "--backup ARQUIVO",
                               "--cfop-table ARQUIVO",
                               "--restore ARQUIVO",
                               "--login",
                               "--auth-timeout SEGUNDOS",
                               "--no-history",
                               "--add-user NOME",
                               "--remove-user NOME",
                               "--list-users",
                               "--help"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(option))) << option;
}

// A configuration file sets any option by its long name; the command line
// wins. `outcome` is "LISTEN POOL SEED DB" of the options, or the problem's end.
TEST(ServerOptions, ConfigFileSetsOptionsAndTheCommandLineWins)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kvr.conf"));
    const struct
    {
        const char *config; // nullptr: no file
        const char *arguments;
        const char *outcome;
    } cases[] = {
        {"# comentário\n\nlisten = 0.0.0.0:2150\ndb-pool=5\nseed = true\ndb=sqlite:/a", "",
         "0.0.0.0:2150 5 1 /a"},
        {"listen = 0.0.0.0:2150\ndb-pool = 5\nseed = false\ndb = sqlite:/a\n", "--db-pool 7",
         "0.0.0.0:2150 7 0 /a"},
        {"db = \"sqlite:/com espaço.db\"\nseed\ndb-pool = 3\n", "--listen 127.0.0.1:1",
         "127.0.0.1:1 3 1 /com espaço.db"},
        {"\nconfig = outro.conf\n", "", "linha 2: opção desconhecida \"config\"."},
        {"db-pool\n", "", "linha 1: falta o valor de db-pool (escreva db-pool = VALOR)."},
        {"seed = talvez\n", "", "linha 1: seed aceita true ou false, não \"talvez\"."},
        {"db-pool = 0\n", "",
         "Valor inválido para --db-pool: 0 (use um número inteiro de 1 a 1000)."},
        {nullptr, "", "kvr.conf: No such file or directory."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outcome);
        QFile out(file);
        out.remove();
        ASSERT_TRUE(!c.config || (out.open(QIODevice::WriteOnly) && out.write(c.config) > 0));
        out.close();
        ServerOptions o;
        QString problem;
        if (parse(QStringLiteral("--config ") + file + ' ' + c.arguments, o, problem))
            problem = QStringLiteral("%1:%2 %3 %4 %5")
                          .arg(o.host.toString())
                          .arg(o.port)
                          .arg(o.dbPool)
                          .arg(int(o.seed))
                          .arg(o.database.path);
        EXPECT_TRUE(problem.endsWith(QString::fromUtf8(c.outcome))) << problem.toStdString();
    }
}

TEST(DatabaseUrl, PostgresUrlsAreReadAndBadOnesRefused)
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
    for (const char *bad : {"sqlite:", "mysql://a@b/c", "postgresql://user@host:5432/",
                            "postgresql:///db", "/tmp/file.db", ""}) {
        SCOPED_TRACE(bad);
        problem.clear();
        EXPECT_FALSE(DatabaseUrl::parse(QString::fromLatin1(bad), url, problem));
        EXPECT_FALSE(problem.isEmpty());
    }
}

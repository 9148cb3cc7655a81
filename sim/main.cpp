#include "generator.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <thread>

// topsim: the sandbox of the open platform, the login pages, the shop sites and the maker's
// web service. Prints "topsim listening on 127.0.0.1:PORT" as its first line once it accepts
// connections, and runs until SIGINT or SIGTERM.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sandbox of the open platform and the shop sites"));
    parser.addHelpOption();
    // An installed topsim finds the demo world beside it; the build's takes the source tree's.
    const QString installedWorld =
        QCoreApplication::applicationDirPath() + QStringLiteral("/worlds/demo");
    const QCommandLineOption worldOpt(
        QStringLiteral("world"), QStringLiteral("World folder."), QStringLiteral("folder"),
        QFile::exists(installedWorld) ? installedWorld : QStringLiteral(SP_TOPSIM_DEMO_WORLD));
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("Port (0 = any free port)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption versionOpt(QStringLiteral("version-info"),
                                        QStringLiteral("Version text of the update server."),
                                        QStringLiteral("text"));
    const QCommandLineOption fileOpt(
        QStringLiteral("program-file"),
        QStringLiteral("File served as the program by the update server."), QStringLiteral("path"));
    const QCommandLineOption signingKeyOpt(
        QStringLiteral("signing-key"),
        QStringLiteral("File with the base64 Ed25519 private key that signs the program file."),
        QStringLiteral("path"));
    const QCommandLineOption generateOpt(
        QStringLiteral("generate"), QStringLiteral("Write a benchmark world into folder and exit."),
        QStringLiteral("folder"));
    const QCommandLineOption skusOpt(
        QStringLiteral("skus"),
        QStringLiteral("SKUs per generated shop, when --items and --onsale are not given."),
        QStringLiteral("count"), QStringLiteral("50000"));
    const QCommandLineOption itemsOpt(QStringLiteral("items"),
                                      QStringLiteral("Items per generated shop."),
                                      QStringLiteral("count"));
    const QCommandLineOption perItemOpt(QStringLiteral("skus-per-item"),
                                        QStringLiteral("SKUs of each generated item (0 = none)."),
                                        QStringLiteral("count"), QStringLiteral("5"));
    const QCommandLineOption layoutOpt(QStringLiteral("layout"),
                                       QStringLiteral("Search page layout of the shops (0-4)."),
                                       QStringLiteral("layout"), QStringLiteral("0"));
    const QCommandLineOption onsaleOpt(QStringLiteral("onsale"),
                                       QStringLiteral("Items on sale per generated shop."),
                                       QStringLiteral("count"));
    const QCommandLineOption warehouseOpt(QStringLiteral("warehouse"),
                                          QStringLiteral("Items in the warehouse per shop."),
                                          QStringLiteral("count"), QStringLiteral("0"));
    parser.addOptions({worldOpt, portOpt, versionOpt, fileOpt, signingKeyOpt, generateOpt, skusOpt,
                       itemsOpt, perItemOpt, layoutOpt, onsaleOpt, warehouseOpt});
    parser.process(app);

    if (parser.isSet(generateOpt)) {
        bool allOk = true;
        auto number = [&](const QCommandLineOption &o) {
            bool ok = false;
            const int n = parser.value(o).toInt(&ok);
            allOk = allOk && ok;
            return n;
        };
        sp::sim::Generator::Options options;
        options.skusPerItem = number(perItemOpt);
        options.layout = number(layoutOpt);
        options.warehouse = number(warehouseOpt);
        if (parser.isSet(onsaleOpt))
            options.items = number(onsaleOpt) + options.warehouse;
        else if (parser.isSet(itemsOpt))
            options.items = number(itemsOpt);
        else
            options.items = qMax(1, number(skusOpt) / qMax(1, options.skusPerItem));
        if (parser.isSet(onsaleOpt) && parser.isSet(itemsOpt) && number(itemsOpt) != options.items)
            allOk = false;
        const QString err =
            allOk ? sp::sim::Generator::write(parser.value(generateOpt), options)
                  : QStringLiteral("counts must be whole numbers; --items must equal --onsale plus "
                                   "--warehouse when all are given");
        if (!err.isEmpty()) {
            std::fprintf(stderr, "topsim: %s\n", qPrintable(err));
            return 1;
        }
        std::printf("topsim wrote %s\n", qPrintable(parser.value(generateOpt)));
        return 0;
    }

    // Signals are taken by sigwait below; worker threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sp::sim::SimServer server(parser.value(worldOpt));
    if (const QString err = server.loadWorld(); !err.isEmpty()) {
        std::fprintf(stderr, "topsim: %s\n", qPrintable(err));
        return 1;
    }
    if (parser.isSet(versionOpt))
        server.setVersion(parser.value(versionOpt));
    if (parser.isSet(fileOpt))
        server.setProgramFile(parser.value(fileOpt));
    if (parser.isSet(signingKeyOpt)) {
        QFile keyFile(parser.value(signingKeyOpt));
        if (!keyFile.open(QIODevice::ReadOnly) ||
            !server.setSigningKey(QString::fromLatin1(keyFile.readAll().trimmed()))) {
            std::fprintf(stderr, "topsim: %s holds no base64 Ed25519 private key\n",
                         qPrintable(parser.value(signingKeyOpt)));
            return 1;
        }
    }
    const int port = server.bind(parser.value(portOpt).toInt());
    if (port <= 0) {
        std::fprintf(stderr, "topsim: cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(portOpt)));
        return 1;
    }
    std::printf("topsim listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);

    std::thread serving([&server] { server.run(); });
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    serving.join();
    return 0;
}

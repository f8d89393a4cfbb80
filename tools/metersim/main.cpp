// tabulon-metersim: answers the lane console's poll commands like a lane meter.
//   tabulon-metersim /tmp/lane7-meter --reply ":1234.5" --reply "@0" --split 3 --gap-ms 50
//   tabulon-metersim /tmp/lane7-meter --loading 400 --rate 20 --garble --noise-percent 30
#include "MeterSimulator.h"
#include "SimOptions.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tabulon-metersim"));

    QString message;
    bool helpShown = false;
    const std::optional<SimOptions> options = ParseSimOptions(QCoreApplication::arguments(), message, helpShown);
    if (!options) {
        QTextStream(helpShown ? stdout : stderr) << message << Qt::endl;
        return helpShown ? 0 : 2;
    }

    MeterSimulator simulator(*options);
    QString error;
    if (!simulator.Open(error)) {
        QTextStream(stderr) << "tabulon-metersim: cannot open " << options->device << ": " << error << Qt::endl;
        return 1;
    }
    QObject::connect(&simulator, &MeterSimulator::Failed, &app, [](const QString& failure) {
        QTextStream(stderr) << "tabulon-metersim: " << failure << Qt::endl;
        QCoreApplication::exit(1);
    });
    return app.exec();
}

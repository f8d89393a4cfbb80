// Paints the delivered background picture of the main window (Picture/image1.jpg).
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

int main(int argc, char** argv)
{
    // Selects the offscreen platform before the application starts, so the picture can be painted
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // With no output path it exits with 2; a failed save gives 1.
    if (argc < 2)
        return 2;
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(0xEC, 0xF4, 0xFB));
    sky.setColorAt(1, QColor(0xC9, 0xDD, 0xF0));
    p.fillRect(image.rect(), sky);
    // Five soft white glows step right by 280 and up by 90, with centres from (300,700) to
    // (1420,340).
    for (int i = 0; i < 5; ++i) {
        QRadialGradient glow(QPointF(300 + i * 280, 700 - i * 90), 420);
        glow.setColorAt(0, QColor(255, 255, 255, 90));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(image.rect(), glow);
    }
    p.setPen(QPen(QColor(0x8A, 0xB9, 0xEC, 120), 3));
    for (int i = 0; i < 7; ++i)
        p.drawArc(QRectF(-400 + i * 60, 500 + i * 25, 2400, 900), 0, 180 * 16);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "JPG", 88) ? 0 : 1;
}

// Writes the application's icon, drawn in code, as a PNG: write_icon FILE SIDE

#include <QGuiApplication>
#include <QImage>

#include "artwork/Pictures.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: tessaran_write_icon FILE SIDE");
        return 2;
    }
    const int side = QByteArray(argv[2]).toInt();
    if (side <= 0) return 2;
    const QImage icon = artwork::ApplicationIconImage(side);
    return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}

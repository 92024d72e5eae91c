// Renders the program icon's SVG source into the PNG sizes the program and the desktop use:
//   render_icons vantrope.svg OUTPUT_FOLDER
// writes OUTPUT_FOLDER/vantrope-32.png, -48, -128 and -256 (Qt's SVG image plug-in draws them).
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icons SOURCE.svg OUTPUT_FOLDER\n");
        return 2;
    }
    for (const int size : {32, 48, 128, 256}) {
        QImageReader reader(QString::fromLocal8Bit(argv[1]), "svg");
        reader.setScaledSize(QSize(size, size));
        QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
            return 1;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QString out =
            QStringLiteral("%1/vantrope-%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        if (!image.save(out, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}

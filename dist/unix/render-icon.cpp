// Build tool: draws the scalable application icon as PNG files of the sizes
// menus, docks and software centres ask icon themes for.
//   render-icon <icon.svg> <theme folder> <file name> <size>...
// writes <theme folder>/<size>x<size>/apps/<file name> for each size.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() < 5) {
        err << "usage: render-icon <icon.svg> <theme folder> <file name> <size>...\n";
        return 2;
    }
    const QString source = arguments.at(1);
    const QDir theme(arguments.at(2));
    const QString fileName = arguments.at(3);
    for (qsizetype i = 4; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments.at(i).toInt(&ok);
        if (!ok || size <= 0) {
            err << "render-icon: not a size: " << arguments.at(i) << '\n';
            return 2;
        }
        QImageReader reader(source);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            err << "render-icon: cannot read " << source << ": " << reader.errorString() << '\n';
            return 1;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!theme.mkpath(folder)) {
            err << "render-icon: cannot make " << theme.filePath(folder) << '\n';
            return 1;
        }
        QImageWriter writer(theme.filePath(folder + u'/' + fileName), "png");
        if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
            err << "render-icon: cannot write " << writer.fileName() << ": " << writer.errorString() << '\n';
            return 1;
        }
    }
    return 0;
}

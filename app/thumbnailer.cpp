// quillmere-thumbnailer -s SIZE INPUT OUTPUT: the thumbnail of an archive as a PNG file, for file
// managers, which run it as its .thumbnailer entry says. Without a picture to show it writes
// nothing and fails, so that the file manager keeps the type's icon.
#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "thumbnail.h"

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;  // as the other programs

int usage(const QString& problem) {
    std::fprintf(stderr, "quillmere-thumbnailer: %s (see --help)\n", qPrintable(problem));
    return ExitUsage;
}

int fail(const QString& file, const QString& problem) {
    std::fprintf(stderr, "quillmere-thumbnailer: %s: %s\n", qPrintable(file), qPrintable(problem));
    return ExitFailure;
}

int write(const QImage& image, thumbnail::Output& output, const QString& name) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return fail(name, QStringLiteral("cannot encode the thumbnail"));
    const QString problem = output.write(png);
    return problem.isEmpty() ? 0 : fail(name, problem);
}

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmere-thumbnailer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the thumbnail of a VCT archive as a PNG file: its first picture, "
                       "or its first four two by two, scaled down to fit SIZE."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption size(QStringLiteral("s"),
                                  QStringLiteral("The thumbnail's largest side in pixels."),
                                  QStringLiteral("SIZE"));
    parser.addOption(size);
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("The archive."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"),
                                 QStringLiteral("The PNG file to write."));
    if (!parser.parse(QCoreApplication::arguments())) return usage(parser.errorText());
    if (parser.isSet(help)) parser.showHelp(0);
    if (parser.isSet(version)) parser.showVersion();
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) return usage(QStringLiteral("an archive and an output file, please"));
    bool number = false;
    const int side = parser.value(size).toInt(&number);
    if (!parser.isSet(size) || !number || side < 1 || side > thumbnail::MaxSize)
        return usage(QStringLiteral("-s takes a size from 1 to %1").arg(thumbnail::MaxSize));
    const std::string input = QFile::encodeName(files[0]).toStdString();
    // OUTPUT is looked at first: a run that could not write its picture is not worth its decoding.
    thumbnail::Output output(QFile::encodeName(files[1]).toStdString(), input);
    if (!output.problem().isEmpty()) return fail(files[1], output.problem());
    const thumbnail::Outcome outcome = thumbnail::render(input, side);
    if (outcome.image.isNull()) return fail(files[0], outcome.problem);
    return write(outcome.image, output, files[1]);
}

#include "texts.h"

#include <QLocale>
#include <QTranslator>

#include "vct/archive_file.h"

// Outside any namespace, as Qt asks: the translations are linked in from a static library.
static void loadTranslationResources() {
    Q_INIT_RESOURCE(browser_translations);
}

namespace browser {

QString Texts::findingLabel(vct::FindingKind kind) {
    using K = vct::FindingKind;
    switch (kind) {
        case K::OutsideArchive:
            return tr("outside the archive");
        case K::RefusedName:
            return tr("refused name");
        case K::SameName:
            return tr("same name");
        case K::Overlap:
        case K::OverlapsDirectory:
            return tr("overlap");
        case K::NegativeSize:
            return tr("negative size");
        case K::Unreadable:
        case K::NotAnArchive:
        case K::DirectoryAtEnd:
        case K::NoTerminator:
        case K::Uncovered:
            break;  // about the archive, not a member
    }
    return tr("damaged");
}

QString Texts::finding(const vct::Finding& f, const Session& session) {
    using K = vct::FindingKind;
    const auto name = [&](std::size_t row) { return visibleName(session.members().at(row).name); };
    const auto number = [&](std::size_t row) {
        return QLocale().toString(qulonglong(session.members().at(row).original + 1));
    };
    const auto& entries = session.archive()->report.directory.entries;
    switch (f.kind) {
        case K::Unreadable:
            return tr("The archive cannot be read: %1").arg(systemError(f.error));
        case K::NotAnArchive:
            return tr("This is not a VCT archive.");
        case K::OutsideArchive: {
            const vct::DirEntry& e = entries.at(session.members().at(f.member).original);
            return tr("Its %1 bytes at offset %2 lie outside the archive of %3 bytes; it cannot "
                      "be read.")
                .arg(e.size)
                .arg(e.offset)
                .arg(session.archive()->report.fileSize);
        }
        case K::RefusedName:
            return tr("Extraction refuses it: %1").arg(nameProblem(f.name));
        case K::SameName:
            return tr("Same name as member %1 (%2): extracting both keeps only this one.")
                .arg(number(f.other))
                .arg(name(f.other));
        case K::Overlap:
            return tr("Shares bytes with member %1 (%2).").arg(number(f.other), name(f.other));
        case K::OverlapsDirectory:
            return tr("Shares bytes with the header or the directory.");
        case K::DirectoryAtEnd:
            return tr("The directory runs to the end of the file without a terminating record.");
        case K::NoTerminator:
            return tr("No record ends the directory, so the archive has no members.");
        case K::Uncovered:
            return tr("%1 bytes at offsets %2 to %3 belong to no member.")
                .arg(f.to - f.from)
                .arg(f.from)
                .arg(f.to - 1);
        case K::NegativeSize:
            return tr("Its size is %1: extraction writes an empty file.")
                .arg(entries.at(session.members().at(f.member).original).size);
    }
    return {};
}

QString Texts::createResult(const vct::CreateResult& r) {
    using P = vct::CreateProblem;
    const QString path = QString::fromStdString(r.path);
    switch (r.problem) {
        case P::None:
            return {};
        case P::ReadFailed:
            return tr("%1 cannot be read: %2").arg(path, systemError(r.error));
        case P::WriteFailed:
            return tr("%1 cannot be written: %2").arg(path, systemError(r.error));
        case P::NotRegularFile:
        case P::NotRegularArchive:
            return tr("%1 is not a regular file.").arg(path);
        case P::RefusedName:
            return nameProblem(r.name);
        case P::TooManyMembers:
            return tr("An archive holds at most 8191 members.");
        case P::TooLarge:
            return tr("The data would reach past byte 2147483647, beyond a 32-bit offset.");
        case P::LikeNotVct:
            return tr("%1 is not a VCT archive.").arg(path);
        case P::FileChanged:
            return tr("%1 changed its size while it was read.").arg(path);
        case P::Stopped:
            return tr("Stopped; nothing was written.");
        case P::SameName:
            return tr("Its name is that of %1 too; extracting would keep only one.")
                .arg(QString::fromStdString(r.other));
        case P::OutsideArchive:
            return tr("Its bytes lie outside the archive, so they cannot be read.");
        case P::DanglingLink:
            return tr("%1 is a symbolic link to nothing.").arg(path);
        case P::IsTheArchive:
            return tr("%1 is the archive being saved; it cannot hold itself.").arg(path);
    }
    return {};
}

QString Texts::refusal(const Refusal& r) {
    using R = Refusal::Reason;
    switch (r.reason) {
        case R::None:
            return {};
        case R::Name:
            return tr("%1: %2").arg(r.subject, nameProblem(r.name));
        case R::SameName:
            return tr("%1: a member of that name is in the archive already.").arg(r.subject);
        case R::NotAFile:
            return tr("%1: not a regular file.").arg(r.subject);
        case R::CannotRead:
            return tr("%1: cannot be read: %2").arg(r.subject, systemError(r.error));
        case R::TooManyMembers:
            return tr("An archive holds at most 8191 members.");
    }
    return {};
}

QString Texts::message(const vct::Message& m) {
    const QString member = QString::fromStdString(m.member);
    const QString path = QString::fromStdString(m.path);
    using P = vct::Problem;
    switch (m.problem) {
        case P::OutsideArchive:
            return tr("%1 cannot be read: its bytes lie outside the archive.").arg(member);
        case P::ShortRead:
            return tr("%1 cannot be read: the archive ends inside it.").arg(member);
        case P::RefusedName:
            return tr("%1 is refused: %2").arg(member, nameProblem(m.name));
        case P::NotAnArchive:
            return tr("%1 is not a VCT archive.").arg(path);
        case P::DanglingLink:
            return tr("%1 is a symbolic link to nothing.").arg(path);
        case P::None:
        case P::System:
            break;
    }
    const QString why = systemError(m.error);
    switch (m.id) {
        case vct::MessageId::CannotRead:
            return tr("%1 cannot be read from %2: %3").arg(member, path, why);
        case vct::MessageId::CannotCreateDir:
            return tr("The directory %1 cannot be created: %2").arg(path, why);
        case vct::MessageId::CannotWrite:
        case vct::MessageId::NotVct:
        case vct::MessageId::WillCreateDir:
            break;
    }
    return tr("%1 cannot be written: %2").arg(path, why);
}

QString Texts::nameProblem(vct::NameProblem problem) {
    using N = vct::NameProblem;
    switch (problem) {
        case N::None:
            break;
        case N::HasSeparator:
            return tr("The name holds a \\, / or :.");
        case N::NotCp932:
            return tr("The name is not valid code page 932.");
        case N::NotAFileName:
            return tr("The name is not a file name.");
        case N::NotInCp932:
            return tr("The name cannot be written in code page 932.");
        case N::HasNul:
            return tr("The name holds a NUL byte.");
        case N::StemTooLong:
            return tr("The name has more than 19 bytes before its last dot.");
        case N::ExtensionNotThree:
            return tr("The name needs exactly three bytes after its last dot.");
        case N::StemTrailingSpace:
            return tr("The name has a space just before its last dot.");
    }
    return {};
}

QString Texts::systemError(int error) {
    return QString::fromStdString(vct::errorText(error));
}

void loadTranslation() {
    static QTranslator* translator = nullptr;
    static QString loadedFor;
    const QLocale locale;
    if (translator && loadedFor == locale.name()) return;
    if (!translator) {
        loadTranslationResources();
        translator = new QTranslator(QCoreApplication::instance());
    }
    QCoreApplication::removeTranslator(translator);
    loadedFor = locale.name();
    if (translator->load(locale, QStringLiteral("quillmere"), QStringLiteral("_"),
                         QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(translator);
}

}  // namespace browser

/*
 * Fills a dialog with rows of facts about the session's archive, gathered once in the constructor
 * and not refreshed afterwards. The header, directory, findings and time come from the OpenArchive
 * the session holds, so the file itself is not read again here. Rows go through addRow, which
 * gives each value label an object name; the constructor uses that name to find the header bytes
 * and restyle them. The session must hold an open archive, as the pointer is followed without a
 * check.
 */
#include "properties_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

#include "session.h"
#include "texts.h"
#include "vct/vct_format.h"

namespace browser {

namespace {

// Sixteen bytes a line, as a hex view shows them.
QString hexLines(const std::string& bytes) {
    QStringList lines;
    for (std::size_t from = 0; from < bytes.size(); from += 16) {
        QStringList line;
        // The cast keeps a byte such as 0xFF at two digits, where a signed char would go in as a
        // negative number. 20 bytes give one line of 16 and one of 4.
        for (std::size_t i = from; i < std::min(bytes.size(), from + 16); ++i)
            line << QStringLiteral("%1")
                        .arg(std::uint8_t(bytes[i]), 2, 16, QLatin1Char('0'))
                        .toUpper();
        lines << line.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

PropertiesDialog::PropertiesDialog(const Session& session, QWidget* parent)
    : QDialog(parent), form_(new QFormLayout) {
    setObjectName(QStringLiteral("PropertiesDialog"));
    const OpenArchive& archive = *session.archive();
    const QFileInfo file(session.path());
    setWindowTitle(tr("Properties of %1").arg(visibleName(file.fileName())));
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    addRow(tr("Path:"), visibleName(QDir::toNativeSeparators(session.path())), "PropertyPath");
    const std::size_t kind = archive.header.kind;
    // A kind past the end of a table makes at() throw rather than read beyond it.
    const std::size_t headerSize = vct::HeaderSizes.at(kind);
    addRow(tr("Kind:"),
           tr("kind %1, a header of %2").arg(kind).arg(Texts::bytes(std::int64_t(headerSize))),
           "PropertyKind");
    std::string header(vct::Signatures.at(kind).begin(), vct::Signatures.at(kind).end());
    // The signature is put back in front, and rest gives at most as many bytes as bring the whole
    // to headerSize.
    header += archive.header.rest.substr(0, headerSize - vct::SignatureLength);
    addRow(tr("Header bytes:"), hexLines(header), "PropertyHeader");
    // Sixteen bytes a line, each line whole.
    auto* headerLabel = findChild<QLabel*>(QStringLiteral("PropertyHeader"));
    headerLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    headerLabel->setWordWrap(false);

    const std::vector<vct::DirEntry>& entries = archive.report.directory.entries;
    std::int64_t total = 0;
    // NoMember means no largest yet; it stays so for an empty directory, which the row below shows
    // as none.
    std::size_t largest = vct::NoMember;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A negative size counts as zero: sizes 10, -3 and 5 make 15.
        total += std::max(entries[i].size, 0);
        // The strict comparison keeps the first of several equally large members.
        if (largest == vct::NoMember || entries[i].size > entries[largest].size) largest = i;
    }
    addRow(tr("Members:"), Texts::number(std::int64_t(entries.size())), "PropertyMembers");
    addRow(tr("Total size:"), Texts::bytes(total), "PropertyTotal");
    // Both values go into one arg call, so a "%2" inside a member's name is not taken for a
    // placeholder.
    addRow(tr("Largest member:"),
           largest == vct::NoMember
               ? tr("none")
               : tr("%1, %2").arg(
                     visibleName(QString::fromStdString(archive.report.names.at(largest))),
                     Texts::bytes(std::max(entries[largest].size, 0))),
           "PropertyLargest");
    // A finding's range ends before its `to`: one from 100 to 116 adds 16 bytes.
    std::uint64_t uncovered = 0;
    for (const vct::Finding& f : archive.report.findings)
        if (f.kind == vct::Problem::Uncovered) uncovered += f.to - f.from;
    addRow(tr("Bytes in no member:"),
           tr("%1 of the file's %2")
               .arg(Texts::bytes(std::int64_t(uncovered)),
                    Texts::bytes(std::int64_t(archive.report.fileSize))),
           "PropertyUncovered");
    addRow(tr("Modified:"),
           QLocale().toString(QDateTime::fromSecsSinceEpoch(archive.opened.seconds),
                              QLocale::LongFormat),
           "PropertyModified");

    // Gaps are what the row above says; the rest are the check's findings.
    QStringList failures, warnings;
    // Whatever is not a Failure is listed as a warning. A finding tied to a member gets that
    // member's name in front.
    for (const vct::Finding& f : archive.report.findings) {
        if (f.kind == vct::Problem::Uncovered) continue;
        const QString said = Texts::finding(f, session);
        (vct::severityOf(f.kind) == vct::Severity::Failure ? failures : warnings)
            << (f.member == vct::NoMember
                    ? said
                    : tr("%1: %2", "a member's name, then what is found in it")
                          .arg(visibleName(
                                   QString::fromStdString(archive.report.names.at(f.member))),
                               said));
    }
    QString findings;
    if (failures.isEmpty() && warnings.isEmpty()) {
        findings = tr("None: every member can be extracted as it stands.");
    } else {
        findings = tr("%1, %2", "failures, warnings")
                       .arg(failures.size() == 1 ? tr("1 failure")
                                                 : tr("%1 failures").arg(failures.size()),
                            warnings.size() == 1 ? tr("1 warning")
                                                 : tr("%1 warnings").arg(warnings.size()));
        // The first few; the table's findings column has them all.
        const QStringList all = failures + warnings;
        // Failures stand first in the list, so the cut drops warnings before them. 11 findings
        // show 8 lines and "and 3 more".
        constexpr int Shown = 8;
        for (const QString& line : all.mid(0, Shown)) findings += QLatin1Char('\n') + line;
        if (all.size() > Shown)
            findings += QLatin1Char('\n') + tr("and %1 more").arg(all.size() - Shown);
    }
    addRow(tr("Findings:"), findings, "PropertyFindings");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // form_ was made without a parent; adding it here hands it to the dialog's layout.
    layout->addLayout(form_);
    layout->addWidget(buttons);
}

// The label must end in a colon of one character, in translations too, because the last character
// is cut off for the accessible name. Both labels are children of the dialog from the start, so
// findChild sees a value before form_ is in a layout.
void PropertiesDialog::addRow(const QString& label, const QString& value, const char* name) {
    auto* shown = new QLabel(value, this);
    shown->setObjectName(QString::fromLatin1(name));
    // Paths and member names may look like markup; plain text shows them literally.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shown->setWordWrap(true);
    QString accessible = label;
    accessible.chop(1);  // the colon
    shown->setAccessibleName(accessible);
    auto* caption = new QLabel(label, this);
    caption->setBuddy(shown);
    form_->addRow(caption, shown);
}

}  // namespace browser

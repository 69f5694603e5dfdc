// Members opened in other programs. Each is written under its own name into a directory of its
// own inside one private, lock-owned directory per browser (swept like the drag directories once
// its process has ended), watched there, and the bytes another program saves it with are offered
// back to the archive as a Replace of the member.
#pragma once

#include <QFileSystemWatcher>
#include <QFuture>
#include <QMimeType>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "document.h"
#include "drag_directory.h"

namespace browser {

// `name` as one file name that stays in its directory: control characters as visible symbols,
// '/' as a look-alike, never "." or "..", at most 255 bytes. Names come from untrusted archives.
QString safeFileName(const QString& name);

struct WrittenMember {
    QString path;
    int error = 0;  // errno when it could not be written; nothing is left then
    bool stopped = false;
    QFuture<QByteArray> digest;  // of the bytes written, once they are hashed
};

// A member written to a file of its own for another program; its progress is in percent.
class OpenJob : public Job {
    Q_OBJECT

public:
    OpenJob(const QString& label, QObject* parent) : Job(label, 100, false, parent) {}
    void start(QThreadPool& pool,
               std::function<WrittenMember(const std::atomic<bool>&, const Progress&)> work);

signals:
    void finished(const browser::WrittenMember& written);
};

// The opened file of a member saved with new bytes, frozen in a copy of its own: what a Replace
// puts in is exactly what the user was asked about, however often the program saves meanwhile.
struct ChangedFile {
    int id = 0;    // of the opened file
    QString path;  // the opened file
    QString copy;
    std::int64_t size = 0;
    QString name;  // the member's, shown as when it was opened
    QByteArray digest;
    FileIdentity identity;  // of the opened file when it was copied
};

class OpenedFiles : public QObject {
    Q_OBJECT

public:
    enum class Whereabouts { Present, Removed, Renamed, Closed };

    explicit OpenedFiles(Document& document, QObject* parent = nullptr);
    ~OpenedFiles() override;  // removes every file it wrote
    // Stops watching and removes every file it wrote, as when the window closes.
    void clear();
    // The members of the archive shown that were opened in other programs and are watched.
    QStringList watched() const;

    // The member's type, told from its name and first bytes as the file written for it will be.
    QMimeType typeOf(std::size_t row) const;
    // Writes the member in `row` under its name into a new directory, as a job of the document.
    OpenJob* write(std::size_t row, const QString& label);
    // Watches what `write` wrote for the member in `row` from now on.
    void watch(std::size_t row, const WrittenMember& written);

    // Where the member of the opened file `id` is now, and its row and shown name while present.
    Whereabouts find(int id, std::size_t& row, QString& name) const;
    // The answer to `changed`: its bytes go in as one Replace of the member, or not. Either way
    // the same bytes are not offered again.
    Refusal answer(const ChangedFile& change, bool put);
    // The archive is being saved to `target` without the rows `leftOut` and opened again from
    // there: the opened members follow their rows into it.
    void saving(const QString& target, std::vector<std::size_t> leftOut);

    // How long a file must stay still before it is looked at: editors write in several steps.
    static constexpr int SettleMs = 300;

signals:
    // Nothing more is said about that file until it is answered.
    void changed(const browser::ChangedFile& change);

private:
    struct Opened {
        QString path, dir;
        std::optional<std::size_t> row;  // none while removed
        bool closed = false;             // its archive is no longer the one shown
        std::size_t original = vct::NoMember;
        std::string file;  // an added member's own file, by which undoing its removal finds it
        vct::NameField field{};
        QString name;
        std::optional<QFuture<QByteArray>> firstDigest;  // of what it was written with
        QByteArray digest;      // what it was written with, or last offered with
        FileIdentity identity;  // when it last had those bytes
        bool looking = false;   // being copied, or waiting for an answer
        bool again = false;     // it changed once more meanwhile
    };
    struct Copied;
    // A copy of the file `from` as it stood, off the window thread.
    static Copied copyFile(vct::Io& io, const QString& from, const QString& copy);

    bool makeRoot(int& error);
    void noticed(const QString& path);
    void look(int id);
    void copied(int id, const QString& copy, const Copied& result);
    void lookSoon(int id);
    void followInsert(int first, int last);
    void followRemove(int first, int last);
    void followReset();

    Document& document_;
    std::unique_ptr<DragDirectory> root_;
    int dirs_ = 0, copies_ = 0;
    std::map<int, Opened> opened_;  // by id
    int lastId_ = 0;
    QFileSystemWatcher watcher_;
    QSet<int> pending_;  // heard of, to be looked at when the timer fires
    QTimer settle_;
    std::optional<std::pair<int, int>> inserting_;  // rows, between about-to-insert and inserted
    struct Saving {
        QString target;
        std::vector<std::size_t> leftOut;
    };
    std::optional<Saving> saving_;
    std::vector<QFuture<void>> copying_;
};

}  // namespace browser

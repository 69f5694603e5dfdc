// What an empty browser shows in the middle: an Open button and the archives opened last, each a
// button that opens it again.
#pragma once

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace browser {

class StartPage : public QWidget {
    Q_OBJECT

public:
    // `open` with an empty path asks for the archive; with a path, opens it.
    explicit StartPage(std::function<void(const QString& path)> open, QWidget* parent = nullptr);

    // Lists the recent archives as they are now.
    void refresh();

private:
    std::function<void(const QString&)> open_;
    QVBoxLayout* recent_;
};

}  // namespace browser

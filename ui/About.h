// The About box: title, version and the maker's lines, shown modally from the main window.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // Once set, the box closes again as soon as it is opened.
    void closeWhenOpened();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showIcon();

    std::unique_ptr<Ui::TAboutBox> ui_;  // Panel1, OKButton, Label1 … Label5, ImageAbout
    bool closeWhenOpened_ = false;
    bool placed_ = false;
};

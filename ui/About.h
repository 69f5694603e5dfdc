// The About box: title, version and the maker's lines, shown modally from the main window.
#pragma once

#include <QDialog>

#include "ui_About.h"

class TAboutBox : public QDialog, private Ui::TAboutBox {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Once set, the box closes again as soon as it is opened.
    void closeWhenOpened();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool closeWhenOpened_ = false;
    bool placed_ = false;
};

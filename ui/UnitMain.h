// The main window: the two path fields, the list of extracted names, the status bar, three buttons.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <chrono>
#include <memory>

#include "vct/extraction.h"
#include "vct/io.h"

class QFileDialog;
class QLabel;
class TAboutBox;
namespace Ui {
class TFormMain;
}

class TFormMain : public QMainWindow, private vct::RunWindow {
    Q_OBJECT

public:
    // The run's files go through `io`.
    explicit TFormMain(QWidget* parent = nullptr, vct::Io& io = vct::Io::system());
    ~TFormMain() override;

    void setAboutBox(TAboutBox* box) { aboutBox_ = box; }
    // Fills both fields for an archive, as choosing it in the dialog does (also for the command
    // line and a drop); gives the full path that EditInput shows.
    QString openArchive(const QString& path);
    // How long the list and status may go unpainted during a run; zero paints at every member.
    void setFrameInterval(std::chrono::milliseconds interval) { frameInterval_ = interval; }

public slots:
    void BitBtnFileOpenClick();
    void BtnActClick();
    void btnAboutClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string inputText() override;
    std::string outDirText() override;
    void setActCaption(std::string_view caption) override;
    void clearList() override;
    void appendListLine(std::string_view line) override;
    void setStatusText(std::string_view text) override;
    void showMessage(const vct::Message& message) override;
    void processEvents() override;

    void setUpWindow();
    void keepButtonsVisible();
    std::unique_ptr<QFileDialog> makeOpenDialog();
    void placeOpenDialog(QFileDialog& dialog);
    void paintFrame();
    void endIfCloseRequested();

    // The form description's components: Panel1 … Label1, reached as ui_->EditInput and so on.
    std::unique_ptr<Ui::TFormMain> ui_;
    vct::Io& io_;
    QLabel* statusText_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;

    bool Busy = false;
    bool StopRequested = false;

    bool closeRequested_ = false;
    QString lastChosen_;
    // Painting is held between frames: lines and the status wait here until the next one.
    QStringList pendingLines_;
    QString pendingStatus_;
    bool statusPending_ = false;
    bool paintBeforeCopy_ = false;
    QElapsedTimer frameClock_;
    std::chrono::milliseconds frameInterval_{33};
};

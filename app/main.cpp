// The window's entry: the application object, the main window, the hidden About box, the loop.
#include <cstdio>
#include <exception>
#include <memory>

#include "About.h"
#include "Application.h"
#include "UnitMain.h"
#include "vct/io.h"

namespace {

int run(std::unique_ptr<TApplication>& application, int& argc, char** argv) {
    application = std::make_unique<TApplication>(argc, argv);
    TFormMain FormMain;
    TAboutBox AboutBox;
    FormMain.setAboutBox(&AboutBox);
    FormMain.show();
    return application->exec();
}

}  // namespace

int main(int argc, char** argv) {
    // A full disk or a file-size limit is then reported by the run instead of ending the program.
    vct::ignoreFileSizeSignal();
    std::unique_ptr<TApplication> application;
    try {
        run(application, argc, argv);
    } catch (const std::exception& error) {
        if (application)
            showException(error);
        else
            std::fprintf(stderr, "quillmere: %s\n", error.what());
    }
    return 0;
}
